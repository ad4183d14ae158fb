/*
 * Turns the game clock into sun and moon directions, light factors and colours, and draws the sky
 * round the camera from them. Update must run before Draw, since the drawing methods only read
 * what ComputeTimeOfDay stored. The two directions are those in which the light travels: the body
 * stands at the negated vector, and a negative y means it is above the horizon. Sky elements
 * neither test nor write depth, so the order of calls in Draw decides what covers what. The sun
 * and moon share one billboard array, and the dome and fog layer one object, so each sets its
 * state again before drawing. The glare is a separate call that keeps its size and occlusion
 * verdict between frames.
 */
#include "world/Sky.h"

#include "engine/BufferUpload.h"
#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/LightManager.h"
#include "engine/MathHelpers.h"
#include "engine/MeshContainer.h"
#include "engine/PassFlags.h"
#include "engine/Primitives2D.h"
#include "engine/WorldCamera.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "platform/d3dx9/Effect.h"
#include "world/EffectSections.h"
#include "world/Landscape.h"
#include "world/StaticObject.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

CSky g_Sky;

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kRadiansPerMs = kPi * 1e-6f; // half a turn per 1,000,000 ms
constexpr float kLowestLightY = 0.81f;       // the shadow light never comes in flatter than this
constexpr float kSkyKeyScale = 1.0f / 260.0f;

constexpr const char* kDomeFile = "Data/Sky/Main.obj";
constexpr const char* kCloudMeshFile = "Data/Sky/Clouds.msh";
constexpr MeshVertexType kCloudVertexType = 3; // position and one UV set
constexpr int kDomeGroup = 0;
constexpr int kFogLayerGroup = 2;
constexpr const char* kSunTextureFile = "Data/Sky/Sun.bmp";
constexpr const char* kMoonTextureFile = "Data/Sky/Moon.dds";
constexpr const char* kStarTextureFile = "Data/Sky/Star.bmp";
constexpr const char* kCloudTextureFile = "Data/Sky/Clouds.bmp";
constexpr float kGlareEaseRate = 2000.0f; // screen units per real second
constexpr int kFlareCount = 8;

constexpr DWORD kStarFvf = D3DFVF_XYZ | D3DFVF_TEX1;
constexpr UINT kStarVertexSize = 20;
constexpr DWORD kBillboardFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// The field order must follow kStarFvf: position, then one texture coordinate pair.
struct StarVertex {
    float x, y, z, u, v;
};
static_assert(sizeof(StarVertex) == kStarVertexSize);
static_assert(sizeof(SkyBillboardVertex) == 24);

// The four corners are in triangle-strip order; billboards and stars both take their corners from
// these tables.
constexpr float kQuadU[4] = {0.001f, 0.001f, 0.999f, 0.999f};
constexpr float kQuadV[4] = {0.001f, 0.999f, 0.001f, 0.999f};
constexpr float kQuadX[4] = {1.0f, 1.0f, -1.0f, -1.0f};
constexpr float kQuadY[4] = {1.0f, -1.0f, 1.0f, -1.0f};

// Row vector times matrix with w taken as 1, so the translation in the fourth row is applied.
D3DXVECTOR3 Transformed(const D3DXMATRIX& m, float x, float y, float z)
{
    return {x * m._11 + y * m._21 + z * m._31 + m._41, x * m._12 + y * m._22 + z * m._32 + m._42,
            x * m._13 + y * m._23 + z * m._33 + m._43};
}

D3DXVECTOR3 Unit(float x, float y, float z)
{
    const D3DXVECTOR3 v(x, y, z);
    D3DXVECTOR3 out;
    NormalizeVector(&out, &v);
    return out;
}

// Channels above 1 would spill into their neighbours when packed.
unsigned ColorByte(float v) { return static_cast<unsigned>(std::clamp(static_cast<int>(v * 255.0f), 0, 255)); }

bool InWaterPass() { return g_WaterPass != 0; }
bool InCubeMapPass() { return g_CubeMapPass != 0; }
void CountTriangles(int n) { g_Render.AddTriangleCount(n); }

D3DCOLOR OpaqueArgb(const D3DXCOLOR& c) { return D3DCOLOR_ARGB(255, ColorByte(c.r), ColorByte(c.g), ColorByte(c.b)); }

