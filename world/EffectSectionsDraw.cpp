// The effect sections' draws: reflections on chrome and glass, light maps and self-illumination as mesh
// draws, and the lamps, beams, cones and ground patches as vertices for the renderer's two light batches.

#include "world/EffectSections.h"

#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/DebugLog.h"
#include "engine/LightManager.h"
#include "engine/MathHelpers.h"
#include "engine/MeshContainer.h"
#include "engine/PassFlags.h"
#include "engine/WorldCamera.h"
#include "game/Game.h"
#include "world/Landscape.h"
#include "world/Sky.h"
#include "world/StaticObject.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kCubeMapSectionDistance = 60.0f;
constexpr float kSectionFarLimit = 400.0f;
constexpr float kCarLightsDistance = 100.0f;
constexpr float kCarShareOfView = 0.3f;
constexpr float kShadowReach = 100.0f;
constexpr float kCarShadowDistance = 45.0f;
constexpr float kGroundPatchDistance = 80.0f;
constexpr float kGroundPatchLift = 0.025f;
constexpr float kSpriteGrowStart = 8.0f;
constexpr float kSpriteGrowSpan = 72.0f;
constexpr int kChromeGroup = 4, kGlassGroup = 3, kSelfIllumGroup = 2, kLightMapGroup = 5, kShadowGroup = 11;
constexpr D3DCOLOR kBlackFog = 0xFF000000u;

float Night() { return g_Sky.nightFactor; }
float ViewDistance() { return static_cast<float>(g_Distance); }
float FadeOf(const CStaticObject* o) { return o->material.Diffuse.a; }

// Clamping before the conversion keeps bright values from wrapping around in the byte: 1.3 becomes
// 255, and 0.5 rounds to 128.
std::uint8_t Channel(float v)
{
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// Alpha is fixed at 255, so callers multiply fade and night into the three colours before packing.
D3DCOLOR Opaque(float r, float g, float b)
{
    return D3DCOLOR_ARGB(255, Channel(r), Channel(g), Channel(b));
}

D3DXCOLOR Scaled(const D3DXCOLOR& c, float k) { return D3DXCOLOR(c.r * k, c.g * k, c.b * k, c.a * k); }

// Not enabled; in the cube-map pass too far or out of view; otherwise not visible.
bool HiddenThisPass(const CStaticObject* p)
{
    if (!p->enabled)
        return true;
    // The cube-map pass asks IsVisible instead of reading the stored visible flag that the other
    // passes use.
    if (g_CubeMapPass)
        return p->cameraDistance > kCubeMapSectionDistance || !p->IsVisible();
    return !p->visible;
}

// A car farther than its share of the view distance: too small on screen for its looks.
bool IsDistantCar(const CStaticObject* p, float viewDistance)
{
    // With a view distance of 300, a car loses these looks beyond 90.
    return p->typeCode == GTYPE_VEHICLE && p->cameraDistance > kCarShareOfView * viewDistance;
}

// Checks the part against both the record's stated count and the meshes it really holds, so the
// group can be indexed by part afterwards.
bool UsableGroup(const CMeshObject* m, int group)
{
    return m->mesh && m->part >= 0 && m->part < m->mesh->partCount[group] &&
           static_cast<std::size_t>(m->part) < m->mesh->meshes[group].size();
}

void StatesOn()
{
    g_Render.SetFogEnable(1);
    g_Render.SetZEnable(1);
    g_Render.SetZWrite(1);
    g_Render.SetLighting(1);
}

void SetTextureFactor(float night)
{
    // Gives a grey of 0.4 (102 of 255) by day, rising to full white when the night factor is 1.
    const float g = 0.4f + 0.6f * night;
    if (g_Render.device)
        g_Render.device->SetRenderState(D3DRS_TEXTUREFACTOR, Opaque(g, g, g));
}

// Stage 0 looks the cube up along the camera-space reflection turned back into world axes.
void ReflectionCoordinatesOn()
{
    IDirect3DDevice9* device = g_Render.device;
    const CWorldCamera* camera = g_Game.currentCamera;
    if (!device)
        return;
    D3DXMATRIX m;
    if (camera)
        m = camera->invView;
    else
        D3DXMatrixIdentity(&m);
    // A reflection vector is a direction, so only the rotation of the inverse view may act on it.
    // With the camera's position left in, the reflection would shift as the camera moves.
    m._41 = m._42 = m._43 = 0.0f;
    device->SetTransform(D3DTS_TEXTURE0, &m);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR | 1);
    // A cube lookup needs all three components of the direction, not the usual two.
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);
}

