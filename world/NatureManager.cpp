/*
 * Grows grass, trees and stones on landscape sectors as one field per sector and kind, and updates
 * and draws the fields near the camera. A field is built in order: BeginField, CreateFieldObject
 * for each plant or stone, optionally BuildSomeLeaves in slices, then FinishField, or AbandonField
 * to drop it. Each kind has two lists: FinishField files into list 1, the disabled fields, and
 * EnableFields moves a sector's fields to list 0 and makes their vertex buffers. Updating and
 * drawing walk list 0 alone. The lists own their fields, and a field still being built belongs to
 * its building member until it is finished.
 */
#include "world/NatureManager.h"

#include "engine/BufferUpload.h"
#include "engine/ComRelease.h"
#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/DebugLog.h"
#include "engine/LightManager.h"
#include "engine/MathHelpers.h"
#include "engine/NameTables.h"
#include "engine/PassFlags.h"
#include "engine/WorldCamera.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "world/Landscape.h"
#include "world/LandscapeData.h"
#include "world/LandscapeSector.h"
#include "world/NatureObject.h"
#include "platform/d3dx9/Effect.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

CNatureManager g_NatureManager;

namespace {

constexpr const char* kGrassTextureName = "Data/Static/Nature/Grass/Grass.dds";
constexpr const char* kBranchTexture1Name = "Data/Static/Nature/Trees/Branch01.dds";
constexpr const char* kBranchTexture2Name = "Data/Static/Nature/Trees/Branch02.dds";
constexpr const char* kTreePath = "Data/Static/Nature/Trees/Main%02dS%d.obj";
constexpr const char* kStonePath = "Data/Static/Nature/Stones/Main%02dS%d.obj";
constexpr const char* kFieldErrorCaption = "CreateFieldObject() error!";
// Each cell of the 2 x 2 atlas keeps a margin of 0.005 on every side: the first runs from 0.005 to
// 0.495 and the next from 0.505 to 0.995. Without it, texture filtering would pull in the
// neighbouring picture.
constexpr float kAtlasCell = 0.49f;
constexpr float kShoreBand = 2.0f; // grass grows larger and greener this close above the water
constexpr float kFoliageShadowReach = 40.0f;
constexpr float kShadowMipBias = 2.0f;
const float kAtlasOrigins[4][2] = {{0.005f, 0.005f}, {0.505f, 0.005f}, {0.005f, 0.505f}, {0.505f, 0.505f}};
// Without a colour map the grass starts from a meadow green.
const D3DXCOLOR kPlainGrass(0.5f, 1.0f, 0.3f, 1.0f);

float Far() { return g_CameraFar; }

// Writes the indices of every stride-th quad from firstQuad on, six for each. Skipping quads in
// the index list thins out a field without touching its vertices: (1, 2) takes quads 1, 3, 5 and
// (1, 4) takes 1, 5, 9.
IDirect3DIndexBuffer9* MakeQuadIndexList(int firstQuad, int stride)
{
    std::vector<std::uint16_t> list;
    for (int q = firstQuad; q < kGrassQuadCapacity; q += stride) {
        list.resize(list.size() + 6);
        WriteQuadIndices(list.data() + list.size() - 6, q);
    }
    return CreateFilledIndexBuffer(g_Render.device, list.data(), static_cast<UINT>(list.size() * sizeof(std::uint16_t)),
                                   D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED);
}

// Draws a random number, not a picture: Draw(201, 0.01f) gives 0.00 to 2.00 in steps of 0.01.
float Draw(int range, float step) { return static_cast<float>(std::rand() % range) * step; }

bool SectorWithin(const CLandscapeSector* s, float reach) { return s && s->visible && s->distance <= reach; }

// The array owns its objects. Null entries are skipped, and each object is released before it is
// deleted.
void DeleteObjects(CNatureObject** objects, std::int32_t count)
{
    if (!objects)
        return;
    for (std::int32_t i = 0; i < count; ++i) {
        if (!objects[i])
            continue;
        objects[i]->Release();
        delete objects[i];
    }
    delete[] objects;
}

void DeleteField(GrassField* f)
{
    delete[] f->quads;
    ReleaseCom(f->vertexBuffer);
    delete f;
}

void DeleteField(TreeField* f)
{
    DeleteObjects(f->trees, f->treeCount);
    // The cast gives delete[] the element type that FinishField allocated the array with.
    delete[] static_cast<LeafVertex*>(f->leafData);
    ReleaseCom(f->leafBuffer);
    delete f;
}

void DeleteField(StoneField* f)
{
    DeleteObjects(f->stones, f->stoneCount);
    delete f;
}

// Moves the first field of the sector from one list to the end of the other; null when there is none.
template <typename Field>
Field* MoveField(Field* (&lists)[2][kFieldListCapacity + 1], std::int32_t (&counts)[2], int from,
                 CLandscapeSector* sector)
{
    const int to = 1 - from;
    for (std::int32_t i = 0; i < counts[from]; ++i) {
        Field* f = lists[from][i];
        if (f->sector != sector)
            continue;
        // A full target list also gives null, and the field then stays where it was.
        if (counts[to] >= kFieldListCapacity)
            return nullptr;
        // Closing the gap keeps the order of the remaining fields, and the slot freed at the end
        // is cleared.
        for (std::int32_t j = i; j + 1 < counts[from]; ++j)
            lists[from][j] = lists[from][j + 1];
        lists[from][--counts[from]] = nullptr;
        lists[to][counts[to]++] = f;
        return f;
    }
    return nullptr;
}

// Deletes the sector's fields and packs the rest towards the front in their old order. A null
// sector matches every field, which empties the list.
template <typename Field>
void RemoveFrom(Field** list, std::int32_t& count, CLandscapeSector* sector)
{
    std::int32_t kept = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        Field* f = list[i];
        if (!sector || f->sector == sector)
            DeleteField(f);
        else
            list[kept++] = f;
    }
    for (std::int32_t i = kept; i < count; ++i)
        list[i] = nullptr;
    count = kept;
}