// Sets the ambient colour in both places that hold it, the device state and the effect's
// parameter, so that the two agree.
void SetAmbient(const D3DXCOLOR& c)
{
    g_Render.device->SetRenderState(D3DRS_AMBIENT, OpaqueArgb(c));
    if (g_Render.effect) {
        const D3DXVECTOR4 v(c.r, c.g, c.b, c.a);
        g_Render.effect->SetVector("GlobalAmbient", &v);
    }
}

// Every sky element draws over everything, without fog.
void BeginSkyElement()
{
    // Nothing here puts these states back; whatever is drawn after the sky sets what it needs.
    g_Render.SetFogEnable(0);
    g_Render.SetZEnable(0);
    g_Render.SetZWrite(0);
}

// Without a camera (tools, tests) the sky stands round the origin.
D3DXVECTOR3 CameraEye() { return g_Game.currentCamera ? g_Game.currentCamera->eye : D3DXVECTOR3(0.0f, 0.0f, 0.0f); }
D3DXVECTOR3 CameraUp() { return g_Game.currentCamera ? g_Game.currentCamera->up : D3DXVECTOR3(0.0f, 1.0f, 0.0f); }

// Has the signature UpdateGlare takes for its line test.
bool LineToSunBlocked(const D3DXVECTOR3& eye, const D3DXVECTOR3& sun)
{
    return g_Landscape.Pick(&eye.x, &sun.x, nullptr, 0) != 0;
}

// Alpha comes out as 1 whatever the two keys hold, so the alpha stored in the colour keys never
// reaches the blended colours.
D3DXCOLOR Lerp(const D3DXCOLOR& a, const D3DXCOLOR& b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1.0f};
}

} // namespace

// Gives a time within the day, from 0 to kDayLength - 1. A negative clock counts as 0.
std::uint32_t CSky::TimeOfDay(double gameClock, int editorMode)
{
    if (editorMode)
        return kEditorTimeOfDay;
    // The clock in whole milliseconds as an unsigned 32-bit count (it wraps like the saved one would).
    const double whole = std::floor(std::max(0.0, gameClock));
    // Converting a double beyond the 32-bit range would be undefined, so it is reduced first; the
    // fraction is already gone, 1234.9 giving 1234.
    const auto ms = static_cast<std::uint32_t>(std::fmod(whole, 4294967296.0));
    return (ms + kDayOffset) % kDayLength;
}

// Fills the colours ComputeTimeOfDay blends between, one key for every 250,000 ms of the day. The
// sky rows are scaled here: 60 becomes 60/260, about 0.23.
void CSky::SetKeys()
{
    static constexpr float k60 = 60.0f / 260.0f;
    static constexpr float kSun[kColorKeyCount][3] = {{0, 0, 0},       {1, 0, 0},       {1, 0.5f, 0},
                                                      {1, 1, 0.5f},    {1, 1, 1},       {1, 0.5f, 0.5f},
                                                      {0.5f, k60, k60}, {0.5f, 0, 0},   {0, 0, 0}};
    // In 260ths.
    static constexpr float kSky[kColorKeyCount][3] = {{30, 30, 60}, {60, 60, 30},  {60, 60, 30},
                                                      {60, 60, 90}, {90, 90, 120}, {90, 90, 90},
                                                      {60, 60, 60}, {60, 30, 30},  {30, 30, 60}};
    for (int k = 0; k < kColorKeyCount; ++k) {
        sunKeys[k] = {kSun[k][0], kSun[k][1], kSun[k][2], kSkyKeyScale};
        ambientKeys[k] = {kSky[k][0] * kSkyKeyScale, kSky[k][1] * kSkyKeyScale, kSky[k][2] * kSkyKeyScale,
                          kSkyKeyScale};
    }
}

