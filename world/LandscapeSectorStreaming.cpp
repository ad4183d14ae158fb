// A sector's load, activation, periodic update, water buffers, collision-mesh body, field-object placement
// and release.

#include "world/LandscapeSector.h"

#include "engine/BufferUpload.h"
#include "engine/ComRelease.h"
#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/LightManager.h"
#include "engine/MathHelpers.h"
#include "game/Game.h"
#include "platform/d3dx9/D3DX9Mesh.h"
#include "world/Landscape.h"

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Vertices closer than this count as the same point when UploadMesh looks for neighbouring
// triangles.
constexpr float kAdjacencyEpsilon = 0.01f;
constexpr float kMeshFriction = 0.5f;
constexpr float kFieldShoreDepth = 2.0f; // grass and trees grow down to this below the water level
// A normal.y of 0.7 is a slope of about 45 degrees; the 0.3 for trees is about 72 degrees.
constexpr float kGrassSlope = 0.7f;      // least normal.y for grass
constexpr float kTreeSlope = 0.3f;
constexpr int kGrassMin = 5, kGrassSpread = 6; // 5 to 10 grass objects a cell
// Streaming work of the pieces a sector waits for, in budget units (one grass quad placed is about one): a
// cell's grass (up to ten quads), tree or stone, a tree's leaves, a mesh by its triangles, and a field
// finished and its vertices put on the device, with a grass field's copy of its quads by the cells that
// took grass.
constexpr float kCellWork[] = {10.0f, 30.0f, 40.0f};
constexpr float kTreeLeavesWork = 60.0f;
// A mesh of 500 triangles costs 1000 units.
constexpr float kMeshTriangleWork = 2.0f;
constexpr float kFieldWork = 150.0f;
constexpr float kFinishCellWork[] = {4.0f, 0.0f, 0.0f};

// Leaves *out null and returns false without a device or indices, so callers can test either one.
bool MakeIndexBuffer(const std::uint16_t* indices, std::size_t count, IDirect3DIndexBuffer9** out)
{
    IDirect3DDevice9* device = g_Render.device;
    *out = nullptr;
    if (!device || count == 0)
        return false;
    *out = CreateFilledIndexBuffer(device, indices, static_cast<UINT>(count * sizeof(std::uint16_t)),
                                   D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED);
    return *out != nullptr;
}

} // namespace

// Leaves the slot empty, with counts of zero that match the missing buffers.
void SectorMeshSlot::Release()
{
    ReleaseCom(vertexBuffer);
    ReleaseCom(indexBuffer);
    file.Release();
    vertexCount = triangleCount = 0;
}

void CLandscapeSector::Load(int sectorColumn, int sectorRow)
{
    const CLandscape& land = g_Landscape;
    column = sectorColumn;
    row = sectorRow;
    MakeSectorFolder(folder, sizeof folder, land.folder, column, row);
    index = row * land.sectorsPerSide + column;
    // Index of the sector's first corner in a vertex grid of cellsPerSide + 1 a row. With 128
    // cells a side and 16 a sector, row 1, column 2 gives (129 + 2) * 16 = 2096, which is 16 rows
    // of 129 plus 32. Any value but -1 also makes InGrid true.
    firstVertex = (row * (land.cellsPerSide + 1) + column) * land.cellsPerSector;

    ReadSectorMeshes(folder, &roads.file, &roadsSectoring.file, &sideWalks.file);
    // The body is only created here; Update puts it into the world when the camera comes near.
    if (!g_EditorMode && meshShape.Load(folder))
        CreateMeshBody();
    ComputeBounds();
    LoadObjects(folder, index, g_Details); // created outside the active list; Enable lists them
    // Must follow LoadObjects, since it walks the list that call fills. The flag below then
    // matches, and Update switches the objects on within reach.
    if (!g_EditorMode)
        EnableObjects(kNearObjectKinds, 0);
    nearObjectsOn = 0;
}