void DrawLeafBuffer(IDirect3DVertexBuffer9* buffer, IDirect3DIndexBuffer9* indices, std::int32_t vertexCount,
                    UINT triangles)
{
    IDirect3DDevice9* device = g_Render.device;
    if (!device || !buffer || !indices || triangles == 0)
        return;
    device->SetStreamSource(0, buffer, 0, sizeof(LeafVertex));
    device->SetIndices(indices);
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(vertexCount), 0, triangles);
    g_Render.AddTriangleCount(static_cast<int>(triangles));
}

} // namespace

// The reaches follow the camera's far distance on every call. At 1000, trees reach 280 and start
// to fade at 140, while stones reach 200 and start to fade at 100.
float CNatureManager::TreeReach() { return Far() * 0.7f * 0.4f; }
float CNatureManager::StoneReach() { return Far() * 0.2f; }
float CNatureManager::TreeFadeStart() { return Far() * 0.5f * 0.7f * 0.4f; }
float CNatureManager::StoneFadeStart() { return Far() * 0.1f; }

int CNatureManager::Init()
{
    std::memcpy(grassAtlas, kAtlasOrigins, sizeof(grassAtlas));
    std::memcpy(leafAtlas, kAtlasOrigins, sizeof(leafAtlas));
    // Must be set before the call below, which does nothing unless the flag is 1.
    deviceWanted = 1;
    BuildDeviceResources();
    leafMaterial = {};
    leafMaterial.Diffuse = {2.0f, 2.0f, 2.0f, 1.0f};
    leafMaterial.Ambient = {0.5f, 0.5f, 0.5f, 1.0f};
    delete[] placeColors;
    placeColors = nullptr;
    std::unique_ptr<std::uint8_t[]> colours;
    // When the file can't be read the pointer stays null, and AddGrassQuad falls back to the plain
    // green.
    if (ReadPlaceColors(&colours) == LandscapeFile::Ok)
        placeColors = colours.release();
    // A countdown of zero makes the next Update with a frame time of zero or more do its work at
    // once.
    updateCountdown = 0.0f;
    return 1;
}

// Works only between Init and Release. It releases what is there first, so a repeated call does
// not leak buffers or texture references.
void CNatureManager::BuildDeviceResources()
{
    if (deviceWanted != 1)
        return;
    ReleaseDeviceResources();
    grassIndexBuffer = MakeQuadIndexList(0, 1);
    halfIndexBuffer = MakeQuadIndexList(1, 2);
    quarterIndexBuffer = MakeQuadIndexList(1, 4);
    grassTexture = g_Render.LoadTexture(kGrassTextureName, 0, D3DPOOL_MANAGED);
    branchTexture1 = g_Render.LoadTexture(kBranchTexture1Name, 0, D3DPOOL_MANAGED);
    branchTexture2 = g_Render.LoadTexture(kBranchTexture2Name, 0, D3DPOOL_MANAGED);
}

void CNatureManager::ReleaseDeviceResources()
{
    ReleaseCom(grassIndexBuffer);
    ReleaseCom(halfIndexBuffer);
    ReleaseCom(quarterIndexBuffer);
    // An id of -1 means that no texture is held, so calling this twice releases nothing twice.
    for (std::int32_t* id : {&grassTexture, &branchTexture1, &branchTexture2}) {
        if (*id != -1)
            g_Render.ReleaseTexture(*id);
        *id = -1;
    }
}

