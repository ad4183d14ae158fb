/*
 * Keeps two fixed pools of ground marks, dark strips and water ripples, and draws them straight
 * from memory as world-space triangle strips. A caller takes a strip from NewSkidTrack and feeds
 * it points through AddSegment, while AddWaterCircle needs only one call per ripple. Update must
 * run each frame: it ages both pools by the frame time, frees expired slots, fades the strips and
 * builds the ripple quads that DrawWaterCircles sends. A slot's active flag decides whether it is
 * updated, drawn or free for reuse. Init loads the ripple texture and Release gives it back.
 */
#include "world/SurfaceMarkManager.h"

#include "engine/D3DRender.h"
#include "engine/MathHelpers.h"
#include "engine/Primitives2D.h"
#include "engine/WorldCamera.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "world/Landscape.h"
#include "world/Sky.h"

#include <algorithm>
#include <cstdlib>

CSurfaceMarkManager g_SurfaceMarkManager;

namespace {

constexpr const char* kCircleTextureFile = "Data/Effects/WaterCircle/WaterCircle.bmp";
constexpr float kTrackHalfWidth = 0.1f;
// Raises the strip off the ground, which would otherwise lie at the same depth and flicker through
// it.
constexpr float kTrackLift = 0.1f;
constexpr float kTrackFadeStart = 6.0f, kTrackLife = 10.0f;
constexpr float kCircleLife = 4.0f;
constexpr float kMaxTrackAlpha = 0.25f * 255.0f;
constexpr UINT kStride = sizeof(GroundVertex);
// The draws hand raw GroundVertex memory to the device, so this format and kStride must both match
// that struct; the build stops if the format changes.
static_assert(kWorldVertexFvf == 0x142);

// Black whose alpha carries the strength: intensity 1 with fade 1 gives 63.75, cut to 63, and fade
// 0.5 gives 31. The clamp keeps a larger intensity from spilling out of the alpha byte.
std::uint32_t TrackColour(float intensity, float fade)
{
    const int alpha = std::clamp(static_cast<int>(intensity * kMaxTrackAlpha * fade), 0, 255);
    return static_cast<std::uint32_t>(alpha) << 24;
}

void SetVertex(GroundVertex& v, const D3DXVECTOR3& p, std::uint32_t colour, float u, float vv)
{
    v.position[0] = p.x;
    v.position[1] = p.y;
    v.position[2] = p.z;
    v.diffuse = colour;
    v.uv[0] = u;
    v.uv[1] = vv;
}

// Without a camera nothing counts as in view, so neither kind of mark is drawn.
bool InView(const D3DXVECTOR3& centre, float radius)
{
    const CWorldCamera* camera = g_Game.currentCamera;
    return camera && camera->IsSphereVisible(&centre, radius);
}

// Depth is tested but not written, so nearer objects hide the marks while overlapping marks don't
// cut each other out. The world matrix is identity because the vertices already hold world
// positions.
void BeginGroundDraw()
{
    IDirect3DDevice9* device = g_Render.device;
    g_Render.SetFogEnable(0);
    g_Render.SetZEnable(1);
    g_Render.SetZWrite(0);
    g_Render.SetLighting(0);
    device->SetFVF(kWorldVertexFvf);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    device->SetTransform(D3DTS_WORLD, &identity);
}

} // namespace