// Needs column and row set. Columns run towards +x and rows towards -z, with the map centred on
// the origin: for a world of 800 and a sector side of 100, column 0, row 0 spans x -400 to -300
// and z 300 to 400. Height runs from 0 to maxHeight whatever the ground does.
void CLandscapeSector::ComputeBounds()
{
    const CLandscape& land = g_Landscape;
    const float side = static_cast<float>(land.cellsPerSector) * land.cellSize;
    boxMin = D3DXVECTOR3(static_cast<float>(column) * side - land.worldSize * 0.5f, 0.0f,
                         land.worldSize * 0.5f - static_cast<float>(row + 1) * side);
    boxMax = boxMin + D3DXVECTOR3(side, land.maxHeight, side);
    // Bits 0, 1 and 2 of the index choose the maximum of x, y and z: corner 5 has maximum x,
    // minimum y and maximum z.
    for (int i = 0; i < 8; ++i)
        corners[i] = D3DXVECTOR3(i & 1 ? boxMax.x : boxMin.x, i & 2 ? boxMax.y : boxMin.y, i & 4 ? boxMax.z : boxMin.z);
    size = boxMax - boxMin;
    centre = (boxMin + boxMax) * 0.5f;
    // Half the box diagonal, so the sphere round the centre holds the whole box.
    radius = GetVectorLength(boxMax - centre);
}

void CLandscapeSector::Enable(int on, int laterFields)
{
    // Reduced to 0 or 1 so that the comparison with active finds repeated calls, which do nothing.
    on = on ? 1 : 0;
    if (active == on)
        return;
    // A field half placed is dropped before the state changes; BuildBuffers queues or places it
    // again if the sector is switched on.
    if (placingKind >= 0)
        g_Landscape.AbandonPlacing();
    active = on;
    // BuildBuffers sets these bits anew from the built flags. Waiting meshes keep theirs, because
    // their arrays are still held and must reach the device some time.
    fieldsPending = 0;
    if (on) {
        BuildBuffers(laterFields);
        // Comes after BuildBuffers so that fields placed at once are there to be shown. Those left
        // for later are shown by PlaceWaitingFields.
        SectorLinks::EnableFields(1, this);
        if (!g_EditorMode)
            RegisterObjects(1);
    } else {
        SectorLinks::EnableFields(0, this);
        ReleaseWater();
        if (!g_EditorMode)
            RegisterObjects(0);
    }
    // Both directions end with the near objects off and the flag clear, so the next Update decides
    // from the distance alone.
    if (!g_EditorMode)
        EnableObjects(kNearObjectKinds, 0);
    nearObjectsOn = 0;
}

// Negative inside the bounding sphere: with a radius of 70 and the centre 50 away the result is
// -20, which is within each reach.
float CLandscapeSector::DistanceFrom(const D3DXVECTOR3& point) const
{
    return GetVectorLength(point - centre) - radius;
}

void CLandscapeSector::EnableObjects(std::uint32_t kindMask, int on)
{
    if (g_EditorMode)
        return;
    // One shared bit is enough for an object to be switched.
    for (CStaticObject* object : objects)
        if (SectorLinks::ObjectKind(object) & kindMask)
            SectorLinks::EnableObject(object, on);
}

void CLandscapeSector::Update()
{
    CLandscape& land = g_Landscape;
    // A border sector without a water patch has nothing to draw, so it is marked invisible and its
    // distance is left as it was.
    if (!InGrid() && !waterPatchBuffer) {
        visible = 0;
        return;
    }
    distance = DistanceFrom(land.CameraPoint());
    if (visible) {
        g_LightManager.GetNearbyLights(&centre, radius, &lightSet);
        ++land.visiblePartCount;
        // As distance already has the radius taken off, distance < radius means the centre is less
        // than two radii from the camera.
        if (column > 0 && column < land.sectorsPerSide && row > 0 && row < land.sectorsPerSide &&
            distance < radius && waterIndexBuffer)
            ++land.closedWaterPartCount;
    }
    // The body enters the world below the reach and leaves above it. At exactly the reach neither
    // branch runs. Leaving keeps the body itself, so it can enter again without being rebuilt.
    if (meshBody && g_Game.dynamicsWorld) {
        if (!meshBodyInWorld && distance < kCollisionMeshReach) {
            g_Game.dynamicsWorld->addRigidBody(meshBody);
            meshBodyInWorld = 1;
        } else if (meshBodyInWorld && distance > kCollisionMeshReach) {
            ReleaseMeshBody();
        }
    }
    // The flag limits the walk over the objects to the frames in which the camera crosses the
    // reach.
    if (nearObjectsOn && distance > kNearObjectsReach) {
        EnableObjects(kNearObjectKinds, 0);
        nearObjectsOn = 0;
    } else if (!nearObjectsOn && distance < kNearObjectsReach) {
        EnableObjects(kNearObjectKinds, 1);
        nearObjectsOn = 1;
    }
}

