// The sector collision mesh reader swept with damaged versions of a valid MeshShape.dat, stored tree
// included: it returns on every one, and a shape it makes can be walked and ray-cast over its whole box.

#include "world/SectorCollisionMesh.h"

#include "engine/Config.h"
#include "engine/FileManager.h"
#include "tests/CorruptionSweep.h"
#include "tests/TestSupport.h"
#include "tools/writers/ArchiveWriter.h"
#include "tools/writers/LandscapeWriter.h"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletCollisionCommon.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Takes each triangle the walk hands over. The walk itself is what matters, because it makes the
// shape follow its tree and fetch the vertices.
struct CountTriangles : btTriangleCallback {
    void processTriangle(btVector3*, int, int) override { ++count; }
    int count = 0;
};

// Bullet takes the returned fraction as the new end of the ray, so triangles farther away are
// dropped after a hit.
struct AnyHit : btTriangleRaycastCallback {
    AnyHit(const btVector3& from, const btVector3& to) : btTriangleRaycastCallback(from, to) {}
    btScalar reportHit(const btVector3&, btScalar fraction, int, int) override { return fraction; }
};

TEST(SectorCollisionMeshCorruption, DamagedFilesNeverBreakTheReader)
{
    ScopedTempDir dir;
    g_FileManager = 0;
    g_Files.Init();
    std::vector<std::array<float, 3>> vertices;
    std::vector<std::uint32_t> indices;
    // Five pairs of points, 4 apart, make a flat strip of four squares from x 0 to 16 at y 1.
    for (int i = 0; i <= 4; ++i) {
        vertices.push_back({4.0f * i, 1.0f, 0.0f});
        vertices.push_back({4.0f * i, 1.0f, 4.0f});
    }
    for (std::uint32_t i = 0; i < 4; ++i)
        indices.insert(indices.end(), {2 * i, 2 * i + 2, 2 * i + 1, 2 * i + 1, 2 * i + 2, 2 * i + 3});
    const std::vector<std::uint8_t> valid = datagen::MeshShapeBytes(vertices, indices);
    // The file begins with the size of the tree in bytes. The tree follows at offset 4, then the
    // vertex count at 4 + treeSize and the index count at 8 + treeSize.
    std::uint32_t treeSize = 0;
    std::memcpy(&treeSize, valid.data(), 4);

    // The tree size, the counts after the tree, and the tree's own counts at a spread of its words.
    std::vector<std::size_t> fields = {0, 4 + treeSize, 8 + treeSize};
    for (std::size_t at = 4; at + 4 <= 4 + treeSize; at += 16)
        fields.push_back(at);

    // Counts the versions that loaded, so that a reader refusing everything cannot pass.
    int accepted = 0;
    CorruptionSweep(valid).Binary(fields, [&](const std::vector<std::uint8_t>& bytes, const std::string& what) {
        std::string error;
        ASSERT_TRUE(datagen::WriteFileBytes("Data/Landscape/00_00/MeshShape.dat", bytes, &error)) << error;
        CSectorCollisionMesh mesh;
        if (!mesh.Load("Data/Landscape/00_00")) {
            EXPECT_EQ(mesh.shape, nullptr) << what;
            // Leaves only the lambda; the sweep goes on with the next damaged version.
            return;
        }
        ++accepted;
        ASSERT_NE(mesh.shape, nullptr) << what;
        ASSERT_EQ(mesh.indexCount % 3, 0u) << what;
        // The indices are checked before the walk, which would read outside the vertices if one
        // were too large. The cast turns a negative index into a huge one, so the same comparison
        // catches it.
        for (std::uint32_t i = 0; i < mesh.indexCount; ++i)
            ASSERT_LT(static_cast<std::uint32_t>(mesh.indices[i]), mesh.vertexCount) << what;
        CountTriangles all;
        mesh.shape->processAllTriangles(&all, btVector3(-1e6f, -1e6f, -1e6f), btVector3(1e6f, 1e6f, 1e6f));
        // The rays fall on the first, second and fourth square. No hit is demanded, as damaged
        // vertices may have moved the surface.
        for (float x : {1.0f, 7.0f, 15.0f}) {
            const btVector3 from(x, 10, 2), to(x, -10, 2);
            AnyHit hit(from, to);
            mesh.shape->performRaycast(&hit, from, to);
        }
    }, 400, 200);
    EXPECT_GT(accepted, 0) << "changed vertex data still loads";
    g_Files.Shutdown();
}

} // namespace