// The star field takes its radius from g_CameraFar, so that must be set before this runs.
int CSky::Init()
{
    dome = new CStaticObject();
    dome->Load(kDomeFile, 1, -1, 1); // a failure has shown its message and left the dome without a mesh
    dome->material = {};
    dome->material.Diffuse = dome->material.Ambient = dome->material.Specular = {0.0f, 0.0f, 0.0f, 1.0f};
    sunTexture = g_Render.LoadTexture(kSunTextureFile, 1, D3DPOOL_MANAGED);
    moonTexture = g_Render.LoadTexture(kMoonTextureFile, 1, D3DPOOL_MANAGED);

    // Texture coordinates are set only here; later calls change just the positions and colours.
    for (int i = 0; i < 4; ++i)
        billboard[i] = {0.0f, 0.0f, 0.0f, D3DCOLOR_ARGB(255, 255, 255, 255), kQuadU[i], kQuadV[i]};

    SetKeys();
    sunFactor = 1.0f;
    lightIntensity = 1.0f;
    ambientFactor = 0.0f;
    nightFactor = 0.0f;
    sunDirection = moonDirection = lightDirection = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    glareRadius = 0.0f;
    glareOccluded = 1;
    glareStamp = 0;

    clouds = g_MeshContainer.LoadMesh(kCloudMeshFile, kCloudVertexType, D3DXMESH_MANAGED, 1);
    cloudTexture = g_Render.LoadTexture(kCloudTextureFile, 1, D3DPOOL_MANAGED);

    stars.Create();
    return 1;
}

// Derives everything the sky and its lights need from one time c. The sun's y is about 0.707 times
// the cosine of theta: at c = 0 it is +0.707, sun below the horizon; at 500,000 it is 0, sunrise;
// at 1,000,000 it is -0.707, the sun at its highest.
void CSky::ComputeTimeOfDay()
{
    const float c = static_cast<float>(TimeOfDay(g_GameTimer.gameClock, g_EditorMode));
    const float theta = c * kRadiansPerMs;

    D3DXMATRIX m;
    const D3DXVECTOR3 sunAxis = Unit(0.0f, 1.0f, 1.0f);
    const D3DXVECTOR3 sunStart = Unit(0.0f, 1.0f, -1.0f);
    D3DXMatrixRotationAxis(&m, &sunAxis, theta);
    D3DXVec3TransformNormal(&sunDirection, &sunStart, &m);
    const D3DXVECTOR3 moonAxis = Unit(0.0f, 1.0f, -1.0f);
    const D3DXVECTOR3 moonStart = Unit(0.0f, 1.0f, 1.0f);
    D3DXMatrixRotationAxis(&m, &moonAxis, -(c + static_cast<float>(kEditorTimeOfDay)) * kRadiansPerMs);
    D3DXVec3TransformNormal(&moonDirection, &moonStart, &m);

    // Unlike the two it is taken from, this vector points towards the light. It follows the sun
    // while that is up and the moon otherwise.
    lightDirection = sunDirection.y < 0.0f ? -sunDirection : -moonDirection;
    // Raising y lengthens the vector, so it is made a unit again and y ends lower: a sun on the
    // horizon gets 0.81 / 1.287, about 0.63.
    if (lightDirection.y < kLowestLightY) {
        lightDirection.y = kLowestLightY;
        NormalizeVector(&lightDirection, &lightDirection);
    }

    const float sy = sunDirection.y;
    // Full while the sun is up, then fading below the horizon: y = 0 gives 1, 0.1 gives 0.5, and
    // 0.2 or more gives 0.
    sunFactor = sy <= 0.2f ? std::min(1.0f, std::fabs(5.0f * sy - 1.0f)) : 0.0f;
    // Rises with the moon: 0 at the horizon, 1 from y = -0.2 on.
    ambientFactor = moonDirection.y <= 0.0f ? std::min(1.0f, -5.0f * moonDirection.y) : 0.0f;
    // Falls to 0 as the sun crosses the horizon, the moment lightDirection changes from one body
    // to the other, so the jump in direction is not lit. With the sun down it reaches only 0.8.
    lightIntensity = std::fabs(sy) < 0.2f ? 5.0f * std::fabs(sy) : 1.0f;
    if (sy > 0.0f)
        lightIntensity *= 0.8f;
    // 0 while the sun's y is -0.5 or less, 0.5 at the horizon, 1 from +0.5.
    nightFactor = std::clamp(sy + 0.5f, 0.0f, 1.0f);

    // One key covers 100 units of p: c = 875,000 gives p = 350, so k = 3 and t = 0.5, halfway
    // between keys 3 and 4. The clamp keeps k + 1 inside the tables.
    const float p = c * 0.0004f;
    const int k = std::clamp(static_cast<int>(p * 0.01f), 0, kColorKeyCount - 2);
    const float t = (p - 100.0f * static_cast<float>(k)) * 0.01f;
    sunColor = Lerp(sunKeys[k], sunKeys[k + 1], t);
    ambientColor = Lerp(ambientKeys[k], ambientKeys[k + 1], t);
}

