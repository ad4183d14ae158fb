/*
 * Checks the landscape readers by writing small files with the data writers and reading them back:
 * the grid description, the whole-map grids, the place colours, the sector meshes and the sector
 * object lists. Each reader answers Ok, Missing or Bad, and the tests also pin down what the
 * output holds after a refusal, which differs from reader to reader. Files are loose ones in a
 * temporary folder unless a test switches the global file mode and calls Init again. Several tests
 * reuse one output across reads on purpose, to see whether old contents stay or go.
 */
#include "world/LandscapeData.h"

#include "engine/Config.h"
#include "engine/FileManager.h"
#include "tests/TestSupport.h"
#include "tools/writers/ArchiveWriter.h"
#include "tools/writers/DataDirectoryWriter.h"
#include "tools/writers/LandscapeWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using datagen::SectorVertex;

constexpr const char* kSector = "Data/Landscape/03_12";

class LandscapeDataTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_FileManager = 0; // loose files under the test's folder
        g_Files.Init();
    }
    void TearDown() override { g_Files.Shutdown(); }

    // A failed write ends only this function, not the test that called it.
    void Write(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        std::string error;
        ASSERT_TRUE(datagen::WriteFileBytes(name, bytes, &error)) << error;
    }
    void WriteText(const std::string& name, const std::string& text) { Write(name, datagen::BytesOf(text)); }

    ScopedTempDir dir;
};

TEST_F(LandscapeDataTest, GridDescriptionReadFromArchive)
{
    datagen::DataDirectoryWriter out(dir.path());
    // Only the height is set here; the other numbers expected below are the writer's defaults.
    datagen::LandscapeDataValues values;
    values.maxHeight = 44.5f;
    ASSERT_TRUE(
        out.AddText(datagen::Archive::Objects, "Data/Landscape/LandscapeData.obj", datagen::LandscapeDataText(values)));
    ASSERT_TRUE(out.PackArchives());
    // SetUp opened the manager for loose files, so the mode is changed and Init run again once the
    // archives exist.
    g_FileManager = 1;
    g_Files.Init();

    LandscapeGrid grid;
    ASSERT_EQ(ReadLandscapeData(kLandscapeFolder, &grid), LandscapeFile::Ok);
    EXPECT_EQ(grid.cellsPerSide, 600);
    EXPECT_EQ(grid.sectorsPerSide, 20);
    EXPECT_EQ(grid.cellsPerSector, 30);
    EXPECT_FLOAT_EQ(grid.cellSize, 4.0f);
    EXPECT_FLOAT_EQ(grid.maxHeight, 44.5f);
}

TEST_F(LandscapeDataTest, GridDescriptionThatMakesNoGridIsRefused)
{
    struct Case {
        const char* what;
        int n, s, c;
        float cellSize;
    };
    // Most cases break one rule while keeping the others: 20 x 31 is 620, a true product but too
    // long a side; 40 x 40 is 1600 sectors; -20 x 30 is -600, which also multiplies out. 8 x
    // 536870987 is 2^32 + 600, which 32-bit arithmetic would take for 600.
    const Case cases[] = {
        {"more than 600 cells", 620, 20, 31, 4.0f},
        {"sectors times cells not the side", 600, 20, 29, 4.0f},
        {"more than 1024 sectors", 600, 40, 15, 4.0f},
        {"no cells per sector", 0, 20, 0, 4.0f},
        {"zero cell size", 600, 20, 30, 0.0f},
        {"negative side", -600, -20, 30, 4.0f},
        {"product that wraps to the side", 600, 8, 536870987, 4.0f},
        {"negative cell size", 600, 20, 30, -4.0f},
    };
    for (const Case& c : cases) {
        datagen::LandscapeDataValues v{c.n, c.s, c.c, c.cellSize, 40.0f};
        WriteText("Data/Landscape/LandscapeData.obj", datagen::LandscapeDataText(v));
        LandscapeGrid grid;
        // A value that no case contains, so any write to a refused record shows.
        grid.cellsPerSide = 7;
        // Only one capture can be open at a time, so each is closed by GetCapturedStderr before
        // the next begins.
        testing::internal::CaptureStderr();
        EXPECT_EQ(ReadLandscapeData(kLandscapeFolder, &grid), LandscapeFile::Bad) << c.what;
        EXPECT_NE(testing::internal::GetCapturedStderr().find("Data/Landscape/LandscapeData.obj"), std::string::npos)
            << c.what;
        EXPECT_EQ(grid.cellsPerSide, 7) << c.what << ": the record stays as it was";
    }

    // Cut after three values.
    const std::string text = datagen::LandscapeDataText({});
    // Each pass moves just behind the next newline, so cut ends up at the start of the fourth
    // line.
    std::size_t cut = 0;
    for (int i = 0; i < 3; ++i)
        cut = text.find('\n', cut) + 1;
    WriteText("Data/Landscape/LandscapeData.obj", text.substr(0, cut));
    LandscapeGrid grid;
    testing::internal::CaptureStderr();
    EXPECT_EQ(ReadLandscapeData(kLandscapeFolder, &grid), LandscapeFile::Bad);
    testing::internal::GetCapturedStderr();

    // The relative name works here as it does in the reader, and a file that is gone gives Missing
    // rather than Bad.
    std::remove("Data/Landscape/LandscapeData.obj");
    EXPECT_EQ(ReadLandscapeData(kLandscapeFolder, &grid), LandscapeFile::Missing);
    EXPECT_EQ(grid.cellsPerSide, 0);
}

