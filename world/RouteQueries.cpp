// The route queries: snapping points to usable cells, random road points, link walks for cars and people,
// long race routes re-planned by searches, and searched routes between two points.

#include "world/RouteGrid.h"

#include "engine/MathHelpers.h"
#include "world/Landscape.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Finds cells near a point and builds routes from them as lists of world points. A route is first
// gathered as cells in the shared g_RouteCellList, by walking cell links or by a search, and
// WritePoints then turns it into waypoints. LateralOffset shifts these while points and cells
// still pair up by index; smoothing, merging or thinning follows where a route uses it. The cell
// lists, visited marks and search state are shared statics, so one route query must finish before
// the next begins.
constexpr float kFarWaypoint = 1000000.0f;
constexpr float kFarRoadFactor = 100000.0f;
// Ring counts are exclusive bounds: 4 scans radii 0 to 3, and the 20 below scans 1 to 19.
constexpr int kRoadFactorRings = 4;
constexpr int kSnapRings = 20;
constexpr int kMaxCircleCandidates = 100;
constexpr int kLongRouteMinCells = 30;
constexpr int kLongRouteFirstStride = 12;
constexpr int kLongRouteSecondStride = 7;
constexpr int kLongRouteSearchLimit = 2048;
constexpr int kJunctionRestartCells = 4;
constexpr int kRememberedCells = 4;
constexpr int kWidestRing = kLandscapeGridStride; // a wider ring holds no cell of the grid

// Rows lie a fixed stride apart, whatever cellsPerSide is. Nothing is checked here, so column and
// row must already be inside the grid.
RouteCell& At(int column, int row) { return g_Landscape.routeCells[row * kLandscapeGridStride + column]; }
RouteCell& AtIndex(std::int32_t index) { return g_Landscape.routeCells[index]; }
RouteCellPos PosOf(std::int32_t index) { return {index % kLandscapeGridStride, index / kLandscapeGridStride}; }
std::int32_t IndexOf(const RouteCell& cell) { return cell.row * kLandscapeGridStride + cell.column; }

D3DXVECTOR3 Waypoint(const RouteCell& cell) { return {cell.waypoint[0], cell.waypoint[1], cell.waypoint[2]}; }
float DistanceTo(const RouteCell& cell, const D3DXVECTOR3& p)
{
    const D3DXVECTOR3 d = Waypoint(cell) - p;
    return GetVectorLength(&d);
}
bool InRange(int kind, int low, int high) { return kind >= low && kind <= high; }

// The cells of the square of radius r around (column, row) that the square of radius r - 1 does not hold,
// in row-then-column order, inside the grid. Scanning the squares ring by ring gives the same winners as
// scanning each whole square again, since an inner cell never wins a later square it lost before.
template <typename Visit> void ForRing(int column, int row, int r, Visit visit)
{
    const int n = g_Landscape.cellsPerSide;
    for (int y = row - r; y <= row + r; ++y) {
        if (y < 0 || y >= n)
            continue;
        const bool edgeRow = y == row - r || y == row + r;
        // The first and last rows are walked cell by cell, the rows between only at their two
        // ends. For r = 2 that gives 5 + 2 + 2 + 2 + 5 = 16 cells.
        for (int x = column - r; x <= column + r; x += edgeRow ? 1 : 2 * r) {
            if (x >= 0 && x < n)
                visit(At(x, y));
            if (r == 0)
                break;
        }
    }
}

// The waypoints of cells, count of them, into points.
void WritePoints(D3DXVECTOR3* points, std::uint32_t& count, const RouteCellPos* cells, int cellCount)
{
    for (int i = 0; i < cellCount; ++i)
        points[i] = Waypoint(At(cells[i].column, cells[i].row));
    count = static_cast<std::uint32_t>(cellCount);
}