void CSky::Update()
{
    ComputeTimeOfDay();
    // Fog starts at half the viewing distance and is full at its end: 1000 gives 500 to 1000.
    const float d = static_cast<float>(g_Distance);
    g_Render.SetFogRange(d * 0.5f, d);
}

void CSky::Draw()
{
    g_LightManager.DisableSpotLight();
    IDirect3DDevice9* device = g_Render.device;
    if (!device)
        return;
    // Cleared before the wireframe test, so a wireframe view still starts from an empty target and
    // depth buffer.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_ARGB(0, 0, 0, 0), 1.0f, 0);
    if (g_Render.fillMode == D3DFILL_WIREFRAME)
        return;
    g_LightManager.ApplyLightSet(nullptr);
    const D3DXVECTOR3 eye = CameraEye();
    // Stars and moon come before the dome, which is blended additively and so brightens them
    // instead of covering them.
    stars.Draw(eye, moonDirection.y);
    DrawMoon(eye);
    DrawDome(eye);
    DrawSun(eye, CameraUp());
    DrawClouds(eye);
    DrawFogLayer(eye);
}

void CSky::DrawMoon(const D3DXVECTOR3& eye)
{
    if (moonDirection.y > -0.2f)
        return;
    // Only the ratio of size to distance shows, as depth is off: 2 at 20 here against the sun's 3
    // at 15 makes the moon half as wide as the sun.
    const D3DXVECTOR3 at = -20.0f * moonDirection;
    PlaceBillboard(at, D3DXVECTOR3(0.0f, 1.0f, 0.0f), eye, 2.0f);
    // Fades in through alpha as the moon climbs: y = -0.2 gives 0, -0.3 gives 0.5, and -0.4 or
    // beyond gives 1.
    const float f = moonDirection.y < -0.4f ? 1.0f : 1.0f - (moonDirection.y + 0.4f) * 5.0f;
    const D3DCOLOR c = D3DCOLOR_ARGB(ColorByte(f), ColorByte(ambientColor.r), ColorByte(ambientColor.g),
                                     ColorByte(ambientColor.b));
    for (SkyBillboardVertex& v : billboard)
        v.color = c;
    DrawBillboard(moonTexture, false);
}

void CSky::DrawSun(const D3DXVECTOR3& eye, const D3DXVECTOR3& up)
{
    if (InCubeMapPass() || sunFactor < 0.2f)
        return;
    const D3DXVECTOR3 at = -15.0f * sunDirection;
    PlaceBillboard(at, up, eye, 3.0f);
    // Additive blending ignores alpha, so the fade is in the colour itself: a factor of 0.3 gives
    // 0.5, and 0.4 or more full brightness. It meets 0 at the 0.2 where drawing stops.
    const float b = sunFactor < 0.4f ? (sunFactor - 0.2f) * 5.0f : 1.0f;
    D3DXCOLOR n;
    NormalizeColor(&n, &sunColor);
    const D3DCOLOR c = D3DCOLOR_ARGB(255, ColorByte(n.r * b), ColorByte(n.g * b), ColorByte(n.b * b));
    for (SkyBillboardVertex& v : billboard)
        v.color = c;
    DrawBillboard(sunTexture, true);
}

// Writes the corners in world space for a square of half-width half, facing the eye from the
// offset at. The matrix is built about the origin and moved by the eye afterwards, so the body
// keeps its distance however far the camera travels.
void CSky::PlaceBillboard(const D3DXVECTOR3& at, const D3DXVECTOR3& up, const D3DXVECTOR3& eye, float half)
{
    const D3DXVECTOR3 origin(0.0f, 0.0f, 0.0f);
    D3DXMATRIX m;
    BuildLookMatrix(&m, &at, &origin, &up);
    m._41 += eye.x;
    m._42 += eye.y;
    m._43 += eye.z;
    for (int i = 0; i < 4; ++i) {
        const D3DXVECTOR3 p = Transformed(m, kQuadX[i] * half, kQuadY[i] * half, 0.0f);
        billboard[i].x = p.x;
        billboard[i].y = p.y;
        billboard[i].z = p.z;
    }
}

