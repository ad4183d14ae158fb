// The route grid's A* search and the point post-processing that every route query shares. The search keeps
// all of its state in static arrays: a generation counter stands in for clearing the marks before each search.

#include "world/RouteGrid.h"

#include "engine/MathHelpers.h"
#include "world/Landscape.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// Maps points to cells, searches paths over the grid and reshapes point lists. AStar marks cells
// open or closed in g_CellState, keeps the open ones in a binary heap ordered by f, and follows
// the parent links back from the goal to fill the path. The point functions change the caller's
// array in place and lower count when they drop points. The state here holds one search or route
// at a time.
RouteCellPos g_RouteCellList[kRouteCellCapacity];
std::int32_t g_RouteCellCount = 0;
RouteCellPos g_StitchCellList[kStitchCellCapacity];
std::int32_t g_StitchCellCount = 0;
std::uint16_t g_RouteVisited[kLandscapeGridCells];
D3DXVECTOR3 g_RoutePoints[kRoutePointCapacity];
std::uint32_t g_RoutePointCount = 0;
// Goes up by two per search: the new value means closed, the one below it open. After a search
// with 9 and 8 the next uses 11 and 10, so older marks read as untouched.
std::int32_t g_SearchGeneration = kFirstSearchGeneration;

namespace {

constexpr int kStraightCost = 10;
constexpr int kDiagonalCost = 14;
constexpr int kMaxNodes = kLandscapeGridCells + 1; // node ids from 1

// Search record of one cell, at the same index as in routeCells. Unless mark is current, the other
// fields may be left over from an earlier search.
struct CellState {
    std::int32_t mark;
    std::int32_t g;
    std::int32_t parentColumn, parentRow;
    std::int32_t node; // while open: its node, the only one of the cell in the heap
};
struct Node {
    std::int32_t column, row, h, f;
};

CellState g_CellState[kLandscapeGridCells];
Node g_Nodes[kMaxNodes + 1];
std::int32_t g_Heap[kMaxNodes + 1]; // node ids from position 1
std::int32_t g_HeapPosition[kMaxNodes + 1]; // where each node id stands in the heap
int g_HeapSize = 0;

// Added to the step when a cell is entered: a straight step onto a sidewalk costs 10 + 6 = 16, a
// diagonal one onto a passable cell 14 + 12 = 26.
int ExtraCost(std::uint8_t kind)
{
    switch (kind) {
    case kRouteNone:
        return 24;
    case kRoutePassable:
        return 12;
    case kRouteSidewalk:
        return 6;
    default:
        return 0;
    }
}

std::int32_t F(int position) { return g_Nodes[g_Heap[position]].f; }

// Keeps g_HeapPosition in step with the heap; AStar uses it to find the entry whose f has dropped.
void Swap(int a, int b)
{
    const std::int32_t t = g_Heap[a];
    g_Heap[a] = g_Heap[b];
    g_Heap[b] = t;
    g_HeapPosition[g_Heap[a]] = a;
    g_HeapPosition[g_Heap[b]] = b;
}

// Removes the top of the heap; the last entry sinks from the top, preferring the left child on ties.
std::int32_t PopTop()
{
    const std::int32_t top = g_Heap[1];
    g_Heap[1] = g_Heap[g_HeapSize--];
    g_HeapPosition[g_Heap[1]] = 1;
    int t = 1;
    for (;;) {
        const int left = 2 * t, right = left + 1;
        int chosen = t;
        if (right <= g_HeapSize) {
            // Equal values move up as well: with 20 in all three places left is chosen first, then
            // right replaces it.
            if (F(left) <= F(chosen))
                chosen = left;
            if (F(right) <= F(chosen))
                chosen = right;
        } else if (left <= g_HeapSize && F(t) >= F(left)) {
            chosen = left;
        }
        if (chosen == t)
            break;
        Swap(t, chosen);
        t = chosen;
    }
    return top;
}

// A decreased key rises past strictly greater parents; a new node also past equal ones.
void SiftUp(int position, bool passEqual)
{
    while (position > 1) {
        const int parent = position / 2;
        if (passEqual ? F(parent) < F(position) : F(parent) <= F(position))
            break;
        Swap(parent, position);
        position = parent;
    }
}

float Length(const D3DXVECTOR3& v) { return GetVectorLength(&v); }

} // namespace

