// The terrain's device buffers and the fixed-function draws of the terrain, the sector road, sectoring and
// sidewalk meshes, the shadow-map pass, the projected shadows and the developer's route markers.

#include "world/Landscape.h"

#include "engine/App.h"
#include "engine/BufferUpload.h"
#include "engine/ComRelease.h"
#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/LightManager.h"
#include "engine/PassFlags.h"
#include "engine/Primitives2D.h"
#include "engine/WorldCamera.h"
#include "game/Game.h"
#include "world/LandscapeSector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr float kDetailRepeat = 200.0f;
constexpr float kLodFar = 0.4f, kLodMiddle = 0.2f; // of the view-distance setting
constexpr float kCubeMapPatchReach = 60.0f;
constexpr float kSectoringReach = 40.0f, kSideWalksReach = 80.0f;
constexpr float kShadowReach = 40.0f;
constexpr float kReflectionMipBias = 2.0f, kSectoringMipBias = -2.0f;
constexpr float kShadowLift = 0.1f; // against z fighting with the terrain under it
constexpr float kMarkerReach = 150.0f, kMarkerLift = 0.25f;
constexpr float kRoadMarkerHalf = 1.0f, kSidewalkMarkerHalf = 0.5f;
constexpr D3DCOLOR kRoadMarker = 0xFFFF0000, kRoadLink = 0xFFFFFF00;
constexpr D3DCOLOR kSidewalkMarker = 0xFF0000FF, kSidewalkLink = 0xFF00FFFF;
// Water vertices (alpha from depth and from the map edge).
constexpr float kShallowDepth = 5.9f;
constexpr int kEdgeVertices = 20, kEdgeFull = 10;

D3DXMATRIX Identity()
{
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

// Indices are 16 bits wide, so a sector's list counts from that sector's first vertex and not from
// the start of the map's buffer. The managed pool lets the buffer survive a device reset.
IDirect3DIndexBuffer9* MakeIndexBuffer(IDirect3DDevice9* device, const std::vector<std::uint16_t>& list)
{
    return CreateFilledIndexBuffer(device, list.data(), static_cast<UINT>(list.size() * sizeof(std::uint16_t)),
                                   D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED);
}

IDirect3DVertexBuffer9* MakeVertexBuffer(IDirect3DDevice9* device, const std::vector<SectorMeshVertex>& v)
{
    return CreateFilledVertexBuffer(device, v.data(), static_cast<UINT>(v.size() * sizeof(SectorMeshVertex)),
                                    D3DUSAGE_WRITEONLY, kSectorMeshFvf, D3DPOOL_MANAGED);
}

// Quads of step x step cells over one sector; the last row and column of quads are cut at the sector's edge
// when the step does not divide it, so the coarse levels never reach into the next sector.
std::vector<std::uint16_t> PatchIndices(int cellsPerSector, int rowStride, int step)
{
    std::vector<std::uint16_t> list;
    for (int r = 0; r < cellsPerSector; r += step)
        for (int c = 0; c < cellsPerSector; c += step) {
            // With 50 cells and a step of 3, the last quad starts at 48 and ends at 50 instead of
            // 51.
            const int r1 = std::min(r + step, cellsPerSector), c1 = std::min(c + step, cellsPerSector);
            const int a = r * rowStride + c, b = r1 * rowStride + c, d = r * rowStride + c1, e = r1 * rowStride + c1;
            // Triangles a-b-d and d-b-e, where b lies one step down the rows and d one step along
            // the columns. The largest index has to stay below 65536 or the cast wraps: 50 cells
            // in rows of 601 vertices reach 50 * 601 + 50 = 30100.
            list.insert(list.end(), {std::uint16_t(a), std::uint16_t(b), std::uint16_t(d), std::uint16_t(d),
                                     std::uint16_t(b), std::uint16_t(e)});
        }
    return list;
}

// The edge factor of a water vertex: 1 within 10 vertices of the map edge, falling to 0 at 20.
float EdgeFactor(int i, int j, int n)
{
    // The stronger of both axes wins. On a side of n = 600, k = 15 gives 1 - 5 * 0.1 = 0.5 and k =
    // 585 gives 5 * 0.1 = 0.5, while 20 to 580 give 0.
    float e = 0.0f;
    for (int k : {i, j}) {
        if (k < kEdgeVertices)
            e = std::max(e, 1.0f - static_cast<float>(std::max(k - kEdgeFull, 0)) * 0.1f);
        if (k >= n - kEdgeVertices)
            e = std::max(e, static_cast<float>(std::min(k - (n - kEdgeVertices), kEdgeFull)) * 0.1f);
    }
    return e;
}

} // namespace

