// The route grid's A* search and the point post-processing, on small maps drawn as text.

#include "world/RouteGrid.h"

#include "tests/world/RouteFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Cells = std::vector<std::pair<int, int>>; // (row, column)

Cells PathOf(const RouteCellPos* list, int count)
{
    Cells out;
    for (int i = 0; i < count; ++i)
        out.emplace_back(list[i].row, list[i].column);
    return out;
}

// A* between (row, column) cells into g_RouteCellList.
int Search(int fromRow, int fromColumn, int toRow, int toColumn, int low, int high, int limit = 2048)
{
    return CRouteGrid::AStar(fromColumn, fromRow, toColumn, toRow, g_RouteCellList, &g_RouteCellCount, low, high,
                             limit);
}
Cells Found() { return PathOf(g_RouteCellList, g_RouteCellCount); }

TEST(RouteSearch, StepsAndSimplePaths)
{
    ScopedTextRouteGrid grid({"LLLLLL", //
                              "LLLLLL", //
                              "LLLLLL"},
                             300, 100);
    ASSERT_TRUE(grid.loaded());
    struct Case {
        const char* what;
        int fromRow, fromColumn, toRow, toColumn;
        Cells path;
    } cases[] = {
        {"a straight step", 300, 100, 300, 101, {{300, 101}}},
        {"a diagonal step", 300, 100, 301, 101, {{301, 101}}},
        {"along the row", 301, 100, 301, 104, {{301, 101}, {301, 102}, {301, 103}, {301, 104}}},
        {"back along the row", 301, 104, 301, 101, {{301, 103}, {301, 102}, {301, 101}}},
        {"corner to corner", 300, 100, 302, 105, {{301, 101}, {302, 102}, {302, 103}, {302, 104}, {302, 105}}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Search(c.fromRow, c.fromColumn, c.toRow, c.toColumn, 3, 3), 1) << c.what;
        EXPECT_EQ(Found(), c.path) << c.what;
    }
}

TEST(RouteSearch, PassesKindZeroOnlyWhenThereIsNoOtherWay)
{
    // The direct row is kind 0; a detour over lanes runs above it. Admitting 0 the search still takes the
    // lanes (10 or 14 a step against 34).
    ScopedTextRouteGrid grid({"LLLLL", //
                              "L...L"},
                             299, 100);
    ASSERT_TRUE(grid.loaded());
    ASSERT_EQ(Search(300, 100, 300, 104, 0, 4), 1);
    for (const auto& [row, column] : Found()) {
        const RouteCell& cell = g_Landscape.routeCells[row * kLandscapeGridStride + column];
        EXPECT_NE(cell.kind, kRouteNone) << row << ", " << column;
    }
    // Without kind 0 admitted and without the detour there is no way.
    ScopedTextRouteGrid cut({"L...L"}, 300, 100);
    ASSERT_TRUE(cut.loaded());
    EXPECT_EQ(Search(300, 100, 300, 104, 1, 4), 0);
    EXPECT_EQ(Search(300, 100, 300, 104, 0, 4), 1);
    EXPECT_EQ(g_RouteCellCount, 4);
}

TEST(RouteSearch, StopsWhenTheGoalOpensNotWhenItIsCheapest)
{
    // From the lane at column 100 to the lane at column 102: straight through the passable cell costs
    // 22 + 10, round the lane cell above 14 + 14. The passable cell is expanded first and opens the goal.
    ScopedTextRouteGrid grid({".L.", //
                              "LpL"},
                             299, 100);
    ASSERT_TRUE(grid.loaded());
    ASSERT_EQ(Search(300, 100, 300, 102, 1, 4), 1);
    EXPECT_EQ(Found(), (Cells{{300, 101}, {300, 102}}));
    // Without the passable cell the lane above carries it.
    ASSERT_EQ(Search(300, 100, 300, 102, 2, 4), 1);
    EXPECT_EQ(Found(), (Cells{{299, 101}, {300, 102}}));
}

