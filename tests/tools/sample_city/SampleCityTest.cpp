#include "tools/sample_city/SampleCity.h"

#include "tools/sample_city/CityObjects.h"

#include "world/LandscapeData.h"
#include "world/RouteGrid.h"

#include "engine/Config.h"
#include "engine/FileManager.h"
#include "tests/TestSupport.h"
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
    EXPECT_EQ(city.Kind(SampleCity::RowOf(-740.0f), SampleCity::ColumnOf(225.0f)), kRouteLane)
        << "the start camera looks along a lane";
    EXPECT_EQ(city.Kind(SampleCity::RowOf(-700.0f), SampleCity::ColumnOf(225.0f)), kRouteLane);
    for (const datagen::CityBlock& b : city.blocks)
        if (b.cells.Contains(SampleCity::RowOf(-485.0f), SampleCity::ColumnOf(-145.0f)) ||
            b.cells.Contains(SampleCity::RowOf(-455.0f), SampleCity::ColumnOf(-145.0f))) {
            EXPECT_EQ(b.use, datagen::BlockUse::Park) << "the intro's cameras stand over it";
        }
    EXPECT_TRUE(city.garage.Contains(SampleCity::RowOf(-377.0f), SampleCity::ColumnOf(-78.0f) + 1))
        << "the garage door is where the intro's car turns in";
}

// Where the game leaves the player's car standing, with no brake held, the ground is level under the car and a
// few metres round it (a car with no brake rolls off the slightest fall), and it is road: the start, where the
// intro hands the car over (its drive ends by route point 66 in the street south of the garage), the continued
// game's start, and each shop's entrance, where leaving the shop puts the car.
TEST(SampleCity, TheGroundIsLevelWhereTheGameLeavesTheCarStanding)
{
    const SampleCity& city = City();
    struct Stand {
        std::string what;
        float x, z;
    };
    std::vector<Stand> stands = {{"start", 226.0f, -730.0f},
                                 {"intro's hand-over", -86.0f, -411.0f},
                                 {"continued game", 461.0f, -1054.0f}};
    for (const auto& sector : datagen::PlaceCityObjects(city))
        for (const datagen::PlacedObject& o : sector) {
            const bool trader = o.path == datagen::kCityTrader.path;
            if (!trader && o.path != datagen::kCityWorkShop.path)
                continue;
            const datagen::CityObjectKind& kind = trader ? datagen::kCityTrader : datagen::kCityWorkShop;
            const float fx = o.target[0] - o.position[0], fz = o.target[2] - o.position[2];
            const float ahead = (kind.halfDepth + datagen::kShopEntranceAhead) / std::hypot(fx, fz);
            stands.push_back({o.path + " entrance", o.position[0] + fx * ahead, o.position[2] + fz * ahead});
        }
    EXPECT_EQ(stands.size(), 6u) << "two work shops and an auto trader";

    constexpr float kReach = 8.0f; // metres round the car's centre: its wheels, and a little way off
    for (const Stand& s : stands) {
        const std::uint8_t kind = city.Kind(SampleCity::RowOf(s.z), SampleCity::ColumnOf(s.x));
        EXPECT_TRUE(kind == kRouteRoadLike || kind == kRouteLane) << s.what << " on the road";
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

    // Every lane cell is reached from the first car's over the loaded links, and links are mutual.
    const int start = SampleCity::Index(SampleCity::RowOf(-730.0f), SampleCity::ColumnOf(226.0f));
    ASSERT_EQ(cells[start].kind, kRouteLane);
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
    EXPECT_EQ(reached, roads);

    const RouteCell& lane = cells[start];
    EXPECT_NEAR(lane.waypoint[0], 226.0f, 2.0f);
    EXPECT_NEAR(lane.waypoint[2], -730.0f, 2.0f);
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

} // namespace
