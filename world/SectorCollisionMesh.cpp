/*
 * Reads a sector's triangles into owned buffers and puts a Bullet triangle-mesh shape over them.
 * Load checks the sizes and indices first, because the tree check and Bullet then index the arrays
 * without further tests. The stored tree is used where it lies in its block only after IsValidTree
 * accepts it; otherwise Bullet builds another from the same triangles. The shape and the mesh
 * interface point into the buffers rather than copying them, so everything lives until Release
 * takes it down, shape first.
 */
#include "world/SectorCollisionMesh.h"

#include "world/LandscapeData.h"

#include "engine/DebugLog.h"
#include "engine/FileManager.h"

#include <btBulletCollisionCommon.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kTreeAlignment = 16;
constexpr std::uint32_t kTreeSlack = 32;  // the in-place reader is given the block and this much more
constexpr float kTreeBoundsSlack = 1e-4f; // relative; quantized boxes are rounded outwards anyway

void ReportBadFile(const char* path)
{
    char text[kLandscapePathSize + 64];
    std::snprintf(text, sizeof text, "Bad landscape file %s!", path);
    ShowMessageBox(text, kLandscapeErrorCaption, MB_OK | MB_ICONERROR);
}

bool ReadExactly(void* buffer, std::size_t bytes, FileHandle handle)
{
    return g_Files.Read(buffer, 1, bytes, handle) == bytes;
}

// A tree built over other vertices has boxes that miss them; written so that NaN fails too.
bool LeafHoldsTriangle(const btQuantizedBvh& bvh, const btQuantizedBvhNode& leaf, const float* vertices,
                       const std::int32_t* indices)
{
    const btVector3 lo = bvh.unQuantize(leaf.m_quantizedAabbMin);
    const btVector3 hi = bvh.unQuantize(leaf.m_quantizedAabbMax);
    // Safe to index only because IsValidTree has tested the triangle number and Load the vertex
    // indices.
    const std::int32_t* triangle = indices + 3 * leaf.getTriangleIndex();
    for (int k = 0; k < 3; ++k) {
        const float* v = vertices + kCollisionVertexFloats * triangle[k];
        for (int axis = 0; axis < 3; ++axis) {
            // The slack grows with the coordinate: 0.0001 at 0, about 0.1 at 1000.
            const float slack = kTreeBoundsSlack * (1.0f + std::fabs(v[axis]));
            if (!(v[axis] >= lo[axis] - slack && v[axis] <= hi[axis] + slack))
                return false;
        }
    }
    return true;
}

// Where the tree's quantization flag lies in the stored class: a byte other than 0 or 1 there is no bool,
// and reading it as one is undefined.
struct BvhLayout : btQuantizedBvh {
    static std::size_t QuantizationFlagOffset()
    {
        static const btQuantizedBvh probe;
        // The member is protected, so it is named through the derived class; the pointer's type is
        // still the base's, and so it applies to the probe.
        const bool btQuantizedBvh::*flag = &BvhLayout::m_useQuantization;
        return static_cast<std::size_t>(reinterpret_cast<const std::uint8_t*>(&(probe.*flag)) -
                                        reinterpret_cast<const std::uint8_t*>(&probe));
    }
};

} // namespace

bool CSectorCollisionMesh::IsValidTree(btQuantizedBvh* bvh, std::uint64_t blockSize, const float* vertices,
                                       const std::int32_t* indices, std::uint32_t triangleCount)
{
    if (!bvh || !bvh->isQuantized())
        return false;
    QuantizedNodeArray& nodes = bvh->getQuantizedNodeArray();
    BvhSubtreeInfoArray& subtrees = bvh->getSubtreeInfoArray();
    const std::int64_t nodeCount = nodes.size();
    const std::int64_t subtreeCount = subtrees.size();
    if (nodeCount < 1 || subtreeCount < 0)
        return false;
    // Summed in 64 bits, so large counts from the file cannot wrap round to a matching size.
    const std::uint64_t expected = sizeof(btQuantizedBvh) +
                                   static_cast<std::uint64_t>(subtreeCount) * sizeof(btBvhSubtreeInfo) +
                                   static_cast<std::uint64_t>(nodeCount) * sizeof(btQuantizedBvhNode);
    if (expected != blockSize)
        return false;
    for (int i = 0; i < nodeCount; ++i) {
        const btQuantizedBvhNode& node = nodes[i];
        // The sign of one shared field tells a leaf (triangle index) from an inner node, whose
        // negated value is the number of nodes to skip. INT32_MIN has no positive counterpart, so
        // it is refused before being negated.
        if (node.isLeafNode()) {
            // The mesh interface made in Load has a single part, so any part but 0 would point
            // outside it.
            if (node.getPartId() != 0 || static_cast<std::uint32_t>(node.getTriangleIndex()) >= triangleCount)
                return false;
            if (!LeafHoldsTriangle(*bvh, node, vertices, indices))
                return false;
        } else if (node.m_escapeIndexOrTriangleIndex == INT32_MIN ||
                   static_cast<std::int64_t>(i) + node.getEscapeIndex() > nodeCount) {
            return false;
        }
    }
    for (int i = 0; i < subtreeCount; ++i) {
        // With 10 nodes, a subtree rooted at 8 with size 3 would end at 11 and is refused.
        const btBvhSubtreeInfo& s = subtrees[i];
        if (s.m_rootNodeIndex < 0 || s.m_subtreeSize < 1 ||
            static_cast<std::int64_t>(s.m_rootNodeIndex) + s.m_subtreeSize > nodeCount)
            return false;
    }
    return true;
}