TEST(RouteSearch, OpenLimitEndsTheSearch)
{
    const std::vector<std::string> field(20, std::string(20, 'r'));
    ScopedTextRouteGrid grid(field, 300, 100);
    ASSERT_TRUE(grid.loaded());
    EXPECT_EQ(Search(300, 100, 319, 119, 2, 2, 5), 0) << "eight cells open after the first step";
    EXPECT_EQ(Search(300, 100, 319, 119, 2, 2, 2048), 1);
    EXPECT_EQ(g_RouteCellCount, 19);
    // A goal nobody can reach runs the open list dry.
    EXPECT_EQ(Search(300, 100, 350, 150, 2, 2, 2048), 0);
}

TEST(RouteSearch, RefusesEqualEndsCellsOutsideAndPathsThatDoNotFit)
{
    ScopedTextRouteGrid grid({std::string(40, 'L')}, 300, 100);
    ASSERT_TRUE(grid.loaded());
    g_RouteCellCount = 7;
    EXPECT_EQ(Search(300, 110, 300, 110, 3, 3), 0);
    EXPECT_EQ(Search(300, 110, 300, 600, 3, 3), 0);
    EXPECT_EQ(Search(-1, 110, 300, 111, 3, 3), 0);
    EXPECT_EQ(g_RouteCellCount, 7) << "a failed search leaves the count";

    // A 39-cell path into a list of 10 fails and writes nothing past the list.
    RouteCellPos list[12];
    for (RouteCellPos& p : list)
        p = {-5, -5};
    std::int32_t count = 0;
    EXPECT_EQ(CRouteGrid::AStar(100, 300, 139, 300, list, &count, 3, 3, 2048, 10), 0);
    EXPECT_EQ(list[10].column, -5);
    EXPECT_EQ(CRouteGrid::AStar(100, 300, 110, 300, list, &count, 3, 3, 2048, 10), 1);
    EXPECT_EQ(count, 10);
    EXPECT_EQ(list[10].column, -5);
}

TEST(RouteSearch, PathsOf2048CellsAreRefused)
{
    // A serpentine of four full rows joined at alternate ends: over 2,400 cells from one end to the other.
    std::vector<std::string> rows;
    for (int r = 0; r < 7; ++r) {
        if (r % 2 == 0)
            rows.push_back(std::string(600, 'L'));
        else
            rows.push_back(r % 4 == 1 ? std::string(599, '.') + "L" : "L" + std::string(599, '.'));
    }
    ScopedTextRouteGrid grid(rows, 100, 0);
    ASSERT_TRUE(grid.loaded());
    EXPECT_EQ(Search(100, 0, 106, 0, 3, 3), 0);
    EXPECT_EQ(Search(100, 0, 104, 0, 3, 3), 1) << "the first 1,200 cells fit";
}

TEST(RouteSearch, GenerationResetKeepsSearchesRight)
{
    ScopedTextRouteGrid grid({"LLLLLLLL", //
                              "L......L", //
                              "LLLLLLLL", //
                              "........", //
                              "LLLLLLLL"},
                             300, 100);
    ASSERT_TRUE(grid.loaded());
    // A search at the first generation leaves marks on the ring; one on the lane below, just past the limit,
    // clears every mark, and the generation that follows (the first again) must not take the ring's old marks
    // for its own: its search between other ends gives what a search at any other generation gives.
    g_SearchGeneration = kFirstSearchGeneration;
    ASSERT_EQ(Search(300, 100, 302, 107, 3, 3), 1);
    g_SearchGeneration = kSearchGenerationLimit - 1;
    ASSERT_EQ(Search(304, 100, 304, 107, 3, 3), 1);
    EXPECT_EQ(g_SearchGeneration, kSearchGenerationLimit + 1);
    ASSERT_EQ(Search(302, 100, 300, 107, 3, 3), 1);
    EXPECT_EQ(g_SearchGeneration, kFirstSearchGeneration + 2);
    const Cells afterReset = Found();
    ASSERT_EQ(Search(302, 100, 300, 107, 3, 3), 1);
    EXPECT_EQ(Found(), afterReset);
}

// Post-processing.

using Points = std::vector<D3DXVECTOR3>;

void ExpectPoints(const Points& got, std::uint32_t count, const Points& want, const char* what)
{
    ASSERT_EQ(count, want.size()) << what;
    for (std::uint32_t i = 0; i < count; ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-4f) << what << " point " << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-4f) << what << " point " << i;
        EXPECT_NEAR(got[i].z, want[i].z, 1e-4f) << what << " point " << i;
    }
}

struct PointCase {
    const char* what;
    Points in;
    Points want;
};