TEST_F(LandscapeDataTest, WholeFileGrids)
{
    // The heights run from -10 to 234 in quarter steps, which floats hold exactly, so the vectors
    // can be compared with ==.
    std::vector<float> heights(kLandscapeGridCells);
    for (int i = 0; i < kLandscapeGridCells; ++i)
        heights[i] = static_cast<float>(i % 977) * 0.25f - 10.0f;
    Write("Data/Landscape/AltitudeMap.dat", datagen::AltitudeMapBytes(heights));
    std::vector<float> altitude(kLandscapeGridCells, 99.0f);
    ASSERT_EQ(ReadAltitudeMap(kLandscapeFolder, altitude.data()), LandscapeFile::Ok);
    EXPECT_EQ(altitude, heights);

    // A short file fills what it holds, whole floats only; the rest stays.
    std::vector<std::uint8_t> shortFile = datagen::AltitudeMapBytes({1.0f, 2.0f, 3.0f});
    // Ten bytes are two whole floats and half of the third.
    shortFile.resize(10);
    Write("Data/Landscape/AltitudeMap.dat", shortFile);
    std::fill(altitude.begin(), altitude.end(), 99.0f);
    ASSERT_EQ(ReadAltitudeMap(kLandscapeFolder, altitude.data()), LandscapeFile::Ok);
    EXPECT_EQ(altitude[0], 1.0f);
    EXPECT_EQ(altitude[1], 2.0f);
    EXPECT_EQ(altitude[2], 99.0f) << "the cut float is not read";

    // One float too many: refused, nothing changed.
    heights.push_back(5.0f);
    Write("Data/Landscape/AltitudeMap.dat", datagen::AltitudeMapBytes(heights));
    testing::internal::CaptureStderr();
    EXPECT_EQ(ReadAltitudeMap(kLandscapeFolder, altitude.data()), LandscapeFile::Bad);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Data/Landscape/AltitudeMap.dat"), std::string::npos);
    // Still the 99 filled in before the short read; the oversized file would have put -9.25 here.
    EXPECT_EQ(altitude[3], 99.0f);

    // Multiplying by 7 steps through all 256 byte values before repeating, so a shifted or partly
    // read map would not match.
    std::vector<std::uint8_t> places(kPlaceMapBytes);
    for (std::size_t i = 0; i < places.size(); ++i)
        places[i] = static_cast<std::uint8_t>(i * 7);
    Write("Data/Landscape/StaticObjectsPlaceMap.dat", places);
    Write("Data/Landscape/WayPointsMap.dat", places);
    // Comparing both maps with the same vector also requires the two sizes to be equal.
    std::vector<std::uint8_t> placeMap(kPlaceMapBytes), waypointMap(kWaypointMapBytes);
    EXPECT_EQ(ReadPlaceMap(kLandscapeFolder, placeMap.data()), LandscapeFile::Ok);
    EXPECT_EQ(ReadWaypointMap(kLandscapeFolder, waypointMap.data()), LandscapeFile::Ok);
    EXPECT_EQ(placeMap, places);
    EXPECT_EQ(waypointMap, places);

    // A single byte too many is enough for a refusal.
    places.push_back(0);
    Write("Data/Landscape/WayPointsMap.dat", places);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ReadWaypointMap(kLandscapeFolder, waypointMap.data()), LandscapeFile::Bad);
    testing::internal::GetCapturedStderr();

    std::remove("Data/Landscape/StaticObjectsPlaceMap.dat");
    testing::internal::CaptureStderr();
    EXPECT_EQ(ReadPlaceMap(kLandscapeFolder, placeMap.data()), LandscapeFile::Missing);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Open static objects place map error!"), std::string::npos);
}

