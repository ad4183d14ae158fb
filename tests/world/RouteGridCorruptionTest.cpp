// The route grid reader swept with damaged versions of a valid route file (two grid rows of records, which
// the reader takes as a short file): it returns on every one and never links outside the grid.

#include "world/RouteGrid.h"

#include "world/LandscapeData.h"

#include "engine/Config.h"
#include "engine/FileManager.h"
#include "tests/CorruptionSweep.h"
#include "tests/TestSupport.h"
#include "tools/writers/ArchiveWriter.h"
#include "tools/writers/LandscapeWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

TEST(RouteGridCorruption, DamagedRouteFilesNeverBreakTheReader)
{
    ScopedTempDir dir;
    g_FileManager = 0;
    g_Files.Init();
    std::string error;
    ASSERT_TRUE(datagen::WriteFileBytes("Data/Landscape/WayPointsMap.dat", std::vector<std::uint8_t>(kWaypointMapBytes, 9),
                                        &error))
        << error;
    // Two rows: a lane along row 0 and a sidewalk along row 1.
    std::vector<datagen::RouteRecord> records(2 * 600);
    for (std::size_t i = 0; i < records.size(); ++i) {
        records[i].kind = i < 600 ? kRouteLane : kRouteSidewalk;
        records[i].column = static_cast<std::uint16_t>(i % 600);
        records[i].row = static_cast<std::uint16_t>(i / 600);
        records[i].linkCount = 200;
        records[i].lanePercent = 50;
    }
    const std::vector<std::uint8_t> valid = datagen::GlobalRouteBytes(records);

    std::unique_ptr<std::uint8_t[]> waypoints(new std::uint8_t[kWaypointMapBytes]);
    std::unique_ptr<RouteCell[]> cells(new RouteCell[kLandscapeGridCells]);
    const auto load = [&](const std::vector<std::uint8_t>& bytes, const std::string& what) {
        ASSERT_TRUE(datagen::WriteFileBytes("Data/Landscape/GlobalRoute.dat", bytes, &error)) << error;
        std::int32_t roads = -1, sidewalks = -1;
        CRouteGrid::Load(kLandscapeFolder, 600, waypoints.get(), cells.get(), &roads, &sidewalks);
        // Only the cells the file reached can be linked.
        for (int i = 0; i < 3 * 600; ++i) {
            const RouteCell& c = cells[i];
            ASSERT_LE(c.linkCount, kMaxRouteLinks) << what;
            for (int k = 0; k < c.linkCount; ++k)
                ASSERT_TRUE(c.links[k] >= 0 && c.links[k] < static_cast<std::int32_t>(kLandscapeGridCells)) << what;
        }
    };
    const CorruptionSweep sweep(valid);
    sweep.Truncations(load, 12);
    sweep.ByteChanges(load, 8);
    std::vector<std::uint8_t> oversize(kLandscapeGridCells * kRouteRecordBytes + 1, 0);
    load(oversize, "one byte more than the grid");
    g_Files.Shutdown();
}

} // namespace
