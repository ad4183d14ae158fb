#pragma once
// The route facet of the landscape: one route cell per terrain cell, loaded from WayPointsMap.dat and
// GlobalRoute.dat and linked to its same-kind neighbours. The landscape owns the storage.

#include "platform/d3dx9/D3DX9Math.h"
#include "world/LandscapeData.h"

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

    float LaneWidth() const { return lanePercent * 0.09f + 6.0f; }
};

// A cell of a search result or a link walk.
struct RouteCellPos {
    std::int32_t column = 0;
    std::int32_t row = 0;
};

constexpr int kRouteCellCapacity = 2048;  // g_RouteCellList; a longer path is no path
constexpr int kStitchCellCapacity = 512;  // g_StitchCellList
constexpr int kRoutePointCapacity = 2048; // g_RoutePoints, and the least a caller's point array holds
constexpr std::int32_t kFirstSearchGeneration = 10;
constexpr std::int32_t kSearchGenerationLimit = 1000000; // past it the marks are cleared once

// Shared scratch of the route operations: one thread, a caller copies a result before the next query.
extern RouteCellPos g_RouteCellList[kRouteCellCapacity];
extern std::int32_t g_RouteCellCount;
extern RouteCellPos g_StitchCellList[kStitchCellCapacity];
extern std::int32_t g_StitchCellCount;
extern std::uint16_t g_RouteVisited[kLandscapeGridCells]; // visit marks of the car-route walk
extern D3DXVECTOR3 g_RoutePoints[kRoutePointCapacity];
extern std::uint32_t g_RoutePointCount;
extern std::int32_t g_SearchGeneration;

// The operations below work on g_Landscape's cells and grid (its cellsPerSide, cellSize and worldSize).
// Point arrays hold at least kRoutePointCapacity points; their counts change in place.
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

    // A* over the cells whose kind lies in [kindLow, kindHigh]; x is the column, y the row. 1 with the path
    // (start excluded, goal included) in out; 0 when the open list grows past openLimit or empties, when the
    // path would not fit in capacity cells, or when start and goal are one cell. The search stops as soon as
    // the goal is open, so the path is not always the cheapest.
    static int AStar(int startX, int startY, int goalX, int goalY, RouteCellPos* out, std::int32_t* outCount,
                     int kindLow, int kindHigh, int openLimit, int capacity = kRouteCellCapacity);
    // The cell of a point: false outside the grid (the column and row are still written, unclamped but
    // bounded), or clamped to the grid. Both false while the world is empty.
    static bool CellOf(const D3DXVECTOR3& point, int* column, int* row);
    static bool ClampedCellOf(const D3DXVECTOR3& point, int* column, int* row);
    // The kind of the cell under the point; 0 outside the grid.
    static int GetCellKind(const D3DXVECTOR3& point);

    // Point post-processing. cells correspond to points one to one. offset -1: a fifth of each lane's width.
    static void LateralOffset(D3DXVECTOR3* points, std::uint32_t& count, const RouteCellPos* cells, int kindLow,
                              int kindHigh, float offset);
    static void MergeClosePoints(D3DXVECTOR3* points, std::uint32_t& count, float distance);
    static void RemovePathPoint(D3DXVECTOR3* points, std::uint32_t& count, std::uint32_t index);
    static void HalvePoints(D3DXVECTOR3* points, std::uint32_t& count);
    static void SmoothPoints(D3DXVECTOR3* points, std::uint32_t& count, int passes);
    static void StraightenPoints(D3DXVECTOR3* points, std::uint32_t& count, int passes, int kindLow,
                                 int kindHigh);

    // Queries. Snapping: 1 with a waypoint in out, else 0 with the input point in out.
    static int FindNearestWaypoint(const D3DXVECTOR3& around, const D3DXVECTOR3& nearTo, D3DXVECTOR3* out,
                                   int kindLow, int kindHigh, int rings);
    // The nearest cell of exactly that kind to the point, never the point's own cell; null when none.
    static RouteCell* FindNearestCell(int kind, const D3DXVECTOR3& point, int rings);
    static int RandomPointOnCircle(const D3DXVECTOR3& centre, D3DXVECTOR3* out, float radius, int kindLow,
                                   int kindHigh);
    // 0..1: how close the point is to a road lane.
    static float GetRoadFactor(const D3DXVECTOR3& point);
    static float GetLaneWidth(const D3DXVECTOR3& point);
    // Whether the point lies in a junction: within a cell of a road cell that three or more lanes run into (the
    // plain centre of a crossing).
    static bool InJunction(const D3DXVECTOR3& point);

    // Routes: count is 0 on failure, except FindPath, which leaves a failed caller's route as it was.
    static int MakeCarRoute(D3DXVECTOR3* points, std::uint32_t& count, const D3DXVECTOR3& start,
                            const D3DXVECTOR3& toward, int laneKindLow, int laneKindHigh, int steps);
    static int MakeWalkRoute(D3DXVECTOR3* points, std::uint32_t& count, const D3DXVECTOR3& start,
                             const D3DXVECTOR3& toward, int steps, float sideOffset);
    static int MakeLongCarRoute(D3DXVECTOR3* points, std::uint32_t& count, const D3DXVECTOR3& start, int steps);
    static int MakeRouteAround(D3DXVECTOR3* points, std::uint32_t& count, const D3DXVECTOR3& centre, float radius,
                               int kindLow, int kindHigh, int openLimit);
    static int FindPath(D3DXVECTOR3* points, std::uint32_t& count, const D3DXVECTOR3& from, const D3DXVECTOR3& to,
                        int kindLow, int kindHigh, int straightenPasses, int halve, int smoothPasses,
                        float laneOffset, int openLimit);
};