// Starts a new field for the sector in place of its old one. The sector should not be null, since
// RemoveFields takes null as every sector and would delete all fields of this kind. With a sector
// given, it also disables that sector's fields of the other kinds.
void CNatureManager::BeginField(int kind, CLandscapeSector* sector)
{
    // Removing the enabled field disables it first, which files it with the disabled ones: it goes from
    // there, or the sector would hold two fields of the kind.
    RemoveFields(kind, sector, 0);
    RemoveFields(kind, sector, 1);
    if (kind == kFieldGrass) {
        delete[] grassBuild;
        // Grass collects in a scratch array of full capacity, which FinishField cuts down to the
        // quads really made.
        grassBuild = new GrassQuad[kGrassQuadCapacity];
        grassBuildCount = 0;
    } else if (kind == kFieldTrees) {
        if (buildingTrees_)
            DeleteField(buildingTrees_);
        buildingTrees_ = new TreeField();
        leavesBuilt_ = 0;
        buildingTrees_->trees = new CNatureObject*[kFieldObjectCapacity]();
        buildingTrees_->sector = sector;
        // The field is parked just past the counted end of list 0. The count is not raised, so the
        // loops over the list don't see it yet, and the lists have one entry more than their
        // capacity so that this slot exists even when the list is full.
        treeFields[0][treeFieldCount[0]] = buildingTrees_;
    } else if (kind == kFieldStones) {
        if (buildingStones_)
            DeleteField(buildingStones_);
        buildingStones_ = new StoneField();
        buildingStones_->stones = new CNatureObject*[kFieldObjectCapacity]();
        buildingStones_->sector = sector;
        stoneFields[0][stoneFieldCount[0]] = buildingStones_;
    }
}

// The caller must have checked that grassBuild exists and has room. The quad is shifted at random
// around the given point, then sized and coloured by the ground it lands on.
void CNatureManager::AddGrassQuad(const D3DXVECTOR3& point)
{
    const CLandscape& land = g_Landscape;
    const float cs = land.cellSize;
    D3DXVECTOR3 g = point;
    // The factor in brackets runs from -1 to 1, so the shift is at most 0.43333 of a cell each
    // way: 1.3 for a cell size of 3. The altitude has to be read after both shifts, or the grass
    // would float or sink on slopes.
    g.x += cs * (Draw(201, 0.01f) - 1.0f) * 0.43333f;
    g.z += cs * (Draw(201, 0.01f) - 1.0f) * 0.43333f;
    g.y = land.GetExactAltitude(&g.x);
    const int cell = std::rand() % 4;
    // s runs from 1 to 1.5, which makes the grass 1.5 to 2.25 high. w is half the width, since the
    // corners lie at -w and +w.
    const float s = Draw(101, 0.005f) + 1.0f;
    float h = s * 1.5f, w = s * 0.75f;
    const float a = Draw(101, 0.004f) - 0.2f;
    const float b = Draw(101, 0.004f) - 0.2f;

    D3DXCOLOR base = kPlainGrass;
    if (placeColors && land.worldSize > 0.0f && cs > 0.0f) {
        const int side = kPlaceColorSide;
        // One colour covers two cells each way. With a world size of 600 and a cell size of 3, x =
        // 0 gives 300 / 3 * 0.5 = column 50. Rows count from the greatest z downwards.
        const int column = static_cast<int>((g.x + land.worldSize * 0.5f) / cs * 0.5f);
        const int row = static_cast<int>((land.worldSize * 0.5f - g.z) / cs * 0.5f);
        // The colours of a smaller map lie packed at the start of the file, a row for each two of its cells.
        const int stride = land.cellsPerSide / 2;
        if (column >= 0 && column < side && row >= 0 && row < side) {
            // Each colour is three bytes: with 200 cells per side the stride is 100, so row 2,
            // column 5 starts at byte 3 * 205 = 615.
            const std::uint8_t* rgb = placeColors + 3 * (static_cast<std::size_t>(row) * stride + column);
            base = D3DXCOLOR(rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, 1.0f);
        }
    }
    D3DXCOLOR normal;
    NormalizeColor(&normal, &base);
    // Red and green each get their own random shift of -0.2 to 0.2, so neighbouring tufts differ
    // in hue. Blue is dropped entirely.
    const D3DXCOLOR tinted((normal.r + a) * 0.5f, (normal.g + b) * 0.5f, 0.0f, (normal.a + 1.0f) * 0.5f);
    D3DXCOLOR colour;
    LimitColor(&colour, &tinted, 1.0f);
    const float d = std::max(g.y - land.WaterLevel(), 0.0f);
    if (d < kShoreBand) {
        // The effect fades out evenly with height above the water. At the waterline green gains
        // 0.5 and the size doubles; 1 above it green gains 0.25 and the size grows by half; at 2
        // both effects reach nothing, so no step shows at the edge of the band.
        const float half = d * 0.5f;
        const D3DXCOLOR wet(colour.r, colour.g + (1.0f - half) * 0.5f, colour.b, colour.a + 1.0f);
        LimitColor(&colour, &wet, 1.0f);
        h *= 2.0f - half;
        w *= 2.0f - half;
    }
    const auto byte = [](float v) { return static_cast<std::uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f); };
    // The alpha byte is fixed at 255, so the alpha worked out above does not reach the vertex.
    const std::uint32_t packed = 0xFF000000u | byte(colour.r) << 16 | byte(colour.g) << 8 | byte(colour.b);
    const float au = grassAtlas[cell][0], av = grassAtlas[cell][1];
    const float corners[4][4] = {{w, h, au, av},
                                 {w, 0.0f, au, av + kAtlasCell},
                                 {-w, h, au + kAtlasCell, av},
                                 {-w, 0.0f, au + kAtlasCell, av + kAtlasCell}};
    GrassQuad& quad = grassBuild[grassBuildCount++];
    // All four vertices carry the same ground point and keep their corner offset apart from it.
    for (int c = 0; c < 4; ++c)
        quad.v[c] = {{corners[c][0], corners[c][1], 0.0f}, packed, {corners[c][2], corners[c][3]},
                     {g.x, g.y, g.z}, {0.0f, 1.0f, 0.0f}};
}