TEST(RoutePoints, MergeHalveSmoothAndRemove)
{
    const D3DXVECTOR3 a(0, 0, 0), b(0.1f, 0, 0), c(0.2f, 0, 0), d(0.3f, 0, 0);
    const PointCase merges[] = {
        {"four close points", {a, b, c, d}, {D3DXVECTOR3(0.1f, 0, 0), d}},
        {"three are left alone", {a, b, c}, {a, b, c}},
        {"spread points stay", {a, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}}, {a, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}}},
        {"a tight knot in a long line",
         {a, {10, 0, 0}, {10.1f, 0, 0}, {10.2f, 0, 0}, {30, 0, 0}},
         {a, {10.1f, 0, 0}, {30, 0, 0}}},
        {"the last three are never a knot",
         {a, {10, 0, 0}, {20, 0, 0}, {20.1f, 0, 0}, {20.2f, 0, 0}},
         {a, {10, 0, 0}, {20, 0, 0}, {20.1f, 0, 0}, {20.2f, 0, 0}}},
        {"a knot then a far point",
         {{10, 0, 0}, {10.1f, 0, 0}, {10.2f, 0, 0}, {30, 0, 0}, {40, 0, 0}},
         {{10.1f, 0, 0}, {30, 0, 0}, {40, 0, 0}}},
    };
    for (const PointCase& t : merges) {
        Points p = t.in;
        p.resize(kRoutePointCapacity);
        std::uint32_t n = static_cast<std::uint32_t>(t.in.size());
        CRouteGrid::MergeClosePoints(p.data(), n, 3.0f);
        ExpectPoints(p, n, t.want, t.what);
    }

    const auto X = [](std::initializer_list<float> xs) {
        Points out;
        for (float x : xs)
            out.emplace_back(x, 0.0f, 0.0f);
        return out;
    };
    const PointCase halves[] = {
        {"odd count", X({0, 1, 2, 3, 4}), X({0, 2, 4})},
        {"even count keeps the last", X({0, 1, 2, 3, 4, 5}), X({0, 2, 4, 5})},
        {"two stay", X({0, 1}), X({0, 1})},
        {"three", X({0, 1, 2}), X({0, 2})},
    };
    for (const PointCase& t : halves) {
        Points p = t.in;
        p.resize(kRoutePointCapacity);
        std::uint32_t n = static_cast<std::uint32_t>(t.in.size());
        CRouteGrid::HalvePoints(p.data(), n);
        ExpectPoints(p, n, t.want, t.what);
    }

    // Smoothing averages x and z in place (each average sees the smoothed point before it); y stays.
    {
        Points p = {{0, 5, 0}, {3, 6, 3}, {0, 7, 0}, {3, 8, 3}};
        std::uint32_t n = 4;
        CRouteGrid::SmoothPoints(p.data(), n, 1);
        const float x2 = (1.0f + 0.0f + 3.0f) / 3.0f;
        ExpectPoints(p, n, {{0, 5, 0}, {1, 6, 1}, {x2, 7, x2}, {3, 8, 3}}, "one pass");
        Points q = {{0, 0, 0}, {3, 0, 3}, {0, 0, 0}, {3, 0, 3}};
        CRouteGrid::SmoothPoints(q.data(), n, 2);
        const float y1 = (0.0f + 1.0f + x2) / 3.0f, y2 = (y1 + x2 + 3.0f) / 3.0f;
        ExpectPoints(q, n, {{0, 0, 0}, {y1, 0, y1}, {y2, 0, y2}, {3, 0, 3}}, "two passes");
        Points r = {{0, 0, 0}, {3, 0, 3}};
        n = 2;
        CRouteGrid::SmoothPoints(r.data(), n, 3);
        ExpectPoints(r, n, {{0, 0, 0}, {3, 0, 3}}, "two points stay");
    }

    {
        Points p = X({0, 1, 2, 3});
        std::uint32_t n = 4;
        CRouteGrid::RemovePathPoint(p.data(), n, 1);
        ExpectPoints(p, n, X({0, 2, 3}), "remove the second");
        CRouteGrid::RemovePathPoint(p.data(), n, 3);
        ExpectPoints(p, n, X({0, 2, 3}), "an index past the end");
        CRouteGrid::RemovePathPoint(p.data(), n, 2);
        ExpectPoints(p, n, X({0, 2}), "remove the last");
    }
}

