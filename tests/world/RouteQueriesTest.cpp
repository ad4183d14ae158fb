#include "world/RouteGrid.h"

#include "tests/world/RouteFixture.h"
#include "tools/sample_city/SampleCity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

using datagen::SampleCity;

const RouteCell& CellAt(RouteCellPos p) { return g_Landscape.routeCells[p.row * kLandscapeGridStride + p.column]; }
const RouteCell& CellAt(int row, int column) { return CellAt(RouteCellPos{column, row}); }
std::int32_t IndexOf(RouteCellPos p) { return p.row * kLandscapeGridStride + p.column; }
bool Linked(RouteCellPos a, RouteCellPos b)
{
    const RouteCell& c = CellAt(a);
    return std::find(c.links, c.links + c.linkCount, IndexOf(b)) != c.links + c.linkCount;
}
bool Same(RouteCellPos a, RouteCellPos b) { return a.column == b.column && a.row == b.row; }
using Cells = std::vector<std::pair<int, int>>; // (row, column)

class SampleCityRoutes : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        grid_ = new ScopedSampleRouteGrid;
        city_ = new SampleCity;
    }
    static void TearDownTestSuite()
    {
        delete grid_;
        delete city_;
        grid_ = nullptr;
        city_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(grid_->loaded()); }

    // Random points over the street grid's area, the same on every run.
    static std::vector<D3DXVECTOR3> StartPoints(unsigned seed, int n)
    {
        std::srand(seed);
        const float x0 = SampleCity::CellCentreX(city_->streetColumns.front());
        const float x1 = SampleCity::CellCentreX(city_->streetColumns.back());
        const float z0 = SampleCity::CellCentreZ(city_->streetRows.back());
        const float z1 = SampleCity::CellCentreZ(city_->streetRows.front());
        std::vector<D3DXVECTOR3> out;
        for (int i = 0; i < n; ++i)
            out.emplace_back(x0 + (x1 - x0) * (std::rand() % 1000) * 0.001f, 15.0f,
                             z0 + (z1 - z0) * (std::rand() % 1000) * 0.001f);
        return out;
    }

    // A parking strip's lane cell within reach of the point.
    static bool KerbLaneNear(const D3DXVECTOR3& p, float reach)
    {
        const int row = SampleCity::RowOf(p.z), column = SampleCity::ColumnOf(p.x);
        const int cells = static_cast<int>(reach / SampleCity::kCellSize) + 1;
        for (int r = std::max(row - cells, 0); r <= std::min(row + cells, SampleCity::kCells - 1); ++r)
            for (int c = std::max(column - cells, 0); c <= std::min(column + cells, SampleCity::kCells - 1); ++c)
                if (city_->Parking(r, c) == datagen::kParkingLine &&
                    std::hypot(SampleCity::CellCentreX(c) - p.x, SampleCity::CellCentreZ(r) - p.z) <= reach)
                    return true;
        return false;
    }

    static ScopedSampleRouteGrid* grid_;
    static SampleCity* city_;
    D3DXVECTOR3 points[kRoutePointCapacity];
    std::uint32_t count = 0;
};
ScopedSampleRouteGrid* SampleCityRoutes::grid_ = nullptr;
SampleCity* SampleCityRoutes::city_ = nullptr;

TEST_F(SampleCityRoutes, IntroDriveHasItsPoints)
{
    // The new-game intro: from the lane or sidewalk near the car to the garage lot, two smoothing passes; the
    // scene needs point 66 and one point beyond it.
    const D3DXVECTOR3 car(-215.0f, 30.0f, -459.0f), near(-200.0f, 30.0f, -474.0f), garage(-86.0f, 17.0f, -383.0f);
    D3DXVECTOR3 from, to;
    ASSERT_EQ(CRouteGrid::FindNearestWaypoint(car, near, &from, 3, 4, 10), 1);
    ASSERT_EQ(CRouteGrid::FindNearestWaypoint(garage, from, &to, 2, 4, 10), 1);
    ASSERT_EQ(CRouteGrid::FindPath(points, count, from, to, 2, 4, /*straightenPasses=*/0, /*halve=*/0,
                                   /*smoothPasses=*/2, /*laneOffset=*/0.0f, /*openLimit=*/2048),
              1);
    EXPECT_GE(count, 67u);
    EXPECT_NEAR(points[count - 1].x, to.x, 1e-3f);
    EXPECT_NEAR(points[count - 1].z, to.z, 1e-3f);
    for (std::int32_t i = 0; i < g_RouteCellCount; ++i) {
        const int kind = CellAt(g_RouteCellList[i]).kind;
        ASSERT_TRUE(kind >= 2 && kind <= 4) << i;
    }
}

