/*
 * Turns five groups of mesh parts into the tables of a deformation file and then into bytes.
 * SubdivideForDents cuts the coarse groups in place, so that dents have enough vertices to move;
 * it has to run before BuildDeformFile, which joins the groups and derives the rest, dented and
 * link data from the final positions. WriteDeformFile only serialises that result. Throughout,
 * records runs parallel to vertices, while indices stay relative to their own group.
 */
#include "tools/writers/DeformFileWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

namespace datagen {

namespace {

void Put(std::vector<std::uint8_t>* out, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

// Shifts instead of a memory copy make the order little-endian on every host: 0x11223344 goes out
// as 44 33 22 11.
void PutU32(std::vector<std::uint8_t>* out, std::uint32_t v)
{
    const std::uint8_t b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
    Put(out, b, 4);
}

void PutU16(std::vector<std::uint8_t>* out, std::uint16_t v)
{
    const std::uint8_t b[2] = {std::uint8_t(v), std::uint8_t(v >> 8)};
    Put(out, b, 2);
}

void PutFloat(std::vector<std::uint8_t>* out, float f)
{
    std::uint32_t v;
    // Copies the bit pattern without breaking the aliasing rules; PutU32 then settles the byte
    // order.
    std::memcpy(&v, &f, 4);
    PutU32(out, v);
}

} // namespace

MeshPart SubdivideTriangles(const MeshPart& part, int levels)
{
    MeshPart current = part;
    for (int level = 0; level < levels; ++level) {
        MeshPart next;
        // The old vertices stay in front under their old numbers, so the corner indices of current
        // remain valid in next.
        next.vertices = current.vertices;
        // One entry per edge and level, so triangles that use the same two indices share one new
        // vertex. Seam vertices with separate indices get separate midpoints, which still coincide
        // because they come from equal positions.
        std::map<std::pair<std::uint16_t, std::uint16_t>, std::uint16_t> midpoints;
        const auto midpoint = [&](std::uint16_t a, std::uint16_t b) {
            const auto key = std::minmax(a, b);
            if (auto found = midpoints.find(key); found != midpoints.end())
                return found->second;
            // From the ordered pair, so both triangles of a shared edge get the very same point.
            const MeshVertex& p = next.vertices[key.first];
            const MeshVertex& q = next.vertices[key.second];
            // Whatever is not averaged below, such as the colour, comes from the end with the
            // lower index.
            MeshVertex m = p;
            float length = 0.0f;
            for (int k = 0; k < 3; ++k) {
                m.position[k] = (p.position[k] + q.position[k]) * 0.5f;
                m.normal[k] = p.normal[k] + q.normal[k];
                length += m.normal[k] * m.normal[k];
            }
            // Opposite normals cancel to length 0; the normal of p then stands in, which avoids a
            // division by zero.
            length = std::sqrt(length);
            for (int k = 0; k < 3; ++k)
                m.normal[k] = length > 0.0f ? m.normal[k] / length : p.normal[k];
            for (int k = 0; k < 2; ++k) {
                m.uv[k] = (p.uv[k] + q.uv[k]) * 0.5f;
                m.uv2[k] = (p.uv2[k] + q.uv2[k]) * 0.5f;
            }
            // The push may reallocate the vertices that p and q refer to, so it has to follow
            // their last use.
            next.vertices.push_back(m);
            // Indices are 16-bit, so a part has to stay within 65536 vertices. SubdivideForDents
            // keeps no cut of more than kMaxDeformVertices, so larger ones are discarded there.
            const auto index = static_cast<std::uint16_t>(next.vertices.size() - 1);
            midpoints[key] = index;
            return index;
        };
        for (std::size_t t = 0; t + 2 < current.indices.size(); t += 3) {
            const std::uint16_t a = current.indices[t], b = current.indices[t + 1], c = current.indices[t + 2];
            // A lone triangle 0 1 2 gets the midpoints 3, 4 and 5 and becomes 0 3 5, 3 1 4, 5 4 2
            // and 3 4 5.
            const std::uint16_t ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
            // The corners keep their order, so the winding stays.
            next.indices.insert(next.indices.end(), {a, ab, ca, ab, b, bc, ca, bc, c, ab, bc, ca});
        }
        current = std::move(next);
    }
    return current;
}

namespace {

float LongestEdge(const MeshPart& part)
{
    // A part without triangles keeps 0, which leads to no cutting in SubdivideForDents.
    float longest = 0.0f;
    for (std::size_t t = 0; t + 2 < part.indices.size(); t += 3)
        for (int e = 0; e < 3; ++e) {
            const float* p = part.vertices[part.indices[t + e]].position;
            const float* q = part.vertices[part.indices[t + (e + 1) % 3]].position;
            const float dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
            longest = std::max(longest, std::sqrt(dx * dx + dy * dy + dz * dz));
        }
    return longest;
}

constexpr std::size_t kMaxDeformVertices = 10000;
constexpr int kMaxLevels = 4;

} // namespace

void SubdivideForDents(MeshPart (&groups)[kDamageGroups], float maxEdge)
{
    int levels[kDamageGroups] = {};
    // A level halves every edge, so the count is the rounded-up log2 of longest edge over maxEdge,
    // which must be positive. An edge of 1.0 with maxEdge 0.3 gives log2(3.33) = 1.74, so two
    // levels and edges of 0.25. The lower limit of 1 keeps short edges from giving a negative
    // logarithm.
    for (int g : {0, 2, 3})
        levels[g] = std::clamp(static_cast<int>(std::ceil(std::log2(std::max(LongestEdge(groups[g]) / maxEdge, 1.0f)))), 0,
                               kMaxLevels);
    // Each pass cuts the untouched input again, since a cut cannot be undone. While the total is
    // too large the deepest group loses one level, the first one on a tie: {2,0,2,1,0} becomes
    // {1,0,2,1,0}, then {1,0,1,1,0}. The loop ends at the latest when all levels are 0, and the
    // groups are then taken whatever their size.
    for (;;) {
        MeshPart cut[kDamageGroups];
        std::size_t total = 0;
        for (int g = 0; g < kDamageGroups; ++g) {
            cut[g] = SubdivideTriangles(groups[g], levels[g]);
            total += cut[g].vertices.size();
        }
        int* deepest = std::max_element(levels, levels + kDamageGroups);
        if (total <= kMaxDeformVertices || *deepest == 0) {
            for (int g = 0; g < kDamageGroups; ++g)
                groups[g] = std::move(cut[g]);
            return;
        }
        --*deepest;
    }
}

DeformFile BuildDeformFile(const MeshPart (&groups)[kDamageGroups], const float centre[3], float dentShare)
{
    DeformFile file;
    for (int g = 0; g < kDamageGroups; ++g) {
        // The starts are read before this group is appended, so they count only the groups in
        // front of it.
        file.groupVertexStart[g] = static_cast<std::uint32_t>(file.vertices.size());
        file.groupVertexCount[g] = static_cast<std::uint32_t>(groups[g].vertices.size());
        file.groupFirstTriangle[g] = static_cast<std::uint32_t>(file.indices.size() / 3);
        file.groupTriangleCount[g] = static_cast<std::uint32_t>(groups[g].indices.size() / 3);
        file.vertices.insert(file.vertices.end(), groups[g].vertices.begin(), groups[g].vertices.end());
        file.indices.insert(file.indices.end(), groups[g].indices.begin(), groups[g].indices.end());
    }
    // Keyed by the exact coordinates, with no tolerance: points that differ in the last bit are
    // not linked.
    std::map<std::tuple<float, float, float>, std::vector<std::uint16_t>> places;
    for (std::size_t i = 0; i < file.vertices.size(); ++i) {
        const float* p = file.vertices[i].position;
        places[{p[0], p[1], p[2]}].push_back(static_cast<std::uint16_t>(i));
    }
    file.records.resize(file.vertices.size());
    for (std::size_t i = 0; i < file.vertices.size(); ++i) {
        DeformRecord& r = file.records[i];
        const float* p = file.vertices[i].position;
        for (int k = 0; k < 3; ++k) {
            r.rest[k] = p[k];
            // A share of 0 leaves the vertex in place and 1 puts it on the centre; 2.0 with centre
            // 0 and share 0.25 dents to 1.5.
            r.dented[k] = p[k] + (centre[k] - p[k]) * dentShare;
        }
    }
    // A dent moves a vertex and its links together, but not the links' own links: the vertices at one place
    // link in sets of at most five, each to all the others of its set, so no link is one-sided.
    for (const auto& [place, sharing] : places)
        for (std::size_t first = 0; first < sharing.size(); first += 5) {
            // Five is one more than the four link slots. Seven vertices at one place form a set of
            // five with four links each and a set of two with one link each; a vertex alone gets
            // none.
            const std::size_t end = std::min(first + 5, sharing.size());
            for (std::size_t a = first; a < end; ++a) {
                DeformRecord& r = file.records[sharing[a]];
                for (std::size_t b = first; b < end; ++b)
                    if (b != a)
                        r.links[r.linkCount++] = sharing[b];
            }
        }
    return file;
}

// The size is 88 + 76 V + 6 T bytes: counts and group tables, then 36 bytes per vertex and 40 per
// record. Three vertices and one triangle give 322. The second uv set is not written.
std::vector<std::uint8_t> WriteDeformFile(const DeformFile& file)
{
    std::vector<std::uint8_t> out;
    PutU32(&out, static_cast<std::uint32_t>(file.vertices.size()));
    PutU32(&out, static_cast<std::uint32_t>(file.indices.size() / 3));
    for (const auto* table : {file.groupVertexStart, file.groupVertexCount, file.groupFirstTriangle, file.groupTriangleCount})
        for (int g = 0; g < kDamageGroups; ++g)
            PutU32(&out, table[g]);
    for (const MeshVertex& v : file.vertices) {
        for (float f : v.position)
            PutFloat(&out, f);
        for (float f : v.normal)
            PutFloat(&out, f);
        PutU32(&out, v.colour);
        PutFloat(&out, v.uv[0]);
        PutFloat(&out, v.uv[1]);
    }
    for (std::uint16_t i : file.indices)
        PutU16(&out, i);
    for (const DeformRecord& r : file.records) {
        for (float f : r.rest)
            PutFloat(&out, f);
        for (float f : r.dented)
            PutFloat(&out, f);
        PutFloat(&out, r.damage);
        for (std::uint16_t l : r.links)
            PutU16(&out, l);
        // The link count and three zero bytes fill the record up to 40 bytes.
        const std::uint8_t tail[4] = {r.linkCount, 0, 0, 0};
        Put(&out, tail, 4);
    }
    return out;
}

} // namespace datagen
