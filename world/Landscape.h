#pragma once
// The landscape: the terrain grid and its per-cell maps, the route grid, the terrain textures, materials and
// device buffers, the terrain's collision heightfield, and the grid of sectors that streams in and out
// around the camera (with water-only border sectors beyond the map edge).

#include "platform/d3d9/D3D9.h"
#include "platform/d3dx9/D3DX9Math.h"
#include "world/LandscapeData.h"
#include "world/RouteGrid.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

class CLandscapeSector;
struct StreamBudget;
class btHeightfieldTerrainShape;
class btRigidBody;
class btDefaultMotionState;

// Texture slots of surfaceTextures.
enum LandscapeSurface : int {
    kSurfaceColorMap = 0,
    kSurfaceDetailMap,
    kSurfaceNoiseMap,
    kSurfaceRoads1,
    kSurfaceRoads2,
    kSurfaceRoadsAlpha,
    kSurfaceSectoring,
    kSurfaceSideWalks,
    kSurfaceStreetDirt,
    kSurfaceCount
};

enum LandscapeMaterial : int {
    kMaterialTerrain = 0,
    kMaterialWater,
    kMaterialRoads,
    kMaterialSectoring,
    kMaterialSideWalks,
    kLandscapeMaterialCount
};

constexpr int kWaterFrameCount = 32;
constexpr int kMaxViewDistance = 500;     // metres of streaming, whatever the setting
constexpr float kStreamPeriod = 0.125f;   // seconds of real time between streaming steps
// Streaming work a second of real time pays for, in budget units (StreamBudget): at 60 frames a second a frame
// does a small share, at 20 three times as much, so the sectors keep up with the camera at any frame rate.
// Driving through the sample city at 40 m/s needs about 10000 a second.
constexpr float kStreamWorkPerSecond = 24000.0f;
constexpr int kBorderSectors = 5;         // border sectors reach this many sectors beyond the edge
constexpr float kFarReference = 100000.0f; // reference points that force the next sort and stream
constexpr int kLodLevels = 3;

// Texture ids start unloaded.
template <std::size_t N> constexpr std::array<std::int32_t, N> NoTextures()
{
    std::array<std::int32_t, N> ids{};
    ids.fill(-1);
    return ids;
}

class CLandscape {
public:
    char folder[kLandscapePathSize] = {};
    float worldSize = 0.0f; // N x cellSize; 0: the world is empty
    std::int32_t cellsPerSide = 0;
    std::int32_t cellsPerSector = 0;
    std::int32_t sectorsPerSide = 0;
    float cellSize = 0.0f;
    float maxHeight = 0.0f;
    std::int32_t sectorCount = 0;
    std::int32_t visiblePartCount = 0;
    std::int32_t closedWaterPartCount = 0;
    float sectorRadius = 0.0f;
    IDirect3DVertexBuffer9* terrainVertexBuffer = nullptr;
    IDirect3DVertexBuffer9* waterVertexBuffer = nullptr;
    std::int32_t terrainVertexCount = 0, waterVertexCount = 0;
    D3DXVECTOR3 sortReference{kFarReference, kFarReference, kFarReference};
    D3DXVECTOR3 streamReference{kFarReference, kFarReference, kFarReference};
    float viewDistance = 0.0f;
    float streamCountdown = 0.0f;
    CLandscapeSector* sectors[kMaxLandscapeSectors] = {};
    // Grid and border sectors, sorted by distance.
    CLandscapeSector* activeSectors[kMaxLandscapeSectors] = {};
    std::int32_t activeCount = 0;
    // Grid sectors a stream step found in range, waiting for the frames' streaming work to enable them so the
    // step does not stall its frame; each step rebuilds the list.
    CLandscapeSector* pendingSectors[kMaxLandscapeSectors] = {};
    CLandscapeSector* placingSector = nullptr; // the sector whose field is placed over frames
    std::int32_t pendingCount = 0;
    // 0, or below 0 by what a frame's first piece took beyond the frame's share: paid from the next shares.
    float streamWork = 0.0f;
    bool streamingHeld = false; // the last frame's streaming work waited for the visibility step
    // Height of the terrain vertex at each (row, column), rows of kLandscapeGridStride.
    std::unique_ptr<float[]> altitude;
    std::unique_ptr<std::uint8_t[]> waypointMap{new std::uint8_t[kLandscapeGridCells]()};
    std::unique_ptr<RouteCell[]> routeCells{new RouteCell[kLandscapeGridCells]};
    std::unique_ptr<std::uint8_t[]> placeMap{new std::uint8_t[kLandscapeGridCells]()};
    std::int32_t roadCellCount = 0, sidewalkCellCount = 0;
    std::array<std::int32_t, kWaterFrameCount> waterTextures = NoTextures<kWaterFrameCount>();
    float waterFrame = 0.0f;
    std::array<std::int32_t, kSurfaceCount> surfaceTextures = NoTextures<kSurfaceCount>();
    std::array<D3DMATERIAL9, kLandscapeMaterialCount> materials = StartMaterials();
    btHeightfieldTerrainShape* heightfieldShape = nullptr;
    btRigidBody* heightfieldBody = nullptr;
    btDefaultMotionState* heightfieldMotion = nullptr;
    std::unique_ptr<float[]> heightfieldSamples; // the shape reads them in place
    IDirect3DIndexBuffer9* lodIndexBuffers[kLodLevels] = {};
    std::int32_t lodTriangleCounts[kLodLevels] = {};
    IDirect3DIndexBuffer9* waterPatchIndexBuffer = nullptr;
    std::int32_t waterPatchVertexCount = 0, waterPatchTriangleCount = 0;
    std::int32_t routeMarkersOn = 0; // the developer's route-cell markers