TEST_F(SampleCityRoutes, EveryStreetIsALaneChainWithSidewalksBeside)
{
    // The side of a north-south street's parking strip, 0 without.
    const auto parkingSide = [](int column) {
        for (const datagen::RoadSegment& t : city_->roads)
            if (t.col0 == column && t.col1 == column && t.parkingSide != 0)
                return t.parkingSide;
        return 0;
    };
    const int strip = datagen::kParkingLineOffset - 1; // the parking strip's width
    for (const datagen::RoadSegment& s : city_->roads) {
        const int dr = s.row1 > s.row0 ? 1 : 0, dc = s.col1 > s.col0 ? 1 : 0;
        const int length = std::max(s.row1 - s.row0, s.col1 - s.col0);
        // The junction at each end is plain road that the lanes link round.
        for (int i = 1; i + 1 < length; ++i) {
            const RouteCellPos a{s.col0 + dc * i, s.row0 + dr * i}, b{a.column + dc, a.row + dr};
            ASSERT_EQ(CellAt(a).kind, kRouteLane) << a.row << ", " << a.column;
            ASSERT_EQ(CellAt(b).kind, kRouteLane) << b.row << ", " << b.column;
            ASSERT_TRUE(Linked(a, b) && Linked(b, a)) << a.row << ", " << a.column;
        }
        EXPECT_EQ(CellAt(s.row0, s.col0).kind, kRouteRoadLike);
        EXPECT_EQ(CellAt(s.row1, s.col1).kind, kRouteRoadLike);
        // Both sidewalks run beside the street between its crossings, beyond the parking strip on its side,
        // linked both ways; an east-west street's begin past the parking strips of the streets it crosses.
        const int first = 3 + (dc && parkingSide(s.col0) > 0 ? strip : 0);
        const int last = length - 4 - (dc && parkingSide(s.col1) < 0 ? strip : 0);
        for (int side : {-1, 1})
            for (int i = first; i <= last; ++i) {
                const int offset = side * (side == s.parkingSide ? datagen::kParkingLineOffset + 1 : 2);
                const RouteCellPos a{s.col0 + dc * i + dr * offset, s.row0 + dr * i + dc * offset};
                const RouteCellPos b{a.column + dc, a.row + dr};
                ASSERT_EQ(CellAt(a).kind, kRouteSidewalk) << a.row << ", " << a.column;
                ASSERT_TRUE(Linked(a, b) && Linked(b, a)) << a.row << ", " << a.column;
            }
    }
}

TEST_F(SampleCityRoutes, SidewalksAreClosedChains)
{
    // Every sidewalk cell has a way on in both directions: a walker never meets a dead end.
    int sidewalks = 0;
    for (int r = 0; r < SampleCity::kCells; ++r)
        for (int c = 0; c < SampleCity::kCells; ++c) {
            const RouteCell& cell = CellAt(r, c);
            if (cell.kind != kRouteSidewalk)
                continue;
            ++sidewalks;
            ASSERT_GE(cell.linkCount, 2) << r << ", " << c;
        }
    EXPECT_EQ(sidewalks, g_Landscape.sidewalkCellCount);
}