// The link of cell nearest to toward; the later link wins on equal distances. -1 without links.
std::int32_t LinkToward(const RouteCell& cell, const D3DXVECTOR3& toward)
{
    std::int32_t best = -1;
    float bestDistance = 0.0f;
    for (int i = 0; i < cell.linkCount; ++i) {
        const float d = DistanceTo(AtIndex(cell.links[i]), toward);
        if (best == -1 || d <= bestDistance) {
            best = cell.links[i];
            bestDistance = d;
        }
    }
    return best;
}

// Appends a search between two cells to a list of capacity cells; false when it would not fit (nothing is
// appended then). A failed search appends nothing and still reports true.
bool AppendSearch(RouteCellPos from, RouteCellPos to, RouteCellPos* list, std::int32_t* count, int capacity)
{
    static RouteCellPos path[kRouteCellCapacity];
    std::int32_t length = 0;
    if (!CRouteGrid::AStar(from.column, from.row, to.column, to.row, path, &length, kRouteLane, kRouteLane,
                           kLongRouteSearchLimit))
        return true;
    if (length > capacity - *count)
        return false;
    // The path leaves out from and ends with to, so searches laid end to end do not repeat the
    // cell where they meet.
    std::memcpy(list + *count, path, static_cast<std::size_t>(length) * sizeof(RouteCellPos));
    *count += length;
    return true;
}

// Re-plans a cell list by searches between every stride-th cell, then takes the cells after the last search
// as they are. A list that fills up ends where it was full.
void Restitch(const RouteCellPos* in, int inCount, int stride, RouteCellPos* out, std::int32_t* outCount,
              int capacity)
{
    *outCount = 0;
    int i = 0;
    // With 30 cells and a stride of 12 the searches run from 0 to 12 and from 12 to 24, and the
    // tail is copied from 24 on. After a failed search the next pair goes on from its own first
    // cell. in and out must be different arrays, since in is still read while out grows.
    for (; i < inCount - stride; i += stride)
        if (!AppendSearch(in[i], in[i + stride], out, outCount, capacity))
            return;
    for (; i < inCount && *outCount < capacity; ++i)
        out[(*outCount)++] = in[i];
}

} // namespace

// The point's own cell wins if its kind fits; otherwise the first ring with a match decides, and
// nearTo only chooses among the matches of that ring. On failure out holds around, which
// MakeRouteAround and FindPath rely on when they ignore the result.
int CRouteGrid::FindNearestWaypoint(const D3DXVECTOR3& around, const D3DXVECTOR3& nearTo, D3DXVECTOR3* out,
                                    int kindLow, int kindHigh, int rings)
{
    *out = around;
    int column, row;
    if (!ClampedCellOf(around, &column, &row))
        return 0;
    const RouteCell& own = At(column, row);
    if (InRange(own.kind, kindLow, kindHigh)) {
        *out = Waypoint(own);
        return 1;
    }
    for (int r = 1; r < rings && r <= kWidestRing; ++r) {
        const RouteCell* best = nullptr;
        float bestDistance = kFarWaypoint;
        ForRing(column, row, r, [&](const RouteCell& cell) {
            if (!InRange(cell.kind, kindLow, kindHigh))
                return;
            const float d = DistanceTo(cell, nearTo);
            if (d < bestDistance) {
                best = &cell;
                bestDistance = d;
            }
        });
        if (best) {
            *out = Waypoint(*best);
            return 1;
        }
    }
    return 0;
}

// Unlike FindNearestWaypoint this compares the matches of all scanned rings by distance and fails
// for a point off the grid. Ring 0 is not scanned, so the result is a neighbour of the point's own
// cell.
RouteCell* CRouteGrid::FindNearestCell(int kind, const D3DXVECTOR3& point, int rings)
{
    int column, row;
    if (!CellOf(point, &column, &row))
        return nullptr;
    RouteCell* best = nullptr;
    float bestDistance = kFarWaypoint;
    for (int r = 1; r < rings && r <= kWidestRing; ++r)
        ForRing(column, row, r, [&](RouteCell& cell) {
            if (cell.kind != kind)
                return;
            const float d = DistanceTo(cell, point);
            if (d < bestDistance) {
                best = &cell;
                bestDistance = d;
            }
        });
    return best;
}

