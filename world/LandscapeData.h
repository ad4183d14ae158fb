#pragma once
// Readers of the landscape's data files: the grid description, the per-cell grids of "Data/Landscape" and
// the per-sector files of its sector folders. Each reader checks sizes and counts before it uses them and
// fills a plain record; the landscape and its sectors own what they get and never re-check the files.

#include "platform/d3dx9/D3DX9Math.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Every per-cell grid is stored with this row stride, whatever the grid description says.
constexpr int kLandscapeGridStride = 600;
constexpr int kLandscapeGridCells = kLandscapeGridStride * kLandscapeGridStride;
constexpr int kMaxLandscapeCellsPerSide = kLandscapeGridStride;
constexpr int kMaxLandscapeSectors = 1024;
constexpr float kWaterLevelFactor = 0.08f; // water level = maximum height x this

constexpr std::uint32_t kAltitudeMapBytes = kLandscapeGridCells * sizeof(float);
constexpr std::uint32_t kPlaceMapBytes = kLandscapeGridCells;
constexpr std::uint32_t kWaypointMapBytes = kLandscapeGridCells;
// One colour entry covers 2 x 2 cells.
constexpr int kPlaceColorSide = kLandscapeGridStride / 2;
constexpr std::uint32_t kPlaceColorBytes = kPlaceColorSide * kPlaceColorSide * 3;

// Place-map bytes: 0 nothing, then grass, grass with a tree, a stone.
constexpr std::uint8_t kPlaceGrassFirst = 1;
constexpr std::uint8_t kPlaceTreeFirst = 85;
constexpr std::uint8_t kPlaceStoneFirst = 170;

// Sector meshes index their vertices with 16 bits.
constexpr std::uint32_t kMaxSectorMeshVertices = 65535;
constexpr int kMaxSectorObjects = 5120;
constexpr int kSectorSeedFactor = 123; // a sector seeds the random generator with its index x this

constexpr const char* kLandscapeFolder = "Data/Landscape";
constexpr const char* kLandscapeErrorCaption = "Landscape error!";
constexpr std::size_t kLandscapePathSize = 256;

enum class LandscapeFile { Ok, Missing, Bad };

// LandscapeData.obj.
struct LandscapeGrid {
    std::int32_t cellsPerSide = 0;   // N
    std::int32_t sectorsPerSide = 0; // S
    std::int32_t cellsPerSector = 0; // C
    float cellSize = 0.0f;
    float maxHeight = 0.0f;
};

// Missing: logged, the record untouched (the world stays empty). Bad: values that do not make a grid
// (N above 600, S x C not N, more than 1024 sectors, a zero count or cell size) are refused with a message.
LandscapeFile ReadLandscapeData(const char* folder, LandscapeGrid* grid);

// Whole-file reads into the caller's 600 x 600 grids: a short file fills what it holds and leaves the rest,
// a larger file is refused with a message and changes nothing.
LandscapeFile ReadAltitudeMap(const char* folder, float* altitude);
// A missing place map is the one missing grid that shows its message here.
LandscapeFile ReadPlaceMap(const char* folder, std::uint8_t* placeMap);
LandscapeFile ReadWaypointMap(const char* folder, std::uint8_t* waypointMap);

// "Data/Landscape/PlaceColor.dat", complete or not at all.
LandscapeFile ReadPlaceColors(std::unique_ptr<std::uint8_t[]>* colors);

// "folder/CC_RR", column first. False when it does not fit.
bool MakeSectorFolder(char* out, std::size_t size, const char* folder, int column, int row);

// Roads.msh, RoadsSectoring.msh and SideWalks.msh: the fixed-function vertex XYZ | NORMAL | DIFFUSE | TEX2.
struct SectorMeshVertex {
    float x, y, z;
    float nx, ny, nz;
    std::uint32_t diffuse; // 0xAARRGGBB
    float u0, v0;
    float u1, v1;
};
static_assert(sizeof(SectorMeshVertex) == 44, "sector mesh vertices are 44 bytes in the files");
constexpr std::uint32_t kSectorMeshFvf = 0x252;

struct SectorMesh {
    std::unique_ptr<SectorMeshVertex[]> vertices;
    std::unique_ptr<std::uint16_t[]> indices; // three a triangle
    std::uint32_t vertexCount = 0;
    std::uint32_t triangleCount = 0;

    void Release();
};

// Counts must match the file size exactly, V <= 65535 and every index below V; a bad file is refused with
// a message and leaves the mesh empty. Both counts 0 is an empty mesh.
LandscapeFile ReadSectorMesh(const char* sectorFolder, const char* fileName, SectorMesh* mesh);
// The three meshes of a sector; without Roads.msh the sectoring mesh is not read either.
void ReadSectorMeshes(const char* sectorFolder, SectorMesh* roads, SectorMesh* sectoring, SectorMesh* sideWalks);

// StaticObjects.obj: one placed object, created later through the scene-object manager.
struct StaticObjectPlacement {
    char path[256];
    D3DXVECTOR3 position;
    D3DXVECTOR3 target;
};

// Seeds the random generator with sectorIndex x 123 first, so the objects created from the records pick the
// same variants every time. With details 0 cafes and garbage cans are left out. Stops at the "////" line,
// at the end of the data or at 5120 records.
LandscapeFile ReadStaticObjects(const char* sectorFolder, int sectorIndex, int details,
                                std::vector<StaticObjectPlacement>* placements);
