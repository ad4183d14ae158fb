/*
 * Simulates blood splashes from a pool of reusable slots and draws them as textured quads.
 * AddSplash fills a free slot; Update then ages and moves each active splash, lands it on the
 * terrain, and packs the quads of the visible ones into one of two vertex buffers, flying or
 * ground. Draw issues one indexed call per buffer, using the vertex counts that the last Update
 * left, so Update has to run before it. Init creates the buffers and the texture that both stages
 * rely on, and Release gives them back.
 */
#include "world/BloodManager.h"

#include "engine/BufferUpload.h"
#include "engine/D3DRender.h"
#include "engine/LightManager.h"
#include "engine/MathHelpers.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "platform/d3dx9/Effect.h"
#include "world/Landscape.h"
#include "world/Sky.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

CBloodManager g_BloodManager;

namespace {

constexpr const char kBloodTextureName[] = "Data/Effects/Bloods/Blood.dds";
// Each format has to agree with the struct written to its buffer, LightVertex here and
// GroundVertex below, because Draw pairs it with that struct's size as the stride.
constexpr DWORD kFlyingFvf = 0x140342;
constexpr DWORD kGroundFvf = 0x142;
constexpr D3DCOLOR kBlackFog = 0xFF000000;

// The fraction is cut off, not rounded: 0.5 gives 127, and only 1.0 or more gives 255.
std::uint32_t Channel(float v) { return static_cast<std::uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f); }

// Lit colours above 1 are held at full channel brightness.
std::uint32_t PackColour(const float c[4])
{
    // The input runs red, green, blue, alpha, while D3DCOLOR wants alpha in the top byte: {1, 0,
    // 0, 0.375} becomes 0x5FFF0000.
    return (Channel(c[3]) << 24) | (Channel(c[0]) << 16) | (Channel(c[1]) << 8) | Channel(c[2]);
}

} // namespace

// Returns 1 even without a device, in which case no buffers exist and Update and Draw skip the
// work that needs them.
int CBloodManager::Init()
{
    IDirect3DDevice9* device = g_Render.device;
    bloodTexture = g_Render.LoadTexture(kBloodTextureName, 0, D3DPOOL_MANAGED);
    if (!device)
        return 1;
    device->CreateVertexBuffer(kBloodVertexCapacity * sizeof(LightVertex), D3DUSAGE_WRITEONLY, kFlyingFvf,
                               D3DPOOL_MANAGED, &flyingVertices, nullptr);
    device->CreateVertexBuffer(kBloodVertexCapacity * sizeof(GroundVertex), D3DUSAGE_WRITEONLY, kGroundFvf,
                               D3DPOOL_MANAGED, &groundVertices, nullptr);
    // Both vertex buffers hold four vertices per quad in the same corner order, so one index
    // buffer, filled once here, serves both.
    std::vector<std::uint16_t> indices(kBloodIndexCount);
    for (int q = 0; q < kBloodIndexCount / 6; ++q)
        WriteQuadIndices(indices.data() + q * 6, q);
    quadIndices = CreateFilledIndexBuffer(device, indices.data(), kBloodIndexCount * sizeof(std::uint16_t),
                                          D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED);
    return 1;
}

float CBloodManager::GroundHeight(float x, float z)
{
    const float point[3] = {x, 0.0f, z};
    return g_Landscape.GetExactAltitude(point);
}

// Takes the first inactive slot, or returns null and drops the splash when the pool is full. The
// returned pointer refers to a pool slot, which a later splash may take over once this one
// expires.
BloodSplash* CBloodManager::AddSplash(const float position[3], const float velocity[3], const float colour[4])
{
    for (BloodSplash& s : splashes) {
        if (s.active)
            continue;
        s.active = 1;
        s.position[0] = position[0];
        s.position[1] = position[1] + 0.5f;
        s.position[2] = position[2];
        // The scatter direction has a y of 0 to 100 before normalising, so it never points
        // downwards. Its length m is 0 to 0.5 and is added to the caller's velocity.
        const float dx = static_cast<float>(std::rand() % 201 - 100);
        const float dy = static_cast<float>(std::rand() % 101);
        const float dz = static_cast<float>(std::rand() % 201 - 100);
        D3DXVECTOR3 d(dx, dy, dz);
        NormalizeVector(&d, &d);
        const float m = static_cast<float>(std::rand() % 101) * 0.005f;
        for (int k = 0; k < 3; ++k)
            s.velocity[k] = velocity[k] + d[k] * m;
        s.size = 0.25f;
        for (int k = 0; k < 4; ++k)
            s.colour[k] = colour[k];
        // A lifetime of 10 to 20, in the unit of the timer's frameTime.
        s.life = s.remaining = static_cast<float>(std::rand() % 101) * 0.1f + 10.0f;
        s.landed = 0;
        s.visible = 0;
        s.groundQuadBuilt = 0;
        // Picks one of four half-by-half tiles of the texture, so neighbouring splashes can look
        // different.
        s.atlasU = static_cast<float>(std::rand() % 2) * 0.5f;
        s.atlasV = static_cast<float>(std::rand() % 2) * 0.5f;
        return &s;
    }
    return nullptr;
}

