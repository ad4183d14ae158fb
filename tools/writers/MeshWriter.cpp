/*
 * Builds triangle meshes from simple solids and turns grouped meshes into the bytes of a mesh
 * file. The MeshPart methods append vertices and indices to the part, so several shapes can share
 * one part; each goes through AddVertex for the index and AddTriangle for the winding.
 * SetGroupPart or AddGroupPart then copies the part into a MeshFile group, and WriteMesh checks
 * every used group before it writes the counts, bounds, vertices, triangles and marker points.
 * Nothing is shared between calls except the part or file passed in.
 */
#include "tools/writers/MeshWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace datagen {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr std::size_t kMaxVertices = 65535;

void PutInt(std::vector<std::uint8_t>* out, std::int32_t v)
{
    for (int i = 0; i < 4; ++i)
        out->push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
}

void PutFloat(std::vector<std::uint8_t>* out, float f)
{
    std::int32_t v;
    std::memcpy(&v, &f, 4);
    PutInt(out, v);
}

void PutFloats(std::vector<std::uint8_t>* out, const float* f, int n)
{
    for (int i = 0; i < n; ++i)
        PutFloat(out, f[i]);
}

struct Vec {
    float x, y, z;
};
Vec Sub(const float* a, const float* b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec Cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Appends the triangle so that (b - a) x (c - a) points against outward: counter-clockwise seen from outside
// in the left-handed frame, the faces the game's cull mode (clockwise removed) keeps.
void AddTriangle(MeshPart* part, std::uint16_t a, std::uint16_t b, std::uint16_t c, Vec outward)
{
    const auto& v = part->vertices;
    // Callers may give the corners in either order as long as outward is roughly right, since only
    // the sign of the dot product counts. A triangle without area gives 0 and keeps its order.
    const Vec n = Cross(Sub(v[b].position, v[a].position), Sub(v[c].position, v[a].position));
    if (Dot(n, outward) > 0.0f)
        std::swap(b, c);
    part->indices.insert(part->indices.end(), {a, b, c});
}

std::uint16_t AddVertex(MeshPart* part, float x, float y, float z, float nx, float ny, float nz, float u, float v)
{
    MeshVertex vertex{{x, y, z}, {nx, ny, nz}, {u, v}};
    part->vertices.push_back(vertex);
    // Indices are 16-bit and count from the start of the part, not of the shape. A part must stay
    // within kMaxVertices, which WriteMesh checks.
    return static_cast<std::uint16_t>(part->vertices.size() - 1);
}

} // namespace

PartBounds ComputePartBounds(const std::vector<MeshVertex>& vertices)
{
    // Starts zeroed, which is also the result for a part without vertices, and gives radius the 0
    // that the maximum below grows from.
    PartBounds b{};
    if (vertices.empty())
        return b;
    for (int k = 0; k < 3; ++k) {
        b.box[k] = std::numeric_limits<float>::max();
        // lowest(), not min(): for a float, min() is the smallest positive value, and a part lying
        // wholly below zero would get a wrong upper bound.
        b.box[k + 3] = std::numeric_limits<float>::lowest();
    }
    for (const MeshVertex& v : vertices)
        for (int k = 0; k < 3; ++k) {
            b.box[k] = std::min(b.box[k], v.position[k]);
            b.box[k + 3] = std::max(b.box[k + 3], v.position[k]);
        }
    for (int k = 0; k < 3; ++k)
        b.centre[k] = (b.box[k] + b.box[k + 3]) * 0.5f;
    // Needs a second pass because the centre is known only once the box is complete. The sphere is
    // around the box's centre, so it need not be the smallest one: vertices at x 0 and x 2 give
    // centre 1 and radius 1.
    for (const MeshVertex& v : vertices) {
        const Vec d = Sub(v.position, b.centre);
        b.radius = std::max(b.radius, std::sqrt(Dot(d, d)));
    }
    return b;
}