TEST_F(SampleCityRoutes, RoutesFromRandomStarts)
{
    const std::vector<D3DXVECTOR3> starts = StartPoints(18, 50);
    int byKerbs = 0, aroundFailed = 0;
    for (std::size_t s = 0; s < starts.size(); ++s) {
        const D3DXVECTOR3& start = starts[s];
        const D3DXVECTOR3 toward = start + D3DXVECTOR3(100.0f, 0.0f, 40.0f);
        SCOPED_TRACE(testing::Message() << "start " << s << " at " << start.x << ", " << start.z);

        // A start whose nearest lane cell is a parking strip's gets no car route: those are linked to nothing.
        D3DXVECTOR3 onLane;
        ASSERT_EQ(CRouteGrid::FindNearestWaypoint(start, start, &onLane, 3, 3, 20), 1);
        const bool byKerb = city_->Parking(SampleCity::RowOf(onLane.z), SampleCity::ColumnOf(onLane.x)) ==
                            datagen::kParkingLine;
        byKerbs += byKerb;
        if (byKerb) {
            EXPECT_EQ(CRouteGrid::MakeCarRoute(points, count, start, toward, 3, 3, 20), 0);
            EXPECT_EQ(CRouteGrid::MakeLongCarRoute(points, count, onLane, 300), 0);
        } else {
            ASSERT_EQ(CRouteGrid::MakeCarRoute(points, count, start, toward, 3, 3, 20), 1);
            EXPECT_GT(count, 2u);
            ASSERT_GT(g_RouteCellCount, 2);
            for (std::int32_t i = 0; i < g_RouteCellCount; ++i) {
                ASSERT_EQ(CellAt(g_RouteCellList[i]).kind, kRouteLane);
                if (i > 0) {
                    ASSERT_TRUE(Linked(g_RouteCellList[i - 1], g_RouteCellList[i])) << i;
                }
            }

            // Races start on a lane.
            ASSERT_EQ(CRouteGrid::MakeLongCarRoute(points, count, onLane, 300), 1);
            EXPECT_GT(count, 100u);
            for (std::int32_t i = 0; i < g_RouteCellCount; ++i) {
                ASSERT_EQ(CellAt(g_RouteCellList[i]).kind, kRouteLane);
                if (i > 0 && !Same(g_RouteCellList[i - 1], g_RouteCellList[i])) {
                    ASSERT_TRUE(Linked(g_RouteCellList[i - 1], g_RouteCellList[i])) << i;
                }
            }
        }

        ASSERT_EQ(CRouteGrid::MakeWalkRoute(points, count, start, toward, 20, 0.6f), 1);
        EXPECT_EQ(count, 21u);
        for (std::int32_t i = 0; i < g_RouteCellCount; ++i) {
            ASSERT_EQ(CellAt(g_RouteCellList[i]).kind, kRouteSidewalk);
            if (i > 0) {
                ASSERT_TRUE(Linked(g_RouteCellList[i - 1], g_RouteCellList[i])) << i;
            }
        }

        // Near a kerb the circles may pick a parking strip's lane, which leads nowhere: no route then.
        const int around = CRouteGrid::MakeRouteAround(points, count, start, 30.0f, 3, 3, 100);
        if (!around) {
            ++aroundFailed;
            EXPECT_TRUE(KerbLaneNear(start, 2 * 30.0f + 20.0f)) << "no route around, and no kerb near";
        }
        EXPECT_EQ(count > 0, around == 1);
        for (std::int32_t i = 0; around && i < g_RouteCellCount; ++i) {
            ASSERT_EQ(CellAt(g_RouteCellList[i]).kind, kRouteLane);
            if (i > 0) {
                ASSERT_TRUE(Linked(g_RouteCellList[i - 1], g_RouteCellList[i])) << i;
            }
        }
    }
    EXPECT_LT(byKerbs, 5) << "three streets of the grid have a parking strip";
    EXPECT_LT(aroundFailed, 5);
}

TEST_F(SampleCityRoutes, TheLongestRaceIsCutWhereTheStitchListIsFull)
{
    // 4,300 m of walk is more than the 512 cells the first re-planning holds: the route ends where it filled.
    for (unsigned seed : {1u, 2u, 3u}) {
        std::srand(seed);
        D3DXVECTOR3 start;
        const D3DXVECTOR3 middle(0.0f, 15.0f, 0.0f);
        ASSERT_EQ(CRouteGrid::FindNearestWaypoint(middle, middle, &start, 3, 3, 20), 1);
        ASSERT_EQ(CRouteGrid::MakeLongCarRoute(points, count, start, 4300 / 4), 1) << seed;
        EXPECT_LE(g_StitchCellCount, kStitchCellCapacity);
        EXPECT_GT(g_StitchCellCount, kStitchCellCapacity - 2 * 12) << "filled up to the last search that fit";
        EXPECT_GT(g_RouteCellCount, 400);
        for (std::int32_t i = 1; i < g_RouteCellCount; ++i)
            if (!Same(g_RouteCellList[i - 1], g_RouteCellList[i])) {
                ASSERT_TRUE(Linked(g_RouteCellList[i - 1], g_RouteCellList[i])) << i;
            }
    }
}

// Queries on small drawn maps.

const auto C = ScopedTextRouteGrid::Centre;

Cells ListedCells()
{
    Cells out;
    for (std::int32_t i = 0; i < g_RouteCellCount; ++i)
        out.emplace_back(g_RouteCellList[i].row, g_RouteCellList[i].column);
    return out;
}

