#include "tools/sample_city/SampleCity.h"

#include "tools/sample_city/CityObjects.h"

#include "game/EventDirector.h"
#include "world/LandscapeData.h"
#include "world/RouteGrid.h"

#include "engine/Config.h"
#include "engine/FileManager.h"
#include "tests/TestSupport.h"
#include "tests/tools/sample_city/ShopEntrances.h"
#include "tests/world/RouteFixture.h"
#include "tools/writers/ArchiveWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

using datagen::SampleCity;

const SampleCity& City()
{
    static const SampleCity city;
    return city;
}

bool IsStreet(std::uint8_t kind) { return kind >= 2 && kind <= 4; }

// Fewest 8-connected steps between two cells over cells of kinds 2..4, -1 when none.
int StreetSteps(const SampleCity& city, int fromRow, int fromCol, int toRow, int toCol)
{
    std::vector<int> steps(static_cast<std::size_t>(SampleCity::kCells) * SampleCity::kCells, -1);
    std::deque<int> open{SampleCity::Index(fromRow, fromCol)};
    steps[open.front()] = 0;
    while (!open.empty()) {
        const int at = open.front();
        open.pop_front();
        const int r = at / SampleCity::kCells, c = at % SampleCity::kCells;
        if (r == toRow && c == toCol)
            return steps[at];
        for (int nr = r - 1; nr <= r + 1; ++nr)
            for (int nc = c - 1; nc <= c + 1; ++nc) {
                if (nr < 0 || nc < 0 || nr >= SampleCity::kCells || nc >= SampleCity::kCells)
                    continue;
                const int n = SampleCity::Index(nr, nc);
                if (steps[n] < 0 && IsStreet(city.Kind(nr, nc))) {
                    steps[n] = steps[at] + 1;
                    open.push_back(n);
                }
            }
    }
    return -1;
}

TEST(SampleCity, GridAndWater)
{
    const SampleCity& city = City();
    EXPECT_EQ(SampleCity::kSectorsPerSide * SampleCity::kCellsPerSector, SampleCity::kCells);
    EXPECT_FLOAT_EQ(city.waterLevel, city.maxHeight * 0.08f);
    EXPECT_GT(city.maxHeight, 30.0f) << "hills";
    EXPECT_LT(city.maxHeight, 60.0f) << "a modest height range";
    EXPECT_LT(city.GroundHeight(city.lakeX, city.lakeZ), city.waterLevel - 2.0f) << "the lake";
    EXPECT_LT(city.GroundHeight(-1198.0f, 0.0f), city.waterLevel) << "the sea at the map edge";

    // Every street cell is dry, with a margin for the road meshes.
    for (int r = 0; r < SampleCity::kCells; ++r)
        for (int c = 0; c < SampleCity::kCells; ++c)
            if (IsStreet(city.Kind(r, c))) {
                ASSERT_GT(city.LowestCorner(r, c), city.waterLevel + 1.0f) << r << ", " << c;
            }
}