// Adds one object of the kind to the field that BeginField opened. Without an open field, or with
// an unknown kind, the call does nothing.
void CNatureManager::CreateFieldObject(int kind, const D3DXVECTOR3& point, const D3DXVECTOR3& normal)
{
    if (kind == kFieldGrass) {
        if (!grassBuild)
            return;
        if (grassBuildCount > kGrassQuadCapacity - 1) {
            if (grassBuildCount == kGrassQuadCapacity) {
                ShowMessageBox("Grass objects too much!", kFieldErrorCaption, 0);
                // The count now stands one above the capacity, which only marks that the message
                // was shown; FinishField limits it again before copying.
                ++grassBuildCount; // once per field: the box would come for every further quad
            }
            return;
        }
        AddGrassQuad(point);
        return;
    }
    const bool tree = kind == kFieldTrees;
    if (kind != kFieldTrees && kind != kFieldStones)
        return;
    std::int32_t* count = tree ? (buildingTrees_ ? &buildingTrees_->treeCount : nullptr)
                               : (buildingStones_ ? &buildingStones_->stoneCount : nullptr);
    CNatureObject** objects = tree ? (buildingTrees_ ? buildingTrees_->trees : nullptr)
                                   : (buildingStones_ ? buildingStones_->stones : nullptr);
    if (!count || !objects)
        return;
    if (*count >= kFieldObjectCapacity) {
        if (*count == kFieldObjectCapacity)
            ShowMessageBox(tree ? "Trees objects too much!" : "Stones objects too much!", kFieldErrorCaption, 0);
        return;
    }
    auto* object = new CNatureObject();
    // Two separate statements fix the order of the random draws. For a tree, v = 4 and t = 6 give
    // variant 2 and type 3, so the path ends in Main03S2.obj.
    const int v = std::rand();
    const int t = std::rand();
    object->variant = v % 3 + 1;
    char path[kModelPathSize];
    std::snprintf(path, sizeof(path), tree ? kTreePath : kStonePath, tree ? t % 4 + 1 : t % 2 + 1, object->variant);
    // An object that can't be placed is dropped and the count stays as it was, so the array has no
    // gaps.
    if (!object->Place(path, tree ? GTYPE_TREE : GTYPE_STONE, point, normal, nullptr)) {
        object->Release();
        delete object;
        return;
    }
    objects[(*count)++] = object;
}

// Drops a field under construction without filing it. The sector's built flags are left alone.
void CNatureManager::AbandonField(int kind)
{
    if (kind == kFieldGrass) {
        delete[] grassBuild;
        grassBuild = nullptr;
        grassBuildCount = 0;
    } else if (kind == kFieldTrees && buildingTrees_) {
        treeFields[0][treeFieldCount[0]] = nullptr;
        DeleteField(buildingTrees_);
        buildingTrees_ = nullptr;
        leavesBuilt_ = 0;
    } else if (kind == kFieldStones && buildingStones_) {
        stoneFields[0][stoneFieldCount[0]] = nullptr;
        DeleteField(buildingStones_);
        buildingStones_ = nullptr;
    }
}

// Builds the leaves of up to the given number of trees and remembers where it stopped, so the work
// can be spread over several calls. It returns true when nothing is left, which includes kinds
// without leaves. Ten trees in slices of 4 reach 4, 8 and 10, and the third call returns true.
bool CNatureManager::BuildSomeLeaves(int kind, int trees)
{
    if (kind != kFieldTrees || !buildingTrees_)
        return true;
    const std::int32_t end = std::min(buildingTrees_->treeCount, leavesBuilt_ + trees);
    for (; leavesBuilt_ < end; ++leavesBuilt_)
        buildingTrees_->trees[leavesBuilt_]->BuildLeaves(leafAtlas);
    return leavesBuilt_ >= buildingTrees_->treeCount;
}

