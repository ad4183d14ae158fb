// The landscape readers swept with damaged versions of valid files: the grid description, a sector mesh and
// a sector's object list. Each returns on every input; what it accepts is a record that holds together.

#include "world/LandscapeData.h"

#include "engine/Config.h"
#include "engine/FileManager.h"
#include "tests/CorruptionSweep.h"
#include "tests/TestSupport.h"
#include "tools/writers/ArchiveWriter.h"
#include "tools/writers/LandscapeWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Column 3, row 12; the reader takes the folder as a plain string, so no grid has to be loaded
// first.
constexpr const char* kSector = "Data/Landscape/03_12";
using Bytes = std::vector<std::uint8_t>;

class LandscapeDataCorruptionTest : public testing::Test {
protected:
    // The file mode is chosen before Init, here loose files rather than archives.
    void SetUp() override
    {
        g_FileManager = 0;
        g_Files.Init();
    }
    void TearDown() override { g_Files.Shutdown(); }
    // ASSERT_TRUE leaves only this function, so after a failed write the caller still goes on to
    // read.
    static void Write(const std::string& name, const Bytes& bytes)
    {
        std::string error;
        ASSERT_TRUE(datagen::WriteFileBytes(name, bytes, &error)) << error;
    }

    // As a member it is made before SetUp and removed after TearDown, so it outlives the file
    // manager's use of it.
    ScopedTempDir dir;
};

TEST_F(LandscapeDataCorruptionTest, DamagedGridDescriptions)
{
    // A consistent start: 20 sectors of 30 cells make the side of 600.
    const std::string valid = datagen::LandscapeDataText({600, 20, 30, 4.0f, 40.0f});
    CorruptionSweep(datagen::BytesOf(valid)).Text([&](const Bytes& bytes, const std::string& what) {
        Write("Data/Landscape/LandscapeData.obj", bytes);
        LandscapeGrid grid;
        if (ReadLandscapeData(kLandscapeFolder, &grid) != LandscapeFile::Ok)
            return;
        // An accepted grid is one the world can be cut into.
        EXPECT_GT(grid.cellsPerSide, 0) << what;
        EXPECT_LE(grid.cellsPerSide, kLandscapeGridStride) << what;
        EXPECT_GT(grid.sectorsPerSide, 0) << what;
        // Multiplied in 64 bits, because a damaged pair such as 8 and 536870987 would wrap to
        // exactly 600 in 32 bits.
        EXPECT_EQ(static_cast<std::int64_t>(grid.sectorsPerSide) * grid.cellsPerSector, grid.cellsPerSide) << what;
        EXPECT_GT(grid.cellSize, 0.0f) << what;
    });
}

TEST_F(LandscapeDataCorruptionTest, DamagedSectorMeshes)
{
    // Three columns by two rows of points, 4 apart; the twelve indices below cut them into four
    // triangles.
    std::vector<datagen::SectorVertex> vertices(6);
    for (int i = 0; i < 6; ++i)
        vertices[i].position = {static_cast<float>(i % 3) * 4.0f, 0.0f, static_cast<float>(i / 3) * 4.0f};
    const std::vector<std::uint16_t> indices = {0, 3, 1, 1, 3, 4, 1, 4, 2, 2, 4, 5};
    const Bytes valid = datagen::SectorMeshBytes(vertices, indices);
    int accepted = 0;
    // 0 and 4 are the byte offsets of the vertex count and the triangle count.
    CorruptionSweep(valid).Binary({0, 4}, [&](const Bytes& bytes, const std::string& what) {
        Write(std::string(kSector) + "/Roads.msh", bytes);
        SectorMesh mesh;
        if (ReadSectorMesh(kSector, "Roads.msh", &mesh) != LandscapeFile::Ok) {
            EXPECT_EQ(mesh.vertexCount, 0u) << what;
            return;
        }
        ++accepted;
        ASSERT_LE(mesh.vertexCount, kMaxSectorMeshVertices) << what;
        // An index at or past the vertex count would make a draw read outside the vertices.
        for (std::uint32_t i = 0; i < mesh.triangleCount * 3; ++i)
            ASSERT_LT(mesh.indices[i], mesh.vertexCount) << what;
        // Touches each accepted vertex, so a buffer shorter than its count is read past its end
        // here, where a memory checker can see it.
        float sum = 0;
        for (std::uint32_t i = 0; i < mesh.vertexCount; ++i)
            sum += mesh.vertices[i].x;
        (void)sum;
    });
    // Without this the sweep would pass even if each version were refused and the checks above
    // never ran.
    EXPECT_GT(accepted, 0) << "changed vertex data still loads";
}

TEST_F(LandscapeDataCorruptionTest, DamagedObjectLists)
{
    const std::vector<datagen::PlacedObject> objects = {
        {"Data/Static/Houses/01/Main.obj", {-1199.5f, 17.25f, 1024.0f}, {-1190.0f, 17.25f, 1030.5f}},
        {"Data/Static/Cafes/02/Main.obj", {12.0f, 3.5f, -740.125f}, {12.0f, 3.5f, -700.0f}},
        {"Data/Static/Lamps/01/Main.obj", {225.0f, 14.0f, -733.0f}, {226.0f, 14.0f, -733.0f}},
    };
    const std::string valid = datagen::StaticObjectsText(objects);
    CorruptionSweep(datagen::BytesOf(valid)).Text([&](const Bytes& bytes, const std::string& what) {
        Write(std::string(kSector) + "/StaticObjects.obj", bytes);
        std::vector<StaticObjectPlacement> placements;
        // 3 is the sector index, which seeds std::rand, and 1 turns details on, so cafes are kept
        // too.
        if (ReadStaticObjects(kSector, 3, 1, &placements) != LandscapeFile::Ok)
            return;
        EXPECT_LE(placements.size(), static_cast<std::size_t>(kMaxSectorObjects)) << what;
        // The path is a fixed array; without a zero inside it, string functions would run on into
        // the next fields.
        for (const StaticObjectPlacement& p : placements)
            ASSERT_NE(std::memchr(p.path, 0, sizeof p.path), nullptr) << what;
    });
}

} // namespace
