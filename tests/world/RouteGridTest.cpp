/*
 * Checks how CRouteGrid::Load turns route records on disk into linked grid cells. The fixture
 * keeps a full grid of records in memory; a test edits some, writes them to a file in a temporary
 * folder, loads it and inspects the cells, links and two counts. Links are worked out from
 * neighbouring cells rather than taken from the file, so the tests cover their order, their limit
 * and the sidewalk corner rule. The later tests cover missing, short and oversize files and a grid
 * smaller than the stored one.
 */
#include "world/RouteGrid.h"

#include "world/LandscapeData.h"

#include "engine/Config.h"
#include "engine/FileManager.h"
#include "tests/TestSupport.h"
#include "tools/writers/ArchiveWriter.h"
#include "tools/writers/LandscapeWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

int Index(int row, int column) { return row * kLandscapeGridStride + column; }

class RouteGridTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_FileManager = 0;
        g_Files.Init();
        // Each record starts with the row and column that match its place: entry 3012 is row 5,
        // column 12. Tests then set only the cells they need.
        records.resize(datagen::kGridEntries);
        for (std::size_t i = 0; i < records.size(); ++i) {
            records[i].column = static_cast<std::uint16_t>(i % 600);
            records[i].row = static_cast<std::uint16_t>(i / 600);
        }
        WriteWaypoints();
    }
    void TearDown() override { g_Files.Shutdown(); }

    void Write(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        std::string error;
        // A fatal assertion returns from this helper alone; the calling test runs on with the
        // failure recorded.
        ASSERT_TRUE(datagen::WriteFileBytes(name, bytes, &error)) << error;
    }
    void WriteWaypoints() { Write("Data/Landscape/WayPointsMap.dat", std::vector<std::uint8_t>(kWaypointMapBytes, 9)); }
    // Changes only the record in memory; the loader sees it once the records are written out
    // again.
    void Set(int row, int column, std::uint8_t kind) { records[Index(row, column)].kind = kind; }
    int Load()
    {
        Write("Data/Landscape/GlobalRoute.dat", datagen::GlobalRouteBytes(records));
        // Always loads the full 600 cells a side; tests that need another size or a hand-made file
        // call CRouteGrid::Load themselves.
        return CRouteGrid::Load(kLandscapeFolder, 600, waypointMap.get(), cells.get(), &roadCount, &sidewalkCount);
    }
    std::vector<int> Links(int row, int column) const
    {
        const RouteCell& c = cells[Index(row, column)];
        // Copies just the first linkCount slots, so comparing the result checks both the number of
        // links and their order.
        return std::vector<int>(c.links, c.links + c.linkCount);
    }

    ScopedTempDir dir;
    std::vector<datagen::RouteRecord> records;
    std::unique_ptr<std::uint8_t[]> waypointMap{new std::uint8_t[kWaypointMapBytes]};
    std::unique_ptr<RouteCell[]> cells{new RouteCell[kLandscapeGridCells]};
    // Starting at -1 makes a count of 0 proof that the loader wrote it.
    std::int32_t roadCount = -1, sidewalkCount = -1;
};

TEST_F(RouteGridTest, RecordsAreReadAndLanesLinked)
{
    // A lane along row 5 from column 10 to 14, a sidewalk beside it on row 7.
    for (int c = 10; c <= 14; ++c) {
        Set(5, c, kRouteLane);
        Set(7, c, kRouteSidewalk);
    }
    datagen::RouteRecord& r = records[Index(5, 12)];
    r.waypoint = {1.5f, 2.5f, -3.5f};
    r.lanePercent = 40;
    // Junk that must not survive: the expected links below come from the neighbours alone.
    r.linkSlots = {0xDEADBEEF, 0x12345678, 0xFFFFFFFF, 7};
    r.linkCount = 4;
    r.column = 99; // wrong on purpose: the record's place counts
    r.row = 1;
    // A kind without links that carries a link count and junk slots in the file.
    records[Index(10, 20)].kind = kRouteNone;
    records[Index(10, 20)].linkCount = 7;
    records[Index(10, 20)].linkSlots = {1, 2, 3, 4};
    records[Index(11, 20)].kind = kRouteRoadLike;
    records[Index(11, 20)].linkCount = 200;

    ASSERT_EQ(Load(), 1);
    EXPECT_EQ(waypointMap[12345], 9);
    // Five lane cells; the road-like cell at (11, 20) is not counted.
    EXPECT_EQ(roadCount, 5);
    EXPECT_EQ(sidewalkCount, 5);
    const RouteCell& lane = cells[Index(5, 12)];
    EXPECT_EQ(lane.kind, kRouteLane);
    EXPECT_EQ(lane.column, 12);
    EXPECT_EQ(lane.row, 5);
    EXPECT_EQ(lane.lanePercent, 40);
    EXPECT_EQ(lane.waypoint[0], 1.5f);
    EXPECT_EQ(lane.waypoint[2], -3.5f);
    // Neighbours are listed in row order, then column order, so column 11 comes before 13.
    EXPECT_EQ(Links(5, 12), (std::vector<int>{Index(5, 11), Index(5, 13)}));
    EXPECT_EQ(lane.links[2], -1);
    EXPECT_EQ(Links(5, 10), (std::vector<int>{Index(5, 11)})) << "a chain end";
    EXPECT_EQ(Links(7, 12), (std::vector<int>{Index(7, 11), Index(7, 13)})) << "sidewalks link to sidewalks";
    EXPECT_TRUE(Links(10, 20).empty());
    EXPECT_TRUE(Links(11, 20).empty());
    EXPECT_EQ(cells[Index(11, 20)].kind, kRouteRoadLike);
}

