// The sample city's object placement: where the plan puts things, and the generated sector lists loaded
// back through the archives into scene objects.

#include "tools/datagen/CityObjects.h"
#include "tools/datagen/LandscapeWriter.h"
#include "tools/datagen/SampleCity.h"

#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/FileManager.h"
#include "engine/MeshContainer.h"
#include "game/Game.h"
#include "tests/TestDevice.h"
#include "world/EffectSections.h"
#include "world/LandscapeData.h"
#include "world/LandscapeSector.h"
#include "world/SceneObjectManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

namespace {

using datagen::SampleCity;

// One pass over the plan tallies objects by model path and checks each object's sector, ground
// cell and distance from the scripted places. The totals are judged after the loop, and a second
// search looks for the garage's work shop.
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
            // Lists run row by row, so the index is the sector column plus the sector row times
            // the sectors per side. Division comes first and truncates: with 30 cells to a sector,
            // cell row 65 falls in sector row 2, and only then is that multiplied.
            EXPECT_EQ(static_cast<std::size_t>(column / SampleCity::kCellsPerSector +
                                               row / SampleCity::kCellsPerSector * SampleCity::kSectorsPerSide),
                      s)
                << o.path << " at " << x << ", " << z;
            const std::uint8_t kind = city.Kind(row, column);
            // Only the cell under the object's own position is looked up, so a footprint that
            // overhangs the road is not noticed here.
            EXPECT_TRUE(kind != 2 && kind != 3) << o.path << " stands on the road at " << x << ", " << z;
            for (const datagen::ScriptedPlace& p : datagen::kScriptedPlaces)
                EXPECT_GT(std::hypot(p.x - x, p.z - z), 10.0f) << o.path << " blocks the " << p.what;
            const bool building = o.path.find("/Buildings/") != std::string::npos;
            // A box around the view from the start: x from 105 to 345 and z from -740 to -540.
            if (building && std::abs(x - 225.0f) < 120.0f && z > -740.0f && z < -540.0f)
                ++buildingsAhead;
        }
    }
    // Indexing the map inserts a zero for a path that was never placed, so a missing kind shows up
    // as a failed count.
    EXPECT_EQ(kinds["Data/Static/AvtoShops/01/Main.obj"], 1);
    EXPECT_EQ(kinds["Data/Static/WorkShops/01/Main.obj"], 2);
    EXPECT_GT(kinds["Data/Static/LampPosts/01/Main.obj"], 1000);
    for (const datagen::CityObjectKind& k : datagen::kCityBuildings)
        EXPECT_GT(kinds[k.path], 100) << k.path;
    EXPECT_GT(buildingsAhead, 5) << "the start camera looks along a street of buildings";

    // The garage of the intro is a work shop.
    const float gx = (city.garage.col0 + city.garage.col1 + 1) * 0.5f * SampleCity::kCellSize - SampleCity::kWorldSize / 2;
    // Rows count southward from the north edge, hence the subtraction, while columns grow with x.
    // The added 1 takes in the whole last cell: rows 10 to 13 have their middle at 12 cells, which
    // is 48 m from the edge with 4 m cells.
    const float gz = SampleCity::kWorldSize / 2 - (city.garage.row0 + city.garage.row1 + 1) * 0.5f * SampleCity::kCellSize;
    bool garage = false;
    for (const auto& list : sectors)
        for (const datagen::PlacedObject& o : list)
            garage |= o.path == datagen::kCityWorkShop.path && std::hypot(o.position[0] - gx, o.position[2] - gz) < 25;
    EXPECT_TRUE(garage);
}

// Loads each sector's list from the generated game folder and compares the number of objects
// created with a freshly built plan. The two agree only if the folder was generated from the same
// plan as this test is built with.
TEST(SampleCityObjects, SectorListsLoadIntoSceneObjects)
{
    namespace fs = std::filesystem;
    const fs::path game = fs::path(CORVANTA_BUILD_DIR) / "game";
    const fs::path previous = fs::current_path();
    // The engine opens its data by relative path, so the game folder must be the working directory
    // before the file manager starts.
    fs::current_path(game);
    ScopedNullDevice device;
    // The global only borrows the pointer from the local device, so it has to be cleared before
    // this test returns.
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
            // The same row by row index as the plan's lists, so planned[index] and this folder
            // describe one sector: with 20 sectors per side, column 3 of row 2 is 43.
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
    // These match the plan's two work shops and one auto shop, so the points are registered on
    // loading even though the objects themselves stay unlisted.
    EXPECT_EQ(g_SceneObjectManager.workShopPointCount, 2u);
    EXPECT_EQ(g_SceneObjectManager.traderPointCount, 1u);
    EXPECT_GT(total, 5000u);

    // A lamp post carries its light list and a cafe its chairs.
    bool lamp = false, cafe = false;
    // The flags limit the detailed checks to the first lamp post and the first cafe found. They
    // also prove, after the loop, that both kinds were met at all.
    for (const CLandscapeSector& s : sectors)
        for (CStaticObject* o : s.objects) {
            auto* scene = static_cast<CSceneObject*>(o);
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

    // Teardown starts with the sectors' objects, which hold physics bodies, while the physics is
    // still up. The shared managers follow, and the working directory is put back last for the
    // tests that run after this one.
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
