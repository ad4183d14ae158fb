#include "world/LandscapeWater.h"

#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/MathHelpers.h"
#include "engine/WorldCamera.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "platform/d3dx9/Effect.h"
#include "world/Sky.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kNoiseFile = "Data/Landscape/Surfaces/Noise2D.bmp";
constexpr const char* kFrameFilePattern = "Data/Landscape/Surfaces/WaterA%02d.bmp";
constexpr DWORD kWaterFvf = kSectorMeshFvf;
constexpr UINT kStride = sizeof(SectorMeshVertex);
constexpr float kFramesPerSecond = 20.0f;
constexpr D3DCOLOR kReflectionTint = 0xFF337F99;
constexpr float kDetailRepeat = 5.0f, kWaveRepeat = 0.75f; // texture repeats per sector
constexpr std::uint32_t kShallowAlphaBase = 64, kShallowAlphaRange = 156, kDeepAlpha = 220;
constexpr float kEdgeAlpha = 35.0f;

const D3DMATERIAL9 kWaterMaterial = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}, 16.0f};

template <class T> void ReleaseAndNull(T*& p)
{
    if (p)
        p->Release();
    p = nullptr;
}

float Altitude(const float* altitude, const LandscapeGrid& g, int row, int column)
{
    const int n = g.cellsPerSide;
    row = std::clamp(row, 0, n - 1);
    column = std::clamp(column, 0, n - 1);
    return altitude[row * kLandscapeGridStride + column];
}

void TextureSets(SectorMeshVertex* v, float sectorSize)
{
    v->u0 = v->x / sectorSize * kDetailRepeat;
    v->v0 = v->z / sectorSize * kDetailRepeat;
    v->u1 = v->x / sectorSize * kWaveRepeat;
    v->v1 = v->z / sectorSize * kWaveRepeat;
}

bool ValidGrid(const LandscapeGrid& g)
{
    return g.cellsPerSide > 0 && g.cellsPerSide <= kMaxLandscapeCellsPerSide && g.cellsPerSector > 0 &&
           g.sectorsPerSide > 0 && g.cellsPerSector * g.sectorsPerSide == g.cellsPerSide && g.cellSize > 0.0f;
}

} // namespace

CLandscapeWater::CLandscapeWater()
{
    std::fill(std::begin(frameTextures), std::end(frameTextures), -1);
}

void SectorWater::Release()
{
    ReleaseAndNull(indexBuffer);
    ReleaseAndNull(patch);
    triangleCount = 0;
}

float CLandscapeWater::EdgeFactor(int row, int column, int n)
{
    float e = 0.0f;
    for (int k : {row, column}) {
        if (k < kEdgeVertices)
            e = std::max(e, 1.0f - static_cast<float>(std::max(k - 10, 0)) * 0.1f);
        if (k >= n - kEdgeVertices)
            e = std::max(e, static_cast<float>(std::min(k - (n - kEdgeVertices), 10)) * 0.1f);
    }
    return e;
}

std::uint32_t CLandscapeWater::VertexAlpha(float height, float waterLevel, int row, int column, int n)
{
    float e = EdgeFactor(row, column, n) * kEdgeAlpha;
    if (e >= kEdgeAlpha)
        e = 255.0f;
    float alpha;
    if (height > waterLevel)
        return 0;
    if (height > waterLevel - kShallowDepth)
        alpha = (waterLevel - height) / kShallowDepth * kShallowAlphaRange + kShallowAlphaBase + e;
    else
        alpha = e + kDeepAlpha;
    return static_cast<std::uint32_t>(std::min(alpha, 255.0f));
}