TEST_F(RouteGridTest, NeverMoreThanFourLinks)
{
    // A 3 x 3 block of lane cells: the middle one sees eight.
    for (int r = 20; r <= 22; ++r)
        for (int c = 30; c <= 32; ++c)
            Set(r, c, kRouteLane);
    ASSERT_EQ(Load(), 1);
    // The scan takes the three cells above, then the one to the west, and is full before it
    // reaches the east cell and the row below.
    EXPECT_EQ(Links(21, 31), (std::vector<int>{Index(20, 30), Index(20, 31), Index(20, 32), Index(21, 30)}));
    for (int r = 20; r <= 22; ++r)
        for (int c = 30; c <= 32; ++c)
            EXPECT_LE(cells[Index(r, c)].linkCount, kMaxRouteLinks);
}

TEST_F(RouteGridTest, SidewalkCornerLosesItsDiagonal)
{
    // An L: row 40 columns 50..53, column 50 rows 40..43. The corner's neighbours see each other.
    for (int i = 0; i < 4; ++i) {
        Set(40, 50 + i, kRouteSidewalk);
        Set(40 + i, 50, kRouteSidewalk);
    }
    // The same shape in lanes keeps its diagonal.
    for (int i = 0; i < 4; ++i) {
        Set(60, 50 + i, kRouteLane);
        Set(60 + i, 50, kRouteLane);
    }
    ASSERT_EQ(Load(), 1);
    // (41, 50) touches this cell diagonally but is left out, so a walker passes through the corner
    // cell instead of cutting it.
    EXPECT_EQ(Links(40, 51), (std::vector<int>{Index(40, 50), Index(40, 52)}));
    EXPECT_EQ(Links(41, 50), (std::vector<int>{Index(40, 50), Index(42, 50)}));
    EXPECT_EQ(Links(40, 50), (std::vector<int>{Index(40, 51), Index(41, 50)}));
    // Lanes keep the diagonal: (60, 50), (60, 52) and (61, 50) make three.
    EXPECT_EQ(cells[Index(60, 51)].linkCount, 3);
    EXPECT_EQ(cells[Index(61, 50)].linkCount, 3);
}

TEST_F(RouteGridTest, MissingShortAndOversizeFiles)
{
    Set(0, 0, kRouteLane);
    Set(0, 1, kRouteLane);
    Set(599, 599, kRouteLane);

    std::remove("Data/Landscape/WayPointsMap.dat");
    // The route file written here is valid, so the failure comes from the absent waypoint map.
    EXPECT_EQ(Load(), 0);
    EXPECT_EQ(cells[0].kind, kRouteNone) << "without the waypoint map the route file is not read";
    EXPECT_EQ(roadCount, 0);

    // Two rows and a half record: the rest of the grid stays empty.
    WriteWaypoints();
    std::vector<std::uint8_t> bytes = datagen::GlobalRouteBytes(records);
    bytes.resize(2 * 600 * kRouteRecordBytes + 20);
    Write("Data/Landscape/GlobalRoute.dat", bytes);
    ASSERT_EQ(CRouteGrid::Load(kLandscapeFolder, 600, waypointMap.get(), cells.get(), &roadCount, &sidewalkCount), 1);
    // Only the lanes at (0, 0) and (0, 1) lie in the two whole rows; the one at (599, 599) is cut
    // off.
    EXPECT_EQ(roadCount, 2);
    EXPECT_EQ(cells[Index(599, 599)].kind, kRouteNone);
    // Cells the file did not reach still get their own position.
    EXPECT_EQ(cells[Index(599, 599)].row, 599);

    bytes = datagen::GlobalRouteBytes(records);
    bytes.push_back(0);
    Write("Data/Landscape/GlobalRoute.dat", bytes);
    testing::internal::CaptureStderr();
    // A single extra byte rejects the whole file, and the lanes left by the previous load are
    // cleared as well.
    EXPECT_EQ(CRouteGrid::Load(kLandscapeFolder, 600, waypointMap.get(), cells.get(), &roadCount, &sidewalkCount), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Data/Landscape/GlobalRoute.dat"), std::string::npos);
    EXPECT_EQ(roadCount, 0);
    EXPECT_EQ(cells[0].kind, kRouteNone);
}

TEST_F(RouteGridTest, OnlyTheGridIsLinked)
{
    // With 300 cells a side, lanes beyond it are kept but not linked, and no link leaves the grid; the links
    // an earlier load of the whole grid gave them are gone too.
    Set(10, 298, kRouteLane);
    Set(10, 299, kRouteLane);
    Set(10, 300, kRouteLane);
    Set(10, 301, kRouteLane);
    Write("Data/Landscape/GlobalRoute.dat", datagen::GlobalRouteBytes(records));
    ASSERT_EQ(CRouteGrid::Load(kLandscapeFolder, 600, waypointMap.get(), cells.get(), &roadCount, &sidewalkCount), 1);
    // The full load links 301 to 300, which gives the smaller load a stale link to remove.
    ASSERT_EQ(Links(10, 301), (std::vector<int>{Index(10, 300)}));
    ASSERT_EQ(CRouteGrid::Load(kLandscapeFolder, 300, waypointMap.get(), cells.get(), &roadCount, &sidewalkCount), 1);
    // Columns 298 and 299 are inside the 300 cells; 300 and 301 are outside and not counted.
    EXPECT_EQ(roadCount, 2);
    EXPECT_EQ(Links(10, 299), (std::vector<int>{Index(10, 298)}));
    EXPECT_TRUE(Links(10, 301).empty());
}

} // namespace