void SkidTrack::AddSegment(float* point, float intensity)
{
    // A track that has ended takes nothing more, even from a car still holding it.
    if (!point || !active || segmentCount >= kMaxSegments)
        return;
    point[1] = g_Landscape.GetExactAltitude(point) + kTrackLift;
    const D3DXVECTOR3 p(point[0], point[1], point[2]);
    const std::uint32_t colour = TrackColour(intensity, 1.0f);
    D3DXVECTOR3 right(1.0f, 0.0f, 0.0f);
    // The sideways direction comes from looking from the new point to the middle of the previous
    // pair. The first point has no predecessor and gets a provisional x axis, which the second
    // point corrects by rewriting vertices 0 and 1.
    if (segmentCount > 0) {
        const GroundVertex& l = vertices[2 * (segmentCount - 1)];
        const GroundVertex& r = vertices[2 * (segmentCount - 1) + 1];
        const D3DXVECTOR3 c((l.position[0] + r.position[0]) * 0.5f, (l.position[1] + r.position[1]) * 0.5f,
                            (l.position[2] + r.position[2]) * 0.5f);
        const D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
        D3DXMATRIX look;
        BuildLookMatrix(&look, &p, &c, &up);
        right = D3DXVECTOR3(look._11, look._12, look._13);
        // The strip starts across its direction, faded out.
        if (segmentCount == 1) {
            SetVertex(vertices[0], c - right * kTrackHalfWidth, 0u, 0.0f, 0.0f);
            SetVertex(vertices[1], c + right * kTrackHalfWidth, 0u, 0.0f, 0.0f);
        }
    }
    SetVertex(vertices[2 * segmentCount], p - right * kTrackHalfWidth, colour, 0.0f, 0.0f);
    SetVertex(vertices[2 * segmentCount + 1], p + right * kTrackHalfWidth, colour, 0.0f, 0.0f);
    intensities[segmentCount] = intensity;
    ++segmentCount;
}

int CSurfaceMarkManager::Init()
{
    // Clear leaves circleTexture alone, so call Release before a second Init or the old handle is
    // overwritten unreleased.
    Clear();
    circleTexture = g_Render.LoadTexture(kCircleTextureFile, 0, D3DPOOL_MANAGED);
    return 1;
}

SkidTrack* CSurfaceMarkManager::NewSkidTrack()
{
    for (SkidTrack& t : tracks) {
        if (t.active)
            continue;
        // Resets the age and segment count left by the previous use. The pointer returned leads
        // into the manager's own array, so the caller must not delete it.
        t = SkidTrack{};
        t.active = 1;
        return &t;
    }
    return nullptr;
}

WaterCircle* CSurfaceMarkManager::AddWaterCircle(const float* point)
{
    if (!point)
        return nullptr;
    for (WaterCircle& c : circles) {
        if (c.active)
            continue;
        c = WaterCircle{};
        c.active = 1;
        c.position[0] = point[0];
        c.position[1] = g_Landscape.WaterLevel();
        c.position[2] = point[2];
        // Starting radius from 0.1 to 0.6 in steps of 0.005. The vertices stay zero until the next
        // Update builds the quad.
        c.radius = static_cast<float>(std::rand() % 101) * 0.005f + 0.1f;
        return &c;
    }
    return nullptr;
}

void CSurfaceMarkManager::Update()
{
    const float dt = g_GameTimer.frameTime;
    for (SkidTrack& t : tracks) {
        if (!t.active)
            continue;
        // Age counts from NewSkidTrack, not from the last segment, so the whole strip expires
        // together even while it is still being extended.
        t.age += dt;
        if (t.age > kTrackLife) {
            t.active = 0;
            t.segmentCount = 0;
            continue;
        }
        if (t.age > kTrackFadeStart) {
            // Falls from 1 at age 6 to 0 at age 10; at age 8 it is 0.5. Colours are recomputed
            // from the stored intensities, since scaling the current alpha would compound the fade
            // every frame.
            const float m = 1.0f - (t.age - kTrackFadeStart) * 0.25f;
            for (int s = 0; s < t.segmentCount; ++s)
                t.vertices[2 * s].diffuse = t.vertices[2 * s + 1].diffuse = TrackColour(t.intensities[s], m);
        }
    }

    const float night = g_Sky.nightFactor;
    for (WaterCircle& c : circles) {
        if (!c.active)
            continue;
        c.age += dt;
        if (c.age > kCircleLife) {
            c.active = 0;
            continue;
        }
        // Growth slows from 1 unit per second at birth to 0 at age 4, adding about 2 units in all.
        // Expired circles have already been skipped, so the radius never shrinks.
        c.radius += (kCircleLife - c.age) * dt * 0.25f;
        const float f = c.age > 2.0f ? 1.0f - (c.age - 2.0f) * 0.5f : 1.0f;
        // Blending adds the colour to the picture, so fading means darkening it, not lowering
        // alpha. Brightness is 0.15 with night 0 and 0.06 with night 1; the former gives channels
        // 22, 30 and 38 before the fade.
        const float b = ((1.0f - night) * 0.6f + 0.4f) * 0.15f * f;
        auto channel = [](float v) { return static_cast<unsigned>(std::clamp(static_cast<int>(v * 255.0f), 0, 255)); };
        const std::uint32_t colour = D3DCOLOR_ARGB(255, channel(0.6f * b), channel(0.8f * b), channel(b));
        const float x = c.position[0], y = c.position[1], z = c.position[2], r = c.radius;
        SetVertex(c.vertices[0], D3DXVECTOR3(x - r, y, z + r), colour, 0.0f, 0.0f);
        SetVertex(c.vertices[1], D3DXVECTOR3(x - r, y, z - r), colour, 0.0f, 1.0f);
        SetVertex(c.vertices[2], D3DXVECTOR3(x + r, y, z + r), colour, 1.0f, 0.0f);
        SetVertex(c.vertices[3], D3DXVECTOR3(x + r, y, z - r), colour, 1.0f, 1.0f);
    }
}