// Steps dx across the circle, takes the two circle points at each dx and draws one of the fitting
// cells under them at random. With radius 30 and dx -18, dz is the root of 900 - 324, so the
// samples lie 24 to either side of the centre in z.
int CRouteGrid::RandomPointOnCircle(const D3DXVECTOR3& centre, D3DXVECTOR3* out, float radius, int kindLow,
                                    int kindHigh)
{
    *out = centre;
    // A cell size of 0 would make step 0, and dx would never advance.
    if (g_Landscape.worldSize == 0.0f || g_Landscape.cellSize <= 0.0f)
        return 0;
    const float step = g_Landscape.cellSize * 0.3333f;
    RouteCellPos candidates[kMaxCircleCandidates];
    int count = 0;
    RouteCellPos last[2] = {{-1, -1}, {-1, -1}}; // the upper and the lower half
    bool taken[2] = {false, false};
    for (float dx = -radius; dx <= radius && count < kMaxCircleCandidates; dx += step) {
        const float dz = std::sqrt(std::fmax(radius * radius - dx * dx, 0.0f));
        for (int half = 0; half < 2 && count < kMaxCircleCandidates; ++half) {
            const D3DXVECTOR3 sample(centre.x + dx, 0.0f, half == 0 ? centre.z + dz : centre.z - dz);
            int column, row;
            if (!CellOf(sample, &column, &row) || !InRange(At(column, row).kind, kindLow, kindHigh))
                continue;
            // A candidate must differ in both column and row from the last one taken on its half:
            // after (5, 2), the cell (6, 2) is passed over and (6, 3) is taken. This also drops
            // repeated samples of one cell.
            if (taken[half] && (column == last[half].column || row == last[half].row))
                continue;
            candidates[count++] = last[half] = {column, row};
            taken[half] = true;
        }
    }
    if (count == 0)
        return 0;
    const RouteCellPos pick = candidates[std::rand() % count];
    *out = Waypoint(At(pick.column, pick.row));
    return 1;
}

float CRouteGrid::GetRoadFactor(const D3DXVECTOR3& point)
{
    int column, row;
    if (!ClampedCellOf(point, &column, &row))
        return 0.0f;
    const RouteCell* best = nullptr;
    float bestDistance = kFarRoadFactor;
    for (int r = 0; r < kRoadFactorRings; ++r)
        ForRing(column, row, r, [&](const RouteCell& cell) {
            if (cell.kind != kRouteLane)
                return;
            const float d = DistanceTo(cell, point);
            if (d < bestDistance) {
                best = &cell;
                bestDistance = d;
            }
        });
    if (!best)
        return 0.0f;
    const float p = best->lanePercent;
    const float w = best->LaneWidth() * 0.75f;
    if (bestDistance > w)
        return 0.0f;
    // For a lane width of 20, w is 15; at distance 6 with lanePercent 100 the factor is (0.95 -
    // 0.4) * 1 + 0.05 = 0.6. From 0.95 * w out to w it stays at 0.05, and beyond w it is 0.
    return (0.95f - std::fmin(bestDistance / w, 0.95f)) * p * 0.01f + 0.05f;
}

float CRouteGrid::GetLaneWidth(const D3DXVECTOR3& point)
{
    int column, row;
    if (!ClampedCellOf(point, &column, &row))
        return 0.0f;
    const RouteCell& cell = At(column, row);
    if (cell.kind == kRouteRoadLike || cell.kind == kRouteLane)
        return cell.LaneWidth();
    return cell.kind == kRouteSidewalk ? 15.0f : 0.0f;
}