void CSky::DrawBillboard(int texture, bool additive)
{
    IDirect3DDevice9* device = g_Render.device;
    BeginSkyElement();
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // PlaceBillboard has already put the corners in world space, so no world transform may be left
    // over from an earlier draw.
    device->SetTransform(D3DTS_WORLD, &identity);
    g_Render.SetLighting(0);
    g_Render.BindTexture(texture, 1, 0, 0);
    if (additive)
        g_Render.SetBlendFunc(D3DBLEND_ONE, D3DBLEND_ONE);
    device->SetFVF(kBillboardFvf);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, billboard, sizeof(SkyBillboardVertex));
    CountTriangles(2);
}

// Lights the dome mesh with the sun as the first directional light and the sky colour as the
// second. Both lights are saved and put back, as the rest of the scene uses them too.
void CSky::DrawDome(const D3DXVECTOR3& eye)
{
    if (!dome)
        return;
    // The dome is drawn darker in the main view when glow is on; the water and cube map passes
    // keep 0.8.
    const float k = (g_Glow && !InWaterPass() && !InCubeMapPass()) ? 0.6f : 0.8f;
    const D3DXVECTOR3 origin(0.0f, 0.0f, 0.0f), towardsSun = -sunDirection, up(0.0f, 1.0f, 0.0f);
    D3DXMATRIX world;
    BuildLookMatrix(&world, &origin, &towardsSun, &up); // the dome's forward axis points at the sun
    world._41 = eye.x;
    world._42 = eye.y;
    world._43 = eye.z;
    dome->world = world;

    g_LightManager.SaveDirLight1();
    const float sun[4] = {sunColor.r, sunColor.g, sunColor.b, sunColor.a};
    g_LightManager.SetDirLight1Color(sun);
    g_LightManager.SetDirLight1Direction(&sunDirection);
    g_LightManager.SetDirLight1Enabled(1);
    g_LightManager.SaveDirLight2();
    const float s2 = ambientFactor * 0.25f * k;
    const float sky[4] = {ambientColor.r * s2, ambientColor.g * s2, ambientColor.b * s2, ambientColor.a * s2};
    g_LightManager.SetDirLight2Color(sky);

    const float g = std::min(1.0f, moonDirection.y + 1.0f) * k;
    SetAmbient(D3DXCOLOR(ambientColor.r * g, ambientColor.g * g, ambientColor.b * g, ambientColor.a * g));

    // The diffuse part weakens as the sun climbs: at y = -0.7 it is 0.3 of k, and with the sun at
    // or below the horizon all of k.
    const float e = std::min(1.0f, sunDirection.y + 1.0f) * k;
    dome->material = {};
    dome->material.Diffuse = {e, e, e, 1.0f};
    dome->material.Ambient = {k, k, k, 1.0f};

    BeginSkyElement();
    g_Render.BindTexture(dome->textureIds[0], 1, 0, 0);
    g_Render.SetBlendFunc(D3DBLEND_ONE, D3DBLEND_ONE);
    g_Render.SetLighting(1);
    g_Render.SaveCullMode();
    // The camera is inside the dome, so its faces must show from within whichever way they are
    // wound.
    g_Render.SetCullMode(D3DCULL_NONE);
    dome->DrawGroup(kDomeGroup);
    g_Render.RestoreCullMode();

    g_LightManager.RestoreDirLight1();
    g_LightManager.RestoreDirLight2();
    // Not a saved value: whatever was set before, the ambient light is now the full sky colour.
    SetAmbient(ambientColor);
}

