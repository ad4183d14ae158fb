#pragma once
// The route facet of the landscape: one route cell per terrain cell, loaded from WayPointsMap.dat and
// GlobalRoute.dat and linked to its same-kind neighbours. The landscape owns the storage.

#include <cstdint>

// Route cell kinds.
constexpr std::uint8_t kRouteNone = 0;
constexpr std::uint8_t kRoutePassable = 1; // at extra cost, for searches that admit it
constexpr std::uint8_t kRouteRoadLike = 2; // road without links
constexpr std::uint8_t kRouteLane = 3;     // linked to lane neighbours
constexpr std::uint8_t kRouteSidewalk = 4; // linked to sidewalk neighbours

constexpr int kMaxRouteLinks = 4;
constexpr std::uint32_t kRouteRecordBytes = 48; // one cell in GlobalRoute.dat

struct RouteCell {
    std::uint8_t kind = kRouteNone;
    float waypoint[3] = {};                                // the world point a route passes through in this cell
    std::int32_t links[kMaxRouteLinks] = {-1, -1, -1, -1}; // cell index row x 600 + column, -1 unused
    std::uint8_t linkCount = 0;
    std::uint8_t lanePercent = 0; // lane width = lanePercent x 0.09 + 6 metres
    std::uint16_t column = 0;
    std::uint16_t row = 0;
};

class CRouteGrid {
public:
    // Clears the grids and counters, reads "folder/WayPointsMap.dat" (without it nothing more) and
    // "folder/GlobalRoute.dat", then links the first cellsPerSide x cellsPerSide cells. 1 when the route file
    // was read. Cells take column and row from their place in the file; the file's link fields are ignored.
    static int Load(const char* folder, int cellsPerSide, std::uint8_t* waypointMap, RouteCell* cells,
                    std::int32_t* roadCellCount, std::int32_t* sidewalkCellCount);
    // Links lanes to lanes and sidewalks to sidewalks in their 3 x 3 blocks (at most four, the first found),
    // clears the links of every other cell, then breaks the diagonal of each three-way sidewalk corner.
    static void LinkCells(RouteCell* cells, int cellsPerSide, std::int32_t* roadCellCount,
                          std::int32_t* sidewalkCellCount);
};