void CBloodManager::Update()
{
    // The buffers are refilled from the start on every update, so expired or hidden splashes leave
    // no gaps.
    flyingVertexCount = groundVertexCount = 0;
    void* data = nullptr;
    flyingWrite = nullptr;
    groundWrite = nullptr;
    if (flyingVertices && SUCCEEDED(flyingVertices->Lock(0, 0, &data, D3DLOCK_DISCARD)))
        flyingWrite = static_cast<LightVertex*>(data);
    data = nullptr;
    if (groundVertices && SUCCEEDED(groundVertices->Lock(0, 0, &data, D3DLOCK_DISCARD)))
        groundWrite = static_cast<GroundVertex*>(data);
    const float dt = g_GameTimer.frameTime;
    for (BloodSplash& s : splashes)
        if (s.active)
            UpdateSplash(s, dt);
    if (flyingWrite)
        flyingVertices->Unlock();
    if (groundWrite)
        groundVertices->Unlock();
    flyingWrite = nullptr;
    groundWrite = nullptr;
}

void CBloodManager::UpdateSplash(BloodSplash& s, float dt)
{
    s.remaining = std::max(s.remaining - dt, 0.0f);
    if (s.remaining <= 0.0f) {
        s.active = 0;
        s.groundQuadBuilt = 0;
        return;
    }
    if (!s.landed) {
        // Dividing by 1 + 2dt keeps the factor between 0 and 1 however long the frame is, so drag
        // slows the sideways motion but cannot reverse it. A dt of 0.05 gives about 0.91.
        const float k = 1.0f / (2.0f * dt + 1.0f);
        s.velocity[0] *= k;
        s.velocity[2] *= k;
        s.velocity[1] -= 5.0f * dt;
        for (int i = 0; i < 3; ++i)
            s.position[i] += s.velocity[i] * 2.0f * dt;
        const float g = GroundHeight(s.position[0], s.position[2]);
        // A splash lands once it is more than half its size under the terrain, then is lifted to
        // 0.05 above it so the flat quad does not coincide with the ground. The sideways velocity
        // is kept on purpose: it still sets the growth rate and the stretch of the ground quad.
        if (s.position[1] - g < -0.5f * s.size) {
            s.position[1] = g + 0.05f;
            s.velocity[1] = 0.0f;
            s.landed = 1;
        }
    }
    // Growth happens only in the first quarter of the life and slows to nothing at its end. With a
    // life of 12, the rate starts at (12 - 9) / 9 = 0.33 and is halved at a speed of 5.
    if (s.remaining > 0.75f * s.life)
        s.size +=
            ((s.remaining - 0.75f * s.life) / (0.75f * s.life)) * dt / (GetVectorLength(s.velocity) * 0.2f + 1.0f);

    const CWorldCamera* camera = g_Game.currentCamera;
    const D3DXVECTOR3 p(s.position);
    // Ageing and movement come before this exit, so distant splashes still fall, land and expire.
    if (!camera || GetDistance(&p, &camera->eye) > kBloodDrawDistance) {
        s.visible = 0;
        return;
    }

    float lightColour[4] = {0, 0, 0, 0};
    g_LightManager.GetLightColorAt(lightColour, &p);
    const D3DXCOLOR light(lightColour[0], lightColour[1], lightColour[2], lightColour[3]);
    // Daylight never counts for less than 0.25, so splashes stay faintly visible at night. At that
    // floor, a light brightness of 0.2 gives 0.25 * (1 + 1) = 0.5.
    const float daylight = std::max(g_Sky.sunFactor, 0.25f);
    const float lit = daylight * (1.0f + 5.0f * GetColorBrightness(&light));
    // Alpha holds at 0.375 until a quarter of the life remains, then fades evenly to 0. With a
    // life of 12, 3 left gives 0.375 and 1.5 left gives 0.1875.
    const float shade[4] = {s.colour[0] * lit, s.colour[1] * lit, s.colour[2] * lit,
                            0.75f * std::min(2.0f * s.remaining / s.life, 0.5f)};
    const std::uint32_t packed = PackColour(shade);

    s.visible = camera->IsSphereVisible(&p, s.size + 1.0f) ? 1 : 0;
    if (!s.visible)
        return;
    // The corner order here must match both corner tables below, or the tile would appear twisted.
    const float uv[4][2] = {{s.atlasU, s.atlasV},
                            {s.atlasU, s.atlasV + 0.5f},
                            {s.atlasU + 0.5f, s.atlasV},
                            {s.atlasU + 0.5f, s.atlasV + 0.5f}};
    if (!s.landed) {
        const float sz = s.size;
        // These are offsets from the splash, whose world position goes into centre; the quad is
        // two sizes wide and rises one size above that point.
        const float corners[4][3] = {{sz, sz, 0}, {sz, 0, 0}, {-sz, sz, 0}, {-sz, 0, 0}};
        for (int c = 0; c < 4; ++c) {
            LightVertex& v = s.flyingQuad[c];
            std::copy(corners[c], corners[c] + 3, v.position);
            v.diffuse = packed;
            v.uv[0] = uv[c][0];
            v.uv[1] = uv[c][1];
            std::copy(s.position, s.position + 3, v.centre);
            v.axis[0] = 0.0f;
            v.axis[1] = 1.0f;
            v.axis[2] = 0.0f;
        }
        // A quad that does not fit is left out of this update only; the splash itself lives on.
        if (flyingVertexCount + 4 < kBloodVertexCapacity) {
            if (flyingWrite)
                std::copy(s.flyingQuad, s.flyingQuad + 4, flyingWrite + flyingVertexCount);
            flyingVertexCount += 4;
        }
        return;
    }
    // The corners are computed once, at the first visible update after landing, and then reused,
    // so later growth does not change the mark's shape.
    if (!s.groundQuadBuilt) {
        const float sz = s.size, x = s.position[0], y = s.position[1], z = s.position[2];
        float corners[4][3] = {{x - sz, y, z + sz}, {x - sz, y, z - sz}, {x + sz, y, z + sz}, {x + sz, y, z - sz}};
        // Impacts faster than 1 lengthen the mark along the velocity: a speed of 3 adds 1.0, and
        // from 5 upwards the addition stays at 2. The test also ensures that from and to differ,
        // and as the vertical velocity is 0 by now, the look direction is never parallel to up.
        float e = GetVectorLength(s.velocity) * 0.5f - 0.5f;
        if (e > 0.0f) {
            e = std::min(e, 2.0f);
            const D3DXVECTOR3 from(s.position), up(0.0f, 1.0f, 0.0f);
            const D3DXVECTOR3 to = from + D3DXVECTOR3(s.velocity);
            D3DXMATRIX look;
            BuildLookMatrix(&look, &from, &to, &up);
            const D3DXVECTOR3 local[4] = {{-sz, 0, sz}, {-sz, 0, -sz - e}, {sz, 0, sz}, {sz, 0, -sz - e}};
            for (int c = 0; c < 4; ++c) {
                D3DXVECTOR3 w;
                D3DXVec3TransformCoord(&w, &local[c], &look);
                corners[c][0] = w.x;
                corners[c][1] = w.y;
                corners[c][2] = w.z;
            }
        }
        for (int c = 0; c < 4; ++c) {
            GroundVertex& v = s.groundQuad[c];
            std::copy(corners[c], corners[c] + 3, v.position);
            v.uv[0] = uv[c][0];
            v.uv[1] = uv[c][1];
        }
        s.groundQuadBuilt = 1;
    }
    // Light and fade change from frame to frame, so the colour is refreshed even though the
    // corners are kept.
    for (GroundVertex& v : s.groundQuad)
        v.diffuse = packed;
    if (groundVertexCount + 4 < kBloodVertexCapacity) {
        if (groundWrite)
            std::copy(s.groundQuad, s.groundQuad + 4, groundWrite + groundVertexCount);
        groundVertexCount += 4;
    }
}