bool WriteMesh(const MeshFile& mesh, std::vector<std::uint8_t>* out, std::string* error)
{
    // Always returns false, so a check can report and leave in one statement; error may be null.
    const auto fail = [&](int group, const char* why) {
        if (error)
            *error = "mesh group " + std::to_string(group) + ": " + why;
        return false;
    };
    // All groups are checked before out is touched, so a failed call leaves the caller's buffer as
    // it was.
    for (int g = 0; g < kMeshGroups; ++g) {
        const MeshGroup& group = mesh.groups[g];
        if (group.parts.empty())
            continue;
        const std::size_t count = group.parts[0].size();
        if (count > kMaxVertices)
            return fail(g, "more than 65535 vertices");
        if (group.type7Layout && group.parts.size() != 1)
            return fail(g, "a type-7 group has one part");
        if (group.indices.size() % 3 != 0)
            return fail(g, "the triangle list is not made of triples");
        // The file has one vertex count a group, taken from the first part, so a part of another
        // size would shift everything read after it.
        for (const auto& part : group.parts)
            if (part.size() != count)
                return fail(g, "parts differ in vertex count");
        // The list is shared by all parts, so one check against the common count covers each of
        // them. A group whose part has no vertices can't have indices at all.
        for (std::uint16_t i : group.indices)
            if (i >= count)
                return fail(g, "an index is past the vertices");
        if (!group.bounds.empty() && group.bounds.size() != group.parts.size())
            return fail(g, "the given bounds are not one a part");
    }

    out->clear();
    // Three arrays of sixteen int32 come first, 192 bytes in all. Unused groups are written as 0
    // so that the position in each array stays the group number.
    for (const MeshGroup& group : mesh.groups)
        PutInt(out, static_cast<std::int32_t>(group.parts.size()));
    for (const MeshGroup& group : mesh.groups)
        PutInt(out, group.parts.empty() ? 0 : static_cast<std::int32_t>(group.parts[0].size()));
    for (const MeshGroup& group : mesh.groups)
        PutInt(out, group.parts.empty() ? 0 : static_cast<std::int32_t>(group.indices.size() / 3));
    for (const MeshGroup& group : mesh.groups) {
        // Given bounds win over computed ones. That is what lets a part without vertices keep a
        // real box, as ComputePartBounds would return zeros for it.
        std::vector<PartBounds> bounds = group.bounds;
        if (bounds.empty())
            for (const auto& part : group.parts)
                bounds.push_back(ComputePartBounds(part));
        // The bounds are stored by kind, not by part: two parts give 12 box floats, then 6 centre
        // floats, then 2 radii. Joining the three loops would change the layout.
        for (const PartBounds& b : bounds)
            PutFloats(out, b.box, 6);
        for (const PartBounds& b : bounds)
            PutFloats(out, b.centre, 3);
        for (const PartBounds& b : bounds)
            PutFloat(out, b.radius);
    }
    for (const MeshGroup& group : mesh.groups) {
        if (group.parts.empty())
            continue;
        for (const auto& part : group.parts)
            for (const MeshVertex& v : part) {
                PutFloats(out, v.position, 3);
                PutFloats(out, v.normal, 3);
                if (group.type7Layout) {
                    // The colour goes between the normal and the texture coordinates, bringing the
                    // vertex to 12 + 12 + 4 + 8 + 8 = 44 bytes; the other branch writes 32.
                    PutInt(out, static_cast<std::int32_t>(v.colour));
                    PutFloats(out, v.uv, 2);
                    PutFloats(out, v.uv2, 2);
                } else {
                    PutFloats(out, v.uv, 2);
                }
            }
        // Written once, after the vertices of all parts, because the parts share it.
        for (std::uint16_t i : group.indices) {
            out->push_back(static_cast<std::uint8_t>(i));
            out->push_back(static_cast<std::uint8_t>(i >> 8));
        }
    }
    // All the lengths come before the first point, with a 0 for an empty list.
    for (const auto& list : mesh.points)
        PutInt(out, static_cast<std::int32_t>(list.size()));
    for (const auto& list : mesh.points)
        for (const auto& p : list)
            PutFloats(out, p.data(), 3);
    return true;
}

