// The sample city's object placement: where the plan puts things, and the generated sector lists loaded
// back through the archives into scene objects.

#include "tools/sample_city/CityObjects.h"
#include "tools/sample_city/SampleCity.h"
#include "tools/writers/LandscapeWriter.h"

#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/FileManager.h"
#include "engine/MeshContainer.h"
#include "game/Game.h"
#include "tests/TestDevice.h"
#include "tests/tools/sample_city/ShopEntrances.h"
#include "world/EffectSections.h"
#include "world/LandscapeData.h"
#include "world/LandscapeSector.h"
#include "world/RouteGrid.h"
#include "world/SceneObjectManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

namespace {

using datagen::SampleCity;

TEST(SampleCityObjects, PlanFillsTheBlocksAndKeepsTheStreetsAndScenesClear)
{
    const SampleCity city;
    const auto sectors = datagen::PlaceCityObjects(city);
    ASSERT_EQ(sectors.size(), static_cast<std::size_t>(SampleCity::kSectorsPerSide * SampleCity::kSectorsPerSide));
    std::map<std::string, int> kinds;
    int buildingsAhead = 0;
    for (std::size_t s = 0; s < sectors.size(); ++s) {
        ASSERT_LE(sectors[s].size(), static_cast<std::size_t>(kMaxSectorObjects));
        for (const datagen::PlacedObject& o : sectors[s]) {
            ++kinds[o.path];
            const float x = o.position[0], z = o.position[2];
            const int column = SampleCity::ColumnOf(x), row = SampleCity::RowOf(z);
            EXPECT_EQ(static_cast<std::size_t>(column / SampleCity::kCellsPerSector +
                                               row / SampleCity::kCellsPerSector * SampleCity::kSectorsPerSide),
                      s)
                << o.path << " at " << x << ", " << z;
            const std::uint8_t kind = city.Kind(row, column);
            if (o.path != datagen::kCityJumpRamp.path) { // a ramp stands across its street
                EXPECT_TRUE(kind != 2 && kind != 3) << o.path << " stands on the road at " << x << ", " << z;
            }
            for (const datagen::ScriptedPlace& p : datagen::kScriptedPlaces)
                EXPECT_GT(std::hypot(p.x - x, p.z - z), 10.0f) << o.path << " blocks the " << p.what;
            const bool building = o.path.find("/Buildings/") != std::string::npos;
            if (building && std::abs(x - 225.0f) < 120.0f && z > -740.0f && z < -540.0f)
                ++buildingsAhead;
        }
    }
    EXPECT_EQ(kinds["Data/Static/AvtoShops/01/Main.obj"], 1);
    EXPECT_EQ(kinds["Data/Static/WorkShops/01/Main.obj"], 2);
    EXPECT_GT(kinds["Data/Static/LampPosts/01/Main.obj"], 1000);
    for (const datagen::CityObjectKind& k : datagen::kCityBuildings)
        EXPECT_GT(kinds[k.path], 100) << k.path;
    EXPECT_GT(buildingsAhead, 5) << "the start camera looks along a street of buildings";

    // The garage of the intro is a work shop.
    const float gx = (city.garage.col0 + city.garage.col1 + 1) * 0.5f * SampleCity::kCellSize - SampleCity::kWorldSize / 2;
    const float gz = SampleCity::kWorldSize / 2 - (city.garage.row0 + city.garage.row1 + 1) * 0.5f * SampleCity::kCellSize;
    bool garage = false;
    for (const auto& list : sectors)
        for (const datagen::PlacedObject& o : list)
            garage |= o.path == datagen::kCityWorkShop.path && std::hypot(o.position[0] - gx, o.position[2] - gz) < 25;
    EXPECT_TRUE(garage);
}

// Each shop stands back from its street behind a forecourt in its block. Its entrance, where leaving the shop
// puts the car facing the street, lies on the forecourt: the car there has all four wheels off the road and the
// sidewalk, the way from it onto the street is clear, and a car driven in off the street is within the shop
// check's reach of it (world/SceneObjectManager.cpp: 4 m from the car's centre, a metre above the ground) once
// its rear wheels are off the sidewalk. A trader's display cars stand clear of it.
TEST(SampleCityObjects, ShopsStandBackBehindTheirForecourts)
{
    const SampleCity city;
    const std::vector<ShopEntrance> shops = ShopEntrances(city);
    ASSERT_EQ(shops.size(), 3u);
    constexpr float kHalfLength = 2.5f, kHalfWidth = 1.0f, kHalfWheelBase = 1.5f; // the longest sample car
    const float reach = std::sqrt(4.0f * 4.0f - 1.0f);
    const auto kindAt = [&](float x, float z) { return city.Kind(SampleCity::RowOf(z), SampleCity::ColumnOf(x)); };
    const auto objects = datagen::PlaceCityObjects(city);
    for (const ShopEntrance& e : shops) {
        SCOPED_TRACE(e.path + " entrance at " + std::to_string(e.x) + ", " + std::to_string(e.z));
        for (float along : {-kHalfLength, kHalfLength})
            for (float across : {-kHalfWidth, kHalfWidth})
                EXPECT_EQ(kindAt(e.x + e.fx * along + e.fz * across, e.z + e.fz * along - e.fx * across), 0)
                    << "a wheel off the forecourt at " << along << ", " << across;
        // Straight on to the sidewalk's kerb, then over the sidewalk onto the road.
        float kerb = 0.0f;
        while (kindAt(e.x + e.fx * kerb, e.z + e.fz * kerb) == 0 && kerb < 50.0f)
            kerb += 0.25f;
        EXPECT_EQ(kindAt(e.x + e.fx * kerb, e.z + e.fz * kerb), kRouteSidewalk);
        EXPECT_GT(kerb, kHalfLength) << "the car's nose short of the sidewalk";
        EXPECT_LT(kerb - kHalfWheelBase, reach) << "a car driven in is within reach once off the sidewalk";
        const float road = kerb + SampleCity::kCellSize;
        const std::uint8_t beyond = kindAt(e.x + e.fx * road, e.z + e.fz * road);
        EXPECT_TRUE(beyond == kRouteRoadLike || beyond == kRouteLane) << "the street beyond the sidewalk";
        for (const auto& list : objects)
            for (const datagen::PlacedObject& o : list) {
                if (o.position[0] == e.shopX && o.position[2] == e.shopZ)
                    continue;
                const float dx = o.position[0] - e.x, dz = o.position[2] - e.z;
                const float along = dx * e.fx + dz * e.fz, across = dx * e.fz - dz * e.fx;
                EXPECT_FALSE(along > -kHalfLength - 2.0f && along < road && std::fabs(across) < 6.0f)
                    << o.path << " in the way at " << o.position[0] << ", " << o.position[2];
            }
        if (e.kind != &datagen::kCityTrader)
            continue;
        for (const auto& place : datagen::kTraderDisplayPlaces) {
            // Local +z along the forward axis, +x to its right.
            const float x = e.shopX + e.fz * place[0] + e.fx * place[2],
                        z = e.shopZ - e.fx * place[0] + e.fz * place[2];
            EXPECT_EQ(kindAt(x, z), 0) << "a display car on the forecourt";
            EXPECT_GT(std::hypot(x - e.x, z - e.z), 2 * kHalfLength + 1.0f) << "a display car clear of the entrance";
        }
    }
}

// Each jump ramp lies across a side street near the start with a straight run-up before it, its base
// following the street's slope and never above the ground; the start car's own street stays clear.
TEST(SampleCityObjects, JumpRampsStandAcrossSideStreetsNearTheStartOnTheGround)
{
    const SampleCity city;
    const datagen::CityObjectKind& k = datagen::kCityJumpRamp;
    int ramps = 0;
    for (const auto& list : datagen::PlaceCityObjects(city))
        for (const datagen::PlacedObject& o : list) {
            if (o.path != k.path)
                continue;
            ++ramps;
            const float x = o.position[0], z = o.position[2];
            SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(z));
            float fx = o.target[0] - x, fz = o.target[2] - z;
            const float run = std::hypot(fx, fz);
            fx /= run;
            fz /= run;
            const float slope = (o.target[1] - o.position[1]) / run;
            EXPECT_LT(std::hypot(x - 226.0f, z + 730.0f), 250.0f) << "within reach of the start";
            EXPECT_GT(std::abs(x - 226.0f), 20.0f) << "off the start car's street";
            // Lane cells from end to end along its facing, and the base on or just under the ground.
            for (float along = -k.halfDepth; along <= k.halfDepth; along += 1.0f) {
                const float px = x + fx * along, pz = z + fz * along;
                EXPECT_EQ(city.Kind(SampleCity::RowOf(pz), SampleCity::ColumnOf(px)), 3) << "at " << along;
                const float sunk = city.GroundHeight(px, pz) - (o.position[1] + slope * along);
                EXPECT_GE(sunk, 0.0f) << "at " << along;
                EXPECT_LT(sunk, 0.3f) << "at " << along;
            }
            // Room to get up to speed: 60 m of lane before it, one way or the other.
            int longest = 0;
            for (float way : {-1.0f, 1.0f}) {
                int cells = 0;
                for (float d = k.halfDepth; d < k.halfDepth + 60.0f; d += SampleCity::kCellSize, ++cells) {
                    const float px = x + way * fx * d, pz = z + way * fz * d;
                    if (city.Kind(SampleCity::RowOf(pz), SampleCity::ColumnOf(px)) != 3)
                        break;
                }
                longest = std::max(longest, cells);
            }
            EXPECT_EQ(longest, 15) << "the run-up holds no crossing";
        }
    EXPECT_EQ(ramps, static_cast<int>(std::size(datagen::kCityJumpRamps)));
}