void CNatureManager::FinishField(int kind, CLandscapeSector* sector)
{
    if (kind == kFieldGrass) {
        const std::int32_t made = std::min(grassBuildCount, kGrassQuadCapacity);
        // An empty field, or one that finds the list full, is not filed and doesn't set the
        // sector's flag. The scratch array is freed in either case.
        if (grassBuild && made > 0 && grassFieldCount[1] < kFieldListCapacity) {
            auto* field = new GrassField();
            field->quads = new GrassQuad[static_cast<std::size_t>(made)];
            std::memcpy(field->quads, grassBuild, sizeof(GrassQuad) * static_cast<std::size_t>(made));
            field->quadCount = made;
            field->sector = sector;
            grassFields[1][grassFieldCount[1]++] = field;
            if (sector)
                sector->grassBuilt = 1;
        }
        delete[] grassBuild;
        grassBuild = nullptr;
        grassBuildCount = 0;
        return;
    }
    if (kind == kFieldTrees) {
        TreeField* field = buildingTrees_;
        // The member is cleared before the early exits, so from here on the local pointer owns the
        // field and each exit must file or delete it.
        buildingTrees_ = nullptr;
        if (!field)
            return;
        treeFields[0][treeFieldCount[0]] = nullptr;
        if (field->treeCount == 0 || treeFieldCount[1] >= kFieldListCapacity) {
            DeleteField(field);
            return;
        }
        // Catches up on the trees that BuildSomeLeaves did not reach, so calling it beforehand is
        // optional.
        for (std::int32_t i = leavesBuilt_; i < field->treeCount; ++i)
            field->trees[i]->BuildLeaves(leafAtlas);
        leavesBuilt_ = 0;
        std::int32_t total = 0;
        for (std::int32_t i = 0; i < field->treeCount; ++i)
            total += field->trees[i]->leafVertexCount;
        // The field's leaves share the index lists of 4096 quads: whole leaves past that are left out.
        if (total > kLeafVertexCapacity) {
            WriteDebugLog("A tree field has %d leaf vertices; it keeps what the index lists hold", &total);
            // Taking off the remainder makes the limit a multiple of the vertices of one leaf
            // point, so no leaf is cut in half.
            total = kLeafVertexCapacity - kLeafVertexCapacity % kLeafVerticesPerPoint;
        }
        // At least one element is allocated, so leafData is not null even for trees without
        // leaves; EnableFields therefore checks the vertex count as well.
        auto* leaves = new LeafVertex[static_cast<std::size_t>(std::max(total, 1))];
        std::int32_t at = 0;
        for (std::int32_t i = 0; i < field->treeCount && at < total; ++i) {
            CNatureObject* t = field->trees[i];
            // The tree that crosses the limit gives only the part that still fits. Once copied,
            // its own leaves are freed, as the field's array replaces them.
            const std::int32_t take = std::min(t->leafVertexCount, total - at);
            if (take > 0)
                std::memcpy(leaves + at, t->leafVertices, sizeof(LeafVertex) * static_cast<std::size_t>(take));
            at += std::max(take, 0);
            t->FreeLeaves();
        }
        field->leafData = leaves;
        field->leafVertexCount = at;
        treeFields[1][treeFieldCount[1]++] = field;
        if (sector)
            sector->treesBuilt = 1;
        return;
    }
    if (kind == kFieldStones) {
        StoneField* field = buildingStones_;
        buildingStones_ = nullptr;
        if (!field)
            return;
        stoneFields[0][stoneFieldCount[0]] = nullptr;
        if (field->stoneCount == 0 || stoneFieldCount[1] >= kFieldListCapacity) {
            DeleteField(field);
            return;
        }
        stoneFields[1][stoneFieldCount[1]++] = field;
        if (sector)
            sector->stonesBuilt = 1;
    }
}

// Moves the sector's fields from list 1 to list 0 when switching on, and back when switching off,
// at most one of each kind per call. A sector without fields, or one already in the wanted state,
// is left unchanged.
void CNatureManager::EnableFields(int on, CLandscapeSector* sector)
{
    const int from = on ? 1 : 0;
    // Grass keeps the plain list size: it has no field under construction.
    {
        const int to = 1 - from;
        for (std::int32_t i = 0; i < grassFieldCount[from]; ++i) {
            GrassField* f = grassFields[from][i];
            if (f->sector != sector || grassFieldCount[to] >= kFieldListCapacity)
                continue;
            for (std::int32_t j = i; j + 1 < grassFieldCount[from]; ++j)
                grassFields[from][j] = grassFields[from][j + 1];
            grassFields[from][--grassFieldCount[from]] = nullptr;
            grassFields[to][grassFieldCount[to]++] = f;
            if (on) {
                if (!f->vertexBuffer && f->quads) {
                    f->vertexBuffer = CreateFilledVertexBuffer(g_Render.device, f->quads,
                                                               static_cast<UINT>(sizeof(GrassQuad) * f->quadCount),
                                                               D3DUSAGE_WRITEONLY, kGrassFvf, D3DPOOL_MANAGED);
                    // The quads are freed only once the buffer exists, so after a failed creation
                    // they are still there for the next attempt. From then on the buffer is the
                    // sole copy. The leaves below follow the same rule.
                    if (f->vertexBuffer) {
                        delete[] f->quads;
                        f->quads = nullptr;
                    }
                }
            } else {
                ReleaseCom(f->vertexBuffer);
            }
            break;
        }
    }
    if (TreeField* f = MoveField(treeFields, treeFieldCount, from, sector)) {
        if (on) {
            if (!f->leafBuffer && f->leafData && f->leafVertexCount > 0) {
                f->leafBuffer = CreateFilledVertexBuffer(g_Render.device, f->leafData,
                                                         static_cast<UINT>(sizeof(LeafVertex) * f->leafVertexCount),
                                                         D3DUSAGE_WRITEONLY, kLeafFvf, D3DPOOL_MANAGED);
                if (f->leafBuffer) {
                    delete[] static_cast<LeafVertex*>(f->leafData);
                    f->leafData = nullptr;
                }
            }
        } else {
            ReleaseCom(f->leafBuffer);
        }
    }
    // Stones have no vertex buffer in the field, so changing lists is all they need.
    if (StoneField* f = MoveField(stoneFields, stoneFieldCount, from, sector))
        (void)f;
}