// Looks in the 3 by 3 block around the point for a road-like cell with lanes on at least three of
// its four sides, so a point one cell away from such a cell counts too.
bool CRouteGrid::InJunction(const D3DXVECTOR3& point)
{
    int column = 0, row = 0;
    if (!CellOf(point, &column, &row))
        return false;
    const int n = g_Landscape.cellsPerSide;
    // Neighbours outside the grid count as no lane, so a corner cell can never reach three.
    const auto lane = [n](int x, int y) { return x >= 0 && y >= 0 && x < n && y < n && At(x, y).kind == kRouteLane; };
    for (int y = std::max(row - 1, 0); y <= std::min(row + 1, n - 1); ++y)
        for (int x = std::max(column - 1, 0); x <= std::min(column + 1, n - 1); ++x) {
            const RouteCell& cell = At(x, y);
            if (cell.kind == kRouteRoadLike && lane(x - 1, y) + lane(x + 1, y) + lane(x, y - 1) + lane(x, y + 1) >= 3)
                return true;
        }
    return false;
}

// Snaps start to a lane, takes the link nearest to toward, then follows links at random without
// entering a marked cell. At most steps cells are recorded, beginning with the one after first,
// and fewer than three make no route.
int CRouteGrid::MakeCarRoute(D3DXVECTOR3* points, std::uint32_t& count, const D3DXVECTOR3& start,
                             const D3DXVECTOR3& toward, int laneKindLow, int laneKindHigh, int steps)
{
    count = 0;
    D3DXVECTOR3 snapped;
    if (!FindNearestWaypoint(start, start, &snapped, kRouteLane, kRouteLane, kSnapRings))
        return 0;
    const RouteCell* first = FindNearestCell(kRouteLane, snapped, 5);
    if (!first)
        return 0;
    std::int32_t current = LinkToward(*first, toward);
    if (current < 0)
        return 0;

    std::memset(g_RouteVisited, 0, sizeof g_RouteVisited);
    g_RouteVisited[IndexOf(*first)] = 1;
    g_RouteCellCount = 0;
    for (int left = steps; left > 0 && g_RouteCellCount < kRouteCellCapacity;) {
        g_RouteCellList[g_RouteCellCount++] = PosOf(current);
        g_RouteVisited[current] = 1;
        const RouteCell& cell = AtIndex(current);
        std::int32_t unmarked[kMaxRouteLinks];
        int k = 0;
        const auto collect = [&] {
            k = 0;
            for (int i = 0; i < cell.linkCount; ++i)
                if (!g_RouteVisited[cell.links[i]])
                    unmarked[k++] = cell.links[i];
        };
        // Branches not taken are closed, so the walk never comes back to this junction.
        collect();
        // Each round closes one random link until at most one is left: of three open links, two
        // draws close two and the third is the way on. Collecting afresh also drops a closed cell
        // that is linked twice.
        while (k >= 2) {
            g_RouteVisited[unmarked[std::rand() % k]] = 1;
            collect();
        }
        if (k == 0)
            break;
        const std::int32_t next = unmarked[std::rand() % k];
        if (next == current)
            break;
        current = next;
        --left;
    }
    if (g_RouteCellCount <= 2)
        return 0;
    WritePoints(points, count, g_RouteCellList, g_RouteCellCount);
    // The -1.0f takes the shift from each cell's lane width. This has to come before
    // MergeClosePoints, which removes points and so ends the match with g_RouteCellList.
    LateralOffset(points, count, g_RouteCellList, laneKindLow, laneKindHigh, -1.0f);
    SmoothPoints(points, count, 2);
    MergeClosePoints(points, count, g_Landscape.cellSize * 0.75f);
    return 1;
}