D3DXCOLOR CSky::FogColor() const
{
    // The sky colour is doubled while the moon is down and scaled less as it rises: y = -0.7 gives
    // 1.3. The colour channels are capped at 1, alpha is not.
    const float h = std::min(1.0f, moonDirection.y * 0.5f + 1.0f) * 2.0f;
    return {std::min(1.0f, ambientColor.r * h), std::min(1.0f, ambientColor.g * h), std::min(1.0f, ambientColor.b * h),
            ambientColor.a * h};
}

void CSky::DrawClouds(const D3DXVECTOR3& eye)
{
    if (!clouds || clouds->partCount[0] < 1 || clouds->meshes[0].empty() || !clouds->meshes[0][0])
        return;
    IDirect3DDevice9* device = g_Render.device;
    // One radian per 100 s of game time; reduced in double so a long-running clock keeps its precision.
    const double angle = std::fmod(std::floor(g_GameTimer.gameClock) * 1e-5, 2.0 * 3.14159265358979323846);
    D3DXMATRIX turn, at, world;
    D3DXMatrixRotationY(&turn, static_cast<float>(angle));
    D3DXMatrixTranslation(&at, eye.x, eye.y, eye.z);
    // Turn first, then move: the other order would swing the cloud layer round the world's origin
    // instead of the camera.
    D3DXMatrixMultiply(&world, &turn, &at);
    BeginSkyElement();
    device->SetTransform(D3DTS_WORLD, &world);
    g_Render.SetLighting(1);
    const float h = std::min(1.0f, moonDirection.y * 0.5f + 1.0f) * 2.0f;
    const D3DXCOLOR glow(ambientColor.r * h, ambientColor.g * h, ambientColor.b * h, ambientColor.a * h);
    D3DXCOLOR emissive;
    LimitColor(&emissive, &glow, 1.0f);
    D3DMATERIAL9 material{};
    material.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    // The vertices have no normals, so directional lights add nothing, and the material's ambient
    // is 0; the colour comes from the emissive part alone.
    material.Emissive = emissive;
    g_Render.SetMaterial(&material);
    g_Render.BindTexture(cloudTexture, 1, 0, 0);
    g_Render.SetBlendFunc(D3DBLEND_ONE, D3DBLEND_ONE);
    device->SetFVF(kStarFvf);
    ID3DXMesh* mesh = clouds->meshes[0][0];
    mesh->DrawSubset(0);
    CountTriangles(static_cast<int>(mesh->GetNumFaces()));
}

void CSky::DrawFogLayer(const D3DXVECTOR3& eye)
{
    if (!dome || !dome->selfIllum || InWaterPass())
        return;
    // Replaces the sun-facing matrix DrawDome left in the shared object: this layer moves with the
    // eye but does not turn.
    D3DXMatrixTranslation(&dome->world, eye.x, eye.y, eye.z);
    dome->material = {};
    dome->material.Diffuse.a = 1.0f;
    dome->material.Emissive = FogColor();
    BeginSkyElement();
    g_Render.SetLighting(1);
    g_Render.BindTexture(dome->selfIllum->textureIds[0], 1, 0, 0);
    dome->DrawGroup(kFogLayerGroup);
}

// Works in an 800 by 600 screen space. The radius is 400 at the centre, 160 at (400, 0) and no
// less than 50 further out; it is 0 behind the camera or more than 100 units off the screen.
float CSky::GlareTargetRadius(float sx, float sy, float depth)
{
    if (depth < 0.0f || sx < -100.0f || sx > 900.0f || sy < -100.0f || sy > 700.0f)
        return 0.0f;
    const float dx = sx - 400.0f, dy = sy - 300.0f;
    return std::max(50.0f, (500.0f - std::sqrt(dx * dx + dy * dy)) * 0.8f);
}

