#pragma once
// One square of the landscape grid: its road, road-sectoring and sidewalk meshes, its water buffers, its
// static objects (created through the scene-object manager, which owns them), its collision mesh, its
// nature fields and its bounds. Border sectors beyond the map edge hold only their bounds and a water patch.

#include "engine/LightManager.h"
#include "platform/d3d9/D3D9.h"
#include "platform/d3dx9/D3DX9Math.h"
#include "world/FieldRandom.h"
#include "world/LandscapeData.h"
#include "world/SectorCollisionMesh.h"

#include <array>
#include <cstdint>
#include <vector>

class CStaticObject;
class btRigidBody;
class btDefaultMotionState;

// Static-object kinds switched on only near the camera: GTYPE_DECORS and GTYPE_LAMPPOST.
constexpr std::uint32_t kNearObjectKinds = 0x600;
constexpr float kCollisionMeshReach = 20.0f; // the sector's collision mesh is in the world within this
constexpr float kNearObjectsReach = 40.0f;   // decor and lamp posts are on within this
constexpr std::uint8_t kGridSectorWaterAlpha = 220;
constexpr std::uint8_t kBorderSectorWaterAlpha = 255;
constexpr int kWaterPatchSide = 4; // vertices per side of a water patch

// A vertex of the water at (x, level, z) with its alpha: facing up, white, its two texture layers repeating 5
// and 0.75 times a sector so the whole city's water and each sector's patch line up.
inline SectorMeshVertex WaterVertex(float x, float level, float z, std::uint32_t alpha, float sectorSide)
{
    constexpr float kWaterTexScale0 = 5.0f, kWaterTexScale1 = 0.75f;
    const float u = x / sectorSide, v = z / sectorSide;
    return {x,    level, z, 0.0f, 1.0f, 0.0f, (alpha << 24) | 0xFFFFFFu, u * kWaterTexScale0, v * kWaterTexScale0,
            u * kWaterTexScale1, v * kWaterTexScale1};
}

enum FieldKind : int { kFieldGrass = 0, kFieldTrees = 1, kFieldStones = 2 };

// A frame's share of the streaming work, in units of about the work of placing one grass quad. A piece goes
// ahead while what is left covers it, and the frame's first piece whatever it costs: what that one overdraws
// is paid from the next frames' shares.
struct StreamBudget {
    float left = 0.0f;
    bool used = false;

    // True, with the work taken, when a piece of that work may go ahead this frame.
    bool Take(float work)
    {
        if (left <= 0.0f || (used && work > left))
            return false;
        left -= work;
        used = true;
        return true;
    }
};

// One of the sector's three meshes: the file's arrays until the first upload, the device buffers after.
struct SectorMeshSlot {
    SectorMesh file;
    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    IDirect3DIndexBuffer9* indexBuffer = nullptr;
    std::int32_t vertexCount = 0;
    std::int32_t triangleCount = 0;

    void Release();
};

class CLandscapeSector {
public:
    std::int32_t column = 0;
    std::int32_t row = 0;
    char folder[kLandscapePathSize] = {};
    std::int32_t index = -1;
    float distance = 0.0f;
    std::int32_t visible = 0;
    std::int32_t active = 0;
    LightSet lightSet{};
    std::int32_t firstVertex = -1;
    SectorMeshSlot roads, roadsSectoring, sideWalks;
    // The three meshes in their order, the order of the bits of meshesPending.
    std::array<SectorMeshSlot*, 3> MeshSlots() { return {&roads, &roadsSectoring, &sideWalks}; }
    std::array<const SectorMeshSlot*, 3> MeshSlots() const { return {&roads, &roadsSectoring, &sideWalks}; }
    IDirect3DIndexBuffer9* waterIndexBuffer = nullptr;
    IDirect3DVertexBuffer9* waterPatchBuffer = nullptr;
    std::int32_t waterTriangleCount = 0;
    std::int32_t grassBuilt = 0, treesBuilt = 0, stonesBuilt = 0;
    // Field kinds (1 << kind) an enable left for later frames.
    std::uint32_t fieldsPending = 0;
    // The waiting field being placed over frames (-1: none), its next cell (row by row), the cells of it that
    // took objects, and its random sequence between the frames.
    std::int32_t placingKind = -1;
    std::int32_t placingCell = 0;
    std::int32_t placingFilled = 0;
    CFieldRandom placingRandom;
    std::vector<CStaticObject*> objects;
    std::int32_t nearObjectsOn = 0;
    CSectorCollisionMesh meshShape;
    btRigidBody* meshBody = nullptr;
    btDefaultMotionState* meshMotion = nullptr;
    std::int32_t meshBodyInWorld = 0;
    std::int32_t buffersUploaded = 0; // the three meshes went to the device once, or wait to
    std::uint32_t meshesPending = 0;  // the meshes (1 << roads 0, sectoring 1, sidewalks 2) that wait
    std::int32_t border = 0;          // a water-only sector beyond the map edge, owned by the active list
    D3DXVECTOR3 boxMin, boxMax;
    D3DXVECTOR3 corners[8];
    D3DXVECTOR3 size, centre;
    float radius = 0.0f;