// Must follow each ReflectionCoordinatesOn once the group is drawn. The device keeps these states,
// and a later mesh would otherwise be textured by reflection vectors instead of its own
// coordinates.
void ReflectionCoordinatesOff()
{
    IDirect3DDevice9* device = g_Render.device;
    if (!device)
        return;
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    device->SetTransform(D3DTS_TEXTURE0, &identity);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
}

// The render-target cube is used only when the caller asks for it, g_Reflect is exactly 1 and the
// target exists. Otherwise the environment cube serves.
IDirect3DBaseTexture9* ReflectionCube(bool dynamic)
{
    if (dynamic && g_Reflect == 1 && g_Render.cubeTarget)
        return g_Render.cubeTarget;
    return g_Render.envCubeTexture;
}

// The cast drops any fraction, so a frame of 2.7 uses slot 2. A frame outside the slots gives -1
// instead of reading past the array.
int TextureSlot(const CMeshObject* m)
{
    const int slot = static_cast<int>(m->textureFrame);
    return slot >= 0 && slot < kMeshTextureSlots ? m->textureIds[slot] : -1;
}

D3DXVECTOR3 WorldPoint(const MeshPoint& p, const D3DXMATRIX& world)
{
    const D3DXVECTOR3 local(p[0], p[1], p[2]);
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &local, &world);
    return out;
}

// Without a camera everything counts as in view, so nothing is culled.
bool SphereInView(const D3DXVECTOR3& centre, float radius)
{
    const CWorldCamera* camera = g_Game.currentCamera;
    return !camera || camera->IsSphereVisible(&centre, radius);
}

} // namespace

bool CStaticObject::SectionsHidden() const { return HiddenThisPass(this); }

// Measures to the edge of the bounding sphere: a centre 110 away with a radius of 15 is 95 away
// and still within reach.
bool CStaticObject::NearShadowFocus() const
{
    const D3DXVECTOR3 c(centre), focus(g_Game.shadowFocus);
    return !(GetDistance(&c, &focus) - boundRadius > kShadowReach);
}

// Copies the parent's world matrix and fade into the section at each draw, because the group is
// drawn with the section's own matrix and material. Only chrome on wheels asks for the
// render-target cube.
void CChromeSection::Draw()
{
    if (!parent || broken || !UsableGroup(this, kChromeGroup))
        return;
    const float v = ViewDistance();
    if (HiddenThisPass(parent) || parent->cameraDistance > std::min(v, kSectionFarLimit) || parent->IsCameraCar() ||
        IsDistantCar(parent, v))
        return;
    world = parent->world;
    const float fade = FadeOf(parent);
    material.Diffuse.a = fade;
    SetTextureFactor(Night());
    g_Render.BindTextureObject(ReflectionCube(parent->typeCode == GTYPE_WHEEL), fade < 1.0f, 0);
    ReflectionCoordinatesOn();
    StatesOn();
    DrawGroup(kChromeGroup);
    ReflectionCoordinatesOff();
}

