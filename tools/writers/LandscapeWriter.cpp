/*
 * Builds the contents of landscape files in memory: text with CR LF line ends, and binary blocks
 * put together value by value. The public functions take plain values and return a fresh string or
 * byte vector; they open no file and keep no state between calls. The binary writers append to one
 * growing vector through the small Put helpers, so the order of those calls is the file layout.
 * RouteRecordsFromText prepares records in the form GlobalRouteBytes takes. MeshShapeBytes builds
 * a Bullet tree over the triangles, then leaves the layout to MeshShapeBytesWithTree.
 */
#include "tools/writers/LandscapeWriter.h"

#include <btBulletCollisionCommon.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace datagen {

namespace {

constexpr const char* kLineEnd = "\r\n";

void Put8(std::vector<std::uint8_t>& out, std::uint8_t v) { out.push_back(v); }
void Put16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutFloat(std::vector<std::uint8_t>& out, float f)
{
    // The bits are copied with memcpy because reading a float through an integer pointer would
    // break the aliasing rules; Put32 then sets the byte order, whatever the host's is.
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    Put32(out, bits);
}
void PutZeros(std::vector<std::uint8_t>& out, std::size_t n) { out.insert(out.end(), n, 0); }

// A label padded (or cut) to exactly width characters.
std::string Label(const char* text, std::size_t width)
{
    std::string s(text);
    s.resize(width, ' ');
    return s;
}

// A number in exactly width characters, as many decimals as fit.
std::string FixedNumber(float v, int width)
{
    char buffer[64];
    // snprintf returns the length the text needs, so a result longer than width means one decimal
    // fewer is tried. With width 8, 12.5 gives "  12.500" at once, while 12345.678 needs 9
    // characters at three decimals and comes out as "12345.68".
    for (int decimals = 3; decimals >= 0; --decimals) {
        const int n = std::snprintf(buffer, sizeof buffer, "%*.*f", width, decimals, static_cast<double>(v));
        if (n == width)
            return buffer;
    }
    return std::string(static_cast<std::size_t>(width), '0'); // out of range for the fixed columns
}

std::string PointLine(const char* label, const std::array<float, 3>& p)
{
    // The line is 32 + 8 + 1 + 8 + 1 + 8 = 58 characters before its line end, so the three numbers
    // start at the same columns for every label.
    return Label(label, 32) + FixedNumber(p[0], 8) + " " + FixedNumber(p[1], 8) + " " + FixedNumber(p[2], 8) + kLineEnd;
}

} // namespace

std::string LandscapeDataText(const LandscapeDataValues& v)
{
    char value[64];
    std::string text;
    // Captures value by reference and appends whatever it holds at the time of the call, so each
    // snprintf must come before its own line().
    const auto line = [&](const char* label) { text += Label(label, 25) + value + kLineEnd; };
    std::snprintf(value, sizeof value, "%d", v.cellsPerSide);
    line("Cells per side:");
    std::snprintf(value, sizeof value, "%d", v.sectorsPerSide);
    line("Sectors per side:");
    std::snprintf(value, sizeof value, "%d", v.cellsPerSector);
    line("Cells per sector side:");
    std::snprintf(value, sizeof value, "%.3f", static_cast<double>(v.cellSize));
    line("Cell size:");
    std::snprintf(value, sizeof value, "%.3f", static_cast<double>(v.maxHeight));
    line("Maximum height:");
    return text;
}

std::vector<std::uint8_t> AltitudeMapBytes(const std::vector<float>& heights)
{
    std::vector<std::uint8_t> out;
    out.reserve(heights.size() * 4);
    for (float h : heights)
        PutFloat(out, h);
    return out;
}

std::vector<std::uint8_t> GlobalRouteBytes(const std::vector<RouteRecord>& cells)
{
    std::vector<std::uint8_t> out;
    out.reserve(cells.size() * 48);
    for (const RouteRecord& c : cells) {
        // The fields are written one by one, with explicit zeros for the gaps, so the record
        // doesn't depend on how the compiler lays out RouteRecord. Offsets: kind 0, waypoint 4,
        // linkSlots 16, linkCount 32, lanePercent 34, column 36, row 38, zeros from 40 to 47.
        Put8(out, c.kind);
        PutZeros(out, 3);
        for (float f : c.waypoint)
            PutFloat(out, f);
        for (std::uint32_t slot : c.linkSlots)
            Put32(out, slot);
        Put8(out, c.linkCount);
        PutZeros(out, 1);
        Put8(out, c.lanePercent);
        PutZeros(out, 1);
        Put16(out, c.column);
        Put16(out, c.row);
        PutZeros(out, 8);
    }
    return out;
}

std::vector<RouteRecord> RouteRecordsFromText(const std::vector<std::string>& rows, int firstRow, int firstColumn,
                                              float cellSize, float height, std::uint8_t lanePercent)
{
    // The whole grid is filled first, so cells the text doesn't cover still have their column, row
    // and waypoint, with kind 0.
    std::vector<RouteRecord> records(kGridEntries);
    const float half = kGridSide * cellSize * 0.5f;
    for (std::size_t i = 0; i < records.size(); ++i) {
        RouteRecord& r = records[i];
        r.column = static_cast<std::uint16_t>(i % kGridSide);
        r.row = static_cast<std::uint16_t>(i / kGridSide);
        // The grid is centred on the origin; x rises with the column, but z falls as the row
        // rises. With cellSize 4, half is 1200, so column 0, row 0 lies at x -1198, z 1198, and
        // column 599, row 599 at x 1198, z -1198.
        r.waypoint = {(r.column + 0.5f) * cellSize - half, height, half - (r.row + 0.5f) * cellSize};
    }
    for (std::size_t y = 0; y < rows.size(); ++y)
        for (std::size_t x = 0; x < rows[y].size(); ++x) {
            const int row = firstRow + static_cast<int>(y), column = firstColumn + static_cast<int>(x);
            // Text that hangs over an edge of the grid is clipped, so firstRow and firstColumn may
            // be negative. The test must stay ahead of the indexing, where a column past the end
            // would land in the next row.
            if (row < 0 || column < 0 || row >= kGridSide || column >= kGridSide)
                continue;
            RouteRecord& r = records[static_cast<std::size_t>(row) * kGridSide + column];
            switch (rows[y][x]) {
            case 'p': r.kind = 1; break;
            case 'r': r.kind = 2; break;
            case 'L': r.kind = 3; break;
            case 's': r.kind = 4; break;
            default: r.kind = 0; break;
            }
            if (r.kind == 2 || r.kind == 3)
                r.lanePercent = lanePercent;
        }
    return records;
}