void CLandscapeWater::FillVertices(SectorMeshVertex* out, const LandscapeGrid& g, const float* altitude)
{
    const int n = g.cellsPerSide;
    const float worldSize = static_cast<float>(n) * g.cellSize;
    const float sectorSize = static_cast<float>(g.cellsPerSector) * g.cellSize;
    const float waterLevel = g.maxHeight * kWaterLevelFactor;
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j) {
            SectorMeshVertex& v = out[i * (n + 1) + j];
            v.x = static_cast<float>(j) * g.cellSize - worldSize * 0.5f;
            v.y = waterLevel;
            v.z = worldSize * 0.5f - static_cast<float>(i) * g.cellSize;
            v.nx = v.nz = 0.0f;
            v.ny = 1.0f;
            const std::uint32_t alpha = VertexAlpha(Altitude(altitude, g, i, j), waterLevel, i, j, n);
            v.diffuse = alpha << 24 | 0x00FFFFFF;
            TextureSets(&v, sectorSize);
        }
}

int CLandscapeWater::CellIndices(std::vector<std::uint16_t>* out, const LandscapeGrid& g, const float* altitude,
                                 int column, int row)
{
    out->clear();
    const int n = g.cellsPerSide, c = g.cellsPerSector;
    if (column < 0 || row < 0 || column >= g.sectorsPerSide || row >= g.sectorsPerSide)
        return 0;
    const float waterLevel = g.maxHeight * kWaterLevelFactor;
    const int stride = n + 1;
    for (int i = 0; i < c; ++i)
        for (int j = 0; j < c; ++j) {
            const int r = row * c + i, k = column * c + j;
            if (Altitude(altitude, g, r, k) > waterLevel && Altitude(altitude, g, r + 1, k) > waterLevel &&
                Altitude(altitude, g, r, k + 1) > waterLevel && Altitude(altitude, g, r + 1, k + 1) > waterLevel)
                continue;
            const int a = i * stride + j;
            for (int index : {a, a + stride, a + 1, a + 1, a + stride, a + stride + 1})
                out->push_back(static_cast<std::uint16_t>(index));
        }
    return static_cast<int>(out->size() / 3);
}

void CLandscapeWater::FillPatch(SectorMeshVertex out[kPatchVertices], const LandscapeGrid& g, std::uint32_t alpha,
                                float minX, float maxX, float minZ, float maxZ)
{
    const float sectorSize = static_cast<float>(g.cellsPerSector) * g.cellSize;
    const float hs = sectorSize * 0.5f, hw = static_cast<float>(g.cellsPerSide) * g.cellSize * 0.5f;
    const float waterLevel = g.maxHeight * kWaterLevelFactor;
    const auto edge = [&](float p, float d) {
        if (p <= hs - hw)
            d = std::max(0.0f, 1.0f - (hw + p) / hs);
        if (p >= hw - hs)
            d = std::max(d, 1.0f - (hw - p) / hs);
        return d;
    };
    for (int r = 0; r < kPatchSide; ++r)
        for (int c = 0; c < kPatchSide; ++c) {
            SectorMeshVertex& v = out[r * kPatchSide + c];
            v.x = minX + (maxX - minX) * static_cast<float>(c) / (kPatchSide - 1);
            v.y = waterLevel;
            v.z = maxZ + (minZ - maxZ) * static_cast<float>(r) / (kPatchSide - 1);
            v.nx = v.nz = 0.0f;
            v.ny = 1.0f;
            std::uint32_t a = alpha;
            if (alpha != 255) {
                const float d = edge(v.z, edge(v.x, 0.0f));
                const float span = std::fabs(static_cast<float>(alpha) - 255.0f);
                a = std::min<std::uint32_t>(alpha + static_cast<std::uint32_t>(span * d), 255);
            }
            v.diffuse = a << 24 | 0x00FFFFFF;
            TextureSets(&v, sectorSize);
        }
}

void CLandscapeWater::PatchIndices(std::uint16_t out[kPatchTriangles * 3])
{
    int k = 0;
    for (int r = 0; r < kPatchSide - 1; ++r)
        for (int c = 0; c < kPatchSide - 1; ++c) {
            const int a = r * kPatchSide + c;
            for (int index : {a, a + kPatchSide, a + 1, a + 1, a + kPatchSide, a + kPatchSide + 1})
                out[k++] = static_cast<std::uint16_t>(index);
        }
}