void MeshPart::AddBox(const float min[3], const float max[3])
{
    // Per face: the axis, its side, and the two in-plane axes.
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side) {
            // The two in-plane axes follow the face's axis in cyclic order: for axis 1 (y), u is 2
            // (z) and w is 0 (x).
            const int u = (axis + 1) % 3, w = (axis + 2) % 3;
            float normal[3] = {0, 0, 0};
            normal[axis] = side ? 1.0f : -1.0f;
            std::uint16_t corner[4];
            // The corners run round the face: (min, min), (max, min), (max, max), (min, max) in u
            // and w. Corners 0 and 2 are therefore opposite, and the two triangles below split the
            // face along that diagonal. Each face has its own four vertices so that its normal
            // stays flat.
            for (int k = 0; k < 4; ++k) {
                float p[3];
                p[axis] = side ? max[axis] : min[axis];
                p[u] = (k == 1 || k == 2) ? max[u] : min[u];
                p[w] = (k >= 2) ? max[w] : min[w];
                corner[k] = AddVertex(this, p[0], p[1], p[2], normal[0], normal[1], normal[2],
                                      (k == 1 || k == 2) ? 1.0f : 0.0f, k >= 2 ? 0.0f : 1.0f);
            }
            const Vec out{normal[0], normal[1], normal[2]};
            AddTriangle(this, corner[0], corner[1], corner[2], out);
            AddTriangle(this, corner[0], corner[2], corner[3], out);
        }
}

void MeshPart::AddCylinder(const float base[3], float radius, float height, int segments)
{
    // Fewer than three segments would enclose no volume.
    segments = std::max(segments, 3);
    const float top = base[1] + height;
    // Sides: a column of two vertices per segment edge, the seam doubled for the texture.
    const std::uint16_t first = static_cast<std::uint16_t>(vertices.size());
    // Runs to s == segments inclusive: the last column lies where the first does but has u 1
    // instead of 0, so the last segment doesn't squeeze the whole texture in backwards.
    for (int s = 0; s <= segments; ++s) {
        const float a = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(segments);
        const float c = std::cos(a), n = std::sin(a);
        const float u = static_cast<float>(s) / static_cast<float>(segments);
        AddVertex(this, base[0] + c * radius, base[1], base[2] + n * radius, c, 0, n, u, 1);
        AddVertex(this, base[0] + c * radius, top, base[2] + n * radius, c, 0, n, u, 0);
    }
    for (int s = 0; s < segments; ++s) {
        // Each column is a bottom vertex followed by a top one, so segment s uses the four
        // vertices from first + 2 * s. The extra column means s + 1 needs no wrap.
        const std::uint16_t b0 = static_cast<std::uint16_t>(first + 2 * s), t0 = b0 + 1, b1 = b0 + 2, t1 = b0 + 3;
        // The direction at the middle of the segment is the normal of its flat face, which makes
        // it a sure guide for the winding.
        const float a = 2.0f * kPi * (static_cast<float>(s) + 0.5f) / static_cast<float>(segments);
        const Vec out{std::cos(a), 0, std::sin(a)};
        AddTriangle(this, b0, t0, t1, out);
        AddTriangle(this, b0, t1, b1, out);
    }
    // The caps get vertices of their own because their normals point along y while those of the
    // sides point outward. With 8 segments the sides take 18 vertices and the caps 9 each, 36 in
    // all, for 32 triangles.
    for (int cap = 0; cap < 2; ++cap) {
        const float y = cap ? top : base[1];
        const float ny = cap ? 1.0f : -1.0f;
        const std::uint16_t centre = AddVertex(this, base[0], y, base[2], 0, ny, 0, 0.5f, 0.5f);
        const std::uint16_t ring = static_cast<std::uint16_t>(vertices.size());
        for (int s = 0; s < segments; ++s) {
            const float a = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(segments);
            AddVertex(this, base[0] + std::cos(a) * radius, y, base[2] + std::sin(a) * radius, 0, ny, 0,
                      0.5f + 0.5f * std::cos(a), 0.5f - 0.5f * std::sin(a));
        }
        for (int s = 0; s < segments; ++s)
            AddTriangle(this, centre, static_cast<std::uint16_t>(ring + s),
                        static_cast<std::uint16_t>(ring + (s + 1) % segments), {0, ny, 0});
    }
}