TEST(SampleCity, ScriptedPlacesAreDryAndOnTheStreets)
{
    const SampleCity& city = City();
    for (const datagen::ScriptedPlace& p : datagen::kScriptedPlaces) {
        const int r = SampleCity::RowOf(p.z), c = SampleCity::ColumnOf(p.x);
        EXPECT_GT(city.LowestCorner(r, c), city.waterLevel + 1.0f) << p.what;
        bool nearStreet = false;
        for (int nr = r - 1; nr <= r + 1; ++nr)
            for (int nc = c - 1; nc <= c + 1; ++nc)
                nearStreet = nearStreet || IsStreet(city.Kind(nr, nc));
        EXPECT_TRUE(nearStreet) << p.what;
    }
    // The scenes put people and cars at y 17 and cameras at the heights they give.
    EXPECT_LT(city.GroundHeight(-86.0f, -383.0f), 16.5f);
    EXPECT_LT(city.GroundHeight(-81.0f, -379.0f), 16.5f);
    EXPECT_LT(city.GroundHeight(461.0f, -1054.0f), 16.5f);
    EXPECT_LT(city.GroundHeight(225.0f, -740.0f), 18.0f);
    EXPECT_LT(city.GroundHeight(-145.0f, -485.0f), 23.0f);
    EXPECT_LT(city.GroundHeight(501.0f, -1174.0f), 8.0f);
    EXPECT_LT(city.GroundHeight(451.0f, -1061.5f), 17.0f);
    for (float z : {-740.0f, -700.0f}) {
        EXPECT_EQ(city.Parking(SampleCity::RowOf(z), SampleCity::ColumnOf(225.0f)), datagen::kParkingRoad)
            << "the start camera looks along the kerb of the start's street, at " << z;
    }
    for (const datagen::CityBlock& b : city.blocks)
        if (b.cells.Contains(SampleCity::RowOf(-485.0f), SampleCity::ColumnOf(-145.0f)) ||
            b.cells.Contains(SampleCity::RowOf(-455.0f), SampleCity::ColumnOf(-145.0f))) {
            EXPECT_EQ(b.use, datagen::BlockUse::Park) << "the intro's cameras stand over it";
        }
    EXPECT_TRUE(city.garage.Contains(SampleCity::RowOf(-377.0f), SampleCity::ColumnOf(-78.0f) + 1))
        << "the garage door is where the intro's car turns in";
}

// Where the game leaves the player's car standing, with no brake held, the ground is level under the car and a
// few metres round it (a car with no brake rolls off the slightest fall): the start, where the intro hands the
// car over (its drive ends by route point 66 in the street south of the garage), the continued game's start,
// all three at a kerb, and each shop's entrance on its forecourt, where leaving the shop puts the car.
TEST(SampleCity, TheGroundIsLevelWhereTheGameLeavesTheCarStanding)
{
    const SampleCity& city = City();
    struct Stand {
        std::string what;
        float x, z;
        bool street;
    };
    std::vector<Stand> stands = {{"start", 226.0f, -730.0f, true},
                                 {"intro's hand-over", -86.0f, -443.0f, true},
                                 {"continued game", 461.0f, -1054.0f, true}};
    for (const ShopEntrance& e : ShopEntrances(city))
        stands.push_back({e.path + " entrance", e.x, e.z, false});
    EXPECT_EQ(stands.size(), 6u) << "two work shops and an auto trader";

    constexpr float kReach = 8.0f; // metres round the car's centre: its wheels, and a little way off
    for (const Stand& s : stands) {
        const std::uint8_t kind = city.Kind(SampleCity::RowOf(s.z), SampleCity::ColumnOf(s.x));
        if (s.street) {
            EXPECT_EQ(city.Parking(SampleCity::RowOf(s.z), SampleCity::ColumnOf(s.x)), datagen::kParkingRoad)
                << s.what << " at the kerb";
        } else {
            EXPECT_EQ(kind, kRouteNone) << s.what << " off the street, on its forecourt";
        }
        float low = 1e9f, high = -1e9f;
        for (float dx = -kReach; dx <= kReach; dx += 1.0f)
            for (float dz = -kReach; dz <= kReach; dz += 1.0f)
                if (std::hypot(dx, dz) <= kReach) {
                    const float h = city.GroundHeight(s.x + dx, s.z + dz);
                    low = std::min(low, h);
                    high = std::max(high, h);
                }
        EXPECT_LT(high - low, 0.001f) << s.what << " at (" << s.x << ", " << s.z << ")";
        EXPECT_GT(low, city.waterLevel + 1.0f) << s.what << " dry";
    }
}

TEST(SampleCity, IntroDriveIsLongEnough)
{
    // The intro's car drives from the street west of the garage and is stopped at route point 66.
    const SampleCity& city = City();
    const int steps = StreetSteps(city, SampleCity::RowOf(-474.0f), SampleCity::ColumnOf(-200.0f),
                                  SampleCity::RowOf(-383.0f), SampleCity::ColumnOf(-86.0f));
    EXPECT_GE(steps, 66) << steps;
    EXPECT_LE(steps, 80) << steps;
}