int CLandscapeWater::AdvanceFrame(float seconds)
{
    waterFrame += seconds * kFramesPerSecond;
    if (!(waterFrame >= 0.0f))
        waterFrame = 0.0f;
    const int whole = static_cast<int>(waterFrame);
    if (whole > kFrameCount - 1)
        waterFrame = static_cast<float>(whole % kFrameCount);
    return static_cast<int>(waterFrame);
}

int CLandscapeWater::Init()
{
    noiseTexture = g_Render.LoadTexture(kNoiseFile, 0, D3DPOOL_MANAGED);
    for (int f = 0; f < kFrameCount; ++f) {
        char name[64];
        std::snprintf(name, sizeof name, kFrameFilePattern, f + 1);
        frameTextures[f] = g_Render.LoadTexture(name, 0, D3DPOOL_MANAGED);
    }
    waterFrame = 0.0f;
    return 1;
}

int CLandscapeWater::CreateBuffers(const LandscapeGrid& landscape, const float* altitude)
{
    ReleaseBuffers();
    IDirect3DDevice9* device = g_Render.device;
    if (!device || !altitude || !ValidGrid(landscape))
        return 0;
    grid = landscape;
    level = grid.maxHeight * kWaterLevelFactor;
    const int n = grid.cellsPerSide;
    const UINT vertices = static_cast<UINT>((n + 1) * (n + 1));
    void* data = nullptr;
    if (FAILED(device->CreateVertexBuffer(vertices * kStride, D3DUSAGE_WRITEONLY, kWaterFvf, D3DPOOL_MANAGED,
                                          &vertexBuffer, nullptr)) ||
        FAILED(vertexBuffer->Lock(0, 0, &data, D3DLOCK_DISCARD))) {
        ReleaseBuffers();
        return 0;
    }
    FillVertices(static_cast<SectorMeshVertex*>(data), grid, altitude);
    vertexBuffer->Unlock();

    std::uint16_t indices[kPatchTriangles * 3];
    PatchIndices(indices);
    if (FAILED(device->CreateIndexBuffer(sizeof indices, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                         &patchIndexBuffer, nullptr)) ||
        FAILED(patchIndexBuffer->Lock(0, 0, &data, D3DLOCK_DISCARD))) {
        ReleaseBuffers();
        return 0;
    }
    std::memcpy(data, indices, sizeof indices);
    patchIndexBuffer->Unlock();
    return 1;
}

void CLandscapeWater::ReleaseBuffers()
{
    ReleaseAndNull(vertexBuffer);
    ReleaseAndNull(patchIndexBuffer);
}

void CLandscapeWater::Release()
{
    ReleaseBuffers();
    if (noiseTexture != -1)
        g_Render.ReleaseTexture(noiseTexture);
    noiseTexture = -1;
    for (std::int32_t& t : frameTextures) {
        if (t != -1)
            g_Render.ReleaseTexture(t);
        t = -1;
    }
}

int CLandscapeWater::BuildSectorIndices(SectorWater* water, const float* altitude, int column, int row) const
{
    if (!water)
        return 0;
    ReleaseAndNull(water->indexBuffer);
    water->triangleCount = 0;
    IDirect3DDevice9* device = g_Render.device;
    if (!device || !altitude || !ValidGrid(grid))
        return 0;
    std::vector<std::uint16_t> indices;
    const int triangles = CellIndices(&indices, grid, altitude, column, row);
    if (triangles == 0)
        return 1;
    const UINT bytes = static_cast<UINT>(indices.size() * sizeof(std::uint16_t));
    void* data = nullptr;
    if (FAILED(device->CreateIndexBuffer(bytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                         &water->indexBuffer, nullptr)) ||
        FAILED(water->indexBuffer->Lock(0, 0, &data, D3DLOCK_DISCARD))) {
        ReleaseAndNull(water->indexBuffer);
        return 0;
    }
    std::memcpy(data, indices.data(), bytes);
    water->indexBuffer->Unlock();
    water->triangleCount = triangles;
    return 1;
}