// Copies the arrays into a system-memory mesh, lets D3DX reorder it for the vertex cache, then
// copies the result into managed device buffers. Managed buffers survive a device reset, which
// matters because the caller drops its arrays afterwards.
bool CLandscapeSector::UploadMesh(const SectorMeshVertex* vertices, std::uint32_t vertexCount,
                                  const std::uint16_t* indices, std::uint32_t indexCount,
                                  IDirect3DVertexBuffer9** vertexBuffer, IDirect3DIndexBuffer9** indexBuffer)
{
    *vertexBuffer = nullptr;
    *indexBuffer = nullptr;
    IDirect3DDevice9* device = g_Render.device;
    // Whole triangles only: one or two trailing indices are ignored, and fewer than three leave
    // nothing to upload.
    const DWORD faces = indexCount / 3;
    if (!device || !vertices || !indices || vertexCount == 0 || faces == 0)
        return false;
    ID3DXMesh* mesh = nullptr;
    // No 32-bit flag is given, so the mesh has 16-bit indices and matches the copy below. The
    // vertex format must likewise describe SectorMeshVertex exactly, as vertices are copied byte
    // for byte.
    if (FAILED(D3DXCreateMeshFVF(faces, vertexCount, D3DXMESH_SYSTEMMEM, kSectorMeshFvf, device, &mesh)))
        return false;
    void* data = nullptr;
    if (SUCCEEDED(mesh->LockVertexBuffer(0, &data))) {
        std::memcpy(data, vertices, sizeof(SectorMeshVertex) * vertexCount);
        mesh->UnlockVertexBuffer();
    }
    if (SUCCEEDED(mesh->LockIndexBuffer(0, &data))) {
        std::memcpy(data, indices, sizeof(std::uint16_t) * faces * 3);
        mesh->UnlockIndexBuffer();
    }
    // Three neighbours a face, one for each edge; the optimiser needs them.
    std::unique_ptr<DWORD[]> adjacency(new DWORD[faces * 3]);
    mesh->GenerateAdjacency(kAdjacencyEpsilon, adjacency.get());
    mesh->OptimizeInplace(D3DXMESHOPT_VERTEXCACHE, adjacency.get(), nullptr, nullptr, nullptr);

    // Sizes are taken from the mesh after the optimiser has run, not from the arguments.
    const UINT vertexBytes = mesh->GetNumVertices() * sizeof(SectorMeshVertex);
    const UINT indexBytes = mesh->GetNumFaces() * 3 * sizeof(std::uint16_t);
    void* src = nullptr;
    if (SUCCEEDED(mesh->LockVertexBuffer(D3DLOCK_READONLY, &src))) {
        *vertexBuffer = CreateFilledVertexBuffer(device, src, vertexBytes, D3DUSAGE_WRITEONLY, kSectorMeshFvf,
                                                 D3DPOOL_MANAGED);
        mesh->UnlockVertexBuffer();
    }
    if (SUCCEEDED(mesh->LockIndexBuffer(D3DLOCK_READONLY, &src))) {
        *indexBuffer = CreateFilledIndexBuffer(device, src, indexBytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                               D3DPOOL_MANAGED);
        mesh->UnlockIndexBuffer();
    }
    const bool ok = *vertexBuffer && *indexBuffer;
    mesh->Release();
    // Both buffers or neither: one without the other cannot be drawn, so a half success is undone.
    if (!ok) {
        ReleaseCom(*vertexBuffer);
        ReleaseCom(*indexBuffer);
    }
    return ok;
}

// Takes the lowest waiting bit. True means a mesh was dealt with, not that its upload worked, so a
// caller can loop until false.
bool CLandscapeSector::UploadNextMesh()
{
    const auto slots = MeshSlots();
    for (std::uint32_t i = 0; i < slots.size(); ++i) {
        if (!(meshesPending & (1u << i)))
            continue;
        // Cleared before the upload, so a refused mesh is not tried again; its counts stay zero
        // and its arrays are freed as well.
        meshesPending &= ~(1u << i);
        SectorMeshSlot* slot = slots[i];
        if (UploadMesh(slot->file.vertices.get(), slot->file.vertexCount, slot->file.indices.get(),
                       slot->file.triangleCount * 3, &slot->vertexBuffer, &slot->indexBuffer)) {
            slot->vertexCount = static_cast<std::int32_t>(slot->file.vertexCount);
            slot->triangleCount = static_cast<std::int32_t>(slot->file.triangleCount);
        }
        slot->file.Release(); // the arrays go once they are on the device
        return true;
    }
    return false;
}

