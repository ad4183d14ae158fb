#pragma once
// Writers of the landscape's files: the grid description (LandscapeData.obj), the per-cell grids
// (AltitudeMap.dat, StaticObjectsPlaceMap.dat, WayPointsMap.dat, PlaceColor.dat), the route grid
// (GlobalRoute.dat), the sector meshes (Roads.msh, RoadsSectoring.msh, SideWalks.msh), the sector collision
// mesh (MeshShape.dat) and the sector object lists (StaticObjects.obj). Binary numbers little-endian.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace datagen {

inline constexpr int kGridSide = 600; // every grid file is 600 x 600 entries, row by row
inline constexpr std::size_t kGridEntries = kGridSide * kGridSide;

struct LandscapeDataValues {
    int cellsPerSide = 600;
    int sectorsPerSide = 20;
    int cellsPerSector = 30;
    float cellSize = 4.0f;
    float maxHeight = 0.0f;
};
// Five lines, each a 25-character label and the value.
std::string LandscapeDataText(const LandscapeDataValues& values);

// Any number of floats, 4 bytes each (the game's file holds 600 x 600).
std::vector<std::uint8_t> AltitudeMapBytes(const std::vector<float>& heights);

// One 48-byte record of GlobalRoute.dat.
struct RouteRecord {
    std::uint8_t kind = 0;
    std::array<float, 3> waypoint = {};
    std::array<std::uint32_t, 4> linkSlots = {}; // meaningless to the game; tests fill them with junk
    std::uint8_t linkCount = 0;
    std::uint8_t lanePercent = 0;
    std::uint16_t column = 0;
    std::uint16_t row = 0;
};
std::vector<std::uint8_t> GlobalRouteBytes(const std::vector<RouteRecord>& cells);
// A whole grid of route records drawn from text, one character a cell, rows placed from (firstRow,
// firstColumn): '.' none, 'p' passable, 'r' road, 'L' lane, 's' sidewalk; every other cell is none. Waypoints
// at the cell centres of a grid of cellSize cells at the given height; roads and lanes get lanePercent.
std::vector<RouteRecord> RouteRecordsFromText(const std::vector<std::string>& rows, int firstRow, int firstColumn,
                                              float cellSize, float height, std::uint8_t lanePercent);

// The fixed-function vertex XYZ | NORMAL | DIFFUSE | TEX2, 44 bytes.
struct SectorVertex {
    std::array<float, 3> position = {};
    std::array<float, 3> normal = {0.0f, 1.0f, 0.0f};
    std::uint32_t diffuse = 0xFFFFFFFF;
    std::array<float, 2> uv0 = {};
    std::array<float, 2> uv1 = {};
};
// Counts, vertices, 16-bit indices (three a triangle).
std::vector<std::uint8_t> SectorMeshBytes(const std::vector<SectorVertex>& vertices,
                                          const std::vector<std::uint16_t>& indices);

// Tree size, the tree, counts, vertices at a 16-byte stride and 32-bit indices. The tree is built over the
// triangles and serialised in place by the Bullet build this tool links, which is the one the game runs.
std::vector<std::uint8_t> MeshShapeBytes(const std::vector<std::array<float, 3>>& vertices,
                                         const std::vector<std::uint32_t>& indices);
// The same layout around a given tree block, for files whose tree is not the right one.
std::vector<std::uint8_t> MeshShapeBytesWithTree(const std::vector<std::uint8_t>& tree,
                                                 const std::vector<std::array<float, 3>>& vertices,
                                                 const std::vector<std::uint32_t>& indices);

struct PlacedObject {
    std::string path; // description file, "Data/Static/..."
    std::array<float, 3> position = {};
    std::array<float, 3> target = {}; // the point the object faces
};
// Three header lines, four lines an object with 32-character labels and the numbers in fixed columns,
// then the "////" end line unless endLine is false.
std::string StaticObjectsText(const std::vector<PlacedObject>& objects, bool endLine = true);

} // namespace datagen