// Eases the kept radius towards its target and returns it. The line test is passed in and runs at
// most once per kGlareTestPeriod, its verdict holding in between; a null test counts as a clear
// view.
float CSky::UpdateGlare(float sx, float sy, float depth, bool (*sunBlocked)(const D3DXVECTOR3& eye,
                                                                          const D3DXVECTOR3& sun),
                        const D3DXVECTOR3& eye, const D3DXVECTOR3& sun)
{
    float r = GlareTargetRadius(sx, sy, depth);
    // A clock set back (a loaded profile) counts as time passed, or the glare would keep its old verdict.
    const float since = g_GameTimer.GetGameSecondsSince(glareStamp);
    if (since < 0.0f || since > kGlareTestPeriod) {
        glareStamp = g_GameTimer.GameMark();
        glareOccluded = 0;
        // With no glare to show, the costly line test is skipped and the verdict stays clear.
        if (r != 0.0f && sunBlocked && sunBlocked(eye, sun))
            glareOccluded = 1;
    }
    if (glareOccluded)
        r = 0.0f;
    // Real time, so the easing does not depend on the game clock: a 0.016 s frame moves it 32
    // units, and 0 to 400 takes 0.2 s. The min and max below stop it at the target.
    const float step = g_GameTimer.realFrameTime * kGlareEaseRate;
    if (glareRadius > r)
        glareRadius = std::max(r, glareRadius - step);
    if (glareRadius < r)
        glareRadius = std::min(r, glareRadius + step);
    return glareRadius;
}

void CSky::DrawSunGlare()
{
    if (!g_Render.device || g_Render.fillMode == D3DFILL_WIREFRAME || (InWaterPass() && g_Water < 2))
        return;
    const CWorldCamera* camera = g_Game.currentCamera;
    if (!camera)
        return;
    const D3DXVECTOR3 eye = camera->eye;
    const D3DXVECTOR3 sun = eye - 100000.0f * sunDirection;
    float sx = 0.0f, sy = 0.0f, depth = 0.0f;
    camera->WorldToScreen(&sx, &sy, &sun, &depth);
    // Leaves before UpdateGlare, so the kept radius and verdict stand unchanged while the sun is
    // down.
    if (sunDirection.y >= 0.0f)
        return;
    // Grows with the sun's height, from 0 at the horizon through 0.25 at y = -0.2 to 0.5 at -0.4,
    // where it stays.
    const float a = sunDirection.y < -0.4f ? 0.5f : -1.25f * sunDirection.y;
    float radius;
    if (InWaterPass()) {
        // The water pass uses a fixed size and leaves the eased radius, which belongs to the main
        // view, alone.
        radius = 300.0f;
    } else {
        radius = UpdateGlare(sx, sy, depth, LineToSunBlocked, eye, sun);
        if (radius == 0.0f)
            return;
    }

    g_Render.SetFogEnable(0);
    g_Render.SetLighting(0);
    g_Render.BindTexture(sunTexture, 1, 0, 0);
    if (InWaterPass())
        g_Render.SetCullMode(D3DCULL_NONE);
    const unsigned v = ColorByte(a);
    DrawAdditiveRect(sx - radius, sy - radius, sx + radius, sy + radius, D3DCOLOR_ARGB(255, v, v, v), sunTexture);
    if (InWaterPass()) {
        g_Render.SetCullMode(D3DCULL_CCW);
        return;
    }
    // A glare just hidden still shrinks over a few frames, but the flare discs go at once.
    if (glareOccluded)
        return;
    const unsigned w = ColorByte(0.2f * a);
    const D3DCOLOR centre = D3DCOLOR_ARGB(255, w, w, w);
    // Each step covers a quarter of the way to the screen centre, so the fourth disc lies on it
    // and the eighth opposite the sun. A sun at (800, 300) puts them at x = 700, 600 and so on
    // down to 0, with radii from 80 at the first to 5 at the centre.
    const float dx = (400.0f - sx) * 0.25f, dy = (300.0f - sy) * 0.25f;
    float x = sx, y = sy;
    for (int i = 0; i < kFlareCount; ++i) {
        x += dx;
        y += dy;
        const float ox = x - 400.0f, oy = y - 300.0f;
        DrawGlowDisc(x, y, std::sqrt(ox * ox + oy * oy) * 0.25f + 5.0f, centre, 0, 1.0f, 1.0f);
    }
}

void CSky::Release()
{
    // Nulling the dome and clouds matters beyond the release itself: the drawing methods test
    // these pointers and then skip their part.
    if (dome) {
        dome->Release();
        delete dome;
        dome = nullptr;
    }
    g_MeshContainer.ReleaseMesh(clouds);
    clouds = nullptr;
    g_Render.ReleaseTexture(sunTexture);
    g_Render.ReleaseTexture(moonTexture);
    g_Render.ReleaseTexture(cloudTexture);
    sunTexture = moonTexture = cloudTexture = -1;
    stars.Release();
}