void CLandscapeSector::BuildBuffers(int laterFields)
{
    // Runs once until ReleaseOwned clears the flag. Switching the sector off keeps the mesh
    // buffers, and by then the file arrays may be gone, so they could not be queued again.
    if (!buffersUploaded) {
        buffersUploaded = 1;
        meshesPending = 0;
        const auto slots = MeshSlots();
        for (std::uint32_t i = 0; i < slots.size(); ++i) {
            if (slots[i]->file.vertexCount)
                meshesPending |= 1u << i; // only a mesh with vertices waits
            else
                slots[i]->file.Release();
        }
    }
    // Driving on, the meshes wait for the frames' streaming work.
    if (!laterFields)
        while (UploadNextMesh()) {
        }
    BuildWaterIndexList();
    // No index buffer means no cell at or below the water level, so a dry sector gets no patch
    // either.
    if (waterIndexBuffer)
        BuildWaterPatch(kWaterPatchSide, kGridSectorWaterAlpha);
    for (int kind : {kFieldGrass, kFieldTrees, kFieldStones}) {
        // A kind already built is neither queued nor placed a second time.
        const int built = kind == kFieldGrass ? grassBuilt : kind == kFieldTrees ? treesBuilt : stonesBuilt;
        if (built)
            continue;
        if (laterFields)
            fieldsPending |= 1u << kind;
        else
            PlaceFieldObjects(kind);
    }
}

// Fields start only once the last mesh is up; a false from either step means the budget ran out
// and the next frame goes on from there.
bool CLandscapeSector::DoWaitingWork(StreamBudget& budget)
{
    return UploadWaitingMeshes(budget) && PlaceWaitingFields(budget);
}

bool CLandscapeSector::UploadWaitingMeshes(StreamBudget& budget)
{
    const auto slots = MeshSlots();
    for (std::uint32_t i = 0; i < slots.size(); ++i) {
        if (!(meshesPending & (1u << i)))
            continue;
        if (!budget.Take(static_cast<float>(slots[i]->file.triangleCount) * kMeshTriangleWork))
            return false;
        // Uploads mesh i, the one just paid for: the lower bits were clear or have been uploaded
        // by this loop, so it is the lowest one waiting.
        UploadNextMesh();
    }
    return true;
}

// Works through one kind at a time in three stages: cells, tree leaves, finish. A return of false
// leaves placingKind and placingCell as they are, and the next call resumes there without
// beginning the field again.
bool CLandscapeSector::PlaceWaitingFields(StreamBudget& budget)
{
    const int side = g_Landscape.cellsPerSector, cells = side * side;
    bool finished = false;
    for (int kind : {kFieldGrass, kFieldTrees, kFieldStones}) {
        if (!(fieldsPending & (1u << kind)))
            continue;
        // A sector switched off has no use for its waiting fields, so they are forgotten and
        // nothing counts as waiting.
        if (!active) {
            fieldsPending = 0;
            return true;
        }
        if (InGrid()) {
            // A kind other than the one in progress means a new field, which resets the cell
            // counter and seeds the sequence from the sector index, so the same sector grows the
            // same field each time.
            const bool starting = placingKind != kind;
            if (starting) {
                placingKind = kind;
                placingCell = placingFilled = 0;
                placingRandom.Seed(FieldSeed());
            }
            // Stays in scope to the end of this block, so it covers beginning, placing, leaves and
            // finishing alike. It must come after the seeding above.
            CFieldRandom::Use use(placingRandom);
            if (starting) {
                // Records which sector has the field under construction.
                g_Landscape.placingSector = this;
                SectorLinks::BeginField(kind, this);
            }
            for (; placingCell < cells; ++placingCell) {
                const int i = placingCell / side, j = placingCell % side;
                const float work = FieldCellWork(kind, i, j);
                // A refused cell is not passed over: placingCell stays on it for the next frame.
                // Empty cells cost 0 and go through while any budget is left.
                if (!budget.Take(work))
                    return false;
                PlaceFieldCell(kind, i, j);
                // Counts cells whose map byte takes the kind, even if shore or slope then keeps
                // them bare, so the finishing price is an upper estimate.
                placingFilled += work > 0.0f;
            }
            // Asking for 0 trees only checks whether leaves remain. The price is taken first, then
            // one tree is built, so running out of budget loses nothing.
            while (!SectorLinks::BuildSomeLeaves(kind, 0)) {
                if (!budget.Take(kTreeLeavesWork))
                    return false;
                SectorLinks::BuildSomeLeaves(kind, 1);
            }
            // Grass on 200 cells costs 150 + 4 * 200 = 950 units; trees and stones cost a flat
            // 150.
            if (!budget.Take(kFieldWork + kFinishCellWork[kind] * static_cast<float>(placingFilled)))
                return false;
            SectorLinks::FinishField(kind, this);
        }
        // A sector outside the grid comes straight here, and its kind is struck off without
        // placing anything.
        placingKind = -1;
        if (g_Landscape.placingSector == this)
            g_Landscape.placingSector = nullptr;
        fieldsPending &= ~(1u << kind);
        finished = true;
    }
    // All kinds are shown together: beginning a field hides the sector's fields, and a hidden field has given
    // its vertices to the device that it then released.
    if (finished && !fieldsPending)
        SectorLinks::EnableFields(1, this);
    return true;
}

