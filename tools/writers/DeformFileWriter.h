#pragma once
// A car's deformation file ("…Extra.dat"): the deformable body in five damage groups (painted body,
// unpainted parts, trim, windows, lamps) with each vertex's rest and dented position and the vertices
// that share its place.
//
// Layout (little-endian): uint32 V, T; uint32 groupVertexStart[5], groupVertexCount[5],
// groupFirstTriangle[5], groupTriangleCount[5]; V vertices of 36 bytes {x y z nx ny nz ARGB u v}; T
// triangles of three uint16 indices counted from their group's first vertex; V records of 40 bytes
// {rest[3] dented[3] damage links[4] linkCount reserved[3]}.

#include "tools/writers/MeshWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace datagen {

inline constexpr int kDamageGroups = 5;

struct DeformRecord {
    float rest[3];
    float dented[3];
    float damage = 0.0f;
    std::uint16_t links[4] = {};
    std::uint8_t linkCount = 0;
};

struct DeformFile {
    std::uint32_t groupVertexStart[kDamageGroups] = {};
    std::uint32_t groupVertexCount[kDamageGroups] = {};
    std::uint32_t groupFirstTriangle[kDamageGroups] = {};
    std::uint32_t groupTriangleCount[kDamageGroups] = {};
    std::vector<MeshVertex> vertices; // colour taken from MeshVertex::colour
    std::vector<std::uint16_t> indices;
    std::vector<DeformRecord> records;
};

// The groups one after another; every vertex dents toward centre by dentShare of its distance, and
// vertices at the same place (across groups too) are linked, at most four links each.
DeformFile BuildDeformFile(const MeshPart (&groups)[kDamageGroups], const float centre[3], float dentShare);

// Each triangle cut into four at its edge midpoints, levels times over; edges that two triangles share in
// place are cut at the same points, so the seams stay closed.
MeshPart SubdivideTriangles(const MeshPart& part, int levels);
// The painted body, trim and windows (groups 0, 2, 3) cut until their edges are near maxEdge, at most four
// levels, and fewer while the five groups would exceed the damage passes' vertex table.
void SubdivideForDents(MeshPart (&groups)[kDamageGroups], float maxEdge);

// The bytes exactly as the tables say; no checks, so tests can write damaged files.
std::vector<std::uint8_t> WriteDeformFile(const DeformFile& file);

} // namespace datagen