TEST(SampleCity, RouteGridLoadsConnected)
{
    ScopedTempDir dir;
    const SampleCity& city = City();
    std::string error;
    ASSERT_TRUE(datagen::WriteFileBytes("Data/Landscape/WayPointsMap.dat", city.routeKind, &error)) << error;
    ASSERT_TRUE(datagen::WriteFileBytes("Data/Landscape/GlobalRoute.dat",
                                        datagen::GlobalRouteBytes(datagen::CityRouteRecords(city)), &error))
        << error;
    g_FileManager = 0;
    g_Files.Init();
    std::unique_ptr<std::uint8_t[]> waypoints(new std::uint8_t[kWaypointMapBytes]);
    std::unique_ptr<RouteCell[]> cells(new RouteCell[kLandscapeGridCells]);
    std::int32_t roads = 0, sidewalks = 0;
    ASSERT_EQ(CRouteGrid::Load(kLandscapeFolder, SampleCity::kCells, waypoints.get(), cells.get(), &roads, &sidewalks),
              1);
    g_Files.Shutdown();
    ASSERT_GT(roads, 1000);
    ASSERT_GT(sidewalks, 1000);

    // The loader assumes no lane or sidewalk cell sees more than four of its kind.
    for (int r = 1; r + 1 < SampleCity::kCells; ++r)
        for (int c = 1; c + 1 < SampleCity::kCells; ++c) {
            const std::uint8_t kind = city.Kind(r, c);
            if (kind != kRouteLane && kind != kRouteSidewalk)
                continue;
            int same = 0;
            for (int nr = r - 1; nr <= r + 1; ++nr)
                for (int nc = c - 1; nc <= c + 1; ++nc)
                    same += (nr != r || nc != c) && city.Kind(nr, nc) == kind;
            ASSERT_LE(same, kMaxRouteLinks) << r << ", " << c;
        }

    // Every lane cell is reached from the lane beside the first car over the loaded links, and links are
    // mutual; a parking strip's lane cells are linked to nothing.
    const int row = SampleCity::RowOf(-730.0f), column = SampleCity::ColumnOf(226.0f) - datagen::kParkingRoadOffset;
    const int start = SampleCity::Index(row, column);
    ASSERT_EQ(cells[start].kind, kRouteLane);
    int kerbLanes = 0;
    for (int i = 0; i < kLandscapeGridCells; ++i)
        if (city.parking[i] == datagen::kParkingLine) {
            ++kerbLanes;
            ASSERT_EQ(cells[i].kind, kRouteLane) << i;
            ASSERT_EQ(cells[i].linkCount, 0) << i;
        }
    EXPECT_GT(kerbLanes, 100);
    std::vector<bool> seen(kLandscapeGridCells, false);
    std::vector<int> open{start};
    seen[start] = true;
    int reached = 0;
    while (!open.empty()) {
        const int at = open.back();
        open.pop_back();
        ++reached;
        const RouteCell& cell = cells[at];
        for (int i = 0; i < cell.linkCount; ++i) {
            const RouteCell& next = cells[cell.links[i]];
            ASSERT_EQ(next.kind, kRouteLane);
            ASSERT_NE(std::find(next.links, next.links + next.linkCount, at), next.links + next.linkCount);
            if (!seen[cell.links[i]]) {
                seen[cell.links[i]] = true;
                open.push_back(cell.links[i]);
            }
        }
    }
    EXPECT_EQ(reached + kerbLanes, roads);

    const RouteCell& lane = cells[start];
    EXPECT_NEAR(lane.waypoint[0], 218.0f, 1e-3f);
    EXPECT_NEAR(lane.waypoint[2], -730.0f, 1e-3f);
    EXPECT_NEAR(lane.waypoint[1], city.GroundHeight(lane.waypoint[0], lane.waypoint[2]), 1e-3f);
    EXPECT_EQ(lane.lanePercent, SampleCity::kLanePercent);
}