// Takes the first link at each cell that does not lead straight back, so equal input gives an
// equal walk. No cell is marked, and the walk may cross its own cells again. Here first itself
// opens the list.
int CRouteGrid::MakeWalkRoute(D3DXVECTOR3* points, std::uint32_t& count, const D3DXVECTOR3& start,
                              const D3DXVECTOR3& toward, int steps, float sideOffset)
{
    count = 0;
    D3DXVECTOR3 snapped;
    if (!FindNearestWaypoint(start, start, &snapped, kRouteSidewalk, kRouteSidewalk, kSnapRings))
        return 0;
    const RouteCell* first = FindNearestCell(kRouteSidewalk, snapped, 5);
    if (!first)
        return 0;
    std::int32_t current = LinkToward(*first, toward);
    if (current < 0)
        return 0;
    std::int32_t previous = IndexOf(*first);
    g_RouteCellCount = 0;
    g_RouteCellList[g_RouteCellCount++] = PosOf(previous);
    for (int i = 0; i < steps && g_RouteCellCount < kRouteCellCapacity; ++i) {
        g_RouteCellList[g_RouteCellCount++] = PosOf(current);
        const RouteCell& cell = AtIndex(current);
        for (int l = 0; l < cell.linkCount; ++l)
            if (cell.links[l] != previous) {
                previous = current;
                current = cell.links[l];
                break;
            }
        // At a dead end the walker stays: the same cell again on the remaining steps.
    }
    if (g_RouteCellCount <= 2)
        return 0;
    WritePoints(points, count, g_RouteCellList, g_RouteCellCount);
    LateralOffset(points, count, g_RouteCellList, kRouteSidewalk, kRouteSidewalk, sideOffset);
    return 1;
}

// Walks lane links at random, avoiding only the last four cells, then lets Restitch replace the
// walk by searched stretches between cells picked from it.
int CRouteGrid::MakeLongCarRoute(D3DXVECTOR3* points, std::uint32_t& count, const D3DXVECTOR3& start, int steps)
{
    count = 0;
    const RouteCell* origin = FindNearestCell(kRouteLane, start, 10);
    // The modulo below needs at least one link.
    if (!origin || origin->linkCount == 0)
        return 0;
    std::int32_t current = origin->links[std::rand() % origin->linkCount];
    g_RouteCellCount = 0;
    // A start cell that is itself a junction is left out, and the list begins with the cell after
    // it.
    if (origin->linkCount < 3)
        g_RouteCellList[g_RouteCellCount++] = {origin->column, origin->row};

    std::int32_t remembered[kRememberedCells] = {IndexOf(*origin), -1, -1, -1}; // the last visited first
    int sinceRestart = 0;
    for (int left = steps; left > 0; --left) {
        const RouteCell& cell = AtIndex(current);
        // The route starts at a junction met soon after the last restart.
        if (cell.linkCount > 2 && sinceRestart < kJunctionRestartCells) {
            // The junction becomes the first cell of the route and counts as one since the
            // restart. A junction among the next three cells restarts the route again; one met
            // later stays inside it.
            g_RouteCellCount = 0;
            sinceRestart = 0;
        }
        ++sinceRestart;
        g_RouteCellList[g_RouteCellCount++] = PosOf(current);
        if (g_RouteCellCount >= kRouteCellCapacity)
            break;
        std::int32_t candidates[kMaxRouteLinks];
        int k = 0;
        for (int i = 0; i < cell.linkCount; ++i) {
            bool recent = false;
            for (std::int32_t r : remembered)
                recent = recent || r == cell.links[i];
            if (!recent)
                candidates[k++] = cell.links[i];
        }
        // With all links leading to remembered cells the query fails, however long the walk
        // already is.
        if (k == 0)
            return 0;
        const std::int32_t next = candidates[std::rand() % k];
        std::memmove(remembered + 1, remembered, (kRememberedCells - 1) * sizeof remembered[0]);
        remembered[0] = current;
        current = next;
    }
    if (g_RouteCellCount < kLongRouteMinCells)
        return 0;

    // The second pass reads the first one's result and writes back into g_RouteCellList. Its
    // stride of 7 lets it plan across joins of the first pass: a join at index 12 lies inside the
    // stretch from 7 to 14.
    Restitch(g_RouteCellList, g_RouteCellCount, kLongRouteFirstStride, g_StitchCellList, &g_StitchCellCount,
             kStitchCellCapacity);
    Restitch(g_StitchCellList, g_StitchCellCount, kLongRouteSecondStride, g_RouteCellList, &g_RouteCellCount,
             kRouteCellCapacity);
    WritePoints(points, count, g_RouteCellList, g_RouteCellCount);
    const float merge = g_Landscape.cellSize * 0.75f;
    SmoothPoints(points, count, 4);
    MergeClosePoints(points, count, merge);
    SmoothPoints(points, count, 4);
    MergeClosePoints(points, count, merge);
    return 1;
}