int CLandscapeWater::BuildWaterPatch(SectorWater* water, int verticesPerSide, std::uint32_t alpha, float minX,
                                     float maxX, float minZ, float maxZ) const
{
    if (!water || verticesPerSide != kPatchSide || !ValidGrid(grid))
        return 0;
    if (water->patch)
        return 1;
    IDirect3DDevice9* device = g_Render.device;
    void* data = nullptr;
    if (!device ||
        FAILED(device->CreateVertexBuffer(kPatchVertices * kStride, D3DUSAGE_WRITEONLY, kWaterFvf, D3DPOOL_MANAGED,
                                          &water->patch, nullptr)) ||
        FAILED(water->patch->Lock(0, 0, &data, D3DLOCK_DISCARD))) {
        ReleaseAndNull(water->patch);
        return 0;
    }
    FillPatch(static_cast<SectorMeshVertex*>(data), grid, std::min<std::uint32_t>(alpha, 255), minX, maxX, minZ,
              maxZ);
    water->patch->Unlock();
    return 1;
}

void CLandscapeWater::Draw(const WaterSectorView* sectors, int count)
{
    IDirect3DDevice9* device = g_Render.device;
    if (!device || !sectors || count <= 0)
        return;
    g_Render.SetFogEnable(1);
    g_Render.SetZEnable(1);
    g_Render.SetZWrite(0);
    g_Render.SetLighting(1);
    device->SetFVF(kWaterFvf);

    ID3DXEffect* effect = g_Render.effect;
    const bool effectPath = g_Water >= 2 && effect;
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    if (effectPath) {
        g_Render.SetTechnique("techWaterSurface", 0);
        g_Render.SaveFogRange();
        g_Render.SetFogRange(static_cast<float>(g_Distance) * 0.2f, static_cast<float>(g_Distance) * 0.8f);
        D3DXMATRIX viewProj;
        GetViewProjectionMatrix(&viewProj);
        effect->SetMatrix("matWorld", &identity);
        effect->SetMatrix("matViewProj", &viewProj);
        effect->SetMatrix("matWorldViewProj", &viewProj);
        const D3DXCOLOR sun(g_Sky.sunColor.r + 0.5f, g_Sky.sunColor.g + 0.5f, g_Sky.sunColor.b + 0.5f,
                            g_Sky.sunColor.a + 1.0f);
        D3DXCOLOR specular;
        LimitColor(&specular, &sun, 1.0f);
        const float f = g_Sky.sunFactor;
        const D3DXVECTOR4 matSpecular(specular.r * f, specular.g * f, specular.b * f, specular.a * f);
        effect->SetVector("MatSpecular", &matSpecular);
        const float t = static_cast<float>(static_cast<std::int64_t>(g_GameTimer.gameClock));
        const float k = t * -1.5e-5f;
        const D3DXVECTOR4 time(t * 5e-6f, 0.0f, 0.0f, 0.0f), scale1(0.02f, 0.02f, 0.02f, 1.0f),
            scale2(0.04f, 0.04f, 0.04f, 1.0f), speed1(k, k, k, k), speed2(8.0f * k, k, k, k),
            alphaFactor(60.0f, 0.75f, 0.0f, 0.0f), colour(0.2f, 0.5f, 0.6f, 1.0f);
        effect->SetVector("vecTime", &time);
        effect->SetVector("Wave1Scale", &scale1);
        effect->SetVector("Wave2Scale", &scale2);
        effect->SetVector("Wave1Speed", &speed1);
        effect->SetVector("Wave2Speed", &speed2);
        effect->SetVector("AlphaFactor", &alphaFactor);
        effect->SetVector("WaterColor", &colour);
        g_Render.SetEffectTexture("texBaseMap1", g_Render.reflectionTarget);
        g_Render.SetEffectTexture("texBaseMap2", g_Render.GetTexture(noiseTexture));
        g_Render.SetAlphaBlend(1);
        g_Render.SetBlendFunc(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    } else {
        g_Render.SetMaterial(&kWaterMaterial);
        device->SetTransform(D3DTS_WORLD, &identity);
        const int frame = AdvanceFrame(g_GameTimer.frameTime);

        g_Render.BindTextureObject(g_Render.reflectionTarget, 1, 0);
        g_Render.SetColorStage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTA_CURRENT, D3DTA_CURRENT);
        device->SetRenderState(D3DRS_TEXTUREFACTOR, kReflectionTint);
        // Screen-space lookup: camera space through the projection into texture space.
        const CWorldCamera* camera = g_Game.currentCamera;
        D3DXMATRIX scale, offset, projected = identity;
        D3DXMatrixScaling(&scale, 0.5f, -0.5f, 1.0f);
        D3DXMatrixTranslation(&offset, 0.5f, 0.5f, 0.0f);
        if (camera)
            projected = camera->projection * scale * offset;
        device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
        device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT4 | D3DTTFF_PROJECTED);
        device->SetTransform(D3DTS_TEXTURE0, &projected);

        g_Render.BindTexture(frameTextures[frame], 1, 1, 0);
        device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
        g_Render.SetColorStage(1, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_CURRENT, D3DTA_TEMP);
        g_Render.BindTexture(frameTextures[frame], 1, 2, 0);
        device->SetTextureStageState(2, D3DTSS_TEXCOORDINDEX, 0);
        g_Render.SetColorStage(2, D3DTOP_ADDSMOOTH, D3DTA_CURRENT, D3DTA_TEMP, D3DTA_CURRENT, D3DTA_CURRENT);
    }

    for (int s = 0; s < count; ++s)
        DrawPatch(sectors[s], effectPath);

    if (effectPath) {
        g_Render.RestoreFogRange();
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
        device->SetSamplerState(0, D3DSAMP_ADDRESSW, D3DTADDRESS_WRAP);
    } else {
        g_Render.SetColorStage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_CURRENT, D3DTA_CURRENT);
        g_Render.SetAlphaStage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_CURRENT);
        for (DWORD stage : {1u, 2u}) {
            device->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
            device->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
            device->SetTexture(stage, nullptr);
        }
        device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
        device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        device->SetTransform(D3DTS_TEXTURE0, &identity);
    }
}

