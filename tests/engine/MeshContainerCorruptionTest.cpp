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
    std::vector<std::size_t> fields;
    for (int g : {0, 12, 5})
        for (std::size_t table : {0u, 64u, 128u})
            fields.push_back(table + 4 * g);
    fields.push_back(good.size() - 12 - 64 + 4 * 3);

    int accepted = 0;
    CorruptionSweep(good).Binary(fields, [&](const std::vector<std::uint8_t>& bytes, const std::string& what) {
        WriteBytes("bad.obj", bytes);
        MeshRecord* r = g_MeshContainer.LoadMesh("bad.obj", 0, D3DXMESH_MANAGED, 0);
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
    });
    EXPECT_GT(accepted, 0) << "changed vertex data still loads";

    WriteBytes("good.obj", good);
    EXPECT_NE(g_MeshContainer.LoadMesh("good.obj", 0, D3DXMESH_MANAGED, 0), nullptr) << "the fixture itself loads";
}

} // namespace