// Scatters square stars over the upper half of a sphere, each facing the centre, and stores them
// in one pair of buffers that Draw moves with the eye. Indices are 16 bits wide, so four corners a
// star allow at most 16,384 stars.
void CStarField::Create()
{
    texture = g_Render.LoadTexture(kStarTextureFile, 1, D3DPOOL_MANAGED);
    count = kStarCount;
    // Kept 100 units inside the far plane, which clips even though depth testing is off.
    const float radius = g_CameraFar - 100.0f;
    StarVertex vertices[kStarCount * 4];
    std::uint16_t indices[kStarCount * 6];
    const D3DXVECTOR3 origin(0.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f);
    for (int j = 0; j < count; ++j) {
        // Half-widths run from 4 to about 7.03.
        const float s = static_cast<float>(std::rand() % 101) * 0.030303031f + 4.0f;
        D3DXVECTOR3 d;
        // A draw of 0, 0, 0 has no direction to normalize, so it is thrown again.
        do {
            const float dx = static_cast<float>(std::rand() % 1001 - 500);
            const float dy = static_cast<float>(std::rand() % 501);
            const float dz = static_cast<float>(std::rand() % 1001 - 500);
            d = D3DXVECTOR3(dx, dy, dz);
        } while (GetVectorLength(&d) == 0.0f);
        D3DXVECTOR3 p;
        NormalizeVector(&p, &d);
        p *= radius;
        D3DXMATRIX m;
        BuildLookMatrix(&m, &p, &origin, &up);
        for (int i = 0; i < 4; ++i) {
            const D3DXVECTOR3 v = Transformed(m, kQuadX[i] * s, kQuadY[i] * s, 0.0f);
            vertices[4 * j + i] = {v.x, v.y, v.z, kQuadU[i], kQuadV[i]};
        }
        WriteQuadIndices(&indices[6 * j], j);
    }

    IDirect3DDevice9* device = g_Render.device;
    if (!device)
        return;
    const UINT vbBytes = static_cast<UINT>(count) * 4 * kStarVertexSize;
    const UINT ibBytes = static_cast<UINT>(count) * 6 * sizeof(std::uint16_t);
    vertexBuffer = CreateFilledVertexBuffer(device, vertices, vbBytes, 0, kStarFvf, D3DPOOL_MANAGED);
    indexBuffer = CreateFilledIndexBuffer(device, indices, ibBytes, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED);
}

void CStarField::Draw(const D3DXVECTOR3& eye, float moonY)
{
    // One flicker value for the whole field each time it is drawn.
    const float a = -(static_cast<float>(std::rand() % 501) * 0.001f + 0.5f) * moonY;
    IDirect3DDevice9* device = g_Render.device;
    if (a <= 0.0f || !device || !vertexBuffer || !indexBuffer)
        return;
    D3DMATERIAL9 material{};
    material.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    material.Emissive = {a, a, a, 1.0f};
    g_Render.SetMaterial(&material);
    BeginSkyElement();
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, eye.x, eye.y, eye.z);
    device->SetTransform(D3DTS_WORLD, &world);
    g_Render.SetLighting(1);
    g_Render.BindTexture(texture, 1, 0, 0);
    g_Render.SetBlendFunc(D3DBLEND_ONE, D3DBLEND_ONE);
    device->SetFVF(kStarFvf);
    // The stream is set for every draw, since DrawPrimitiveUP, used for the billboards, leaves
    // stream 0 empty.
    device->SetStreamSource(0, vertexBuffer, 0, kStarVertexSize);
    device->SetIndices(indexBuffer);
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(4 * count), 0,
                                 static_cast<UINT>(2 * count));
    CountTriangles(2 * count);
}

void CStarField::Release()
{
    // Either buffer may be null, as Create makes none without a device.
    if (vertexBuffer)
        vertexBuffer->Release();
    if (indexBuffer)
        indexBuffer->Release();
    vertexBuffer = nullptr;
    indexBuffer = nullptr;
    g_Render.ReleaseTexture(texture);
    texture = -1;
    count = 0;
}