// Deletes the sector's field of one kind from one list. Disabling comes first and covers all three
// kinds, so whoever removes one kind must enable the others again. A null sector clears the whole
// list, without disabling anything or resetting a sector's built flag.
void CNatureManager::RemoveFields(int kind, CLandscapeSector* sector, int list)
{
    if (sector)
        EnableFields(0, sector);
    list = list ? 1 : 0;
    if (kind == kFieldGrass) {
        RemoveFrom(grassFields[list], grassFieldCount[list], sector);
        if (sector)
            sector->grassBuilt = 0;
    } else if (kind == kFieldTrees) {
        RemoveFrom(treeFields[list], treeFieldCount[list], sector);
        if (sector)
            sector->treesBuilt = 0;
    } else if (kind == kFieldStones) {
        RemoveFrom(stoneFields[list], stoneFieldCount[list], sector);
        if (sector)
            sector->stonesBuilt = 0;
    }
}

void CNatureManager::RemoveAllFields()
{
    for (int kind : {kFieldGrass, kFieldTrees, kFieldStones})
        for (int list : {0, 1})
            RemoveFields(kind, nullptr, list);
}

// Refreshes an object's distance, fade and place in the physics world. fadeEnd must be greater
// than fadeStart, as the fade divides by their difference.
void CNatureManager::UpdateObject(CNatureObject* object, float fadeStart, float fadeEnd)
{
    const CWorldCamera* camera = g_Game.currentCamera;
    if (!object || !camera)
        return;
    const D3DXVECTOR3 position(object->world._41, object->world._42, object->world._43);
    // The distance is to the surface of the bounding sphere and is negative when the camera is
    // inside it. With a fade from 140 to 280, a tree at 210 gets an alpha of 0.5.
    object->cameraDistance = GetDistance(&position, &camera->eye) - object->boundRadius;
    const float t = std::clamp((object->cameraDistance - fadeStart) / (fadeEnd - fadeStart), 0.0f, 1.0f);
    object->material.Diffuse.a = 1.0f - t;
    if (!object->body)
        return;
    // Only bodies near the camera take part in the simulation, which saves work on distant ones.
    // At exactly kBodyReach neither branch applies and the body stays as it is.
    if (!object->inWorld && object->cameraDistance < kBodyReach) {
        if (g_Game.dynamicsWorld)
            g_Game.dynamicsWorld->addRigidBody(object->body);
        object->inWorld = 1;
    } else if (object->inWorld && object->cameraDistance > kBodyReach) {
        g_Game.LeaveWorld(object->body);
        object->inWorld = 0;
    }
}

void CNatureManager::Update()
{
    updateCountdown -= g_GameTimer.frameTime;
    if (updateCountdown > 0.0f)
        return;
    // Adding the period instead of setting it keeps the overshoot, so the average rate holds.
    // After a very long frame the work runs on each following frame until the countdown is
    // positive again.
    updateCountdown += kUpdatePeriod;
    for (std::int32_t i = 0; i < treeFieldCount[0]; ++i) {
        TreeField* f = treeFields[0][i];
        // Objects in hidden or distant sectors are passed over, so they keep their last distance,
        // fade and body state.
        if (SectorWithin(f->sector, TreeReach()))
            for (std::int32_t k = 0; k < f->treeCount; ++k)
                UpdateObject(f->trees[k], TreeFadeStart(), TreeReach());
    }
    for (std::int32_t i = 0; i < stoneFieldCount[0]; ++i) {
        StoneField* f = stoneFields[0][i];
        if (f->sector && f->sector->visible && f->sector->distance < StoneReach())
            for (std::int32_t k = 0; k < f->stoneCount; ++k)
                UpdateObject(f->stones[k], StoneFadeStart(), StoneReach());
    }
}

