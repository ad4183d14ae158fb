/*
 * Writes MeshShape.dat files and loads them through CSectorCollisionMesh, to settle which are used
 * as stored, which get a new tree and which are refused. The fixture opens the file system and
 * builds a strip of eight squares at y 2; the tests turn it into file bytes, damage them where
 * needed and write them to the one path that Load reads. Loaded shapes are judged by rays dropped
 * onto the strip as well as by their fields. A tree that does not fit costs a rebuild, while wrong
 * counts, indices or sizes make Load return 0.
 */
#include "world/SectorCollisionMesh.h"

#include "engine/Config.h"
#include "engine/FileManager.h"
#include "tests/TestSupport.h"
#include "tools/writers/ArchiveWriter.h"
#include "tools/writers/LandscapeWriter.h"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletCollisionCommon.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Vertices = std::vector<std::array<float, 3>>;
constexpr const char* kSector = "Data/Landscape/05_06";
// Load is given the directory and adds the file name itself, so this path must stay in step with
// kSector.
constexpr const char* kFile = "Data/Landscape/05_06/MeshShape.dat";

// A row of count flat 4 x 4 squares along x at height y.
void Strip(int count, float y, Vertices* v, std::vector<std::uint32_t>* idx)
{
    for (int i = 0; i <= count; ++i) {
        v->push_back({4.0f * i, y, 0.0f});
        v->push_back({4.0f * i, y, 4.0f});
    }
    // Indices count from 0, so both lists must be empty on entry. Square i uses vertices 2i to 2i
    // + 3 and makes triangles 2i and 2i + 1, so a triangle number halved gives its square.
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(count); ++i)
        idx->insert(idx->end(), {2 * i, 2 * i + 2, 2 * i + 1, 2 * i + 1, 2 * i + 2, 2 * i + 3});
}

struct Hit : btTriangleRaycastCallback {
    Hit(const btVector3& from, const btVector3& to) : btTriangleRaycastCallback(from, to) {}
    btScalar reportHit(const btVector3&, btScalar fraction, int, int triangleIndex) override
    {
        hits += 1;
        // Returning the fraction shortens the ray, so a later report is a nearer one and the last
        // triangle stored belongs to the nearest hit.
        nearest = std::min(nearest, fraction);
        triangle = triangleIndex;
        return fraction;
    }
    int hits = 0;
    int triangle = -1;
    btScalar nearest = 1.0f;
};

// Fraction of a downward ray from y 10 to y -10 at (x, z), or -1 when it misses.
float DropAt(CSectorCollisionMesh& mesh, float x, float z, int* triangle = nullptr)
{
    // The ray is 20 long, so a surface at height y is met at (10 - y) / 20; y 2 gives 0.4.
    const btVector3 from(x, 10, z), to(x, -10, z);
    Hit hit(from, to);
    mesh.shape->performRaycast(&hit, from, to);
    if (triangle)
        *triangle = hit.triangle;
    return hit.hits ? hit.nearest : -1.0f;
}

class SectorCollisionMeshTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_FileManager = 0;
        g_Files.Init();
        Strip(8, 2.0f, &vertices, &indices);
    }
    void TearDown() override { g_Files.Shutdown(); }
    void Write(const std::vector<std::uint8_t>& bytes)
    {
        std::string error;
        ASSERT_TRUE(datagen::WriteFileBytes(kFile, bytes, &error)) << error;
    }

    // As a member the directory outlives TearDown, so the file system is shut down before the
    // directory goes.
    ScopedTempDir dir;
    Vertices vertices;
    std::vector<std::uint32_t> indices;
};

TEST_F(SectorCollisionMeshTest, StoredTreeIsUsedInPlace)
{
    Write(datagen::MeshShapeBytes(vertices, indices));
    CSectorCollisionMesh mesh;
    ASSERT_EQ(mesh.Load(kSector), 1);
    EXPECT_EQ(mesh.treeRebuilt, 0);
    EXPECT_NE(mesh.storedTree, nullptr);
    // Nine pairs of points make 18 vertices, and eight squares of two triangles make 48 indices.
    EXPECT_EQ(mesh.vertexCount, 18u);
    EXPECT_EQ(mesh.indexCount, 48u);
    int triangle = -1;
    // The eighth square runs from x 28 to 32, so the hit must be triangle 14 or 15. The strip ends
    // at 32, which is why the ray at 40 misses.
    EXPECT_NEAR(DropAt(mesh, 29.0f, 1.0f, &triangle), 0.4f, 1e-4f) << "the surface at y 2";
    EXPECT_EQ(triangle / 2, 7) << "the eighth square";
    EXPECT_EQ(DropAt(mesh, 40.0f, 1.0f), -1.0f);
    mesh.Release();
    EXPECT_EQ(mesh.shape, nullptr);
}