// Level 0 is the finest. With a distance setting of 1000, up to 200 units gives 0, up to 400 gives
// 1 and beyond that 2; a reduced pass takes 2 at once. It measures against the g_Distance setting
// itself, not the capped viewDistance that streaming uses.
int CLandscape::LodLevel(float distance, int reducedPass)
{
    const float setting = static_cast<float>(g_Distance);
    if (reducedPass || distance > kLodFar * setting)
        return 2;
    return distance > kLodMiddle * setting ? 1 : 0;
}

// Replaces the normals with the average direction of the faces around each vertex. Each face is
// normalised before it is added, so small and large triangles count alike. Triangles with an index
// out of range are skipped, and a vertex that no face touches keeps a zero normal.
void CLandscape::ComputeNormals(SectorMeshVertex* vertices, const std::uint32_t* indices, int vertexCount,
                                int indexCount)
{
    for (int i = 0; i < vertexCount; ++i)
        vertices[i].nx = vertices[i].ny = vertices[i].nz = 0.0f;
    for (int t = 0; t + 2 < indexCount; t += 3) {
        const std::uint32_t i0 = indices[t], i1 = indices[t + 1], i2 = indices[t + 2];
        if (i0 >= static_cast<std::uint32_t>(vertexCount) || i1 >= static_cast<std::uint32_t>(vertexCount) ||
            i2 >= static_cast<std::uint32_t>(vertexCount))
            continue;
        const D3DXVECTOR3 p0(vertices[i0].x, vertices[i0].y, vertices[i0].z);
        const D3DXVECTOR3 e1 = D3DXVECTOR3(vertices[i2].x, vertices[i2].y, vertices[i2].z) - p0;
        const D3DXVECTOR3 e2 = D3DXVECTOR3(vertices[i1].x, vertices[i1].y, vertices[i1].z) - p0;
        D3DXVECTOR3 n;
        // The edges are crossed in the order that makes the terrain's winding point up: with the
        // edge to i2 as (4, 0, 0) and the edge to i1 as (0, 0, -4), the result is (0, 16, 0).
        D3DXVec3Cross(&n, &e1, &e2);
        D3DXVec3Normalize(&n, &n);
        for (std::uint32_t v : {i0, i1, i2}) {
            vertices[v].nx += n.x;
            vertices[v].ny += n.y;
            vertices[v].nz += n.z;
        }
    }
    for (int i = 0; i < vertexCount; ++i) {
        const float len = std::sqrt(vertices[i].nx * vertices[i].nx + vertices[i].ny * vertices[i].ny +
                                    vertices[i].nz * vertices[i].nz);
        if (len > 0.0f) {
            vertices[i].nx /= len;
            vertices[i].ny /= len;
            vertices[i].nz /= len;
        }
    }
}