// Point a is drawn on the circle around the centre and b on a circle of the same radius around a,
// so b can lie about two radii away from the centre. kindLow and kindHigh only affect where the
// first circle is centred; the search itself stays on lanes.
int CRouteGrid::MakeRouteAround(D3DXVECTOR3* points, std::uint32_t& count, const D3DXVECTOR3& centre, float radius,
                                int kindLow, int kindHigh, int openLimit)
{
    count = 0;
    D3DXVECTOR3 middle = centre;
    if (!InRange(GetCellKind(centre), kindLow, kindHigh))
        FindNearestWaypoint(centre, centre, &middle, kindLow, kindHigh, kSnapRings);
    D3DXVECTOR3 a, b;
    if (!RandomPointOnCircle(middle, &a, radius, kRouteLane, kRouteLane) ||
        !RandomPointOnCircle(a, &b, radius, kRouteLane, kRouteLane))
        return 0;
    return FindPath(points, count, a, b, kRouteLane, kRouteLane, /*straightenPasses=*/0, /*halve=*/0,
                    /*smoothPasses=*/2, /*laneOffset=*/-1.0f, openLimit);
}

// Only the goal's kind is tested, so a route may start from a cell outside the wanted kinds.
int CRouteGrid::FindPath(D3DXVECTOR3* points, std::uint32_t& count, const D3DXVECTOR3& from, const D3DXVECTOR3& to,
                         int kindLow, int kindHigh, int straightenPasses, int halve, int smoothPasses,
                         float laneOffset, int openLimit)
{
    D3DXVECTOR3 target = to;
    // An unsuitable target moves to a fitting cell, preferring the side nearest to from. If none
    // is found, the kind test below ends the query.
    if (!InRange(GetCellKind(to), kindLow, kindHigh))
        FindNearestWaypoint(to, from, &target, kindLow, kindHigh, kSnapRings);
    int startColumn, startRow, goalColumn, goalRow;
    if (!ClampedCellOf(from, &startColumn, &startRow) || !ClampedCellOf(target, &goalColumn, &goalRow))
        return 0;
    if ((startColumn == goalColumn && startRow == goalRow) ||
        !InRange(At(goalColumn, goalRow).kind, kindLow, kindHigh))
        return 0;
    // A failed search leaves the caller's route as it was.
    if (!AStar(startColumn, startRow, goalColumn, goalRow, g_RouteCellList, &g_RouteCellCount, kindLow, kindHigh,
               openLimit))
        return 0;
    WritePoints(points, count, g_RouteCellList, g_RouteCellCount);
    if (laneOffset != 0.0f)
        LateralOffset(points, count, g_RouteCellList, kindLow, kindHigh, laneOffset);
    // Set after the offset so that the route ends at the exact x and z of target; the height stays
    // the waypoint's. The steps below keep the last point. A successful search yields at least one
    // cell, so count - 1 is valid.
    points[count - 1].x = target.x;
    points[count - 1].z = target.z;
    if (halve)
        HalvePoints(points, count);
    if (smoothPasses > 0)
        SmoothPoints(points, count, smoothPasses);
    if (straightenPasses > 0)
        StraightenPoints(points, count, straightenPasses, kindLow, kindHigh);
    return 1;
}