void CLandscapeWater::DrawPatch(const WaterSectorView& sector, bool effectPath) const
{
    IDirect3DDevice9* device = g_Render.device;
    const SectorWater* water = sector.water;
    if (!device || !water || (!water->indexBuffer && !water->patch) || !sector.visible)
        return;
    const int n = grid.cellsPerSide;
    const bool near = sector.distance <= kNearFraction * static_cast<float>(g_MaxDistance) && water->indexBuffer;
    if (near && !vertexBuffer)
        return;
    if (!near && (!water->patch || !patchIndexBuffer))
        return;
    UINT passes = 0;
    ID3DXEffect* effect = g_Render.effect;
    if (effectPath && (!effect || FAILED(effect->Begin(&passes, 0))))
        return;
    if (effectPath)
        effect->BeginPass(0);
    int triangles;
    if (near) {
        device->SetStreamSource(0, vertexBuffer, 0, kStride);
        device->SetIndices(water->indexBuffer);
        triangles = water->triangleCount;
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, sector.firstVertex, 0, static_cast<UINT>((n + 1) * (n + 1)),
                                     0, static_cast<UINT>(triangles));
    } else {
        device->SetStreamSource(0, water->patch, 0, kStride);
        device->SetIndices(patchIndexBuffer);
        triangles = kPatchTriangles;
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, kPatchVertices, 0, kPatchTriangles);
    }
    if (effectPath) {
        effect->EndPass();
        effect->End();
    }
    g_Render.AddTriangleCount(triangles);
}