// Builds one vertex buffer that the grid sectors share, a water buffer over the same grid points,
// and the index lists. With no device or no grid it returns after dropping the old buffers.
void CLandscape::BuildTerrainMesh()
{
    ReleaseTerrainBuffers();
    IDirect3DDevice9* device = g_Render.device;
    if (!device || cellsPerSide <= 0)
        return;
    const int n = cellsPerSide, stride = n + 1;
    const float half = worldSize * 0.5f, level = WaterLevel();
    const float sectorSide = static_cast<float>(cellsPerSector) * cellSize;
    // There are n + 1 vertices to a side but n samples, so the last row and column repeat the
    // sample before them: with n = 600, vertex 600 reads sample 599.
    const auto height = [&](int i, int j) {
        return altitude[static_cast<std::size_t>(std::min(i, n - 1)) * kLandscapeGridStride + std::min(j, n - 1)];
    };

    std::vector<SectorMeshVertex> terrain(static_cast<std::size_t>(stride) * stride);
    std::vector<SectorMeshVertex> water(terrain.size());
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j) {
            const std::size_t at = static_cast<std::size_t>(i) * stride + j;
            // Row 0 lies at z = +half and column 0 at x = -half. BuildHeightfield and the sector
            // centres in StreamSectors follow the same layout, so a change here has to be made
            // there too.
            const float x = static_cast<float>(j) * cellSize - half, z = half - static_cast<float>(i) * cellSize;
            const float u = static_cast<float>(j) / static_cast<float>(n), v = static_cast<float>(i) / static_cast<float>(n);
            const float h = height(i, j);
            terrain[at] = {x, h, z, 0.0f, 1.0f, 0.0f, 0xFFFFFFFFu, u, v, u * kDetailRepeat, v * kDetailRepeat};

            // Away from the edge zone this adds nothing, at a factor of 0.5 it adds 17.5, and at
            // the full factor it is raised to 255, so water over sunken ground at the map's rim is
            // opaque whatever its depth.
            float e = EdgeFactor(i, j, n) * 35.0f;
            if (e >= 35.0f)
                e = 255.0f;
            float alpha = 0.0f;
            // Dry ground gets invisible water. The shallow ramp starts at 64 on the shore and
            // reaches 156 + 64 = 220 at a depth of 5.9, where the deep branch takes over without a
            // jump. At half that depth and an edge factor of 0.5 the alpha is 78 + 64 + 17.5, cut
            // to 159.
            if (h > level)
                alpha = 0.0f;
            else if (h > level - kShallowDepth)
                alpha = std::min((level - h) / kShallowDepth * 156.0f + 64.0f + e, 255.0f);
            else
                alpha = std::min(e + 220.0f, 255.0f);
            const std::uint32_t a = static_cast<std::uint32_t>(alpha);
            water[at] = WaterVertex(x, level, z, a, sectorSide);
        }
    {
        // Normals are taken over the whole map rather than sector by sector, so the shading shows
        // no seams where sectors meet. A whole map can have more vertices than 16-bit indices
        // reach, hence the 32-bit list; the inner block frees it as soon as the normals are done.
        std::vector<std::uint32_t> cells;
        cells.reserve(static_cast<std::size_t>(n) * n * 6);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                const std::uint32_t a = static_cast<std::uint32_t>(i * stride + j);
                cells.insert(cells.end(), {a, a + stride, a + 1, a + 1, a + stride, a + stride + 1});
            }
        ComputeNormals(terrain.data(), cells.data(), static_cast<int>(terrain.size()), static_cast<int>(cells.size()));
    }
    terrainVertexBuffer = MakeVertexBuffer(device, terrain);
    waterVertexBuffer = MakeVertexBuffer(device, water);
    terrainVertexCount = terrainVertexBuffer ? static_cast<std::int32_t>(terrain.size()) : 0;
    waterVertexCount = waterVertexBuffer ? static_cast<std::int32_t>(water.size()) : 0;

    for (int level = 0; level < kLodLevels; ++level) {
        // Level 0 steps by one cell, level 1 by two, level 2 by three. The sectors share these
        // lists and differ in their base vertex. A sector of 50 cells gets 5000, 1250 and 17 * 17
        // * 2 = 578 triangles.
        const std::vector<std::uint16_t> list = PatchIndices(cellsPerSector, stride, level + 1);
        lodIndexBuffers[level] = MakeIndexBuffer(device, list);
        lodTriangleCounts[level] = lodIndexBuffers[level] ? static_cast<std::int32_t>(list.size() / 3) : 0;
    }
    const std::vector<std::uint16_t> patch = PatchIndices(kWaterPatchSide - 1, kWaterPatchSide, 1);
    waterPatchIndexBuffer = MakeIndexBuffer(device, patch);
    waterPatchVertexCount = waterPatchIndexBuffer ? kWaterPatchSide * kWaterPatchSide : 0;
    waterPatchTriangleCount = waterPatchIndexBuffer ? static_cast<std::int32_t>(patch.size() / 3) : 0;
}