TEST(SampleCity, ParksHoldGrassTreesAndStones)
{
    const SampleCity& city = City();
    int grass = 0, trees = 0, stones = 0, onStreets = 0;
    for (const datagen::CityBlock& b : city.blocks) {
        if (b.use != datagen::BlockUse::Park)
            continue;
        for (int r = b.cells.row0; r <= b.cells.row1; ++r)
            for (int c = b.cells.col0; c <= b.cells.col1; ++c) {
                const std::uint8_t p = city.placeMap[SampleCity::Index(r, c)];
                grass += p >= kPlaceGrassFirst && p < kPlaceTreeFirst;
                trees += p >= kPlaceTreeFirst && p < kPlaceStoneFirst;
                stones += p >= kPlaceStoneFirst;
            }
    }
    for (int i = 0; i < kLandscapeGridCells; ++i)
        onStreets += IsStreet(city.routeKind[i]) && city.placeMap[i] != 0;
    EXPECT_GT(grass, 1000);
    EXPECT_GT(trees, 200);
    EXPECT_GT(stones, 20);
    EXPECT_EQ(onStreets, 0);
}

TEST(SampleCity, SameSeedSamePlan)
{
    const SampleCity again;
    EXPECT_EQ(again.altitude, City().altitude);
    EXPECT_EQ(again.routeKind, City().routeKind);
    EXPECT_EQ(again.placeMap, City().placeMap);
    EXPECT_EQ(datagen::CityWorldMap(again, 64), datagen::CityWorldMap(City(), 64));
    const std::vector<std::uint8_t> bmp = datagen::CityWorldMap(again, 64);
    ASSERT_EQ(bmp.size(), 54u + 64 * 64 * 3);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[28], 24) << "24 bits a pixel";
}

// The traffic density map: its size, busy main streets, lighter side streets, quiet parks, traffic at the
// start. A block's byte is the map cell of the point at the block's middle.
TEST(SampleCity, TrafficDensityFollowsTheStreets)
{
    const SampleCity& city = City();
    const std::vector<std::uint8_t> map = datagen::CityTrafficDensity(city);
    ASSERT_EQ(map.size(), 40000u);
    const auto at = [&](float x, float z) {
        const int column = std::clamp(static_cast<int>((x + SampleCity::kWorldSize / 2) / SampleCity::kCellSize / 3), 0, 199);
        const int row = std::clamp(static_cast<int>((SampleCity::kWorldSize / 2 - z) / SampleCity::kCellSize / 3), 0, 199);
        return map[static_cast<std::size_t>(row) * 200 + column];
    };
    EXPECT_GT(at(226.0f, -730.0f), 100) << "the start street";
    EXPECT_EQ(at(city.lakeX, city.lakeZ), 0) << "the lake park";
    // A main street's lane (every third line) is busier than a side street's at the same distance.
    const float mainX = SampleCity::CellCentreX(city.streetColumns[2]), sideX = SampleCity::CellCentreX(city.streetColumns[3]);
    const float z = SampleCity::CellCentreZ((city.streetRows[6] + city.streetRows[7]) / 2);
    EXPECT_GT(at(mainX, z), at(sideX, z));
    EXPECT_GT(at(sideX, z), 0);
    EXPECT_EQ(datagen::CityTrafficDensity(city), map) << "the same every build";
}

// ---- The kerbs where the game leaves the player's car ------------------------------------------------------

// The plan's route grid in the world, loaded and linked as the game loads it.
class SampleCityKerbs : public ::testing::Test {
protected:
    static void SetUpTestSuite() { grid_ = new ScopedRecordRouteGrid(datagen::CityRouteRecords(City())); }
    static void TearDownTestSuite()
    {
        delete grid_;
        grid_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(grid_->loaded()); }

    static const RouteCell& CellAt(int row, int column)
    {
        return g_Landscape.routeCells[row * kLandscapeGridStride + column];
    }