TEST(RouteQueries, SnappingToCells)
{
    // A lane along row 300, columns 100 to 110, a sidewalk cell at its east end.
    ScopedTextRouteGrid grid({"LLLLLLLLLLLs"}, 300, 100);
    ASSERT_TRUE(grid.loaded());
    D3DXVECTOR3 out;
    const D3DXVECTOR3 onLane = C(300, 105) + D3DXVECTOR3(1.0f, 2.0f, -0.5f);
    EXPECT_EQ(CRouteGrid::FindNearestWaypoint(onLane, C(0, 0), &out, 3, 3, 20), 1);
    EXPECT_EQ(out, C(300, 105)) << "its own cell, however far nearTo is";
    const D3DXVECTOR3 north = C(297, 105);
    EXPECT_EQ(CRouteGrid::FindNearestWaypoint(north, C(300, 140), &out, 3, 3, 20), 1);
    EXPECT_EQ(out, C(300, 108)) << "the first ring that holds lanes, the cell nearest to nearTo";
    EXPECT_EQ(CRouteGrid::FindNearestWaypoint(north, C(300, 140), &out, 3, 3, 3), 0);
    EXPECT_EQ(out, north);
    EXPECT_EQ(CRouteGrid::FindNearestWaypoint(north, C(300, 140), &out, 3, 4, 20), 1);
    EXPECT_EQ(out, C(300, 108)) << "the sidewalk lies outside the first ring";

    // The nearest cell is never the point's own; equal distances keep the first in row order.
    const RouteCell* cell = CRouteGrid::FindNearestCell(kRouteLane, C(300, 105), 5);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->column, 104);
    cell = CRouteGrid::FindNearestCell(kRouteSidewalk, C(300, 105), 7);
    ASSERT_NE(cell, nullptr) << "kind 4 only";
    EXPECT_EQ(cell->column, 111);
    EXPECT_EQ(CRouteGrid::FindNearestCell(kRouteSidewalk, C(300, 105), 6), nullptr) << "rings 0 to 5";
    cell = CRouteGrid::FindNearestCell(kRouteSidewalk, C(300, 105), 1 << 30);
    ASSERT_NE(cell, nullptr) << "rings past the grid's width add nothing";
    EXPECT_EQ(cell->column, 111);
    EXPECT_EQ(CRouteGrid::FindNearestCell(kRouteLane, C(300, 105) + D3DXVECTOR3(3000.0f, 0, 0), 200), nullptr)
        << "outside the grid";

    // A circle of radius 20 round the lane's middle meets the lane at both ends of its diameter.
    std::srand(3);
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(CRouteGrid::RandomPointOnCircle(C(300, 105), &out, 20.0f, 3, 3), 1);
        EXPECT_EQ(CRouteGrid::GetCellKind(out), kRouteLane);
        EXPECT_NEAR(std::fabs(out.x - C(300, 105).x), 20.0f, 4.0f);
    }
    EXPECT_EQ(CRouteGrid::RandomPointOnCircle(C(200, 105), &out, 20.0f, 3, 3), 0);
    EXPECT_EQ(out, C(200, 105));
}

