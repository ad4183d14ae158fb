#pragma once
// The game's binary mesh files: sixteen groups of parts sharing one triangle list per group, the bounds of
// every part, and sixteen marker-point lists.
//
// Layout (little-endian): int32 partCount[16], vertexCount[16], triangleCount[16]; for each used group its
// boxes (6 floats a part), centres (3 floats a part) and radii (1 float a part); for each used group its
// vertices (each part in turn, 32 bytes {x y z nx ny nz u v} a vertex, or once 44 bytes {x y z nx ny nz
// colour u0 v0 u1 v1} for a group stored in the type-7 layout) and its triangle list (uint16 triples);
// int32 pointCount[16] and the points (3 floats each).
//
// Shapes are wound so that their outside faces are counter-clockwise seen from outside, the faces the game's
// cull mode (clockwise removed) keeps.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace datagen {

inline constexpr int kMeshGroups = 16;
inline constexpr int kMeshPointLists = 16;

struct MeshVertex {
    float position[3];
    float normal[3];
    float uv[2];
    std::uint32_t colour = 0xFFFFFFFF; // type-7 layout only
    float uv2[2] = {0.0f, 0.0f};       // type-7 layout only
};

// Bounds of a part as the file stores them: the box of the vertices, its centre, the farthest vertex from it.
struct PartBounds {
    float box[6];
    float centre[3];
    float radius;
};
PartBounds ComputePartBounds(const std::vector<MeshVertex>& vertices);

struct MeshGroup {
    // Every part has as many vertices as the first; they share `indices`.
    std::vector<std::vector<MeshVertex>> parts;
    std::vector<std::uint16_t> indices;
    bool type7Layout = false; // one part, 44-byte vertices
    // The bounds stored for each part; left empty they are worked out from the vertices. A solid of the
    // compound shape may be a box alone: a part without vertices and these bounds.
    std::vector<PartBounds> bounds;
};

struct MeshFile {
    MeshGroup groups[kMeshGroups];
    std::vector<std::array<float, 3>> points[kMeshPointLists];
};

// False, with the reason, when parts of a group differ in vertex count, a group has more than 65535
// vertices, an index is out of range, a type-7 group has more than one part, or a group's given bounds do not
// match its parts.
bool WriteMesh(const MeshFile& mesh, std::vector<std::uint8_t>* out, std::string* error);

// One part built from shapes: append shapes, then move it into a group.
struct MeshPart {
    std::vector<MeshVertex> vertices;
    std::vector<std::uint16_t> indices;

    // Axis-aligned box, 24 vertices with face normals.
    void AddBox(const float min[3], const float max[3]);
    // Upright cylinder (y axis) standing on base, with caps.
    void AddCylinder(const float base[3], float radius, float height, int segments);
    void AddSphere(const float centre[3], float radius, int rings, int segments);
    // A convex outline of (x, z) corners, in either order, pushed up from y0 to y1, with caps.
    void AddExtrusion(const std::vector<std::array<float, 2>>& outline, float y0, float y1);
    // A side view of (z, y) points, z rising and y at least 0, pushed across from x0 to x1: its top (a flat
    // face a segment), the two sides, the base on y 0 and an end wall where an end stands above 0.
    void AddProfile(const std::vector<std::array<float, 2>>& profile, float x0, float x1);
};

// The part with every triangle turned round. Occluder parts (group 10) are never drawn: the silhouette
// test takes (b - a) x (c - a) as a face's outward normal, so they are wound against the drawn shapes.
MeshPart OccluderPart(MeshPart part);

// Group `group` := the part (one part); or appends it as a further part of the group (same vertex count,
// same triangle list expected).
void SetGroupPart(MeshFile* mesh, int group, const MeshPart& part);
void AddGroupPart(MeshFile* mesh, int group, const MeshPart& part);

} // namespace datagen