void MeshPart::AddSphere(const float centre[3], float radius, int rings, int segments)
{
    rings = std::max(rings, 2);
    segments = std::max(segments, 3);
    const std::uint16_t first = static_cast<std::uint16_t>(vertices.size());
    // Every ring has segments + 1 vertices, the poles too: they share a position there but differ
    // in u. With 2 rings and 3 segments that is 3 * 4 = 12 vertices.
    for (int r = 0; r <= rings; ++r) {
        const float polar = kPi * static_cast<float>(r) / static_cast<float>(rings);
        for (int s = 0; s <= segments; ++s) {
            const float a = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(segments);
            const float nx = std::sin(polar) * std::cos(a), ny = std::cos(polar), nz = std::sin(polar) * std::sin(a);
            AddVertex(this, centre[0] + nx * radius, centre[1] + ny * radius, centre[2] + nz * radius, nx, ny, nz,
                      static_cast<float>(s) / static_cast<float>(segments),
                      static_cast<float>(r) / static_cast<float>(rings));
        }
    }
    const int row = segments + 1;
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            const auto at = [&](int rr, int ss) { return static_cast<std::uint16_t>(first + rr * row + ss); };
            // The direction to the middle of the cell serves both triangles as their outward side.
            const float polar = kPi * (static_cast<float>(r) + 0.5f) / static_cast<float>(rings);
            const float a = 2.0f * kPi * (static_cast<float>(s) + 0.5f) / static_cast<float>(segments);
            const Vec out{std::sin(polar) * std::cos(a), std::cos(polar), std::sin(polar) * std::sin(a)};
            if (r > 0) // the top row's first triangle would collapse on the pole
                AddTriangle(this, at(r, s), at(r, s + 1), at(r + 1, s), out);
            // In the bottom row the second triangle would collapse in the same way, as both its
            // lower corners are the pole. This leaves 2 * segments * (rings - 1) triangles, 6 for
            // 2 rings and 3 segments.
            if (r < rings - 1)
                AddTriangle(this, at(r, s + 1), at(r + 1, s + 1), at(r + 1, s), out);
        }
}