// Column grows with x, and row grows as z falls. For worldSize 1000 and cellSize 10, the point x
// -480, z 470 gives column 20 / 10 = 2 and row 30 / 10 = 3. After a false result the outputs may
// lie outside the grid.
bool CRouteGrid::CellOf(const D3DXVECTOR3& point, int* column, int* row)
{
    const CLandscape& land = g_Landscape;
    *column = *row = 0;
    if (land.worldSize == 0.0f || land.cellsPerSide <= 0 || land.cellSize <= 0.0f)
        return false;
    const double half = land.worldSize * 0.5;
    const double c = std::trunc((point.x + half) / land.cellSize);
    const double r = -std::trunc((point.z - half) / land.cellSize);
    // NaN and far points land outside without overflowing the conversion.
    const double limit = land.cellsPerSide + 1.0;
    *column = static_cast<int>(c >= -1.0 && c <= limit ? c : -1.0);
    *row = static_cast<int>(r >= -1.0 && r <= limit ? r : -1.0);
    return *column >= 0 && *column < land.cellsPerSide && *row >= 0 && *row < land.cellsPerSide;
}

// The same mapping as CellOf, but points beyond an edge take the border cell; it fails only when
// the landscape has no size or cells.
bool CRouteGrid::ClampedCellOf(const D3DXVECTOR3& point, int* column, int* row)
{
    const CLandscape& land = g_Landscape;
    if (land.worldSize == 0.0f || land.cellsPerSide <= 0 || land.cellSize <= 0.0f) {
        *column = *row = 0;
        return false;
    }
    const double half = land.worldSize * 0.5;
    const double c = std::trunc((point.x + half) / land.cellSize);
    const double r = -std::trunc((point.z - half) / land.cellSize);
    const double top = land.cellsPerSide - 1.0;
    *column = static_cast<int>(c > 0.0 ? (c < top ? c : top) : 0.0); // NaN takes 0
    *row = static_cast<int>(r > 0.0 ? (r < top ? r : top) : 0.0);
    return true;
}

int CRouteGrid::GetCellKind(const D3DXVECTOR3& point)
{
    int column, row;
    if (!CellOf(point, &column, &row))
        return kRouteNone;
    return g_Landscape.routeCells[row * kLandscapeGridStride + column].kind;
}