// Draws in one pass with two texture stages, the reflection in stage 0 and the glass texture in
// stage 1, and puts both stages back afterwards. Only glass on vehicles asks for the render-target
// cube.
void CGlassSection::Draw()
{
    if (!parent || broken || !UsableGroup(this, kGlassGroup))
        return;
    const float v = ViewDistance();
    if (HiddenThisPass(parent) || parent->cameraDistance > v || parent->IsCameraCar() || IsDistantCar(parent, v))
        return;
    world = parent->world;
    const float fade = FadeOf(parent);
    material.Diffuse.a = fade;
    SetTextureFactor(Night());
    const bool blended = fade < 1.0f;
    g_Render.BindTextureObject(ReflectionCube(parent->typeCode == GTYPE_VEHICLE), blended, 0);
    g_Render.BindTexture(textureIds[0], blended, 1, 0);
    ReflectionCoordinatesOn();
    // Combines the glass texture, the grey texture factor and the result of stage 0 in a single
    // multiply-add.
    g_Render.SetColorStage(1, D3DTOP_MULTIPLYADD, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTA_CURRENT, D3DTA_CURRENT);
    // Takes alpha from the diffuse colour, which carries the fade, so the alpha of the glass
    // texture does not decide how solid the pane is.
    g_Render.SetAlphaStage(1, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTA_TEMP);
    // Blending is on only while the object fades. At full fade the source simply replaces what is
    // behind it, which is what ONE and ZERO spell out.
    g_Render.SetAlphaBlend(blended);
    if (blended)
        g_Render.SetBlendFunc(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    else
        g_Render.SetBlendFunc(D3DBLEND_ONE, D3DBLEND_ZERO);
    StatesOn();
    DrawGroup(kGlassGroup);
    ReflectionCoordinatesOff();
    // Stage settings outlast the draw. Left as they were, stage 1 would go on mixing the glass
    // texture into whatever is drawn next.
    g_Render.SetColorStage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_TEMP, D3DTA_CURRENT);
    g_Render.SetAlphaStage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_TEMP);
    g_Render.SetColorStage(1, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_TEMP, D3DTA_CURRENT);
    g_Render.SetAlphaStage(1, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_TEMP);
    if (g_Render.device)
        g_Render.device->SetTexture(1, nullptr);
}

void CSelfIllumSection::Draw()
{
    if (!parent || broken || !UsableGroup(this, kSelfIllumGroup))
        return;
    const float v = ViewDistance();
    const float fade = FadeOf(parent);
    if (HiddenThisPass(parent) || parent->cameraDistance > v || parent->IsCameraCar() || IsDistantCar(parent, v) ||
        fade == 0.0f)
        return;
    world = parent->world;
    // A light-map draw leaves the fog colour black. Without this call the surface could fade to
    // black in the distance instead of into the scene's fog.
    g_LightManager.RestoreFogColor();
    material.Diffuse.a = fade;
    // An advert screen with no picture yet falls through to the section's own slot, for which Load
    // read no texture.
    IDirect3DBaseTexture9* picture = screen ? SectionLinks::ScreenTexture(screen) : nullptr;
    if (picture)
        g_Render.BindTextureObject(picture, fade < 1.0f, 0);
    else
        g_Render.BindTexture(TextureSlot(this), fade < 1.0f, 0, 0);
    g_Render.SetZEnable(1);
    g_Render.SetZWrite(1);
    g_Render.SetLighting(1);
    DrawGroup(kSelfIllumGroup);
}

void CLightMapSection::Draw()
{
    if (!parent || broken || !UsableGroup(this, kLightMapGroup))
        return;
    const float v = ViewDistance();
    const float fade = FadeOf(parent);
    if (HiddenThisPass(parent) || parent->cameraDistance > v || parent->IsCameraCar() || IsDistantCar(parent, v) ||
        fade == 0.0f)
        return;
    world = parent->world;
    // The blend below is ONE and ONE and ignores alpha, so the fade has to darken the colour
    // itself: a channel of 0.8 at half fade adds 0.4.
    material.Emissive = Scaled(colour, fade);
    // The map is added to the frame, so a coloured fog would be added along with it. Black fog
    // adds nothing, and distant maps simply die away. The fog stays black after this draw.
    if (g_Render.device)
        g_Render.device->SetRenderState(D3DRS_FOGCOLOR, kBlackFog);
    g_Render.SetZEnable(1);
    // The map only lays light over surfaces, so it tests depth but leaves the stored depth alone.
    g_Render.SetZWrite(0);
    g_Render.SetLighting(1);
    g_Render.BindTexture(TextureSlot(this), 1, 0, 0);
    g_Render.SetBlendFunc(D3DBLEND_ONE, D3DBLEND_ONE);
    const bool twoSided = SectionLinks::IsRaceStartMarker(parent);
    if (twoSided) {
        g_Render.SaveCullMode();
        g_Render.SetCullMode(D3DCULL_NONE);
    }
    DrawGroup(kLightMapGroup);
    if (twoSided)
        g_Render.RestoreCullMode();
}