// The reader allocates the block and hands it over through the unique_ptr. Unlike the altitude
// map, a short file is refused, not partly read.
TEST_F(LandscapeDataTest, PlaceColorsAreCompleteOrAbsent)
{
    std::vector<std::uint8_t> colors(kPlaceColorBytes);
    for (std::size_t i = 0; i < colors.size(); ++i)
        colors[i] = static_cast<std::uint8_t>(i);
    Write("Data/Landscape/PlaceColor.dat", colors);
    std::unique_ptr<std::uint8_t[]> read;
    ASSERT_EQ(ReadPlaceColors(&read), LandscapeFile::Ok);
    ASSERT_TRUE(read);
    EXPECT_EQ(std::memcmp(read.get(), colors.data(), colors.size()), 0);

    // On the first pass read still owns the good block from above, so finding it empty shows that
    // a refusal also drops earlier data.
    for (std::size_t size : {kPlaceColorBytes - 1, kPlaceColorBytes + 1}) {
        colors.resize(size);
        Write("Data/Landscape/PlaceColor.dat", colors);
        testing::internal::CaptureStderr();
        EXPECT_EQ(ReadPlaceColors(&read), LandscapeFile::Bad) << size;
        EXPECT_NE(testing::internal::GetCapturedStderr().find("PlaceColor.dat"), std::string::npos);
        EXPECT_FALSE(read);
    }
    std::remove("Data/Landscape/PlaceColor.dat");
    EXPECT_EQ(ReadPlaceColors(&read), LandscapeFile::Missing);
}

// Both numbers are padded to two digits, with the column in front: column 3, row 12 gives 03_12.
TEST_F(LandscapeDataTest, SectorFolderNamesColumnFirst)
{
    char folder[kLandscapePathSize];
    ASSERT_TRUE(MakeSectorFolder(folder, sizeof folder, kLandscapeFolder, 0, 7));
    EXPECT_STREQ(folder, "Data/Landscape/00_07");
    ASSERT_TRUE(MakeSectorFolder(folder, sizeof folder, kLandscapeFolder, 3, 12));
    EXPECT_STREQ(folder, "Data/Landscape/03_12");
    // The full name takes 20 characters and a terminator, so 8 bytes cannot hold it and the call
    // reports failure.
    char tiny[8];
    EXPECT_FALSE(MakeSectorFolder(tiny, sizeof tiny, kLandscapeFolder, 3, 12));
}

// A square with side 4 where bit 0 of the index picks x and bit 1 picks z, so vertex 3 is at (4,
// 0.05, 4). Colour and second texture coordinate also carry the index, which tells the vertices
// apart after reading.
std::vector<SectorVertex> Quad()
{
    std::vector<SectorVertex> v(4);
    for (int i = 0; i < 4; ++i) {
        v[i].position = {static_cast<float>(i & 1) * 4.0f, 0.05f, static_cast<float>(i >> 1) * 4.0f};
        v[i].diffuse = 0x80FF0000u + static_cast<std::uint32_t>(i);
        v[i].uv0 = {static_cast<float>(i & 1), static_cast<float>(i >> 1)};
        v[i].uv1 = {0.5f, 0.25f * static_cast<float>(i)};
    }
    return v;
}
// Two triangles sharing the edge between vertices 1 and 2.
const std::vector<std::uint16_t> kQuadIndices = {0, 1, 2, 2, 1, 3};

// The expected numbers come from different vertices and fields, so a wrong stride or field order
// would show: vertex 2 has colour 0x80FF0002, and vertex 3 has v1 = 0.25 x 3 = 0.75.
TEST_F(LandscapeDataTest, SectorMeshRoundTrip)
{
    Write(std::string(kSector) + "/Roads.msh", datagen::SectorMeshBytes(Quad(), kQuadIndices));
    SectorMesh mesh;
    ASSERT_EQ(ReadSectorMesh(kSector, "Roads.msh", &mesh), LandscapeFile::Ok);
    ASSERT_EQ(mesh.vertexCount, 4u);
    ASSERT_EQ(mesh.triangleCount, 2u);
    EXPECT_EQ(mesh.vertices[3].x, 4.0f);
    EXPECT_EQ(mesh.vertices[3].z, 4.0f);
    EXPECT_EQ(mesh.vertices[3].ny, 1.0f);
    EXPECT_EQ(mesh.vertices[2].diffuse, 0x80FF0002u);
    EXPECT_EQ(mesh.vertices[1].u0, 1.0f);
    EXPECT_EQ(mesh.vertices[3].v1, 0.75f);
    EXPECT_EQ(std::vector<std::uint16_t>(mesh.indices.get(), mesh.indices.get() + 6), kQuadIndices);
}