// Covers the fields near the camera like Update, but without its countdown, so it does the work on
// every call.
void CNatureManager::UpdateVisibility()
{
    for (std::int32_t i = 0; i < treeFieldCount[0]; ++i) {
        TreeField* f = treeFields[0][i];
        if (SectorWithin(f->sector, TreeReach()))
            for (std::int32_t k = 0; k < f->treeCount; ++k)
                f->trees[k]->UpdateVisibility();
    }
    for (std::int32_t i = 0; i < stoneFieldCount[0]; ++i) {
        StoneField* f = stoneFields[0][i];
        if (SectorWithin(f->sector, StoneReach()))
            for (std::int32_t k = 0; k < f->stoneCount; ++k)
                f->stones[k]->UpdateVisibility();
    }
}

// Grass is drawn by the effect alone: without vertex shader support it is left out, as it is in
// the water and cube map passes.
void CNatureManager::DrawGrass()
{
    IDirect3DDevice9* device = g_Render.device;
    ID3DXEffect* effect = g_Render.effect;
    if (g_WaterPass || g_CubeMapPass || !g_Render.shaderVS11 || !device || !effect || !grassIndexBuffer)
        return;
    g_Render.SetTechnique("techDirectVertex", 0);
    D3DXMATRIX view, projection;
    device->GetTransform(D3DTS_VIEW, &view);
    device->GetTransform(D3DTS_PROJECTION, &projection);
    const D3DXMATRIX viewProj = view * projection;
    effect->SetMatrix("matViewProj", &viewProj);
    const D3DXVECTOR4 alphaFactor(52.5f, 105.0f, 0.0f, 0.0f);
    effect->SetVector("AlphaFactor", &alphaFactor);
    g_Render.SetEffectTexture("texBaseMap1", g_Render.GetTexture(grassTexture));
    g_Render.SetFogEnable(1);
    g_Render.SetZEnable(1);
    g_Render.SetZWrite(1);
    g_Render.SetLighting(0);
    g_Render.SetAlphaBlend(1);
    g_Render.SetBlendFunc(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    device->SetFVF(kGrassFvf);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    drawnGrassFields = 0;
    for (std::int32_t i = 0; i < grassFieldCount[0]; ++i) {
        GrassField* f = grassFields[0][i];
        if (!f->vertexBuffer || !f->sector || !f->sector->visible || !(f->sector->distance < kGrassReach))
            continue;
        device->SetStreamSource(0, f->vertexBuffer, 0, sizeof(GrassVertex));
        device->SetIndices(grassIndexBuffer);
        UINT passes = 0;
        if (SUCCEEDED(effect->Begin(&passes, 0))) {
            effect->BeginPass(0);
            // The full index list starts at quad 0 and skips none, so its first quadCount * 2
            // triangles cover exactly this field: 100 quads use 400 vertices and 200 triangles.
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(f->quadCount * 4), 0,
                                         static_cast<UINT>(f->quadCount * 2));
            effect->EndPass();
            effect->End();
        }
        g_Render.AddTriangleCount(f->quadCount * 2);
        ++drawnGrassFields;
    }
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
}

void CNatureManager::DrawStones()
{
    for (std::int32_t i = 0; i < stoneFieldCount[0]; ++i) {
        StoneField* f = stoneFields[0][i];
        if (!SectorWithin(f->sector, StoneReach()) || f->stoneCount == 0)
            continue;
        for (std::int32_t k = 0; k < f->stoneCount; ++k) {
            CNatureObject* stone = f->stones[k];
            // The sector's light set is copied on each draw, so a stone follows changes in its
            // sector's lighting. The distance tested below dates from the last Update and can lag
            // a little behind the camera.
            stone->lightSet = f->sector->lightSet;
            if (stone->visible && stone->cameraDistance <= StoneReach())
                stone->Draw(0);
        }
    }
}

// Draws each tree's own model. The leaves were gathered into one buffer per field and are drawn by
// DrawFoliage.
void CNatureManager::DrawTrees()
{
    for (std::int32_t i = 0; i < treeFieldCount[0]; ++i) {
        TreeField* f = treeFields[0][i];
        if (!SectorWithin(f->sector, TreeReach()) || f->treeCount == 0)
            continue;
        for (std::int32_t k = 0; k < f->treeCount; ++k) {
            CNatureObject* tree = f->trees[k];
            tree->lightSet = f->sector->lightSet;
            if (tree->visible && tree->cameraDistance <= TreeReach())
                tree->Draw(0);
        }
    }
}

int CNatureManager::BranchTexture(const CLandscapeSector* sector) const
{
    const CLandscape& land = g_Landscape;
    const int half = land.cellsPerSector / 2;
    // Guards the divisions below: without a sector or a usable grid, the first texture is taken.
    if (!sector || half <= 0 || land.cellSize <= 0.0f)
        return branchTexture1;
    const float w = land.worldSize * 0.5f;
    const int i = static_cast<int>((sector->centre.x + w) / land.cellSize / static_cast<float>(half)) +
                  static_cast<int>((sector->centre.z + w) / land.cellSize / static_cast<float>(half)) *
                      land.sectorsPerSide * 2;
    return i % 2 == 0 ? branchTexture1 : branchTexture2;
}

