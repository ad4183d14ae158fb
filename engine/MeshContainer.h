#pragma once
// The mesh cache: the game's binary mesh files read into D3DX meshes, one record per file name and vertex
// type, shared by reference count. Some groups have fixed roles: they feed triangle collision models, face
// normals and the Bullet shapes the physics users build on demand.

#include "platform/d3dx9/D3DX9Mesh.h"

#include <array>
#include <cstdint>
#include <vector>

class CollisionModel3D;
class btBvhTriangleMeshShape;
class btConvexHullShape;
class btCompoundShape;
class btTriangleIndexVertexArray;

// The vertex layout index 0..7 given to the loader.
using MeshVertexType = std::int32_t;
constexpr int kMeshVertexTypeCount = 8;
extern const DWORD g_VertexFVF[kMeshVertexTypeCount];

constexpr int kMeshGroupCount = 16;
constexpr int kMeshPointListCount = 16;

// Groups and point lists with fixed roles.
constexpr int kMeshGroupOccluders = 10;
constexpr int kMeshGroupCollision = 12;
constexpr int kMeshGroupCylinders = 13;
constexpr int kMeshGroupCentroidBoxes = 14; // counts only toward the centroid
constexpr int kMeshGroupBoxes = 15;
constexpr int kMeshPointsCentroid = 8;

// Margin of the Bullet shapes built from a mesh.
constexpr float kMeshShapeMargin = 0.05f;

using MeshPoint = std::array<float, 3>;

struct MeshRecord {
    MeshVertexType type = 0;
    char name[256] = {};
    std::int32_t id = 0;
    std::int32_t references = 1;
    DWORD fvf[kMeshGroupCount] = {};
    std::int32_t partCount[kMeshGroupCount] = {};
    std::vector<ID3DXMesh*> meshes[kMeshGroupCount]; // per group, partCount meshes (null for a bare solid)
    std::vector<CollisionModel3D*> collisionModels;  // group 12, one per part
    std::vector<std::vector<MeshPoint>> collisionNormals; // group 12: per part one unit normal per triangle
    std::vector<std::vector<MeshPoint>> occluderNormals;  // group 10, likewise
    std::vector<std::array<float, 6>> boxes[kMeshGroupCount]; // min x, y, z, max x, y, z
    std::vector<MeshPoint> sizes[kMeshGroupCount];
    std::vector<MeshPoint> centres[kMeshGroupCount];
    std::vector<float> radii[kMeshGroupCount];
    float boundMin[3] = {}, boundMax[3] = {}, boundSize[3] = {}, boundCentre[3] = {};
    float boundRadius = 0.0f;
    std::int32_t pointCount[kMeshPointListCount] = {};
    std::vector<MeshPoint> points[kMeshPointListCount];
    btBvhTriangleMeshShape* triangleShape = nullptr;
    btConvexHullShape* hullShape = nullptr;
    btCompoundShape* compoundShape = nullptr;
    float centroid[3] = {};
    MeshRecord* next = nullptr;

    // What the triangle shape reads; the record owns it.
    btTriangleIndexVertexArray* triangleArray = nullptr;
    std::vector<float> triangleVertices;       // x, y, z, 0 per vertex
    std::vector<std::int32_t> triangleIndices; // three per triangle

    MeshRecord() = default;
    MeshRecord(const MeshRecord&) = delete;
    MeshRecord& operator=(const MeshRecord&) = delete;
    ~MeshRecord() { Free(); }

    void Free();
    void BuildCollisionModels();
    void BuildOccluderNormals();
    void BuildTriangleMeshShape();
    void BuildConvexHullShape();
    void BuildCompoundShape();
};

class CMeshContainer {
public:
    std::int32_t nextId = 0;
    MeshRecord* head = nullptr;

    // Null when the file cannot be opened or is damaged (after the mesh error message); the record stays
    // cached either way.
    MeshRecord* LoadMesh(const char* path, MeshVertexType type, DWORD options, int optimise);
    // Ignores null and records the container does not hold.
    void ReleaseMesh(MeshRecord* record);
    void Release();
};

extern CMeshContainer g_MeshContainer;