    // The intro's drive as the game plans it (game/EventDirectorIntro.cpp): from the lane or sidewalk nearest the
    // crashed car, looking towards the route start, over roads and sidewalks to the street nearest the garage.
    static std::vector<D3DXVECTOR3> IntroRoute()
    {
        static D3DXVECTOR3 points[kRoutePointCapacity];
        const D3DXVECTOR3 car(-215.0f, 30.0f, -459.0f), toward(-200.0f, 30.0f, -474.0f), garage(-86.0f, 17.0f, -383.0f);
        D3DXVECTOR3 from, to;
        std::uint32_t count = 0;
        if (!CRouteGrid::FindNearestWaypoint(car, toward, &from, kRouteLane, kRouteSidewalk, 10) ||
            !CRouteGrid::FindNearestWaypoint(garage, from, &to, kRouteRoadLike, kRouteSidewalk, 10) ||
            !CRouteGrid::FindPath(points, count, from, to, kRouteRoadLike, kRouteSidewalk, 0, 0, 2, 0.0f,
                                  kRoutePointCapacity))
            return {};
        return std::vector<D3DXVECTOR3>(points, points + count);
    }

    // Centre to centre, the nearest the traffic passes: it drives from lane cell to linked lane cell, a fifth of
    // the lane's width right of the line between them, either way.
    static float NearestTrafficLine(float x, float z)
    {
        float nearest = 1e9f;
        const int row = SampleCity::RowOf(z), column = SampleCity::ColumnOf(x);
        for (int r = row - 10; r <= row + 10; ++r)
            for (int c = column - 10; c <= column + 10; ++c) {
                const RouteCell& a = CellAt(r, c);
                for (int i = 0; i < a.linkCount; ++i) {
                    const RouteCell& b = g_Landscape.routeCells[a.links[i]];
                    const float ax = a.waypoint[0], az = a.waypoint[2];
                    const float dx = b.waypoint[0] - ax, dz = b.waypoint[2] - az, length = std::hypot(dx, dz);
                    const float along = ((x - ax) * dx + (z - az) * dz) / length;
                    const float across = ((x - ax) * dz - (z - az) * dx) / length;
                    const float beyond = std::max({0.0f, -along, along - length});
                    for (float side : {-1.0f, 1.0f})
                        nearest = std::min(nearest, std::hypot(beyond, across - side * a.LaneWidth() / 5.0f));
                }
            }
        return nearest;
    }

    static ScopedRecordRouteGrid* grid_;
};
ScopedRecordRouteGrid* SampleCityKerbs::grid_ = nullptr;

// The start, the intro's hand-over (the last point of its drive, where the scene stops the car) and the continued
// game's start: each in the inner column of a parking strip, on the right of the traffic going the car's way,
// far enough from every traffic line for the cars to pass with room, and near enough to a lane cell of the strip
// that the car driving off along the kerb is on the road.
TEST_F(SampleCityKerbs, TheGameLeavesTheCarAtAKerbOutOfTheTraffic)
{
    const std::vector<D3DXVECTOR3> intro = IntroRoute();
    ASSERT_GE(intro.size(), kIntroRoutePoints) << "the scene reads its route up to this point";
    const D3DXVECTOR3 handOver = intro[kIntroRoutePoints - 2], before = intro[kIntroRoutePoints - 3];
    struct Place {
        const char* what;
        float x, z, fx, fz; // where the car stands, and a point ahead of it
    } places[] = {
        {"start", 226.0f, -730.0f, 226.0f, -700.0f},
        {"intro's hand-over", handOver.x, handOver.z, handOver.x + (handOver.x - before.x),
         handOver.z + (handOver.z - before.z)},
        {"continued game", 461.0f, -1054.0f, 400.0f, -1254.0f},
    };
    constexpr float kRoom = 4.5f;      // centre to centre: two cars side by side with over 2.5 m between
    constexpr float kCarCentre = 1.0f; // metres above the ground, at the most
    const SampleCity& city = City();
    for (const Place& p : places) {
        SCOPED_TRACE(p.what);
        const int row = SampleCity::RowOf(p.z), column = SampleCity::ColumnOf(p.x);
        const datagen::RoadSegment* street = nullptr;
        for (const datagen::RoadSegment& s : city.roads)
            if (s.parkingSide != 0 && s.col0 == column - s.parkingSide * datagen::kParkingRoadOffset && row > s.row0 &&
                row < s.row1)
                street = &s;
        ASSERT_NE(street, nullptr) << "in the inner column of a parking strip at (" << p.x << ", " << p.z << ")";
        EXPECT_EQ(city.Kind(row, column), kRouteRoadLike);
        EXPECT_EQ(city.Parking(row, column), datagen::kParkingRoad);
        // The lane lies on the car's left, west of it facing north, east facing south: the kerb is on the right
        // of the traffic going the car's way.
        EXPECT_LT((p.fz - p.z) * (SampleCity::CellCentreX(street->col0) - p.x), 0.0f) << "the lane on the left";
        EXPECT_GE(NearestTrafficLine(p.x, p.z), kRoom);
        const D3DXVECTOR3 centre(p.x, city.GroundHeight(p.x, p.z) + kCarCentre, p.z);
        EXPECT_GE(CRouteGrid::GetRoadFactor(centre), 0.5f) << "on the road: no dust as it drives off";
    }
    // From point 52, where the scene puts the car down, the intro drives it up the garage street's kerb.
    for (std::uint32_t i = 52; i + 1 < kIntroRoutePoints; ++i) {
        EXPECT_EQ(city.Parking(SampleCity::RowOf(intro[i].z), SampleCity::ColumnOf(intro[i].x)), datagen::kParkingRoad)
            << "route point " << i;
        EXPECT_NEAR(intro[i].x, handOver.x, 0.01f) << "route point " << i;
    }
}

