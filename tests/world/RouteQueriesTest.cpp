#include "world/RouteGrid.h"

#include "tests/world/RouteFixture.h"
#include "tools/datagen/SampleCity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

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
    ASSERT_EQ(CRouteGrid::FindPath(points, count, from, to, 2, 4, 0, 0, 2, 0.0f, 2048), 1);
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
        // Both sidewalks run beside the street between its crossings, linked both ways.
        for (int side : {-2, 2})
            for (int i = 3; i + 4 <= length; ++i) {
                const RouteCellPos a{s.col0 + dc * i + dr * side, s.row0 + dr * i + dc * side};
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
    for (std::size_t s = 0; s < starts.size(); ++s) {
        const D3DXVECTOR3& start = starts[s];
        const D3DXVECTOR3 toward = start + D3DXVECTOR3(100.0f, 0.0f, 40.0f);
        SCOPED_TRACE(testing::Message() << "start " << s << " at " << start.x << ", " << start.z);

        ASSERT_EQ(CRouteGrid::MakeCarRoute(points, count, start, toward, 3, 3, 20), 1);
        EXPECT_GT(count, 2u);
        ASSERT_GT(g_RouteCellCount, 2);
        for (std::int32_t i = 0; i < g_RouteCellCount; ++i) {
            ASSERT_EQ(CellAt(g_RouteCellList[i]).kind, kRouteLane);
            if (i > 0) {
                ASSERT_TRUE(Linked(g_RouteCellList[i - 1], g_RouteCellList[i])) << i;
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

        // Races start on a lane.
        D3DXVECTOR3 onLane;
        ASSERT_EQ(CRouteGrid::FindNearestWaypoint(start, start, &onLane, 3, 3, 20), 1);
        ASSERT_EQ(CRouteGrid::MakeLongCarRoute(points, count, onLane, 300), 1);
        EXPECT_GT(count, 100u);
        for (std::int32_t i = 0; i < g_RouteCellCount; ++i) {
            ASSERT_EQ(CellAt(g_RouteCellList[i]).kind, kRouteLane);
            if (i > 0 && !Same(g_RouteCellList[i - 1], g_RouteCellList[i])) {
                ASSERT_TRUE(Linked(g_RouteCellList[i - 1], g_RouteCellList[i])) << i;
            }
        }

        ASSERT_EQ(CRouteGrid::MakeRouteAround(points, count, start, 30.0f, 3, 3, 100), 1);
        EXPECT_GT(count, 0u);
        for (std::int32_t i = 0; i < g_RouteCellCount; ++i) {
            ASSERT_EQ(CellAt(g_RouteCellList[i]).kind, kRouteLane);
            if (i > 0) {
                ASSERT_TRUE(Linked(g_RouteCellList[i - 1], g_RouteCellList[i])) << i;
            }
        }
    }
}

} // namespace