std::vector<std::uint8_t> SectorMeshBytes(const std::vector<SectorVertex>& vertices,
                                          const std::vector<std::uint16_t>& indices)
{
    std::vector<std::uint8_t> out;
    Put32(out, static_cast<std::uint32_t>(vertices.size()));
    // The header holds triangles, not indices. The division drops an incomplete last triple, and
    // the loop at the end stops at the same place: 7 indices give a count of 2 and 6 indices
    // written.
    Put32(out, static_cast<std::uint32_t>(indices.size() / 3));
    for (const SectorVertex& v : vertices) {
        for (float f : v.position)
            PutFloat(out, f);
        for (float f : v.normal)
            PutFloat(out, f);
        Put32(out, v.diffuse);
        for (float f : v.uv0)
            PutFloat(out, f);
        for (float f : v.uv1)
            PutFloat(out, f);
    }
    for (std::size_t i = 0; i < indices.size() / 3 * 3; ++i)
        Put16(out, indices[i]);
    return out;
}

std::vector<std::uint8_t> MeshShapeBytesWithTree(const std::vector<std::uint8_t>& tree,
                                                 const std::vector<std::array<float, 3>>& vertices,
                                                 const std::vector<std::uint32_t>& indices)
{
    std::vector<std::uint8_t> out;
    Put32(out, static_cast<std::uint32_t>(tree.size()));
    out.insert(out.end(), tree.begin(), tree.end());
    Put32(out, static_cast<std::uint32_t>(vertices.size()));
    // This count is of indices, not triangles, unlike the one in SectorMeshBytes.
    Put32(out, static_cast<std::uint32_t>(indices.size()));
    for (const auto& v : vertices) {
        for (float f : v)
            PutFloat(out, f);
        // The fourth float only fills the 16-byte stride.
        PutFloat(out, 0.0f);
    }
    for (std::uint32_t i : indices)
        Put32(out, i);
    return out;
}

std::vector<std::uint8_t> MeshShapeBytes(const std::vector<std::array<float, 3>>& vertices,
                                         const std::vector<std::uint32_t>& indices)
{
    std::vector<float> packed;
    // Same stride as in the file: x, y, z and a zero, which the 4 * sizeof(float) below relies on.
    for (const auto& v : vertices)
        packed.insert(packed.end(), {v[0], v[1], v[2], 0.0f});
    // Copied to int because Bullet's index array takes int pointers.
    std::vector<int> tris(indices.begin(), indices.end());
    std::vector<std::uint8_t> tree;
    // With no triangles or no vertices there is nothing to build a tree over; the tree stays empty
    // and its size is written as 0.
    if (!tris.empty() && !packed.empty()) {
        // The array keeps pointers into tris and packed rather than copies, so both must stay
        // alive and unresized until shape is done with.
        btTriangleIndexVertexArray mesh(static_cast<int>(tris.size() / 3), tris.data(), 3 * sizeof(int),
                                        static_cast<int>(vertices.size()), packed.data(), 4 * sizeof(float));
        // The two flags ask for quantised bounds and for the tree to be built at once; without the
        // second, getOptimizedBvh would have nothing to return.
        btBvhTriangleMeshShape shape(&mesh, true, true);
        btOptimizedBvh* bvh = shape.getOptimizedBvh();
        const unsigned size = bvh->calculateSerializeBufferSize();
        // Zeroed and aligned, so padding bytes are the same on every run.
        const std::size_t rounded = (size + 15) / 16 * 16;
        // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding: 100
        // bytes become 112. Its memory goes back through free, not delete, so the pointer carries
        // free as its deleter.
        std::unique_ptr<std::uint8_t, decltype(&std::free)> block(
            static_cast<std::uint8_t*>(std::aligned_alloc(16, rounded)), &std::free);
        std::memset(block.get(), 0, rounded);
        bvh->serialize(block.get(), size, false);
        // Only the size Bullet asked for is kept; the bytes added by rounding stay out of the
        // file.
        tree.assign(block.get(), block.get() + size);
    }
    return MeshShapeBytesWithTree(tree, vertices, indices);
}

std::string StaticObjectsText(const std::vector<PlacedObject>& objects, bool endLine)
{
    std::string text;
    text += std::string("Static objects of the sector") + kLineEnd;
    text += std::string("Four lines an object: model, position, target, spare") + kLineEnd;
    text += std::string("----") + kLineEnd;
    for (const PlacedObject& o : objects) {
        text += Label("Model:", 32) + o.path + kLineEnd;
        text += PointLine("Position:", o.position);
        text += PointLine("Target:", o.target);
        // The dashes are the object's fourth line, so they can't be dropped as mere decoration
        // without breaking the four-line step.
        text += std::string("----") + kLineEnd;
    }
    if (endLine)
        text += std::string("////") + kLineEnd;
    return text;
}

} // namespace datagen