void GroundLightPatch::Build(CStaticObject* patchOwner, const float patchColour[4])
{
    if (built || !patchOwner || !patchOwner->mesh || patchOwner->mesh->pointCount[kLampPoints] <= 0)
        return;
    owner = patchOwner;
    colour = D3DXCOLOR(patchColour[0], patchColour[1], patchColour[2], patchColour[3]);
    // The owner and colour are already set here, but built stays 0, and Draw goes by built.
    if (owner->typeCode != GTYPE_LAMPPOST)
        return;
    const float c = g_Landscape.cellSize;
    const float px = owner->world._41, pz = owner->world._43;
    halfExtent = 3.0f * c;
    for (int i = 0; i < kGroundPatchSide; ++i)
        for (int j = 0; j < kGroundPatchSide; ++j) {
            GroundVertex& v = vertices[i * kGroundPatchSide + j];
            // The grid is centred on the post, not snapped to the terrain cells. Row 0 lies at the
            // far z side and column 0 at the low x side; a cell size of 2 covers 6 units each way.
            const float point[3] = {px - 3.0f * c + static_cast<float>(j) * c, 0.0f,
                                    pz + 3.0f * c - static_cast<float>(i) * c};
            v.position[0] = point[0];
            // The small lift keeps the patch from flickering against the terrain, whose surface it
            // would otherwise share.
            v.position[1] = g_Landscape.GetExactAltitude(point) + kGroundPatchLift;
            v.position[2] = point[2];
            v.diffuse = 0xFFFFFFFFu;
            // Columns and rows run from 0 to 6, so the coordinates run from 0 to 0.25 and the
            // patch shows one corner tile of its texture.
            v.uv[0] = static_cast<float>(j) / 24.0f;
            v.uv[1] = static_cast<float>(i) / 24.0f;
        }
    int k = 0;
    for (int row = 0; row < kGroundPatchSide - 1; ++row)
        for (int column = 0; column < kGroundPatchSide - 1; ++column) {
            const int d = kGroundPatchSide * row + column;
            // Two triangles per cell; the first cell gives 0, 7, 1 and 1, 7, 8. The 7 is the row
            // length written out, so it must change together with kGroundPatchSide.
            for (int index : {d, d + 7, d + 1, d + 1, d + 7, d + 8})
                indices[k++] = static_cast<std::uint16_t>(index);
        }
    built = 1;
}

void GroundLightPatch::Draw()
{
    if (g_CubeMapPass || g_WaterPass || !built || !owner || !owner->enabled)
        return;
    const float n = Night(), fade = FadeOf(owner);
    if (owner->cameraDistance > kGroundPatchDistance || fade == 0.0f || n == 0.0f)
        return;
    const D3DXVECTOR3 position(owner->world._41, owner->world._42, owner->world._43);
    if (!SphereInView(position, halfExtent))
        return;
    // The patch reaches at most three quarters of its colour: full fade and a night factor of 0.5
    // give 0.375. All vertices get the same shade, so the shape of the light comes from the
    // texture.
    const float k = fade * n * 0.75f;
    const D3DCOLOR diffuse = Opaque(colour.r * k, colour.g * k, colour.b * k);
    for (GroundVertex& v : vertices)
        v.diffuse = diffuse;
    g_Render.AddGroundLights(vertices, indices, kGroundPatchVertices, kGroundPatchIndices);
}