TEST_F(SectorCollisionMeshTest, TreeThatDoesNotFitIsRebuilt)
{
    const std::vector<std::uint8_t> good = datagen::MeshShapeBytes(vertices, indices);
    std::uint32_t treeSize;
    std::memcpy(&treeSize, good.data(), 4);
    const std::vector<std::uint8_t> tree(good.begin() + 4, good.begin() + 4 + treeSize);

    // A leaf pointing past the triangles: the first leaf node after the header.
    std::vector<std::uint8_t> badLeaf = tree;
    // The nodes follow the header and take 16 bytes each. The last 4 bytes are a triangle number
    // in a leaf and negative in an inner node, so the first value of 0 or more marks a leaf. The
    // mesh has 16 triangles, so 1000 is out of range.
    for (std::size_t at = sizeof(btQuantizedBvh); at + 16 <= badLeaf.size(); at += 16) {
        std::int32_t value;
        std::memcpy(&value, badLeaf.data() + at + 12, 4);
        if (value >= 0) {
            value = 1000;
            std::memcpy(badLeaf.data() + at + 12, &value, 4);
            break;
        }
    }
    std::vector<std::uint8_t> tooShort(tree.begin(), tree.begin() + 64);
    // Sixteen bytes are one node, so the header now asks for more data than the tree holds.
    std::vector<std::uint8_t> cut(tree.begin(), tree.end() - 16);
    std::vector<std::uint8_t> junk(tree.size(), 0xA5);
    // Built over more triangles than this mesh holds.
    Vertices bigV;
    std::vector<std::uint32_t> bigI;
    // Thirty squares give 60 triangles against the 16 of the mesh under test.
    Strip(30, 2.0f, &bigV, &bigI);
    const std::vector<std::uint8_t> big = datagen::MeshShapeBytes(bigV, bigI);
    std::uint32_t bigSize;
    std::memcpy(&bigSize, big.data(), 4);
    const std::vector<std::uint8_t> otherTree(big.begin() + 4, big.begin() + 4 + bigSize);

    // Built over the same triangles 48 m higher: every index fits, no box does.
    Vertices highV;
    std::vector<std::uint32_t> highI;
    Strip(8, 50.0f, &highV, &highI);
    const std::vector<std::uint8_t> high = datagen::MeshShapeBytes(highV, highI);
    // Cutting with the first tree's size is right only if both trees are equally long, which the
    // comparison of the file sizes confirms.
    const std::vector<std::uint8_t> highTree(high.begin() + 4, high.begin() + 4 + treeSize);
    ASSERT_EQ(high.size(), good.size());

    struct Case {
        const char* what;
        std::vector<std::uint8_t> tree;
    };
    const Case cases[] = {
        {"no tree", {}},
        {"shorter than the header", tooShort},
        {"a node missing", cut},
        {"junk bytes", junk},
        {"leaf beyond the triangles", badLeaf},
        {"tree of another mesh", otherTree},
        {"tree of the same triangles elsewhere", highTree},
    };
    for (const Case& c : cases) {
        Write(datagen::MeshShapeBytesWithTree(c.tree, vertices, indices));
        CSectorCollisionMesh mesh;
        ASSERT_EQ(mesh.Load(kSector), 1) << c.what;
        // A misfitting tree is no load error: the vertices and indices are sound, so a new tree is
        // built from them.
        EXPECT_EQ(mesh.treeRebuilt, 1) << c.what;
        EXPECT_NEAR(DropAt(mesh, 29.0f, 1.0f), 0.4f, 1e-4f) << c.what;
        // The two drops land in the last and the first square, and on different halves of their
        // squares, so the new tree is tried at both ends of the strip.
        EXPECT_NEAR(DropAt(mesh, 3.0f, 3.0f), 0.4f, 1e-4f) << c.what;
    }
}

TEST_F(SectorCollisionMeshTest, BadFilesAreRefused)
{
    const std::vector<std::uint8_t> good = datagen::MeshShapeBytes(vertices, indices);
    std::uint32_t treeSize;
    std::memcpy(&treeSize, good.data(), 4);
    // Returns a copy of the valid file with the 4-byte word at the given offset replaced, so each
    // case has a single fault.
    const auto patched = [&](std::size_t at, std::uint32_t value) {
        std::vector<std::uint8_t> b = good;
        std::memcpy(b.data() + at, &value, 4);
        return b;
    };
    std::vector<std::uint8_t> badIndex = good;
    // Indices are stored low byte first and the valid ones run from 0 to 17, so changing this one
    // byte makes the last index 18.
    badIndex[good.size() - 4] = 18; // the last index = the vertex count
    std::vector<std::uint8_t> oversize = good;
    oversize.push_back(0);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    // The huge index count is 4294967292, which divides by 3 and so passes as whole triangles;
    // times 4 bytes it wraps in 32 bits, so a size check must calculate wider.
    const Case cases[] = {
        {"truncated", std::vector<std::uint8_t>(good.begin(), good.end() - 4)},
        {"oversize", oversize},
        {"tree larger than the file", patched(0, 0x7FFFFFF0u)},
        {"vertex count too high", patched(4 + treeSize, 19)},
        {"huge index count", patched(8 + treeSize, 0xFFFFFFFCu)},
        {"index count not whole triangles", datagen::MeshShapeBytes(vertices, {0, 1, 2, 3})},
        {"no triangles", datagen::MeshShapeBytesWithTree({}, vertices, {})},
        {"index beyond the vertices", badIndex},
        {"only a few bytes", {1, 2, 3}},
    };
    for (const Case& c : cases) {
        Write(c.bytes);
        CSectorCollisionMesh mesh;
        // The output is captured because a refusal must also name the file on stderr.
        testing::internal::CaptureStderr();
        EXPECT_EQ(mesh.Load(kSector), 0) << c.what;
        EXPECT_NE(testing::internal::GetCapturedStderr().find(kFile), std::string::npos) << c.what;
        EXPECT_EQ(mesh.shape, nullptr) << c.what;
        EXPECT_EQ(mesh.vertices, nullptr) << c.what;
    }
    // The last case left its few bytes on disk; they are removed so that Load meets a missing
    // file.
    std::remove(kFile);
    CSectorCollisionMesh mesh;
    EXPECT_EQ(mesh.Load(kSector), 0);
}

TEST_F(SectorCollisionMeshTest, WriterIsDeterministic)
{
    // The bytes include the stored tree, so nothing that varies between calls, such as an address
    // or unset padding, may reach the file.
    EXPECT_EQ(datagen::MeshShapeBytes(vertices, indices), datagen::MeshShapeBytes(vertices, indices));
}

} // namespace