TEST(RouteQueries, RoadFactorAndLaneWidth)
{
    ScopedTextRouteGrid wide({"LLLLLLLLLLL"}, 300, 100, 100);
    ASSERT_TRUE(wide.loaded());
    struct Case {
        const char* what;
        D3DXVECTOR3 point;
        float factor;
    } cases[] = {
        {"on the waypoint", C(300, 105), 1.0f},
        {"half the reach away", C(300, 105) + D3DXVECTOR3(0, 0, 5.625f), 0.5f},
        {"just beyond the reach", C(300, 105) + D3DXVECTOR3(0, 0, 12.0f), 0.0f},
        {"far from any lane", C(250, 105), 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(CRouteGrid::GetRoadFactor(c.point), c.factor, 1e-5f) << c.what;

    ScopedTextRouteGrid kinds({"Lrsp."}, 300, 100, 30);
    ASSERT_TRUE(kinds.loaded());
    const float widths[] = {8.7f, 8.7f, 15.0f, 0.0f, 0.0f};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(CRouteGrid::GetLaneWidth(C(300, 100 + i)), widths[i], 1e-5f) << i;
}

TEST(RouteQueries, JunctionsAreTheCellsRoundACrossingsPlainCentre)
{
    // A crossing at (302, 104), its centre plain road, a T-junction at (302, 112) and a corner at (306, 112),
    // both with their centres plain road too.
    ScopedTextRouteGrid grid({"....L.......L", //
                              "....L.......L", //
                              "LLLLrLLLLLLLr", //
                              "....L.......L", //
                              "....L.......L", //
                              "....L.......L", //
                              "....L...LLLLr"},
                             300, 100);
    ASSERT_TRUE(grid.loaded());
    const struct {
        const char* what;
        int row, column;
        bool junction;
    } cases[] = {
        {"a crossing's centre", 302, 104, true},      {"a lane cell beside it", 302, 105, true},
        {"a corner of its box", 303, 105, true},      {"the lane two cells on", 302, 106, false},
        {"a T-junction's centre", 302, 112, true},    {"the lane off its stem", 302, 110, false},
        {"a corner of two lanes", 306, 112, false},   {"a lane far from both", 305, 104, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CRouteGrid::InJunction(C(c.row, c.column)), c.junction) << c.what;
    EXPECT_FALSE(CRouteGrid::InJunction(C(302, 104) + D3DXVECTOR3(5000.0f, 0.0f, 0.0f))) << "outside the grid";
}

TEST(RouteQueries, WalksAlongLinks)
{
    // A sidewalk chain, columns 100 to 105 of row 300; a lane ring of 32 cells round a block, its corner
    // cells plain road; a lone lane cell.
    ScopedTextRouteGrid grid({"ssssss....rLLLLLLLLr", //
                              "..........L........L", //
                              "..........L........L", //
                              "..........L........L", //
                              "..........L........L", //
                              "..........L........L", //
                              "..........L........L", //
                              "..........L........L", //
                              "..........L........L", //
                              "..........rLLLLLLLLr", //
                              "....................", //
                              "L..................."},
                             300, 100);
    ASSERT_TRUE(grid.loaded());
    D3DXVECTOR3 points[kRoutePointCapacity];
    std::uint32_t count = 99;

    // The walker starts next to the start, heads east and stays at the chain's end once there.
    ASSERT_EQ(CRouteGrid::MakeWalkRoute(points, count, C(300, 101), C(300, 200), 20, 0.0f), 1);
    Cells want{{300, 100}, {300, 101}, {300, 102}, {300, 103}, {300, 104}};
    want.resize(21, {300, 105});
    EXPECT_EQ(ListedCells(), want);
    EXPECT_EQ(count, 21u);
    EXPECT_EQ(points[20], C(300, 105));

    // Round the ring: a car route follows links and never doubles back.
    ASSERT_EQ(CRouteGrid::MakeCarRoute(points, count, C(300, 112), C(300, 200), 3, 3, 20), 1);
    const Cells drive = ListedCells();
    ASSERT_EQ(drive.size(), 20u);
    for (std::size_t i = 1; i < drive.size(); ++i) {
        EXPECT_TRUE(Linked({drive[i - 1].second, drive[i - 1].first}, {drive[i].second, drive[i].first})) << i;
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_NE(drive[i], drive[j]) << i;
    }
    EXPECT_GT(drive[1].second, drive[0].second) << "towards the east";

    // A long route needs 30 cells of walk.
    EXPECT_EQ(CRouteGrid::MakeLongCarRoute(points, count, C(300, 112), 20), 0);
    EXPECT_EQ(count, 0u);
    ASSERT_EQ(CRouteGrid::MakeLongCarRoute(points, count, C(300, 112), 100), 1);
    EXPECT_GT(count, 30u);
    for (std::int32_t i = 0; i < g_RouteCellCount; ++i)
        EXPECT_EQ(CellAt(g_RouteCellList[i]).kind, kRouteLane) << i;

    // The lone lane cell has no neighbour to start from and no links: every walk refuses it.
    count = 5;
    EXPECT_EQ(CRouteGrid::MakeCarRoute(points, count, C(311, 100), C(311, 200), 3, 3, 20), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(CRouteGrid::MakeLongCarRoute(points, count, C(311, 100), 100), 0);
    EXPECT_EQ(CRouteGrid::MakeWalkRoute(points, count, C(250, 100), C(250, 200), 20, 0.0f), 0)
        << "no sidewalk within reach";
}

TEST(RouteQueries, FindPathKeepsTheRouteItCannotReplace)
{
    ScopedTextRouteGrid grid({"LLLLLLLLLL....LLL"}, 300, 100);
    ASSERT_TRUE(grid.loaded());
    D3DXVECTOR3 points[kRoutePointCapacity];
    std::uint32_t count = 0;
    // To a field point north of the lane: the target is the lane waypoint of the first ring round it that
    // holds lanes (columns 105 to 109 of row 300) nearest to from.
    const D3DXVECTOR3 field = C(298, 107) + D3DXVECTOR3(1.0f, 0.0f, 0.0f);
    ASSERT_EQ(CRouteGrid::FindPath(points, count, C(300, 100), field, 3, 3, /*straightenPasses=*/0, /*halve=*/0,
                                   /*smoothPasses=*/0, /*laneOffset=*/0.0f, /*openLimit=*/2048),
              1);
    EXPECT_EQ(ListedCells(), (Cells{{300, 101}, {300, 102}, {300, 103}, {300, 104}, {300, 105}}));
    ASSERT_EQ(count, 5u);
    EXPECT_EQ(points[4], C(300, 105));

    const std::vector<D3DXVECTOR3> kept(points, points + count);
    struct Case {
        const char* what;
        D3DXVECTOR3 from, to;
    } cases[] = {
        {"from and to one cell", C(300, 103), C(300, 103) + D3DXVECTOR3(1.0f, 0.0f, 1.0f)},
        {"across the gap", C(300, 100), C(300, 115)},
        {"no lane near the target", C(300, 100), C(200, 100)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CRouteGrid::FindPath(points, count, c.from, c.to, 3, 3, /*straightenPasses=*/0, /*halve=*/0,
                                       /*smoothPasses=*/2, /*laneOffset=*/-1.0f, /*openLimit=*/2048),
                  0)
            << c.what;
        ASSERT_EQ(count, kept.size()) << c.what;
        EXPECT_TRUE(std::equal(kept.begin(), kept.end(), points)) << c.what;
    }

    // Halving, smoothing and straightening in that order: the straight lane ends as two points.
    ASSERT_EQ(CRouteGrid::FindPath(points, count, C(300, 100), C(300, 109), 3, 3, /*straightenPasses=*/1, /*halve=*/1,
                                   /*smoothPasses=*/2, /*laneOffset=*/0.0f, /*openLimit=*/2048),
              1);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(points[1], C(300, 109));

    // Routes around a centre: between two lane points on circles, on lanes only.
    std::srand(5);
    ASSERT_EQ(CRouteGrid::MakeRouteAround(points, count, C(302, 104), 12.0f, 3, 3, 100), 1);
    EXPECT_GT(count, 0u);
    for (std::int32_t i = 0; i < g_RouteCellCount; ++i)
        EXPECT_EQ(CellAt(g_RouteCellList[i]).kind, kRouteLane) << i;
}

TEST(RouteQueries, AnEmptyWorldHasNoRoutes)
{
    ClearRouteWorld();
    D3DXVECTOR3 points[kRoutePointCapacity] = {{1, 0, 1}, {5, 0, 5}, {9, 0, 1}};
    std::uint32_t count = 3;
    const D3DXVECTOR3 p(10, 0, 10), q(50, 0, 50);
    EXPECT_EQ(CRouteGrid::FindPath(points, count, p, q, 0, 4, /*straightenPasses=*/1, /*halve=*/1, /*smoothPasses=*/2,
                                   /*laneOffset=*/-1.0f, /*openLimit=*/2048),
              0);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(CRouteGrid::MakeCarRoute(points, count, p, q, 3, 3, 20), 0);
    EXPECT_EQ(CRouteGrid::MakeWalkRoute(points, count, p, q, 20, 0.6f), 0);
    EXPECT_EQ(CRouteGrid::MakeLongCarRoute(points, count, p, 300), 0);
    EXPECT_EQ(CRouteGrid::MakeRouteAround(points, count, p, 30.0f, 3, 3, 100), 0);
    EXPECT_EQ(count, 0u);
    D3DXVECTOR3 out;
    EXPECT_EQ(CRouteGrid::RandomPointOnCircle(p, &out, 30.0f, 3, 3), 0);
    EXPECT_EQ(CRouteGrid::FindNearestWaypoint(p, q, &out, 0, 4, 20), 0);
    EXPECT_EQ(out, p);
    EXPECT_EQ(CRouteGrid::FindNearestCell(3, p, 200), nullptr);
    EXPECT_EQ(CRouteGrid::GetCellKind(p), 0);
    EXPECT_EQ(CRouteGrid::GetLaneWidth(p), 0.0f);
    EXPECT_EQ(CRouteGrid::GetRoadFactor(p), 0.0f);
}

} // namespace