// Fills out with the cells after the start up to and including the goal: (2, 2) to (4, 2) along a
// straight lane gives (3, 2), (4, 2) and a count of 2. Each failure returns before out or outCount
// is written. The kind of the start cell is not tested.
int CRouteGrid::AStar(int startX, int startY, int goalX, int goalY, RouteCellPos* out, std::int32_t* outCount,
                      int kindLow, int kindHigh, int openLimit, int capacity)
{
    const int n = g_Landscape.cellsPerSide;
    const auto inside = [n](int x, int y) { return x >= 0 && y >= 0 && x < n && y < n; };
    // The start is closed at once, so a goal equal to it never opens and the search would only run dry.
    if (!inside(startX, startY) || !inside(goalX, goalY) || (startX == goalX && startY == goalY))
        return 0;
    const RouteCell* cells = g_Landscape.routeCells.get();

    // The counter may only go back together with the marks, or an old mark could equal a later
    // search's open or closed value.
    if (g_SearchGeneration > kSearchGenerationLimit) {
        for (CellState& s : g_CellState)
            s.mark = 0;
        g_SearchGeneration = kFirstSearchGeneration;
    }
    g_SearchGeneration += 2;
    const std::int32_t closed = g_SearchGeneration, open = g_SearchGeneration - 1;

    CellState& start = g_CellState[startY * kLandscapeGridStride + startX];
    // The parent needs no value, since the walk back stops on reaching the start.
    start.g = 0;
    g_Nodes[1] = {startX, startY, 0, 0};
    g_Heap[1] = 1;
    g_HeapPosition[1] = 1;
    g_HeapSize = 1;
    int nodeCount = 0; // the first new node takes over the start's record
    const CellState& goal = g_CellState[goalY * kLandscapeGridStride + goalX];

    for (;;) {
        const Node current = g_Nodes[PopTop()];
        const int x = current.column, y = current.row;
        CellState& here = g_CellState[y * kLandscapeGridStride + x];
        // Closed before its neighbours are visited, so the middle of the 3 by 3 block is skipped
        // below.
        here.mark = closed;
        for (int ny = y - 1; ny <= y + 1; ++ny)
            for (int nx = x - 1; nx <= x + 1; ++nx) {
                if (!inside(nx, ny))
                    continue;
                const int index = ny * kLandscapeGridStride + nx;
                CellState& next = g_CellState[index];
                const int kind = cells[index].kind;
                if (next.mark == closed || kind < kindLow || kind > kindHigh)
                    continue;
                const int step = (nx != x && ny != y ? kDiagonalCost : kStraightCost) + ExtraCost(cells[index].kind);
                if (next.mark == open) {
                    const std::int32_t tentative = here.g + step;
                    // Only a strictly cheaper way changes the parent: with here.g 20 and a step of
                    // 14, a cell at 40 drops to 34.
                    if (tentative >= next.g)
                        continue;
                    next.parentColumn = x;
                    next.parentRow = y;
                    next.g = tentative;
                    // Found by its position rather than by a walk through the heap: the same entry.
                    Node& node = g_Nodes[next.node];
                    node.f = node.h + tentative;
                    SiftUp(g_HeapPosition[next.node], false);
                } else {
                    const std::int32_t id = ++nodeCount;
                    Node& node = g_Nodes[id];
                    node.column = nx;
                    node.row = ny;
                    next.g = here.g + step;
                    // A goal 3 columns and 4 rows away gives 70. A diagonal step takes 20 off this
                    // for a base cost of 14, which draws the search toward the goal.
                    node.h = (std::abs(nx - goalX) + std::abs(ny - goalY)) * kStraightCost;
                    node.f = next.g + node.h;
                    next.parentColumn = x;
                    next.parentRow = y;
                    g_Heap[++g_HeapSize] = id;
                    g_HeapPosition[id] = g_HeapSize;
                    next.node = id;
                    SiftUp(g_HeapSize, true);
                    next.mark = open;
                }
            }
        // The search ends once the goal is opened, not when it reaches the top, so the path need
        // not be the cheapest.
        if (goal.mark == open)
            break;
        // openLimit bounds the entries waiting in the heap, not the cells visited. PopTop needs a
        // heap with entries, so an empty one must end the search here.
        if (g_HeapSize > openLimit || g_HeapSize == 0)
            return 0;
    }

    int length = 0;
    // The first walk back only measures, so a path that is too long fails before anything is
    // written.
    for (int cx = goalX, cy = goalY; cx != startX || cy != startY;) {
        if (++length >= kRouteCellCapacity || length > capacity)
            return 0;
        const CellState& s = g_CellState[cy * kLandscapeGridStride + cx];
        cx = s.parentColumn;
        cy = s.parentRow;
    }
    int i = length;
    for (int cx = goalX, cy = goalY; i > 0;) {
        out[--i] = {cx, cy};
        const CellState& s = g_CellState[cy * kLandscapeGridStride + cx];
        cx = s.parentColumn;
        cy = s.parentRow;
    }
    *outCount = length;
    return 1;
}

void CRouteGrid::LateralOffset(D3DXVECTOR3* points, std::uint32_t& count, const RouteCellPos* cells, int kindLow,
                               int kindHigh, float offset)
{
    const RouteCell* grid = g_Landscape.routeCells.get();
    const int n = g_Landscape.cellsPerSide;
    const auto cellAt = [&](std::uint32_t i) -> const RouteCell* {
        const RouteCellPos c = cells[i];
        if (c.column < 0 || c.row < 0 || c.column >= n || c.row >= n)
            return nullptr;
        return &grid[c.row * kLandscapeGridStride + c.column];
    };
    const D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
    D3DXVECTOR3 right(0.0f, 0.0f, 0.0f);
    float amount = 0.0f;
    for (std::uint32_t i = 0; i < count; ++i) {
        const RouteCell* cell = cellAt(i);
        const bool inRange = cell && cell->kind >= kindLow && cell->kind <= kindHigh;
        if (i + 1 < count) {
            D3DXMATRIX look;
            // Neither point has been shifted yet, so the direction is that of the original line.
            BuildLookMatrix(&look, &points[i], &points[i + 1], &up);
            right = D3DXVECTOR3(look._11, look._12, look._13);
            // Exactly -1.0f asks for a fifth of the lane width, 4 for a width of 20; other values
            // are used as they are.
            amount = offset != -1.0f ? offset : (cell ? cell->LaneWidth() * 0.2f : 0.0f);
        }
        // The last point moves with the direction and amount of the one before it.
        if (inRange)
            points[i] += right * amount;
    }
}

