// The mesh loader swept with damaged versions of a valid two-group file: it returns on every one, and what
// it does accept is a record whose parts, bounds and points agree with each other.

#include "engine/MeshContainer.h"

#include "tests/CorruptionSweep.h"
#include "tests/engine/MeshFixture.h"

namespace {

class MeshContainerCorruptionTest : public MeshFixture {};

TEST_F(MeshContainerCorruptionTest, DamagedFilesNeverBreakTheLoader)
{
    datagen::MeshFile file;
    datagen::SetGroupPart(&file, 0, Quad());
    datagen::AddGroupPart(&file, 0, Quad(1));
    datagen::SetGroupPart(&file, 12, Box(0, 0, 0, 1, 1, 1));
    file.points[3] = {{1, 1, 1}};
    const std::vector<std::uint8_t> good = Bytes(file);

    // The count tables of the two used groups and a spare one, and the point count of list 3.
    const auto fields = [](const std::vector<std::uint8_t>& bytes) {
        std::vector<std::size_t> at;
        for (int g : {0, 12, 5})
            for (std::size_t table : {0u, 64u, 128u})
                at.push_back(table + 4 * g);
        at.push_back(bytes.size() - 12 - 64 + 4 * 3);
        return at;
    };

    // Group 0 again in the 44-byte layout, read as type 7 and optimised.
    datagen::MeshFile lightmapped = file;
    lightmapped.groups[0].parts.resize(1);
    lightmapped.groups[0].type7Layout = true;
    const std::vector<std::uint8_t> good7 = Bytes(lightmapped);

    int accepted = 0;
    MeshVertexType type = 0;
    int optimise = 0;
    const CorruptionSweep::Visit load = [&](const std::vector<std::uint8_t>& bytes, const std::string& what) {
        WriteBytes("bad.obj", bytes);
        MeshRecord* r = g_MeshContainer.LoadMesh("bad.obj", type, D3DXMESH_MANAGED, optimise);
        if (r) {
            ++accepted;
            for (int g = 0; g < kMeshGroupCount; ++g) {
                ASSERT_GE(r->partCount[g], 0) << what;
                ASSERT_EQ(r->meshes[g].size(), static_cast<std::size_t>(r->partCount[g])) << what;
                for (ID3DXMesh* m : r->meshes[g]) {
                    ASSERT_NE(m, nullptr) << what;
                    EXPECT_GT(m->GetNumVertices(), 0u) << what;
                }
            }
            for (int l = 0; l < kMeshPointListCount; ++l)
                ASSERT_EQ(r->points[l].size(), static_cast<std::size_t>(r->pointCount[l])) << what;
        }
        g_MeshContainer.Release();
    };
    CorruptionSweep(good).Binary(fields(good), load);
    type = 7;
    optimise = 1;
    CorruptionSweep(good7).Binary(fields(good7), load, 150, 60);
    EXPECT_GT(accepted, 0) << "changed vertex data still loads";

    WriteBytes("good.obj", good);
    EXPECT_NE(g_MeshContainer.LoadMesh("good.obj", 0, D3DXMESH_MANAGED, 0), nullptr) << "the fixture itself loads";
    WriteBytes("good7.obj", good7);
    EXPECT_NE(g_MeshContainer.LoadMesh("good7.obj", 7, D3DXMESH_MANAGED, 1), nullptr) << "the type-7 fixture loads";
}

} // namespace