void LightSpriteList::Draw()
{
    // A knocked lamp post's list has no owner: neither its sprites nor its patch light up again.
    if (!owner)
        return;
    // Built before the patch is drawn, so a lamp post's patch shows from its first frame on.
    if (count == 0 && !broken)
        Build(kLampPoints, nullptr, nullptr);
    // The patch makes its own distance and view tests, so it can show even when the sprites below
    // are skipped.
    if (groundPatch)
        groundPatch->Draw();
    DrawSprites(1);
}

void LightSpriteList::DrawSprites(int buildLazily)
{
    if (!owner || broken || HiddenThisPass(owner))
        return;
    const float d = std::min(ViewDistance(), kSectionFarLimit);
    const float n = Night(), fade = FadeOf(owner);
    const bool lampPost = owner->typeCode == GTYPE_LAMPPOST;
    // Only lamp posts wait for darkness; sprites on other objects may draw by day too.
    if (owner->cameraDistance > d || owner->IsCameraCar() || IsDistantCar(owner, d) || (lampPost && n <= 0.0f) ||
        fade == 0.0f)
        return;
    if (count == 0 && buildLazily)
        Build(kLampPoints, nullptr, nullptr);
    if (count == 0 || !vertices || !sizes)
        return;

    float scale = g_CubeMapPass ? 2.0f : g_WaterPass ? 3.0f : 1.0f;
    // For lamp posts and cars this replaces the pass scale above and does not multiply it. It
    // starts at 1 at a distance of 8 and reaches 3.5 at 44 and 6 at 80, so far lamps do not shrink
    // to nothing.
    if ((lampPost || owner->typeCode == GTYPE_VEHICLE) && owner->cameraDistance > kSpriteGrowStart)
        scale = 1.0f + (owner->cameraDistance - kSpriteGrowStart) / kSpriteGrowSpan * 5.0f;
    if (SectionLinks::FollowsObject(owner))
        UpdatePositions();
    const float k = fade * (lampPost ? n : 1.0f);
    const D3DCOLOR diffuse = Opaque(colour.r * k, colour.g * k, colour.b * k);
    const float signs[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    for (std::uint32_t s = 0; s < count; ++s)
        for (int c = 0; c < 4; ++c) {
            LightVertex& v = vertices[4 * s + c];
            // Corners are computed afresh from sizes each time, so the scale never builds up from
            // frame to frame. A sprite of size zero collapses to a point and disappears.
            v.position[0] = signs[c][0] * sizes[s][0] * scale;
            v.position[1] = signs[c][1] * sizes[s][1] * scale;
            v.position[2] = sizes[s][2] * scale;
            v.diffuse = diffuse;
        }
    g_Render.AddLightSprites(vertices, indices, 4 * count, 6 * count);
}

// Sets the list colours from the car's three base colours before submitting them. The order
// matters: the brake changes below overwrite what the night scaling has just stored. The glare
// comes last because it also depends on where the camera stands.
void CDirectLightsSection::Draw()
{
    if (!parent || HiddenThisPass(parent))
        return;
    if (parent->cameraDistance > std::min(ViewDistance(), kCarLightsDistance) || g_WaterPass || g_CubeMapPass ||
        g_ShadowPass || FadeOf(parent) <= 0.0f)
        return;
    const float n = Night();
    // Night lamps rise from nothing at a night factor of 0.5 to full at 1, so 0.75 gives half.
    // Brake and other lamps start at half strength by day and are full from 0.5 on.
    lists[1].colour = Scaled(colours[0], std::max(n - 0.5f, 0.0f) * 2.0f);
    lists[2].colour = Scaled(colours[1], std::min(n + 0.5f, 1.0f));
    lists[3].colour = Scaled(colours[2], std::min(n + 0.5f, 1.0f));

    // Brake lamps grow and redden with the brake; below half brake they are back at their own size.
    const float brake = SectionLinks::CarBrake(parent);
    const float f = brake > 50.0f ? 1.0f + 0.01f * brake : 1.0f;
    // Moves red towards 1 in step with the brake: a base of 0.6 at brake 80 becomes 0.92. It
    // starts from the base colour, so the night scaling no longer affects red.
    if (brake > 50.0f)
        lists[2].colour.r = colours[1].r + (1.0f - colours[1].r) * 0.01f * brake;
    if (lists[2].sizes)
        for (std::uint32_t k = 0; k < lists[2].count; ++k) {
            float* size = lists[2].sizes[k];
            // A sprite hidden with size zero must stay hidden, so only the others are resized. At
            // brake 80 they are 1.8 times their base size, always computed from sizes[1] so that
            // growth does not accumulate.
            if (size[0] != 0.0f || size[1] != 0.0f || size[2] != 0.0f) {
                size[0] = size[1] = sizes[1] * f;
                size[2] = 0.5f * sizes[1] * f;
            }
        }

    if (n > 0.5f)
        lists[1].DrawSprites(0);
    lists[2].DrawSprites(0);
    lists[3].DrawSprites(0);

    const CWorldCamera* camera = g_Game.currentCamera;
    if (!camera || n <= 0.5f)
        return;
    D3DXVECTOR3 local;
    parent->WorldToLocal(&local, &camera->eye);
    D3DXVECTOR3 toCamera;
    NormalizeVector(&toCamera, &local);
    // The glare shows only to a camera in front of the car, which is positive z in the car's own
    // space.
    if (toCamera.z > 0.0f) {
        // Full strength straight ahead, fading to the side: a sideways part of 0.5 leaves 0.45,
        // and from about 0.91 on nothing remains.
        const float w = std::max(1.0f - 1.1f * std::fabs(toCamera.x), 0.0f);
        lists[0].colour = Scaled(colours[0], w * (n - 0.5f) * 2.0f);
        lists[0].DrawSprites(0);
    }
}

// First submits the beams of up to two lamps, then sets or clears the player's spot light
// depending on whether any beam was drawn. The car's Load must have prepared the slice shapes
// beforehand.
void CDirectLightsSection::DrawBeams()
{
    if (!parent || !beamsPrepared || !parent->enabled)
        return;
    const float n = Night(), fade = FadeOf(parent);
    const bool player = SectionLinks::IsPlayerCar(parent);
    int drawn = 0;
    // Kept as a flag instead of an early return, because the player's spot light below must still
    // be switched off when the beams are not drawn.
    const bool skipped = parent->cameraDistance > std::min(ViewDistance(), kCarLightsDistance) || g_WaterPass ||
                         g_CubeMapPass || n <= 0.5f || fade <= 0.0f;
    const MeshRecord* record = parent->mesh;
    const float c = g_Landscape.cellSize;
    const D3DXVECTOR3 forward(parent->world._31, parent->world._32, parent->world._33);
    const D3DXVECTOR3 centre(parent->centre);
    // The test sphere lies two cells ahead with a radius of two cells, so it covers the ground in
    // front of the car and not the car alone.
    const bool inView = SphereInView(centre + 2.0f * c * forward, 2.0f * c);
    if (!skipped && inView && record && record->points[kLampPoints].size() >= 1) {
        D3DXVECTOR3 ahead(0.0f, -0.1f, 1.0f);
        D3DXVec3Normalize(&ahead, &ahead);
        const std::size_t lamps = std::min<std::size_t>(kBeamLampCount, record->points[kLampPoints].size());
        for (std::size_t k = 0; k < lamps; ++k) {
            if (k >= lists[0].count || !lists[0].sizes)
                break;
            const float* size = lists[0].sizes[k];
            // A lamp hidden in the glare list loses its beam as well.
            if (size[0] == 0.0f && size[1] == 0.0f && size[2] == 0.0f)
                continue;
            const MeshPoint& p = record->points[kLampPoints][k];
            const D3DXVECTOR3 localS(p[0], p[1], p[2]);
            const D3DXVECTOR3 localE = localS + 2.0f * c * ahead;
            D3DXVECTOR3 s, e;
            D3DXVec3TransformCoord(&s, &localS, &parent->world);
            D3DXVec3TransformCoord(&e, &localE, &parent->world);
            const D3DXVECTOR3 start = s + 0.025f * (e - s);
            // Slice i sits i of its own steps out, and each step is longer than the last: the slices spread
            // out towards the beam's end.
            D3DXVECTOR3 step = 0.005f * (e - s);
            for (int i = 0; i < kBeamSliceCount; ++i) {
                // At full night and fade the slices fall from 0.5 of the lamp colour at the first
                // to 0.05 at the last.
                const float k2 = (n - 0.5f) * 2.0f * 0.5f * fade * (1.0f - 0.1f * static_cast<float>(i));
                const D3DCOLOR diffuse = Opaque(colours[0].r * k2, colours[0].g * k2, colours[0].b * k2);
                // With a lamp-to-end length of L, slice 0 sits at 0.025 L, slice 1 at about 0.035
                // L and slice 9 at about 0.465 L.
                const D3DXVECTOR3 slice = start + static_cast<float>(i) * step;
                for (LightVertex& v : beamVertices[k][i]) {
                    v.centre[0] = slice.x;
                    v.centre[1] = slice.y;
                    v.centre[2] = slice.z;
                    v.axis[0] = 0.0f;
                    v.axis[1] = 1.0f;
                    v.axis[2] = 0.0f;
                    v.diffuse = diffuse;
                }
                step += 0.005f * (e - start);
            }
            g_Render.AddLightSprites(&beamVertices[k][0][0], beamIndices[k], kBeamSliceCount * 4, kBeamSliceCount * 6);
            ++drawn;
        }
    }
    if (!player)
        return;
    CLight& spot = g_LightManager.lights[g_LightManager.spotLight];
    // One drawn beam is enough to keep the light on, but both lamp points are needed because the
    // light is placed midway between them.
    if (n > 0.5f && drawn > 0 && record && record->points[kLampPoints].size() >= 2) {
        if (parent->lightIndex == -1)
            parent->lightIndex = g_LightManager.spotLight;
        const D3DXVECTOR3 a = WorldPoint(record->points[kLampPoints][0], parent->world);
        const D3DXVECTOR3 b = WorldPoint(record->points[kLampPoints][1], parent->world);
        const D3DXVECTOR3 middle = (a + b) * 0.5f;
        spot.SetPosition(&middle);
        spot.SetDirection(&forward);
        const D3DXCOLOR beam = Scaled(colours[0], (n - 0.5f) * 2.0f);
        const float colour[4] = {beam.r, beam.g, beam.b, beam.a};
        spot.SetColor(colour);
    } else if (parent->lightIndex != -1) {
        g_LightManager.DisableSpotLight();
        parent->lightIndex = -1;
    }
}

void CSpotsSection::Draw()
{
    if (!parent || broken || !parent->enabled)
        return;
    if (g_CubeMapPass) {
        if (parent->cameraDistance > kCubeMapSectionDistance || !parent->IsVisible())
            return;
    } else {
        const D3DXVECTOR3 centre(parent->centre);
        // The doubled radius leaves room for cones that reach beyond the object's own bounds.
        if (!SphereInView(centre, 2.0f * parent->boundRadius))
            return;
    }
    const float d = std::min(ViewDistance(), kSectionFarLimit);
    const float fade = FadeOf(parent);
    if (parent->cameraDistance > d || parent->IsCameraCar() || IsDistantCar(parent, d))
        return;
    if (count == 0)
        Build();
    if (count == 0 || !vertices || fade == 0.0f)
        return;
    const MeshRecord* record = parent->mesh;
    // The stored points are checked again because they are read at each draw here. Objects that do
    // not follow keep the centres that Build computed.
    const bool follow = SectionLinks::FollowsObject(parent) && record &&
                        record->points[kConePoints].size() >= 2 * static_cast<std::size_t>(count);
    const D3DCOLOR diffuse = Opaque(colour.r * fade, colour.g * fade, colour.b * fade);
    for (std::uint32_t k = 0; k < count; ++k) {
        if (follow) {
            const D3DXVECTOR3 a = WorldPoint(record->points[kConePoints][2 * k], parent->world);
            const D3DXVECTOR3 b = WorldPoint(record->points[kConePoints][2 * k + 1], parent->world);
            for (int c = 0; c < 3; ++c) {
                // Corner 1 is the tip and the outer two share the wide end, the same order in
                // which Build lays them out.
                const D3DXVECTOR3& end = c == 1 ? a : b;
                vertices[3 * k + c].centre[0] = end.x;
                vertices[3 * k + c].centre[1] = end.y;
                vertices[3 * k + c].centre[2] = end.z;
            }
        }
        for (int c = 0; c < 3; ++c)
            vertices[3 * k + c].diffuse = diffuse;
    }
    g_Render.AddLightSprites(vertices, indices, 3 * count, 3 * count);
}

void CShadowSection::Draw()
{
    if (!parent || broken || !parent->enabled || !mesh || mesh->partCount[kShadowGroup] <= 0)
        return;
    // Uses the parent's current part rather than the section's own, so the shadow belongs to the
    // part the object has selected.
    const int which = parent->part;
    if (which < 0 || which >= mesh->partCount[kShadowGroup] ||
        static_cast<std::size_t>(which) >= mesh->meshes[kShadowGroup].size())
        return;
    if (!parent->NearShadowFocus())
        return;
    // Cars drop their shadow beyond 45 units, or once more than two wheels are in water.
    if (parent->typeCode == GTYPE_VEHICLE &&
        (parent->cameraDistance > kCarShadowDistance || SectionLinks::CarWheelsInWater(parent) > 2))
        return;
    ID3DXMesh* caster = mesh->meshes[kShadowGroup][static_cast<std::size_t>(which)];
    IDirect3DDevice9* device = g_Render.device;
    if (!caster || !device)
        return;
    // Sends the mesh to the device directly, with no material or texture of its own; it relies on
    // the states the pass has already set.
    device->SetTransform(D3DTS_WORLD, &parent->world);
    device->SetFVF(mesh->fvf[kShadowGroup]);
    caster->DrawSubset(0);
    g_Render.AddTriangleCount(static_cast<int>(caster->GetNumFaces()));
}

void CheckSections(CStaticObject* object)
{
    if (!object)
        return;
    const MeshRecord* record = object->mesh;
    int faults = 0;
    const auto group = [&](std::int32_t* broken, int g) {
        // A negative count is raised to 0 first; converted to an unsigned size it would look
        // enormous and mark the section broken. An object without a mesh record marks nothing
        // here.
        if (record && static_cast<std::size_t>(std::max(record->partCount[g], 0)) > record->meshes[g].size()) {
            *broken = 1;
            ++faults;
        }
    };
    const auto points = [&](std::int32_t* broken, int list) {
        if (record && static_cast<std::size_t>(std::max(record->pointCount[list], 0)) > record->points[list].size()) {
            *broken = 1;
            ++faults;
        }
    };
    if (object->chrome)
        group(&object->chrome->broken, kChromeGroup);
    if (object->glass)
        group(&object->glass->broken, kGlassGroup);
    if (object->selfIllum)
        group(&object->selfIllum->broken, kSelfIllumGroup);
    if (object->lightMaps)
        group(&object->lightMaps->broken, kLightMapGroup);
    if (object->shadow)
        group(&object->shadow->broken, kShadowGroup);
    if (object->lights)
        points(&object->lights->broken, kLampPoints);
    if (object->directLights) {
        // The same point lists, in the same order, as the Build calls in
        // CDirectLightsSection::Load. The lamp points appear twice, so a short lamp list counts as
        // two faults in the message.
        const int lists[4] = {kLampPoints, kLampPoints, kBrakeLampPoints, kConePoints};
        for (int i = 0; i < 4; ++i)
            points(&object->directLights->lists[i].broken, lists[i]);
    }
    if (object->spots)
        points(&object->spots->broken, kConePoints);
    if (faults)
        WriteDebugLogText("'%s': %d effect sections ask for more than its mesh holds; they are not drawn",
                          object->modelPath, faults);
}