void MeshPart::AddExtrusion(const std::vector<std::array<float, 2>>& outline, float y0, float y1)
{
    const int n = static_cast<int>(outline.size());
    if (n < 3)
        return;
    // The mean of the corners lies inside a convex outline, which is what the outward test below
    // depends on.
    float cx = 0, cz = 0;
    for (const auto& p : outline) {
        cx += p[0];
        cz += p[1];
    }
    cx /= static_cast<float>(n);
    cz /= static_cast<float>(n);
    const float low = std::min(y0, y1), high = std::max(y0, y1);
    for (int i = 0; i < n; ++i) {
        const auto& a = outline[i];
        const auto& b = outline[(i + 1) % n];
        // The edge turned by a quarter, so its sign depends on the outline's direction. For the
        // square (0,0), (2,0), (2,2), (0,2) the first edge gives (0, -2); its midpoint lies at (0,
        // -1) from the centre, the dot product is 2, and the normal is kept.
        float nx = b[1] - a[1], nz = -(b[0] - a[0]);
        // Outward: away from the centre of the outline.
        if (nx * ((a[0] + b[0]) * 0.5f - cx) + nz * ((a[1] + b[1]) * 0.5f - cz) < 0.0f) {
            nx = -nx;
            nz = -nz;
        }
        const float len = std::sqrt(nx * nx + nz * nz);
        // Two equal neighbouring corners make an edge without length or direction; it gets no
        // wall, and the division below is avoided.
        if (len <= 0.0f)
            continue;
        nx /= len;
        nz /= len;
        const std::uint16_t a0 = AddVertex(this, a[0], low, a[1], nx, 0, nz, 0, 1);
        const std::uint16_t a1 = AddVertex(this, a[0], high, a[1], nx, 0, nz, 0, 0);
        const std::uint16_t b1 = AddVertex(this, b[0], high, b[1], nx, 0, nz, 1, 0);
        const std::uint16_t b0 = AddVertex(this, b[0], low, b[1], nx, 0, nz, 1, 1);
        AddTriangle(this, a0, a1, b1, {nx, 0, nz});
        AddTriangle(this, a0, b1, b0, {nx, 0, nz});
    }
    for (int cap = 0; cap < 2; ++cap) {
        const float y = cap ? high : low;
        const float ny = cap ? 1.0f : -1.0f;
        const std::uint16_t first = static_cast<std::uint16_t>(vertices.size());
        // The cap's texture coordinates are distances from the centre in the outline's own units,
        // so they aren't limited to 0 to 1.
        for (const auto& p : outline)
            AddVertex(this, p[0], y, p[1], 0, ny, 0, p[0] - cx, p[1] - cz);
        // A fan from the first corner, n - 2 triangles; it covers the outline exactly only if that
        // is convex.
        for (int i = 1; i + 1 < n; ++i)
            AddTriangle(this, first, static_cast<std::uint16_t>(first + i), static_cast<std::uint16_t>(first + i + 1),
                        {0, ny, 0});
    }
}

