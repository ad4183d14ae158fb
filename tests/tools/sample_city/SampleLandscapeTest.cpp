// The generated data set's landscape files read cleanly through the archives, as the game will read them.

#include "world/LandscapeData.h"
#include "world/RouteGrid.h"

#include "engine/Config.h"
#include "engine/FileManager.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

// Runs the data generator in a scratch directory, deletes its loose landscape folder and reads the
// landscape back through g_Files. The grid description is read first, because its maxHeight and
// cellsPerSide feed the altitude checks and the route grid load that follow. The altitude, place,
// colour and waypoint readers then run in turn on buffers this test allocates.
TEST(SampleLandscape, ReadsThroughTheArchives)
{
    const std::string tool = std::string(CORVANTA_BUILD_DIR) + "/tools/sample_city/make_sample_data";
    ASSERT_TRUE(std::filesystem::exists(tool)) << tool;
    ScopedTempDir dir;
    // The single quotes keep a build path with spaces as one shell word. The dot names the current
    // directory as the output place, which the relative Data paths below rely on.
    ASSERT_EQ(std::system(("'" + tool + "' .").c_str()), 0);
    std::filesystem::remove_all("Data/Landscape"); // only the archives from here on
    g_FileManager = 1;
    g_Files.Init();

    LandscapeGrid grid;
    ASSERT_EQ(ReadLandscapeData(kLandscapeFolder, &grid), LandscapeFile::Ok);
    // The three sizes have to agree: 20 sectors of 30 cells give 600 cells a side, or 2400 units
    // at 4 units a cell.
    EXPECT_EQ(grid.cellsPerSide, 600);
    EXPECT_EQ(grid.sectorsPerSide, 20);
    EXPECT_EQ(grid.cellsPerSector, 30);
    EXPECT_EQ(grid.cellSize, 4.0f);

    std::vector<float> altitude(kLandscapeGridCells, -100.0f);
    ASSERT_EQ(ReadAltitudeMap(kLandscapeFolder, altitude.data()), LandscapeFile::Ok);
    EXPECT_NEAR(*std::max_element(altitude.begin(), altitude.end()), grid.maxHeight, 0.001f);
    EXPECT_LT(*std::min_element(altitude.begin(), altitude.end()), grid.maxHeight * kWaterLevelFactor);

    std::vector<std::uint8_t> placeMap(kPlaceMapBytes);
    ASSERT_EQ(ReadPlaceMap(kLandscapeFolder, placeMap.data()), LandscapeFile::Ok);
    EXPECT_GT(std::count_if(placeMap.begin(), placeMap.end(), [](std::uint8_t b) { return b >= kPlaceTreeFirst; }),
              100);

    std::unique_ptr<std::uint8_t[]> colors;
    EXPECT_EQ(ReadPlaceColors(&colors), LandscapeFile::Ok);

    std::unique_ptr<std::uint8_t[]> waypoints(new std::uint8_t[kWaypointMapBytes]);
    std::unique_ptr<RouteCell[]> cells(new RouteCell[kLandscapeGridCells]);
    std::int32_t roads = 0, sidewalks = 0;
    ASSERT_EQ(CRouteGrid::Load(kLandscapeFolder, grid.cellsPerSide, waypoints.get(), cells.get(), &roads, &sidewalks),
              1);
    EXPECT_GT(roads, 1000);
    EXPECT_GT(sidewalks, 1000);
    g_Files.Shutdown();
}

} // namespace