    CLandscape();
    ~CLandscape();
    CLandscape(const CLandscape&) = delete;
    CLandscape& operator=(const CLandscape&) = delete;

    static std::array<D3DMATERIAL9, kLandscapeMaterialCount> StartMaterials();

    // Takes over a checked grid description; 0 (and an empty world) for one that does not make a grid.
    int SetGrid(const LandscapeGrid& grid);
    float WaterLevel() const { return maxHeight * kWaterLevelFactor; }

    // The height of the drawn terrain under (x, z).
    float GetExactAltitude(const float* point) const;
    // The altitude of the grid vertex at the point's (row, column), both clamped to the grid.
    float GetAltitudeCoarse(const float* point) const;
    // Static objects of the active sectors first, then the terrain. PickResult names the object hit.
    int Pick(const float* from, const float* to, float* out, int nearest);
    int PickTerrain(const float* from, const float* to, float* out) const;

    // Streaming (world/LandscapeStreaming.cpp).
    void Reset();
    int Init();
    void CreateSectors();
    // visibilityFrame: the frame also runs the visibility step, so its streaming work waits a frame, unless it
    // waited on the last frame too.
    void Update(bool visibilityFrame = false);
    void StreamSectors(float distance);
    // The waiting work as far as the budget goes, piece by piece for the sector NextWaiting names.
    void DoStreamingWork(StreamBudget& budget);
    // Where the next piece of streaming work goes, null when nothing waits: the field begun on an earlier frame,
    // then the nearest sector waiting to be enabled (cheap, and its ground and buildings come with it), then
    // the nearest active sector waiting for its meshes or fields, so the grass, trees and stones by the camera
    // go before the far sectors' meshes and fields.
    CLandscapeSector* NextWaiting();
    // Enables a waiting sector and lists it in its place by distance.
    void EnablePendingSector(CLandscapeSector* sector);
    // This frame's update runs a streaming pass.
    bool StreamStepDue() const;
    // Drops the field being placed over frames, to be placed again from its start.
    void AbandonPlacing();
    void SortSectors();
    void UpdateVisibility();
    void CullOccluded();
    void ReleaseSectors();
    void Release();
    // (eye.x, maxHeight / 2, eye.z) of the current camera.
    D3DXVECTOR3 CameraPoint() const;
    void BuildHeightfield();
    void ReleaseHeightfield();

    // Terrain drawing (world/LandscapeTerrain.cpp).
    void BuildTerrainMesh();
    // Each vertex: the sum of the unit normals of the faces that use it, normalised.
    static void ComputeNormals(SectorMeshVertex* vertices, const std::uint32_t* indices, int vertexCount,
                               int indexCount);
    void Draw();
    void DrawPatch(CLandscapeSector* sector);
    void DrawRoads(CLandscapeSector* sector);
    void DrawRoadsSectoring(CLandscapeSector* sector);
    void DrawSideWalks(CLandscapeSector* sector);
    void DrawShadowMapPass();
    void DrawShadows();
    void DrawRouteMarkers();
    void ReleaseTerrainBuffers();
    // Water drawing (world/LandscapeWater.cpp): the water of every active sector (main pass), one sector's
    // water (near from its cell list, far from its patch), and the frame counter of the animated frames.
    void DrawWater();
    void DrawWaterPatch(CLandscapeSector* sector, int effectPath);
    int AdvanceWaterFrame(float seconds);
    // The level a sector at that distance draws at; coarsest in the reflection and cube-map passes.
    static int LodLevel(float distance, int reducedPass);

private:
    void ResetStages();
    void RemoveActive(int position);
    void ReleaseTextures();
};

extern CLandscape g_Landscape;

// The shadow map's texture matrix for a world matrix (CGame::GetShadowTextureMatrix).
void GetShadowTextureMatrix(D3DXMATRIX* out, const D3DXMATRIX* world);