void CLandscape::ReleaseTerrainBuffers()
{
    ReleaseCom(terrainVertexBuffer);
    ReleaseCom(waterVertexBuffer);
    for (int i = 0; i < kLodLevels; ++i) {
        ReleaseCom(lodIndexBuffers[i]);
        lodTriangleCounts[i] = 0;
    }
    ReleaseCom(waterPatchIndexBuffer);
    terrainVertexCount = waterVertexCount = 0;
    waterPatchVertexCount = waterPatchTriangleCount = 0;
}

// Stage 0 texture x current in colour and alpha, the later stages off.
void CLandscape::ResetStages()
{
    // In stage 0 the current colour is the lit vertex colour, so this is plain texture times
    // light. It also sends the result back to the current register after draws that wrote to the
    // temporary one.
    g_Render.SetColorStage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_CURRENT, D3DTA_CURRENT);
    g_Render.SetAlphaStage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_CURRENT);
    for (DWORD stage = 1; stage < 4; ++stage) {
        g_Render.SetColorStage(stage, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_CURRENT, D3DTA_CURRENT);
        g_Render.SetAlphaStage(stage, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_CURRENT);
        g_Render.device->SetTexture(stage, nullptr);
    }
    g_Render.device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
}

// The order matters: the terrain writes depth, then roads, sectoring and sidewalks are laid over
// it with depth writes off, and the route markers come last. Water and cube-map passes draw the
// terrain alone, with a mip bias and no detail map.
void CLandscape::Draw()
{
    IDirect3DDevice9* device = g_Render.device;
    if (sectorCount == 0 || !sectors[0] || !device || !terrainVertexBuffer)
        return;
    const bool reduced = g_WaterPass || g_CubeMapPass;
    const D3DXMATRIX identity = Identity();
    g_LightManager.ApplyLightSet(nullptr);
    if (reduced)
        g_Render.SetMipBias(kReflectionMipBias, 0);
    g_Render.SetFogEnable(1);
    g_Render.SetLighting(1);
    g_Render.SetZEnable(1);
    g_Render.SetZWrite(1);
    device->SetTransform(D3DTS_WORLD, &identity);
    // With culling off a patch is drawn whichever way its triangles are wound, as a mirrored view
    // reverses them. The saved mode comes back after the patches.
    if (g_WaterPass) {
        g_Render.SaveCullMode();
        g_Render.SetCullMode(D3DCULL_NONE);
    }
    // The detail map uses the second set of texture coordinates. MODULATE2X doubles the product,
    // so a mid grey of 0.5 leaves the colour as it is, and darker or lighter texels shade it.
    if (!reduced) {
        device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
        g_Render.BindTexture(surfaceTextures[kSurfaceDetailMap], 0, 1, 0);
        g_Render.SetColorStage(1, D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_CURRENT, D3DTA_CURRENT);
    }
    g_Render.BindTexture(surfaceTextures[kSurfaceColorMap], 0, 0, 0);
    device->SetFVF(kSectorMeshFvf);
    device->SetStreamSource(0, terrainVertexBuffer, 0, sizeof(SectorMeshVertex));
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    device->SetRenderState(D3DRS_COLORVERTEX, FALSE);
    g_Render.SetMaterial(&materials[kMaterialTerrain]);
    for (int i = 0; i < activeCount; ++i)
        DrawPatch(activeSectors[i]);
    device->SetRenderState(D3DRS_COLORVERTEX, TRUE);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    g_Render.SetColorStage(1, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_CURRENT, D3DTA_CURRENT);
    if (g_WaterPass)
        g_Render.RestoreCullMode();
    if (reduced)
        g_Render.SetMipBias(0.0f, 0);

    if (!reduced) {
        // Two road textures mixed by the blend map, then lit by the vertex colour.
        g_Render.SetZWrite(0);
        g_Render.SetMaterial(&materials[kMaterialRoads]);
        device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 1);
        g_Render.BindTexture(surfaceTextures[kSurfaceRoadsAlpha], 0, 0, 0);
        // The blend map goes to the temporary register and not to the current one, because both
        // following stages need it.
        g_Render.SetColorStage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_CURRENT, D3DTA_TEMP);
        device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
        g_Render.BindTexture(surfaceTextures[kSurfaceRoads1], 0, 1, 0);
        // Stage 1 scales the first road texture by one minus the blend value, and stage 2 adds the
        // second one scaled by the value itself. For texels of 0.8 and 0.4 and a blend of 0.25:
        // 0.8 * 0.75 + 0.4 * 0.25 = 0.7.
        g_Render.SetColorStage(1, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TEMP | D3DTA_COMPLEMENT, D3DTA_CURRENT,
                               D3DTA_CURRENT);
        device->SetTextureStageState(2, D3DTSS_TEXCOORDINDEX, 0);
        g_Render.BindTexture(surfaceTextures[kSurfaceRoads2], 1, 2, 0);
        g_Render.SetColorStage(2, D3DTOP_MULTIPLYADD, D3DTA_TEXTURE, D3DTA_TEMP, D3DTA_CURRENT, D3DTA_CURRENT);
        g_Render.SetColorStage(3, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTA_CURRENT, D3DTA_CURRENT);
        g_Render.SetAlphaStage(3, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTA_CURRENT);
        for (int i = 0; i < activeCount; ++i)
            DrawRoads(activeSectors[i]);
        ResetStages();

        g_Render.SetMipBias(kSectoringMipBias, 0);
        g_Render.SetMaterial(&materials[kMaterialSectoring]);
        g_Render.BindTexture(surfaceTextures[kSurfaceSectoring], 1, 0, 0);
        for (int i = 0; i < activeCount; ++i)
            DrawRoadsSectoring(activeSectors[i]);
        g_Render.SetMipBias(0.0f, 0);

        // Sidewalk stones with street dirt over them by the dirt's alpha, lit by the vertex colour.
        g_Render.BindTexture(surfaceTextures[kSurfaceSideWalks], 1, 0, 0);
        g_Render.SetColorStage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_CURRENT, D3DTA_TEMP);
        device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
        g_Render.BindTexture(surfaceTextures[kSurfaceStreetDirt], 1, 1, 0);
        g_Render.SetColorStage(1, D3DTOP_BLENDTEXTUREALPHA, D3DTA_TEXTURE, D3DTA_TEMP, D3DTA_CURRENT, D3DTA_TEMP);
        // Both stages before wrote to the temporary register, so the current one still holds the
        // lit vertex colour here, and this product applies the light.
        g_Render.SetColorStage(2, D3DTOP_MODULATE, D3DTA_TEMP, D3DTA_CURRENT, D3DTA_CURRENT, D3DTA_CURRENT);
        g_Render.SetAlphaStage(2, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTA_CURRENT);
        g_Render.SetMaterial(&materials[kMaterialSideWalks]);
        for (int i = 0; i < activeCount; ++i)
            DrawSideWalks(activeSectors[i]);
    }
    ResetStages();
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    if (!reduced)
        DrawRouteMarkers();
}