void MeshPart::AddProfile(const std::vector<std::array<float, 2>>& profile, float x0, float x1)
{
    const int n = static_cast<int>(profile.size());
    if (n < 2)
        return;
    const float lo = std::min(x0, x1), hi = std::max(x0, x1);
    constexpr float kTile = 4.0f; // metres a texture repeat
    // The top: a flat face a segment, its texture running on along the profile.
    float along = 0.0f;
    // Each segment has vertices of its own, so its normal stays flat and a crease shows at every
    // corner.
    for (int i = 0; i + 1 < n; ++i) {
        const float dz = profile[i + 1][0] - profile[i][0], dy = profile[i + 1][1] - profile[i][1];
        const float len = std::sqrt(dz * dz + dy * dy);
        if (len <= 0.0f)
            continue;
        // The segment's direction turned by a quarter in the (z, y) plane. As z rises along the
        // profile, its y part is never negative. From (0, 0) to (3, 4) the length is 5 and up is
        // (0, 0.6, -0.8).
        const Vec up{0.0f, dz / len, -dy / len};
        const std::uint16_t first = static_cast<std::uint16_t>(vertices.size());
        // Order: lo and hi at the segment's start, then lo and hi at its end, so vertices 0 and 3
        // are opposite corners and the triangles below meet on that diagonal.
        for (int k = 0; k < 2; ++k)
            for (float x : {lo, hi})
                AddVertex(this, x, profile[i + k][1], profile[i + k][0], up.x, up.y, up.z, (x - lo) / kTile,
                          (along + k * len) / kTile);
        AddTriangle(this, first, static_cast<std::uint16_t>(first + 2), static_cast<std::uint16_t>(first + 3), up);
        AddTriangle(this, first, static_cast<std::uint16_t>(first + 3), static_cast<std::uint16_t>(first + 1), up);
        // Carrying the length on keeps the texture continuous: after a first segment of length 5
        // the next one starts at 5 / 4 = 1.25.
        along += len;
    }
    // The sides, one upright quad under each segment; a corner on the ground leaves one triangle.
    for (float x : {lo, hi}) {
        const float nx = x == lo ? -1.0f : 1.0f;
        const std::uint16_t first = static_cast<std::uint16_t>(vertices.size());
        // Each profile point gives a ground vertex and one at its height, so the points share
        // their columns between neighbouring segments; the side is flat, and one normal fits them
        // all.
        for (int i = 0; i < n; ++i) {
            AddVertex(this, x, 0.0f, profile[i][0], nx, 0.0f, 0.0f, profile[i][0] / kTile, 0.0f);
            AddVertex(this, x, profile[i][1], profile[i][0], nx, 0.0f, 0.0f, profile[i][0] / kTile,
                      profile[i][1] / kTile);
        }
        for (int i = 0; i + 1 < n; ++i) {
            const std::uint16_t b0 = static_cast<std::uint16_t>(first + 2 * i), t0 = b0 + 1, b1 = b0 + 2, t1 = b0 + 3;
            // The first triangle's upright edge is at the segment's start and the second's at its
            // end. Where a height is 0, top and ground vertex coincide and that triangle would
            // have no area, so it is left out.
            if (profile[i][1] > 0.0f)
                AddTriangle(this, b0, t0, t1, {nx, 0.0f, 0.0f});
            if (profile[i + 1][1] > 0.0f)
                AddTriangle(this, b0, t1, b1, {nx, 0.0f, 0.0f});
        }
    }
    const float z0 = profile.front()[0], z1 = profile.back()[0];
    // Takes four corners in order round the face; it is split between corners 0 and 2, and
    // AddTriangle settles the winding from out.
    const auto quad = [&](const float (&p)[4][3], Vec out) {
        const std::uint16_t first = static_cast<std::uint16_t>(vertices.size());
        for (int k = 0; k < 4; ++k)
            AddVertex(this, p[k][0], p[k][1], p[k][2], out.x, out.y, out.z, k == 1 || k == 2 ? 1.0f : 0.0f,
                      k >= 2 ? 1.0f : 0.0f);
        AddTriangle(this, first, static_cast<std::uint16_t>(first + 1), static_cast<std::uint16_t>(first + 2), out);
        AddTriangle(this, first, static_cast<std::uint16_t>(first + 2), static_cast<std::uint16_t>(first + 3), out);
    };
    quad({{lo, 0.0f, z0}, {hi, 0.0f, z0}, {hi, 0.0f, z1}, {lo, 0.0f, z1}}, {0.0f, -1.0f, 0.0f});
    const float y0 = profile.front()[1], y1 = profile.back()[1];
    // An end at height 0 already meets the base, so a wall there would have no area.
    if (y0 > 0.0f)
        quad({{lo, 0.0f, z0}, {lo, y0, z0}, {hi, y0, z0}, {hi, 0.0f, z0}}, {0.0f, 0.0f, -1.0f});
    if (y1 > 0.0f)
        quad({{lo, 0.0f, z1}, {lo, y1, z1}, {hi, y1, z1}, {hi, 0.0f, z1}}, {0.0f, 0.0f, 1.0f});
}

MeshPart OccluderPart(MeshPart part)
{
    // Swapping two corners of a triangle reverses its cross product, while the vertices and their
    // normals stay as they are. The part is taken by value, so the caller's copy keeps its
    // winding.
    for (std::size_t t = 0; t + 2 < part.indices.size(); t += 3)
        std::swap(part.indices[t + 1], part.indices[t + 2]);
    return part;
}

void SetGroupPart(MeshFile* mesh, int group, const MeshPart& part)
{
    MeshGroup& g = mesh->groups[group];
    // Replaces every part the group had. Its bounds and type7Layout aren't touched, so they can be
    // set before or after this call.
    g.parts.assign(1, part.vertices);
    g.indices = part.indices;
}

void AddGroupPart(MeshFile* mesh, int group, const MeshPart& part)
{
    MeshGroup& g = mesh->groups[group];
    // Only the first part supplies the triangle list. Later ones add just their vertices, which
    // must be in the same order for the shared indices to fit; a differing count is refused in
    // WriteMesh, not here.
    if (g.parts.empty())
        g.indices = part.indices;
    g.parts.push_back(part.vertices);
}

} // namespace datagen