void CSurfaceMarkManager::DrawSkidMarks()
{
    IDirect3DDevice9* device = g_Render.device;
    if (!device)
        return;
    bool begun = false;
    for (const SkidTrack& t : tracks) {
        if (!t.active || t.segmentCount < 2)
            continue;
        // Visibility uses a sphere around the average of the left edges, reaching to the first
        // one; on a fairly straight, evenly spaced strip that spans both ends.
        D3DXVECTOR3 c(0.0f, 0.0f, 0.0f);
        for (int s = 0; s < t.segmentCount; ++s)
            c += D3DXVECTOR3(t.vertices[2 * s].position[0], t.vertices[2 * s].position[1],
                             t.vertices[2 * s].position[2]);
        c /= static_cast<float>(t.segmentCount);
        const D3DXVECTOR3 first(t.vertices[0].position[0], t.vertices[0].position[1], t.vertices[0].position[2]);
        if (!InView(c, GetDistance(&c, &first)))
            continue;
        // States are set at the first visible strip only, so a frame without one leaves the device
        // untouched. The restore below depends on the same flag, because the cull mode was saved
        // only here.
        if (!begun) {
            BeginGroundDraw();
            g_Render.BindTexture(-1, 1, 0, 0);
            // The strip turns with the car's path, so either face may be up.
            g_Render.SaveCullMode();
            g_Render.SetCullMode(D3DCULL_NONE);
            begun = true;
        }
        // A strip of n pairs has 2n vertices and so 2n - 2 triangles: 2 pairs give 2, a full track
        // of 64 gives 126.
        const UINT triangles = static_cast<UINT>(2 * t.segmentCount - 2);
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, triangles, t.vertices, kStride);
        g_Render.AddTriangleCount(static_cast<int>(triangles));
    }
    if (begun)
        g_Render.RestoreCullMode();
}

void CSurfaceMarkManager::DrawWaterCircles()
{
    IDirect3DDevice9* device = g_Render.device;
    if (!device)
        return;
    bool begun = false;
    for (const WaterCircle& c : circles) {
        if (!c.active || !InView(D3DXVECTOR3(c.position[0], c.position[1], c.position[2]), c.radius))
            continue;
        if (!begun) {
            BeginGroundDraw();
            g_Render.BindTexture(circleTexture, 1, 0, 0);
            g_Render.SetBlendFunc(D3DBLEND_ONE, D3DBLEND_ONE);
            begun = true;
        }
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, c.vertices, kStride);
        g_Render.AddTriangleCount(2);
    }
}

void CSurfaceMarkManager::Clear()
{
    // Tracks still held by callers become inactive, so their later AddSegment calls do nothing.
    for (SkidTrack& t : tracks)
        t = SkidTrack{};
    for (WaterCircle& c : circles)
        c = WaterCircle{};
}

void CSurfaceMarkManager::Release()
{
    Clear();
    if (circleTexture >= 0)
        g_Render.ReleaseTexture(circleTexture);
    // Marks the handle as gone, so a repeated Release skips the texture.
    circleTexture = -1;
}