// Sectors outside the grid have no place in the shared vertex buffer and are skipped. For the
// others, firstVertex shifts the shared index list onto the sector's own part.
void CLandscape::DrawPatch(CLandscapeSector* sector)
{
    if (!sector->InGrid() || !sector->visible)
        return;
    if (g_CubeMapPass && sector->distance > kCubeMapPatchReach)
        return;
    int level = LodLevel(sector->distance, g_WaterPass || g_CubeMapPass);
    while (level > 0 && !lodIndexBuffers[level])
        --level;
    if (!lodIndexBuffers[level])
        return;
    g_Render.device->SetIndices(lodIndexBuffers[level]);
    g_Render.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, sector->firstVertex, 0,
                                          static_cast<UINT>(terrainVertexCount), 0,
                                          static_cast<UINT>(lodTriangleCounts[level]));
    g_Render.AddTriangleCount(lodTriangleCounts[level]);
}

namespace {

// The mesh is drawn with an identity world matrix, so its vertices have to be in world
// coordinates. Callers ask SkipsMesh first, which turns away slots without a vertex buffer.
void DrawSectorMesh(const SectorMeshSlot& mesh)
{
    IDirect3DDevice9* device = g_Render.device;
    const D3DXMATRIX identity = Identity();
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetFVF(kSectorMeshFvf);
    device->SetStreamSource(0, mesh.vertexBuffer, 0, sizeof(SectorMeshVertex));
    device->SetIndices(mesh.indexBuffer);
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(mesh.vertexCount), 0,
                                 static_cast<UINT>(mesh.triangleCount));
    g_Render.AddTriangleCount(mesh.triangleCount);
}