// A parking strip's lane cells are there for the dust rule alone: no kind-3 cell stands round one, so the game
// links none to them and no traffic route, made over links or searched over lane cells, runs along or into the
// strip. A car driving along the strip's inner column is on the road from its first lane cell to its last.
TEST_F(SampleCityKerbs, TheKerbLanesAreLinkedToNothingAndKeepTheStripOnTheRoad)
{
    const SampleCity& city = City();
    int kerbLanes = 0;
    for (int r = 1; r + 1 < SampleCity::kCells; ++r)
        for (int c = 1; c + 1 < SampleCity::kCells; ++c) {
            if (city.Parking(r, c) != datagen::kParkingLine)
                continue;
            ++kerbLanes;
            ASSERT_EQ(city.Kind(r, c), kRouteLane) << r << ", " << c;
            ASSERT_EQ(CellAt(r, c).linkCount, 0) << r << ", " << c;
            for (int nr = r - 1; nr <= r + 1; ++nr)
                for (int nc = c - 1; nc <= c + 1; ++nc)
                    ASSERT_TRUE((nr == r && nc == c) || city.Kind(nr, nc) != kRouteLane) << r << ", " << c;
        }
    EXPECT_GT(kerbLanes, 100);

    int strips = 0;
    for (const datagen::RoadSegment& s : city.roads) {
        if (s.parkingSide == 0)
            continue;
        ++strips;
        const float x = SampleCity::CellCentreX(s.col0 + s.parkingSide * datagen::kParkingRoadOffset);
        const float z0 = SampleCity::CellCentreZ(s.row1 - datagen::kParkingLineShort);
        const float z1 = SampleCity::CellCentreZ(s.row0 + datagen::kParkingLineShort);
        for (float z = z0; z <= z1; z += 1.0f) {
            const D3DXVECTOR3 centre(x, city.GroundHeight(x, z) + 1.0f, z);
            ASSERT_GE(CRouteGrid::GetRoadFactor(centre), 0.5f) << "at (" << x << ", " << z << ")";
        }
    }
    EXPECT_EQ(strips, 3 * 18) << "three streets from end to end";
}

// No level place eases into another's level ground, which would tilt it.
TEST(SampleCity, LevelPlacesLieApart)
{
    for (const datagen::LevelPlace& a : datagen::kLevelPlaces)
        for (const datagen::LevelPlace& b : datagen::kLevelPlaces)
            if (&a < &b) {
                EXPECT_GT(std::hypot(a.x - b.x, a.z - b.z), a.flatRadius + datagen::kLevelEase + b.flatRadius)
                    << a.what << " and " << b.what;
            }
}

} // namespace