TEST(SampleCityObjects, SectorListsLoadIntoSceneObjects)
{
    namespace fs = std::filesystem;
    const fs::path game = fs::path(CORVANTA_BUILD_DIR) / "game";
    const fs::path previous = fs::current_path();
    fs::current_path(game);
    ScopedNullDevice device;
    g_Render.device = device.get();
    g_FileManager = 1;
    g_Details = 1;
    g_Files.Init();
    ASSERT_EQ(g_Game.InitPhysics(), 1);
    ASSERT_EQ(g_SceneObjectManager.Init(), 1);

    const auto planned = datagen::PlaceCityObjects(SampleCity());
    std::vector<CLandscapeSector> sectors(planned.size());
    std::size_t total = 0;
    for (int row = 0; row < SampleCity::kSectorsPerSide; ++row)
        for (int column = 0; column < SampleCity::kSectorsPerSide; ++column) {
            const int index = column + row * SampleCity::kSectorsPerSide;
            char folder[kLandscapePathSize];
            ASSERT_TRUE(MakeSectorFolder(folder, sizeof folder, kLandscapeFolder, column, row));
            CLandscapeSector& sector = sectors[static_cast<std::size_t>(index)];
            sector.column = column;
            sector.row = row;
            const int created = sector.LoadObjects(folder, index, 1);
            ASSERT_EQ(created, static_cast<int>(planned[static_cast<std::size_t>(index)].size())) << folder;
            total += static_cast<std::size_t>(created);
        }
    EXPECT_EQ(g_SceneObjectManager.count, 0u) << "objects of inactive sectors are not listed";
    EXPECT_EQ(g_SceneObjectManager.workShopPointCount, 2u);
    EXPECT_EQ(g_SceneObjectManager.traderPointCount, 1u);
    EXPECT_GT(total, 5000u);

    // A lamp post carries its light list and a cafe its chairs.
    bool lamp = false, cafe = false, ramp = false;
    for (const CLandscapeSector& s : sectors)
        for (CStaticObject* o : s.objects) {
            auto* scene = static_cast<CSceneObject*>(o);
            if (!ramp && std::strstr(o->modelPath, "/Ramps/")) {
                ramp = true; // what the car's stunt check looks for, solid to ride up
                EXPECT_EQ(o->classCode, GCLASS_LANDSCAPE);
                EXPECT_EQ(o->typeCode, GTYPE_DECORS);
                EXPECT_NE(o->body, nullptr);
                EXPECT_EQ(o->mass, 0.0f);
            }
            if (!lamp && o->typeCode == GTYPE_LAMPPOST) {
                lamp = true;
                EXPECT_NE(o->lights, nullptr);
                EXPECT_GT(o->lights->range, 0.0f);
                EXPECT_NE(o->body, nullptr);
            }
            if (!cafe && std::strstr(o->modelPath, "/Cafes/")) {
                cafe = true;
                EXPECT_EQ(scene->partCount, 2u);
                EXPECT_NE(scene->partBodies[0], nullptr);
            }
        }
    EXPECT_TRUE(lamp);
    EXPECT_TRUE(cafe);
    EXPECT_TRUE(ramp);

    for (CLandscapeSector& s : sectors)
        s.ReleaseObjects();
    g_SceneObjectManager.DeleteAll();
    g_Game.ReleasePhysics();
    g_MeshContainer.Release();
    g_Files.Shutdown();
    g_Render.device = nullptr;
    fs::current_path(previous);
}

} // namespace