// Leaves fieldsPending alone. With placingKind at -1, the next PlaceWaitingFields sees a new
// start, seeds again and repeats the same field.
void CLandscapeSector::AbandonPlacing()
{
    if (placingKind >= 0)
        SectorLinks::AbandonField(placingKind);
    placingKind = -1;
    placingCell = placingFilled = 0;
}

// Lists two triangles for each cell with a corner at or below the water level.
void CLandscapeSector::BuildWaterIndexList()
{
    const CLandscape& land = g_Landscape;
    if (waterIndexBuffer || !InGrid())
        return;
    const int n = land.cellsPerSide, c = land.cellsPerSector, stride = n + 1;
    const float level = land.WaterLevel();
    std::vector<std::uint16_t> list;
    for (int i = 0; i < c; ++i)
        for (int j = 0; j < c; ++j) {
            const int r0 = row * c + i, k0 = column * c + j;
            bool wet = false;
            for (int dr = 0; dr < 2 && !wet; ++dr)
                for (int dk = 0; dk < 2 && !wet; ++dk) {
                    // Samples past the last row or column of the map are clamped to n - 1.
                    const int r = std::min(r0 + dr, n - 1), k = std::min(k0 + dk, n - 1);
                    wet = land.altitude[static_cast<std::size_t>(r) * kLandscapeGridStride + k] <= level;
                }
            if (!wet)
                continue;
            // Numbered from the sector's own first vertex, but with the row length of the whole
            // grid, so drawing must add firstVertex as the base. With 128 cells a side and 16 a
            // sector, the last index is 16 * 129 + 16 = 2080. The sum cellsPerSector *
            // (cellsPerSide + 2) must stay below 65536 to fit 16 bits.
            const int a = i * stride + j;
            list.insert(list.end(), {std::uint16_t(a), std::uint16_t(a + stride), std::uint16_t(a + 1),
                                     std::uint16_t(a + 1), std::uint16_t(a + stride), std::uint16_t(a + stride + 1)});
        }
    if (list.empty())
        return;
    if (MakeIndexBuffer(list.data(), list.size(), &waterIndexBuffer))
        waterTriangleCount = static_cast<std::int32_t>(list.size() / 3);
}