    CLandscapeSector() = default;
    // What the sector owns itself; its objects stay with the scene-object manager.
    ~CLandscapeSector() { ReleaseOwned(); }
    CLandscapeSector(const CLandscapeSector&) = delete;
    CLandscapeSector& operator=(const CLandscapeSector&) = delete;

    // Streaming (world/LandscapeSectorStreaming.cpp).
    void Load(int sectorColumn, int sectorRow);
    // laterFields: the meshes and the grass, trees and stones wait for DoWaitingWork on later frames.
    void Enable(int on, int laterFields = 0);
    // The first waiting mesh onto the device; false when none waits.
    bool UploadNextMesh();
    // The waiting meshes, then the waiting fields (shown together once the last is placed), as far as the
    // budget goes; true when nothing is left waiting.
    bool DoWaitingWork(StreamBudget& budget);
    bool UploadWaitingMeshes(StreamBudget& budget);
    bool PlaceWaitingFields(StreamBudget& budget);
    bool Waits() const { return meshesPending || fieldsPending; }
    // From the camera point: to the centre, less the radius.
    float DistanceFrom(const D3DXVECTOR3& point) const;
    void EnableObjects(std::uint32_t kindMask, int on);
    void Update();
    void ComputeBounds();
    void Release();
    void ReleaseOwned();
    void BuildBuffers(int laterFields = 0);
    // A whole field at once.
    void PlaceFieldObjects(int kind);
    // The kind's objects on the sector's cell (row i, column j).
    void PlaceFieldCell(int kind, int i, int j);
    // What placing them costs, in budget units; 0 for a cell the kind leaves empty.
    float FieldCellWork(int kind, int i, int j) const;
    // Drops the field being placed over frames; its kind still waits and starts again from its first cell.
    void AbandonPlacing();
    unsigned FieldSeed() const { return static_cast<unsigned>(index * kSectorSeedFactor); }
    void BuildWaterPatch(int verticesPerSide, int alpha);
    void BuildWaterIndexList();
    void ReleaseWater();
    void CreateMeshBody();
    void ReleaseMeshBody();
    bool InGrid() const { return firstVertex != -1; }
    // An optimised copy of a mesh on the device; false (and no buffers) when the device refuses.
    static bool UploadMesh(const SectorMeshVertex* vertices, std::uint32_t vertexCount,
                           const std::uint16_t* indices, std::uint32_t indexCount,
                           IDirect3DVertexBuffer9** vertexBuffer, IDirect3DIndexBuffer9** indexBuffer);

    // StaticObjects.obj of the sector folder: each record becomes a scene object (variant -1, up +y) whose id
    // is its index in the list; a full manager skips it. The objects are not listed until the sector is
    // enabled. Returns the objects created.
    int LoadObjects(const char* sectorFolder, int sectorIndex, int details);
    // Adds the objects to the scene-object manager's active list or takes them out; bridges stay listed.
    // Nothing in editor mode.
    void RegisterObjects(int on);
    // Deletes the objects through the manager.
    void ReleaseObjects();
    // 1 at the first object, in list order, that the segment hits.
    int Pick(const float* from, const float* to, float* out, int nearest);
};

// What a sector asks of the nature manager and of its objects (world/LandscapeLinks.cpp).
namespace SectorLinks {
void BeginField(int kind, CLandscapeSector* sector);
void CreateFieldObject(int kind, const D3DXVECTOR3& point, const D3DXVECTOR3& normal);
void FinishField(int kind, CLandscapeSector* sector);
// Drops a field begun and not finished.
void AbandonField(int kind);
// The next trees' leaves of the field begun; true when none is left.
bool BuildSomeLeaves(int kind, int trees);
void EnableFields(int on, CLandscapeSector* sector);
void RemoveFields(int kind, CLandscapeSector* sector, int disabledList);
void EnableObject(CStaticObject* object, int on);
std::uint32_t ObjectKind(const CStaticObject* object);
} // namespace SectorLinks