// Draws the leaves of each field in one call, in the main, water and cube map passes. Culling is
// off so that the leaves show from both sides.
void CNatureManager::DrawFoliage()
{
    IDirect3DDevice9* device = g_Render.device;
    if (!device || !grassIndexBuffer)
        return;
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    device->SetTransform(D3DTS_WORLD, &identity);
    g_Render.SetFogEnable(1);
    g_Render.SetZEnable(1);
    g_Render.SetZWrite(1);
    g_Render.SetLighting(1);
    device->SetFVF(kLeafFvf);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    g_Render.SaveCullMode();
    g_Render.SetCullMode(D3DCULL_NONE);
    // Leaves are drawn unclipped in the water pass, and plane 0 is enabled again at the end for
    // whatever that pass draws next.
    if (g_WaterPass)
        device->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    if (!g_WaterPass && !g_CubeMapPass)
        drawnTreeFields = 0;
    const float reach = Far() * 0.7f;
    for (std::int32_t i = 0; i < treeFieldCount[0]; ++i) {
        TreeField* f = treeFields[0][i];
        const CLandscapeSector* s = f->sector;
        if (!f->leafBuffer || !s)
            continue;
        // A cube map also looks in directions the main camera doesn't, so nearby sectors count
        // there even when hidden: within 140 at a far distance of 1000.
        const bool seen = s->visible || (g_CubeMapPass && s->distance < Far() * 0.7f * 0.2f);
        if (!seen || !(s->distance < reach))
            continue;
        g_Render.BindTexture(BranchTexture(s), 0, 0, 0);
        g_LightManager.ApplyLightSet(&s->lightSet);
        IDirect3DIndexBuffer9* list = grassIndexBuffer;
        UINT triangles = static_cast<UINT>(f->leafVertexCount / 2);
        // Distant foliage is thinned. At a far distance of 1000 the reach is 700, so half the
        // leaves are drawn beyond 210 and a quarter beyond 350, or at any distance in the water
        // pass. For 800 vertices that is 400, 200 or 100 triangles.
        if (s->distance > reach * 0.5f || g_WaterPass) {
            list = quarterIndexBuffer;
            triangles /= 4;
        } else if (s->distance > reach * 0.3f) {
            list = halfIndexBuffer;
            triangles /= 2;
        }
        g_Render.SetMaterial(&leafMaterial);
        DrawLeafBuffer(f->leafBuffer, list, f->leafVertexCount, triangles);
        if (!g_WaterPass && !g_CubeMapPass)
            ++drawnTreeFields;
    }
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    g_Render.RestoreCullMode();
    if (g_WaterPass)
        device->SetRenderState(D3DRS_CLIPPLANEENABLE, D3DCLIPPLANE0);
}

// Draws the leaves of nearby fields into the shadow map. The sector's visible flag is not asked,
// because trees outside the view can still cast shadows into it.
void CNatureManager::DrawFoliageShadowMapPass()
{
    IDirect3DDevice9* device = g_Render.device;
    if (!device || !grassIndexBuffer)
        return;
    g_Render.SetZEnable(0);
    g_Render.SetZWrite(0);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetFVF(kLeafFvf);
    g_Render.SaveCullMode();
    g_Render.SetCullMode(D3DCULL_NONE);
    // Alpha comes from the texture alone, so the shadow takes the shape of the leaves.
    g_Render.SetAlphaStage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_TEMP);
    g_Render.SetMipBias(0.0f, -1);
    for (std::int32_t i = 0; i < treeFieldCount[0]; ++i) {
        TreeField* f = treeFields[0][i];
        if (!f->leafBuffer || !f->sector || !(f->sector->distance < kFoliageShadowReach))
            continue;
        g_Render.BindTexture(BranchTexture(f->sector), 1, 0, 0);
        DrawLeafBuffer(f->leafBuffer, grassIndexBuffer, f->leafVertexCount, static_cast<UINT>(f->leafVertexCount / 2));
    }
    // The bias goes to this fixed value, not to one saved on entry, and the alpha stage returns to
    // modulation.
    g_Render.SetMipBias(kShadowMipBias, -1);
    g_Render.BindTexture(-1, 0, 0, 0);
    g_Render.SetAlphaStage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_TEMP);
    g_Render.RestoreCullMode();
}

// Fields under construction are not counted in the lists, so RemoveAllFields misses them and they
// are deleted separately. With the flag at 0, BuildDeviceResources does nothing until Init runs
// again.
void CNatureManager::Release()
{
    RemoveAllFields();
    if (buildingTrees_)
        DeleteField(buildingTrees_);
    if (buildingStones_)
        DeleteField(buildingStones_);
    buildingTrees_ = nullptr;
    buildingStones_ = nullptr;
    delete[] placeColors;
    placeColors = nullptr;
    delete[] grassBuild;
    grassBuild = nullptr;
    grassBuildCount = 0;
    ReleaseDeviceResources();
    deviceWanted = 0;
}
