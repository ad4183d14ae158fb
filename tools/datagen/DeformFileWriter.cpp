/*
 * Joins the damage groups of a car mesh into one vertex and index list, derives a deform record
 * for each vertex, and turns the result into bytes. BuildDeformFile fills the DeformFile and
 * WriteDeformFile serialises it in a fixed order: counts, group tables, vertices, indices,
 * records. The Put helpers append each value in little-endian order.
 */
#include "tools/datagen/DeformFileWriter.h"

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
    // Copying the bits with memcpy avoids the undefined behaviour of reading a float through an
    // integer pointer.
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    PutU32(out, v);
}

} // namespace

DeformFile BuildDeformFile(const MeshPart (&groups)[kDamageGroups], const float centre[3], float dentShare)
{
    DeformFile file;
    for (int g = 0; g < kDamageGroups; ++g) {
        // Starts are taken before the group is appended: after a first group of 100 vertices the
        // second starts at 100. Triangle values are index counts divided by 3.
        file.groupVertexStart[g] = static_cast<std::uint32_t>(file.vertices.size());
        file.groupVertexCount[g] = static_cast<std::uint32_t>(groups[g].vertices.size());
        file.groupFirstTriangle[g] = static_cast<std::uint32_t>(file.indices.size() / 3);
        file.groupTriangleCount[g] = static_cast<std::uint32_t>(groups[g].indices.size() / 3);
        file.vertices.insert(file.vertices.end(), groups[g].vertices.begin(), groups[g].vertices.end());
        // Indices are copied as given; groupVertexStart is not added to them.
        file.indices.insert(file.indices.end(), groups[g].indices.begin(), groups[g].indices.end());
    }
    // Groups vertices by exactly equal position, so copies of one point that differ in normal or
    // uv can find each other.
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
            // A share of 0 keeps the rest position and 1 reaches the centre: from 2 towards 0 with
            // share 0.25 gives 1.5.
            r.dented[k] = p[k] + (centre[k] - p[k]) * dentShare;
        }
        // Links go to the lowest other indices at the same point, four at most, and never to the
        // vertex itself.
        for (std::uint16_t other : places[{p[0], p[1], p[2]}])
            if (other != i && r.linkCount < 4)
                r.links[r.linkCount++] = other;
    }
    return file;
}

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
        // Three zero bytes pad the link count to four.
        const std::uint8_t tail[4] = {r.linkCount, 0, 0, 0};
        Put(&out, tail, 4);
    }
    return out;
}

} // namespace datagen