void CLandscapeSector::BuildWaterPatch(int verticesPerSide, int alpha)
{
    IDirect3DDevice9* device = g_Render.device;
    // At least two vertices a side are needed, as the steps below divide by the count less one.
    if (waterPatchBuffer || !device || verticesPerSide < 2)
        return;
    const CLandscape& land = g_Landscape;
    const float level = land.WaterLevel();
    const float sectorSide = static_cast<float>(land.cellsPerSector) * land.cellSize;
    const float hs = sectorSide * 0.5f, hw = land.worldSize * 0.5f;
    const int count = verticesPerSide * verticesPerSide;
    std::vector<SectorMeshVertex> v(static_cast<std::size_t>(count));
    const float last = static_cast<float>(verticesPerSide - 1);
    for (int r = 0; r < verticesPerSide; ++r)
        for (int c = 0; c < verticesPerSide; ++c) {
            SectorMeshVertex& out = v[static_cast<std::size_t>(r * verticesPerSide + c)];
            const float x = boxMin.x + (boxMax.x - boxMin.x) * static_cast<float>(c) / last;
            const float z = boxMax.z + (boxMin.z - boxMax.z) * static_cast<float>(r) / last;
            int a = alpha;
            if (alpha != 255) {
                // How near the vertex is to the map edge: 1 on the edge, falling to 0 half a
                // sector inside, with the nearer of the x and z edges deciding. This raises alpha
                // to 255 at the edge, where it meets the opaque border water. For a sector of 100
                // in a world of 800, x = -375 alone gives 1 - 25 / 50 = 0.5, and alpha 220 becomes
                // 220 + 17 = 237.
                float d = 0.0f;
                for (float w : {x, z}) {
                    if (w <= hs - hw)
                        d = std::max(d, 1.0f - (hw + w) / hs);
                    if (w >= hw - hs)
                        d = std::max(d, 1.0f - (hw - w) / hs);
                }
                a = std::min(255, alpha + static_cast<int>(std::fabs(static_cast<float>(alpha - 255)) * d));
            }
            out = WaterVertex(x, level, z, static_cast<std::uint32_t>(a), sectorSide);
        }
    waterPatchBuffer = CreateFilledVertexBuffer(device, v.data(), static_cast<UINT>(sizeof(SectorMeshVertex) * v.size()),
                                                D3DUSAGE_WRITEONLY, kSectorMeshFvf, D3DPOOL_MANAGED);
}

// Enable calls this after hiding the fields, hence the disabled list as the one to clear. The mesh
// buffers stay.
void CLandscapeSector::ReleaseWater()
{
    ReleaseCom(waterIndexBuffer);
    ReleaseCom(waterPatchBuffer);
    waterTriangleCount = 0;
    for (int kind : {kFieldGrass, kFieldTrees, kFieldStones})
        SectorLinks::RemoveFields(kind, this, 1);
}

void CLandscapeSector::PlaceFieldObjects(int kind)
{
    if (!InGrid())
        return;
    // The manager builds one field of a kind at a time: one begun on earlier frames starts again later.
    g_Landscape.AbandonPlacing();
    // Seeded just before the field begins, so what it draws depends on the sector and not on
    // earlier use of rand.
    std::srand(FieldSeed()); // the sequence a field placed over frames draws from its own state
    SectorLinks::BeginField(kind, this);
    const int side = g_Landscape.cellsPerSector;
    // Row by row, the same order as placingCell counts in, so both ways of placing meet the cells
    // in the same sequence.
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            PlaceFieldCell(kind, i, j);
    SectorLinks::FinishField(kind, this);
}

namespace {

// The place-map byte of the sector's cell (row i, column j).
std::uint8_t PlaceByte(const CLandscapeSector& sector, int i, int j)
{
    const CLandscape& land = g_Landscape;
    const int c = land.cellsPerSector;
    return land.placeMap[static_cast<std::size_t>(sector.row * c + i) * kLandscapeGridStride + sector.column * c + j];
}

// Byte 0 takes nothing. Grass takes every other byte below the stone range, so a tree cell gets
// grass as well, while a stone cell gets stones only.
bool TakesKind(int kind, std::uint8_t b)
{
    return b != 0 && (kind == kFieldGrass   ? b < kPlaceStoneFirst
                      : kind == kFieldTrees ? b >= kPlaceTreeFirst && b < kPlaceStoneFirst
                                            : b >= kPlaceStoneFirst);
}

} // namespace

float CLandscapeSector::FieldCellWork(int kind, int i, int j) const
{
    // Looks at the map byte alone; shore and slope are tested later, in PlaceFieldCell.
    return TakesKind(kind, PlaceByte(*this, i, j)) ? kCellWork[kind] : 0.0f;
}