bool SkipsMesh(const CLandscapeSector* sector, const SectorMeshSlot& mesh)
{
    return !mesh.vertexBuffer || g_WaterPass || g_CubeMapPass || !sector->visible;
}

} // namespace

void CLandscape::DrawRoads(CLandscapeSector* sector)
{
    if (!SkipsMesh(sector, sector->roads))
        DrawSectorMesh(sector->roads);
}

void CLandscape::DrawRoadsSectoring(CLandscapeSector* sector)
{
    if (!SkipsMesh(sector, sector->roadsSectoring) && sector->distance <= kSectoringReach)
        DrawSectorMesh(sector->roadsSectoring);
}

void CLandscape::DrawSideWalks(CLandscapeSector* sector)
{
    if (!SkipsMesh(sector, sector->sideWalks) && sector->distance <= kSideWalksReach)
        DrawSectorMesh(sector->sideWalks);
}

namespace {

// Measures from the focus to the near side of the sector's sphere, height included. With a radius
// of 150, a centre 180 units away gives 30 and is drawn, one 200 away gives 50 and is not.
bool NearShadowFocus(const CLandscapeSector* s)
{
    const D3DXVECTOR3 focus(g_Game.shadowFocus[0], g_Game.shadowFocus[1], g_Game.shadowFocus[2]);
    const D3DXVECTOR3 d = s->centre - focus;
    return s->InGrid() && s->visible && std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) - s->radius < kShadowReach;
}

// A near patch whole at full detail, into the shadow map or darkened by it.
void DrawShadowPatch(const CLandscape& land, const CLandscapeSector* s)
{
    // The caller must have set the terrain buffer and the level 0 indices. Using level 0 at any
    // distance gives the map pass and the darkening pass the same surface.
    g_Render.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, s->firstVertex, 0,
                                          static_cast<UINT>(land.terrainVertexCount), 0,
                                          static_cast<UINT>(land.lodTriangleCounts[0]));
    g_Render.AddTriangleCount(land.lodTriangleCounts[0]);
}

} // namespace

void CLandscape::DrawShadowMapPass()
{
    IDirect3DDevice9* device = g_Render.device;
    if (!device || !terrainVertexBuffer || !lodIndexBuffers[0])
        return;
    const D3DXMATRIX identity = Identity();
    // Fog, lighting, texture and vertex colour are switched off so they carry no shading into the
    // shadow map. Depth writing is on for the patches and off on return.
    g_Render.SetFogEnable(0);
    g_Render.SetZEnable(1);
    g_Render.SetZWrite(1);
    g_Render.SetLighting(0);
    device->SetRenderState(D3DRS_COLORVERTEX, FALSE);
    device->SetTransform(D3DTS_WORLD, &identity);
    g_Render.BindTexture(-1, 0, 0, 0);
    device->SetFVF(kSectorMeshFvf);
    device->SetStreamSource(0, terrainVertexBuffer, 0, sizeof(SectorMeshVertex));
    device->SetIndices(lodIndexBuffers[0]);
    for (int i = 0; i < activeCount; ++i)
        if (NearShadowFocus(activeSectors[i]))
            DrawShadowPatch(*this, activeSectors[i]);
    device->SetRenderState(D3DRS_COLORVERTEX, TRUE);
    g_Render.SetZWrite(0);
}