int CSectorCollisionMesh::Load(const char* sectorFolder)
{
    // Loading again replaces the old mesh, and a failed load leaves the object empty.
    Release();
    char path[kLandscapePathSize];
    if (std::snprintf(path, sizeof path, "%s/MeshShape.dat", sectorFolder) >= static_cast<int>(sizeof path))
        return 0;
    std::uint32_t size = 0;
    const FileHandle h = g_Files.Open(path, kFileKindWorld, &size);
    if (h == -1)
        return 0;

    // Tree size, then after the tree the vertex and index counts.
    std::uint32_t treeSize = 0;
    std::uint32_t counts[2] = {};
    // Added in 64 bits: a tree size of 0xFFFFFFFF plus 12 would wrap to 11 in 32 and pass. The
    // test comes before the allocation, so the block is bounded by the file's size.
    bool ok =
        size >= 12 && ReadExactly(&treeSize, sizeof treeSize, h) && static_cast<std::uint64_t>(treeSize) + 12 <= size;
    if (ok) {
        // aligned_alloc wants a multiple of the alignment: a tree of 100 bytes takes 132 with the
        // slack, rounded up to 144.
        const std::size_t blockSize =
            (static_cast<std::size_t>(treeSize) + kTreeSlack + kTreeAlignment - 1) / kTreeAlignment * kTreeAlignment;
        storedTree = static_cast<std::uint8_t*>(std::aligned_alloc(kTreeAlignment, blockSize));
        std::memset(storedTree, 0, blockSize);
        ok = ReadExactly(storedTree, treeSize, h) && ReadExactly(counts, sizeof counts, h);
    }
    const std::uint64_t v = counts[0];
    const std::uint64_t n = counts[1];
    // The parts must fill the file exactly: a tree of 1000 bytes, 100 vertices and 300 indices
    // make 12 + 1000 + 1600 + 1200 = 3812.
    ok = ok && n > 0 && n % 3 == 0 && 12 + static_cast<std::uint64_t>(treeSize) + v * 16 + n * 4 == size;
    if (ok) {
        vertices = new float[v * kCollisionVertexFloats];
        indices = new std::int32_t[n];
        ok = ReadExactly(vertices, v * 16, h) && ReadExactly(indices, n * 4, h);
    }
    g_Files.Close(h);
    // As unsigned, a negative index becomes a huge one, so one comparison refuses both ends. With
    // no vertices every index fails.
    for (std::uint64_t i = 0; ok && i < n; ++i)
        ok = static_cast<std::uint32_t>(indices[i]) < v;
    if (!ok) {
        Release();
        ReportBadFile(path);
        return 0;
    }
    vertexCount = counts[0];
    indexCount = counts[1];
    const std::uint32_t triangleCount = indexCount / 3;
    meshInterface =
        new btTriangleIndexVertexArray(static_cast<int>(triangleCount), indices, 3 * sizeof(std::int32_t),
                                       static_cast<int>(vertexCount), vertices, kCollisionVertexFloats * sizeof(float));

    // The stored tree holds a copy of the class as one Bullet build laid it out; the in-place reader is
    // only given a block that can hold that header at all.
    if (treeSize >= sizeof(btQuantizedBvh) && storedTree[BvhLayout::QuantizationFlagOffset()] <= 1) {
        storedBvh = btQuantizedBvh::deSerializeInPlace(storedTree, treeSize + kTreeSlack, false);
        // Checked against the tree's own size, without the slack the reader was given.
        if (storedBvh && !IsValidTree(storedBvh, treeSize, vertices, indices, triangleCount)) {
            // The object lies inside storedTree, so its destructor is called by hand and the
            // memory is freed separately.
            storedBvh->~btQuantizedBvh();
            storedBvh = nullptr;
        }
    }
    if (storedBvh) {
        shape = new btBvhTriangleMeshShape(meshInterface, true, false);
        // The in-place reader makes the base class; the shape only calls base members.
        shape->setOptimizedBvh(reinterpret_cast<btOptimizedBvh*>(storedBvh));
    } else {
        // storedBvh is null here, so nothing refers to the block any more. The shape made below
        // builds and owns its tree.
        std::free(storedTree);
        storedTree = nullptr;
        treeRebuilt = 1;
        WriteDebugLogText("%s: stored collision tree does not fit, rebuilt\n", path);
        shape = new btBvhTriangleMeshShape(meshInterface, true, true);
    }
    shape->setMargin(0.0f);
    return 1;
}

void CSectorCollisionMesh::Release()
{
    // The shape refers to the tree and the mesh interface, and the interface to the arrays, so
    // users go before what they use. Each pointer is nulled, which makes a second call harmless.
    delete shape;
    shape = nullptr;
    if (storedBvh)
        storedBvh->~btQuantizedBvh();
    storedBvh = nullptr;
    std::free(storedTree);
    storedTree = nullptr;
    delete meshInterface;
    meshInterface = nullptr;
    delete[] vertices;
    vertices = nullptr;
    delete[] indices;
    indices = nullptr;
    vertexCount = 0;
    indexCount = 0;
    treeRebuilt = 0;
}