// Replaces three neighbouring points by their centre when all three lie closer to it than
// distance. The last point is never part of a trio: with 6 points, i stops at 3 and covers 2 to 4.
void CRouteGrid::MergeClosePoints(D3DXVECTOR3* points, std::uint32_t& count, float distance)
{
    if (count <= 3)
        return;
    for (std::uint32_t i = 1; count >= 3 && i <= count - 3; ++i) {
        const D3DXVECTOR3 c = (points[i - 1] + points[i] + points[i + 1]) * (1.0f / 3.0f);
        const auto near = [&](const D3DXVECTOR3& p) { return Length(p - c) < distance; };
        if (near(points[i - 1]) && near(points[i]) && near(points[i + 1])) {
            RemovePathPoint(points, count, i);
            // The first removal moved the old points[i + 1] to i, so the same index removes it
            // too.
            RemovePathPoint(points, count, i);
            points[i - 1] = c;
        }
    }
}

void CRouteGrid::RemovePathPoint(D3DXVECTOR3* points, std::uint32_t& count, std::uint32_t index)
{
    if (index >= count)
        return;
    std::memmove(points + index, points + index + 1, (count - index - 1) * sizeof(D3DXVECTOR3));
    --count;
}

// Keeps the even indices and the last point: 5 points leave 0, 2 and 4, while 6 leave 0, 2, 4 and
// 5.
void CRouteGrid::HalvePoints(D3DXVECTOR3* points, std::uint32_t& count)
{
    if (count <= 2)
        return;
    std::uint32_t kept = 0;
    for (std::uint32_t i = 0; i < count; i += 2)
        points[kept++] = points[i];
    if (count % 2 == 0)
        points[kept++] = points[count - 1];
    count = kept;
}

// Works in place, so each average uses the neighbour already smoothed: x values 0, 3, 9, 11 become
// 0, 4, 8, 11 in one pass. The ends and all heights stay.
void CRouteGrid::SmoothPoints(D3DXVECTOR3* points, std::uint32_t& count, int passes)
{
    if (count <= 2 || passes <= 0)
        return;
    for (int pass = 0; pass < passes; ++pass)
        for (std::uint32_t j = 0; j + 2 < count; ++j) {
            points[j + 1].x = (points[j].x + points[j + 1].x + points[j + 2].x) / 3.0f;
            points[j + 1].z = (points[j].z + points[j + 1].z + points[j + 2].z) / 3.0f;
        }
}

// A pass drops a point when the spot halfway between its neighbours is of a wanted kind. Then the
// straight line from first to last is sampled; if no sample fails, only the two ends remain,
// otherwise the points left by the passes stand.
void CRouteGrid::StraightenPoints(D3DXVECTOR3* points, std::uint32_t& count, int passes, int kindLow, int kindHigh)
{
    if (count <= 2)
        return;
    for (int pass = 0; pass < passes; ++pass)
        for (std::uint32_t i = 1; i + 1 < count; ++i) {
            // After a removal the point that moved up is passed over until the next pass.
            const D3DXVECTOR3 m((points[i - 1].x + points[i + 1].x) * 0.5f, 0.0f,
                                (points[i - 1].z + points[i + 1].z) * 0.5f);
            const int kind = GetCellKind(m);
            if (kind >= kindLow && kind <= kindHigh)
                RemovePathPoint(points, count, i);
        }
    if (count <= 2)
        return;

    const D3DXVECTOR3 first = points[0], last = points[count - 1];
    const float length = Length(last - first);
    const float step = g_Landscape.cellSize * 0.25f;
    // Ends no more than a quarter cell apart are joined without sampling.
    if (length > step) {
        D3DXVECTOR3 d = last - first;
        NormalizeVector(&d, &d);
        D3DXVECTOR3 sample(first.x, 0.0f, first.z);
        float covered = step;
        do {
            int column, row;
            const bool inside = CellOf(sample, &column, &row);
            const int kind = inside ? g_Landscape.routeCells[row * kLandscapeGridStride + column].kind : kRouteNone;
            if (kind < kindLow || (inside && kind > kindHigh))
                return;
            covered += step;
            sample.x += d.x * step;
            sample.z += d.z * step;
        } while (covered < length);
    }
    points[1] = last;
    count = 2;
}