// Draws the near patches a second time over the terrain, with the shadow map projected onto them.
// Depth is tested but not written, since this pass changes colour and adds no surface of its own.
void CLandscape::DrawShadows()
{
    IDirect3DDevice9* device = g_Render.device;
    if (g_Shadows <= 0 || !device || !terrainVertexBuffer || !lodIndexBuffers[0])
        return;
    g_Render.SetFogEnable(0);
    g_Render.SetLighting(0);
    g_Render.SetZEnable(1);
    g_Render.SetZWrite(0);
    device->SetRenderState(D3DRS_COLORVERTEX, FALSE);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_BORDER);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_BORDER);
    D3DXMATRIX world = Identity();
    world._42 = kShadowLift;
    device->SetTransform(D3DTS_WORLD, &world);
    D3DXMATRIX texture;
    GetShadowTextureMatrix(&texture, &world);
    device->SetTransform(D3DTS_TEXTURE0, &texture);
    // The texture coordinates are generated from the camera-space position and then put through
    // the texture matrix, so the vertices' own coordinates are not used. COUNT3 passes three
    // components on from that matrix.
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);
    g_Render.BindTextureObject(g_Render.shadowTargets[2], 1, 0);
    // The ground colour is multiplied by one minus the shadow colour: black leaves it unchanged,
    // and 0.3 leaves 70 percent.
    g_Render.SetBlendFunc(D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR);
    device->SetFVF(kSectorMeshFvf);
    device->SetStreamSource(0, terrainVertexBuffer, 0, sizeof(SectorMeshVertex));
    device->SetIndices(lodIndexBuffers[0]);
    for (int i = 0; i < activeCount; ++i)
        if (NearShadowFocus(activeSectors[i]))
            DrawShadowPatch(*this, activeSectors[i]);
    // Later draws use the vertices' own coordinates again, so generation, transform and addressing
    // are put back.
    const D3DXMATRIX identity = Identity();
    device->SetRenderState(D3DRS_COLORVERTEX, TRUE);
    device->SetTransform(D3DTS_TEXTURE0, &identity);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
}

void CLandscape::DrawRouteMarkers()
{
    if (g_DebugOut && !g_KeyShift && g_KeyInsert) {
        g_KeyInsert = 0;
        routeMarkersOn = !routeMarkersOn;
    }
    const CWorldCamera* camera = g_Game.currentCamera;
    if (!routeMarkersOn || !camera || worldSize == 0.0f)
        return;
    g_Render.SetZEnable(1);
    g_Render.SetZWrite(1);
    const D3DXMATRIX identity = Identity();
    g_Render.device->SetTransform(D3DTS_WORLD, &identity);
    const int n = cellsPerSide;
    const float reach2 = kMarkerReach * kMarkerReach;
    for (int cell = 0; cell < kLandscapeGridCells; ++cell) {
        // The arrays have kLandscapeGridStride cells to a row whatever the world's size; a smaller
        // world uses the first n rows and columns, and the rest is passed over.
        if (cell / kLandscapeGridStride >= n || cell % kLandscapeGridStride >= n)
            continue;
        const RouteCell& rc = routeCells[cell];
        const bool road = rc.kind == kRouteLane && roadCellCount != 0;
        const bool walk = rc.kind == kRouteSidewalk && sidewalkCellCount != 0;
        if ((!road && !walk) || rc.linkCount == 0)
            continue;
        const D3DXVECTOR3 p(rc.waypoint[0], rc.waypoint[1] + kMarkerLift, rc.waypoint[2]);
        const D3DXVECTOR3 d = p - camera->eye;
        if (d.x * d.x + d.y * d.y + d.z * d.z > reach2)
            continue;
        const float h = road ? kRoadMarkerHalf : kSidewalkMarkerHalf;
        // A strip wound like the terrain, so the game's cull mode keeps it seen from above.
        const D3DXVECTOR3 quad[4] = {{p.x - h, p.y, p.z + h}, {p.x - h, p.y, p.z - h}, {p.x + h, p.y, p.z + h},
                                     {p.x + h, p.y, p.z - h}};
        DrawWorldQuad(quad, road ? kRoadMarker : kSidewalkMarker, -1);
        for (int l = 0; l < rc.linkCount && l < kMaxRouteLinks; ++l) {
            const int to = rc.links[l];
            // A link is the index of another cell in the same grid; values outside it are skipped
            // before they are used as an index. The far end may lie beyond the marker reach.
            if (to < 0 || to >= kLandscapeGridCells)
                continue;
            const RouteCell& other = routeCells[to];
            const D3DXVECTOR3 q(other.waypoint[0], other.waypoint[1] + kMarkerLift, other.waypoint[2]);
            DrawWorldLine(&p, &q, road ? kRoadLink : kSidewalkLink);
        }
    }
}