// The file is two 32-bit counts, then 44 bytes a vertex and 2 bytes an index, and its length has
// to match the counts exactly. The good quad takes 8 + 4 x 44 + 6 x 2 = 196 bytes.
TEST_F(LandscapeDataTest, SectorMeshWithWrongCountsIsRefused)
{
    const std::vector<std::uint8_t> good = datagen::SectorMeshBytes(Quad(), kQuadIndices);
    // Changes one count, at offset 0 for vertices or 4 for triangles, and leaves the length alone.
    // Five vertices would need 240 bytes and three triangles 202, so neither fits the 196 present.
    const auto withCount = [&](int at, std::uint32_t value) {
        std::vector<std::uint8_t> b = good;
        std::memcpy(b.data() + at, &value, 4);
        return b;
    };
    std::vector<std::uint8_t> truncated(good.begin(), good.end() - 1);
    std::vector<std::uint8_t> oversize = good;
    oversize.push_back(0);
    std::vector<std::uint8_t> badIndex = good;
    // The low byte of the last little-endian index; valid indices are 0 to 3.
    badIndex[good.size() - 2] = 4; // last index = vertex count
    // Six bytes end in the middle of the triangle count.
    std::vector<std::uint8_t> header(good.begin(), good.begin() + 6);
    // 65536 vertices and no triangles: the size matches, the count does not fit 16-bit indices.
    std::vector<std::uint8_t> tooMany(8 + 65536 * 44, 0);
    // Byte 2 of the little-endian vertex count, so 1 there means 65536.
    tooMany[2] = 1;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"truncated", truncated},
        {"oversize", oversize},
        {"vertex count too high", withCount(0, 5)},
        {"triangle count too high", withCount(4, 3)},
        {"huge triangle count", withCount(4, 0xFFFFFFFFu)},
        {"index beyond the vertices", badIndex},
        {"shorter than its counts", header},
        {"more vertices than 16-bit indices reach", tooMany},
    };
    for (const Case& c : cases) {
        Write(std::string(kSector) + "/SideWalks.msh", c.bytes);
        SectorMesh mesh;
        testing::internal::CaptureStderr();
        EXPECT_EQ(ReadSectorMesh(kSector, "SideWalks.msh", &mesh), LandscapeFile::Bad) << c.what;
        EXPECT_NE(testing::internal::GetCapturedStderr().find("03_12/SideWalks.msh"), std::string::npos) << c.what;
        EXPECT_EQ(mesh.vertexCount, 0u) << c.what;
        EXPECT_FALSE(mesh.vertices) << c.what;
    }
}

TEST_F(LandscapeDataTest, SectoringMeshNeedsTheRoads)
{
    const std::vector<std::uint8_t> quad = datagen::SectorMeshBytes(Quad(), kQuadIndices);
    Write(std::string(kSector) + "/RoadsSectoring.msh", quad);
    Write(std::string(kSector) + "/SideWalks.msh", quad);
    SectorMesh roads, sectoring, sideWalks;
    // RoadsSectoring.msh is on disk, so only the absence of the roads keeps it unread.
    ReadSectorMeshes(kSector, &roads, &sectoring, &sideWalks);
    EXPECT_EQ(roads.vertexCount, 0u);
    EXPECT_EQ(sectoring.vertexCount, 0u) << "not read without Roads.msh";
    EXPECT_EQ(sideWalks.vertexCount, 4u) << "read on its own";

    Write(std::string(kSector) + "/Roads.msh", quad);
    // sideWalks still holds four vertices from the first call; the second has to empty it when its
    // file is gone.
    std::remove((std::string(kSector) + "/SideWalks.msh").c_str());
    ReadSectorMeshes(kSector, &roads, &sectoring, &sideWalks);
    EXPECT_EQ(roads.vertexCount, 4u);
    EXPECT_EQ(sectoring.vertexCount, 4u);
    EXPECT_EQ(sideWalks.vertexCount, 0u);
}

