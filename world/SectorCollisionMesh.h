#pragma once
// A sector's collision mesh from MeshShape.dat: its vertices and triangles and the Bullet triangle-mesh
// shape over them, with the bounding-volume tree stored in the file when that tree fits them and this
// Bullet build, else one built anew. The sector makes the rigid body, and skips the file in editor mode.

#include <cstdint>

class btBvhTriangleMeshShape;
class btQuantizedBvh;
class btTriangleIndexVertexArray;

constexpr int kCollisionVertexFloats = 4; // x, y, z and a spare float: 16-byte stride

class CSectorCollisionMesh {
public:
    CSectorCollisionMesh() = default;
    ~CSectorCollisionMesh() { Release(); }
    CSectorCollisionMesh(const CSectorCollisionMesh&) = delete;
    CSectorCollisionMesh& operator=(const CSectorCollisionMesh&) = delete;

    // "sectorFolder/MeshShape.dat". 1 with a shape; 0 when the file is missing or refused (with a message
    // naming it: counts that do not match the file size, no triangles, an index beyond the vertices).
    int Load(const char* sectorFolder);
    void Release();

    btBvhTriangleMeshShape* shape = nullptr;
    btTriangleIndexVertexArray* meshInterface = nullptr;
    float* vertices = nullptr;       // vertexCount x 4
    std::int32_t* indices = nullptr; // indexCount, three a triangle
    std::uint32_t vertexCount = 0;
    std::uint32_t indexCount = 0;
    std::uint8_t* storedTree = nullptr; // the file's tree, read in place; null when it was rebuilt
    btQuantizedBvh* storedBvh = nullptr;
    std::int32_t treeRebuilt = 0; // 1 when the stored tree did not validate

    // Whether a tree read in place fits blockSize bytes and this mesh: quantized, its counts giving exactly
    // blockSize, every node and subtree inside the node array, every leaf a triangle of the mesh that lies
    // inside the leaf's box.
    static bool IsValidTree(btQuantizedBvh* bvh, std::uint64_t blockSize, const float* vertices,
                            const std::int32_t* indices, std::uint32_t triangleCount);
};