void CBloodManager::Draw()
{
    IDirect3DDevice9* device = g_Render.device;
    const CWorldCamera* camera = g_Game.currentCamera;
    if (!device || !camera)
        return;
    // Flying splashes need the effect and its vertex shader and are skipped without them; the
    // ground quads below use the fixed pipeline.
    if (flyingVertexCount > 0 && g_Render.shaderVS11 && g_Render.effect && flyingVertices && quadIndices) {
        g_Render.SetTechnique("techDirectLights", 0);
        g_Render.SetEffectTexture("texBaseMap1", g_Render.GetTexture(bloodTexture));
        const D3DXMATRIX viewProj = camera->view * camera->projection;
        g_Render.effect->SetMatrix("matViewProj", &viewProj);
        device->SetRenderState(D3DRS_FOGCOLOR, kBlackFog);
        g_Render.SetCullMode(D3DCULL_NONE);
        g_Render.SetFogEnable(1);
        g_Render.SetZEnable(1);
        // Depth is tested but not written, so these translucent quads do not hide things drawn
        // after them.
        g_Render.SetZWrite(0);
        g_Render.SetLighting(0);
        g_Render.SetAlphaBlend(1);
        g_Render.SetBlendFunc(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
        device->SetFVF(kFlyingFvf);
        device->SetStreamSource(0, flyingVertices, 0, sizeof(LightVertex));
        device->SetIndices(quadIndices);
        UINT passes = 0;
        if (SUCCEEDED(g_Render.effect->Begin(&passes, 0))) {
            g_Render.effect->BeginPass(0);
            // Four vertices make two triangles, hence half the vertex count as the primitive
            // count.
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(flyingVertexCount), 0,
                                         static_cast<UINT>(flyingVertexCount / 2));
            g_Render.effect->EndPass();
            g_Render.effect->End();
        }
        // Culling and fog colour were changed for this pass and are put back for whatever draws
        // next.
        g_Render.SetCullMode(static_cast<D3DCULL>(g_Render.savedCullMode));
        g_LightManager.RestoreFogColor();
        g_Render.AddTriangleCount(flyingVertexCount / 2);
    }
    if (groundVertexCount > 0 && groundVertices && quadIndices) {
        // Ground corners are already in world space, so the world transform must be identity.
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        device->SetTransform(D3DTS_WORLD, &identity);
        g_Render.BindTexture(bloodTexture, 1, 0, 0);
        device->SetRenderState(D3DRS_FOGCOLOR, kBlackFog);
        g_Render.SetCullMode(D3DCULL_NONE);
        g_Render.SetFogEnable(1);
        g_Render.SetZEnable(1);
        g_Render.SetZWrite(0);
        g_Render.SetLighting(0);
        device->SetFVF(kGroundFvf);
        device->SetStreamSource(0, groundVertices, 0, sizeof(GroundVertex));
        device->SetIndices(quadIndices);
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(groundVertexCount), 0,
                                     static_cast<UINT>(groundVertexCount / 2));
        g_Render.SetCullMode(static_cast<D3DCULL>(g_Render.savedCullMode));
        g_LightManager.RestoreFogColor();
        g_Render.AddTriangleCount(groundVertexCount / 2);
    }
}

// Empties the pool but keeps the device resources; with both counts at 0, Draw shows nothing until
// the next Update.
void CBloodManager::Clear()
{
    for (BloodSplash& s : splashes) {
        s.active = 0;
        s.groundQuadBuilt = 0;
    }
    flyingVertexCount = groundVertexCount = 0;
}

void CBloodManager::Release()
{
    // A handle of -1 marks no texture. Resetting it and the pointers makes a second Release do
    // nothing more to them.
    if (bloodTexture != -1)
        g_Render.ReleaseTexture(bloodTexture);
    bloodTexture = -1;
    for (IDirect3DVertexBuffer9** vb : {&flyingVertices, &groundVertices})
        if (*vb) {
            (*vb)->Release();
            *vb = nullptr;
        }
    if (quadIndices) {
        quadIndices->Release();
        quadIndices = nullptr;
    }
    Clear();
}