// Cafes and garbage cans are read only with details on, houses and lamps either way. The
// coordinates are exact binary fractions, so positions can be compared with ==.
std::vector<datagen::PlacedObject> SomeObjects()
{
    return {
        {"Data/Static/Houses/01/Main.obj", {-1199.5f, 17.25f, 1024.0f}, {-1190.0f, 17.25f, 1030.5f}},
        {"Data/Static/Cafes/02/Main.obj", {12.0f, 3.5f, -740.125f}, {12.0f, 3.5f, -700.0f}},
        {"Data/Static/Garbages/01/Main.obj", {0.5f, -1.0f, 0.0f}, {1.0f, -1.0f, 0.0f}},
        {"Data/Static/Lamps/01/Main.obj", {225.0f, 14.0f, -733.0f}, {226.0f, 14.0f, -733.0f}},
    };
}

TEST_F(LandscapeDataTest, StaticObjectRecords)
{
    WriteText(std::string(kSector) + "/StaticObjects.obj", datagen::StaticObjectsText(SomeObjects()));
    std::vector<StaticObjectPlacement> placements;
    // The sector index is row x 20 + column, 243 here, which gives a seed of 243 x 123 = 29889.
    ASSERT_EQ(ReadStaticObjects(kSector, 12 * 20 + 3, 1, &placements), LandscapeFile::Ok);
    // Taken right after the read and compared with the first number of a fresh sequence, so it
    // matches only if the reader seeds and then draws nothing itself.
    const int next = std::rand();
    std::srand((12 * 20 + 3) * 123);
    EXPECT_EQ(next, std::rand()) << "seeded with the sector index x 123";

    ASSERT_EQ(placements.size(), 4u);
    EXPECT_STREQ(placements[0].path, "Data/Static/Houses/01/Main.obj");
    EXPECT_EQ(placements[0].position, D3DXVECTOR3(-1199.5f, 17.25f, 1024.0f));
    EXPECT_EQ(placements[0].target, D3DXVECTOR3(-1190.0f, 17.25f, 1030.5f));
    EXPECT_EQ(placements[1].position, D3DXVECTOR3(12.0f, 3.5f, -740.125f));
    EXPECT_STREQ(placements[3].path, "Data/Static/Lamps/01/Main.obj");

    // The vector still holds four placements from the read above; a size of two shows that they
    // are replaced, not added to. The lamp moves up from index 3 to 1.
    ASSERT_EQ(ReadStaticObjects(kSector, 0, 0, &placements), LandscapeFile::Ok);
    ASSERT_EQ(placements.size(), 2u) << "cafes and garbage cans need details";
    EXPECT_STREQ(placements[1].path, "Data/Static/Lamps/01/Main.obj");
}

TEST_F(LandscapeDataTest, StaticObjectListEnds)
{
    std::vector<StaticObjectPlacement> placements;
    EXPECT_EQ(ReadStaticObjects(kSector, 0, 1, &placements), LandscapeFile::Missing);

    WriteText(std::string(kSector) + "/StaticObjects.obj", datagen::StaticObjectsText({}));
    ASSERT_EQ(ReadStaticObjects(kSector, 0, 1, &placements), LandscapeFile::Ok);
    EXPECT_TRUE(placements.empty()) << "the end line right after the header";

    // Without the end line the list stops at the end of the data; a record cut short is dropped.
    std::string text = datagen::StaticObjectsText(SomeObjects(), false);
    WriteText(std::string(kSector) + "/StaticObjects.obj", text);
    ASSERT_EQ(ReadStaticObjects(kSector, 0, 1, &placements), LandscapeFile::Ok);
    EXPECT_EQ(placements.size(), 4u);
    // Appends a fifth record without its header: both texts begin with the same header, so the
    // position of the first "Model:" in one is its length in the other.
    text += datagen::StaticObjectsText({SomeObjects()[0]}, false).substr(text.find("Model:"));
    // Cuts the fifth record before its target, so it has a model but no complete placement and the
    // count stays at four.
    text.resize(text.rfind("Target:"));
    WriteText(std::string(kSector) + "/StaticObjects.obj", text);
    ASSERT_EQ(ReadStaticObjects(kSector, 0, 1, &placements), LandscapeFile::Ok);
    EXPECT_EQ(placements.size(), 4u);

    // Ten records over the limit: the extra ones are left out and the read still counts as Ok. The
    // lamp is used because the details setting does not filter it.
    std::vector<datagen::PlacedObject> many(kMaxSectorObjects + 10, SomeObjects()[3]);
    WriteText(std::string(kSector) + "/StaticObjects.obj", datagen::StaticObjectsText(many));
    ASSERT_EQ(ReadStaticObjects(kSector, 0, 1, &placements), LandscapeFile::Ok);
    EXPECT_EQ(placements.size(), static_cast<std::size_t>(kMaxSectorObjects));
}

} // namespace