void CLandscapeSector::PlaceFieldCell(int kind, int i, int j)
{
    if (!TakesKind(kind, PlaceByte(*this, i, j)))
        return;
    const CLandscape& land = g_Landscape;
    const int c = land.cellsPerSector;
    const float cs = land.cellSize, half = land.worldSize * 0.5f, shore = land.WaterLevel() - kFieldShoreDepth;
    const int r = row * c + i, k = column * c + j;
    // The cell's corner with least x and greatest z. For cells of 10 in a world of 800, k = 3 and
    // r = 2 give (-370, 380), and the centre is (-365, 375).
    const float x0 = static_cast<float>(k) * cs - half, z0 = half - static_cast<float>(r) * cs;
    D3DXVECTOR3 p(x0 + cs * 0.5f, 0.0f, z0 - cs * 0.5f);
    D3DXVECTOR3 a(x0, 0.0f, z0 - cs), bb(x0 + cs, 0.0f, z0 - cs);
    p.y = land.GetExactAltitude(&p.x);
    a.y = land.GetExactAltitude(&a.x);
    bb.y = land.GetExactAltitude(&bb.x);
    // The normal is that of the triangle from the centre to the two corners at the cell's lower z.
    // This order of the edges makes it point up; swapped, normal.y would be negative and both
    // slope tests would fail.
    const D3DXVECTOR3 e1 = bb - p, e2 = a - p;
    D3DXVECTOR3 normal;
    D3DXVec3Cross(&normal, &e1, &e2);
    D3DXVec3Normalize(&normal, &normal);
    if (kind == kFieldGrass) {
        if (p.y >= shore && normal.y >= kGrassSlope) {
            // Drawn only once the cell has passed both tests, so a change to the ground or to
            // these limits shifts the numbers for the cells after it. All n objects get the same
            // centre point and normal.
            const int n = std::rand() % kGrassSpread + kGrassMin;
            for (int g = 0; g < n; ++g)
                SectorLinks::CreateFieldObject(kind, p, normal);
        }
    } else if (kind == kFieldTrees) {
        if (p.y >= shore && normal.y >= kTreeSlope)
            SectorLinks::CreateFieldObject(kind, p, normal);
    } else {
        // Stones have no shore or slope limit, so they also lie deep under water and on steep
        // ground.
        SectorLinks::CreateFieldObject(kind, p, normal);
    }
}

void CLandscapeSector::CreateMeshBody()
{
    if (meshBody || !meshShape.shape)
        return;
    meshShape.shape->setMargin(0.0f);
    meshMotion = new btDefaultMotionState(btTransform::getIdentity());
    // Mass 0 makes the body immovable in Bullet, and the identity transform means the mesh's
    // vertices are used as world positions. The body only points to its shape and motion state, so
    // both must outlive it.
    btRigidBody::btRigidBodyConstructionInfo info(0.0f, meshMotion, meshShape.shape, btVector3(0, 0, 0));
    meshBody = new btRigidBody(info);
    meshBody->setUserPointer(nullptr);
    meshBody->setCollisionFlags(meshBody->getCollisionFlags() | btCollisionObject::CF_STATIC_OBJECT);
    meshBody->setActivationState(ISLAND_SLEEPING);
    meshBody->setFriction(kMeshFriction);
    meshBody->setRestitution(0.0f);
}

// Takes the body out of the world, its broadphase pairs cleaned first.
void CLandscapeSector::ReleaseMeshBody()
{
    // Does nothing for a body that is not in the world, so it can be called at any time.
    if (!meshBodyInWorld || !meshBody)
        return;
    g_Game.LeaveWorld(meshBody);
    meshBodyInWorld = 0;
}

void CLandscapeSector::Release()
{
    // Objects and fields belong to other managers and go first, while the sector is still whole.
    // The destructor skips this part and calls ReleaseOwned alone.
    ReleaseObjects();
    for (int kind : {kFieldGrass, kFieldTrees, kFieldStones}) {
        // A field may stand in either list, shown or disabled, so both are cleared for each kind.
        SectorLinks::RemoveFields(kind, this, 0);
        SectorLinks::RemoveFields(kind, this, 1);
    }
    ReleaseOwned();
}

// Can run twice, as Release calls it and the destructor calls it again; pointers and flags are
// therefore reset along the way.
void CLandscapeSector::ReleaseOwned()
{
    if (placingKind >= 0)
        g_Landscape.AbandonPlacing();
    roads.Release();
    roadsSectoring.Release();
    sideWalks.Release();
    buffersUploaded = 0;
    meshesPending = 0;
    ReleaseCom(waterIndexBuffer);
    ReleaseCom(waterPatchBuffer);
    waterTriangleCount = 0;
    // The order matters: the body leaves the world, then is deleted, then its motion state, and
    // the shape last, so nothing still points to freed memory.
    ReleaseMeshBody();
    delete meshBody;
    meshBody = nullptr;
    delete meshMotion;
    meshMotion = nullptr;
    meshShape.Release();
    active = 0;
}