TEST(RoutePoints, LateralOffsetMovesRightOfTheTravelDirection)
{
    // Lanes along row 300 (columns 100 to 104) at 30 percent: a fifth of the width is 1.74 m.
    ScopedTextRouteGrid grid({"LLLLs"}, 300, 100);
    ASSERT_TRUE(grid.loaded());
    const RouteCellPos cells[4] = {{100, 300}, {101, 300}, {102, 300}, {103, 300}};
    const D3DXVECTOR3 east[4] = {ScopedTextRouteGrid::Centre(300, 100), ScopedTextRouteGrid::Centre(300, 101),
                                 ScopedTextRouteGrid::Centre(300, 102), ScopedTextRouteGrid::Centre(300, 103)};
    struct Case {
        const char* what;
        bool west;
        float offset;
        float dz; // eastwards the right is -z
    } cases[] = {
        {"east, to the right", false, 1.5f, -1.5f},
        {"east, to the left", false, -1.5f, 1.5f},
        {"east, a fifth of the lane", false, -1.0f, -1.74f},
        {"west, to the right", true, 1.5f, 1.5f},
        {"west, a fifth of the lane", true, -1.0f, 1.74f},
    };
    for (const Case& c : cases) {
        Points p(kRoutePointCapacity);
        RouteCellPos order[4];
        for (int i = 0; i < 4; ++i) {
            p[i] = east[c.west ? 3 - i : i];
            order[i] = cells[c.west ? 3 - i : i];
        }
        std::uint32_t n = 4;
        CRouteGrid::LateralOffset(p.data(), n, order, 3, 3, c.offset);
        ASSERT_EQ(n, 4u);
        for (int i = 0; i < 4; ++i) {
            const D3DXVECTOR3& was = east[c.west ? 3 - i : i];
            EXPECT_NEAR(p[i].x, was.x, 1e-4f) << c.what << " point " << i;
            EXPECT_NEAR(p[i].z, was.z + c.dz, 1e-4f) << c.what << " point " << i << " (the last as the one before)";
        }
    }
    // A cell outside the kind range stays where it is.
    Points p = {ScopedTextRouteGrid::Centre(300, 103), ScopedTextRouteGrid::Centre(300, 104)};
    p.resize(kRoutePointCapacity);
    const RouteCellPos last[2] = {{103, 300}, {104, 300}};
    std::uint32_t n = 2;
    CRouteGrid::LateralOffset(p.data(), n, last, 3, 3, 1.0f);
    EXPECT_NEAR(p[0].z, ScopedTextRouteGrid::Centre(300, 103).z - 1.0f, 1e-4f);
    EXPECT_NEAR(p[1].z, ScopedTextRouteGrid::Centre(300, 104).z, 1e-4f) << "the sidewalk cell";
}

TEST(RoutePoints, StraightenAgainstTheGround)
{
    // An L of lanes round a block of kind 0; beside it an open field of road cells.
    ScopedTextRouteGrid grid({"LLLLL.rrrrr", //
                              "....L.rrrrr", //
                              "....L.rrrrr", //
                              "....L.rrrrr"},
                             300, 100);
    ASSERT_TRUE(grid.loaded());
    const auto C = ScopedTextRouteGrid::Centre;
    struct Case {
        const char* what;
        Points in;
        int low, high;
        Points want;
    } cases[] = {
        {"the corner of the L stays",
         {C(300, 100), C(300, 102), C(300, 104), C(302, 104), C(303, 104)},
         3,
         3,
         {C(300, 100), C(300, 104), C(303, 104)}},
        {"across the field to two points",
         {C(300, 106), C(300, 110), C(303, 110), C(303, 108)},
         2,
         2,
         {C(300, 106), C(303, 108)}},
        {"two points are left alone", {C(300, 100), C(303, 104)}, 3, 3, {C(300, 100), C(303, 104)}},
    };
    for (const Case& c : cases) {
        Points p = c.in;
        p.resize(kRoutePointCapacity);
        std::uint32_t n = static_cast<std::uint32_t>(c.in.size());
        CRouteGrid::StraightenPoints(p.data(), n, 1, c.low, c.high);
        ExpectPoints(p, n, c.want, c.what);
    }
}

} // namespace
