/*
 * Reads the landscape's text and binary files through g_Files into caller-owned grids and records.
 * The readers that return a LandscapeFile open by folder and name, close the handle once reading
 * ends, and answer Missing when the open fails. ReadGrid serves the three per-cell maps, while
 * ReadSectorMesh does the work for each mesh of ReadSectorMeshes. ReadStaticObjects also reseeds
 * the C random generator, so calling it affects later std::rand results.
 */
#include "world/LandscapeData.h"

#include "engine/DebugLog.h"
#include "engine/FileManager.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// These read sizes include the terminating null, which is why each is one more than the characters
// it takes.
constexpr int kLandscapeLabelRead = 26; // 25-character labels
constexpr int kLandscapeValueRead = 100;
constexpr int kObjectsLineRead = 255;
constexpr int kObjectsLabelRead = 33; // 32-character labels
constexpr int kObjectsNumberRead = 9; // 8-character numbers
constexpr int kObjectsSeparatorRead = 2;
constexpr std::size_t kObjectsPathColumn = 32;
constexpr int kStaticObjectsHeaderLines = 3;
constexpr std::uint32_t kSectorMeshHeaderBytes = 8;

// atoi and atof on a well-formed number; out-of-range text saturates instead of being undefined.
std::int32_t ParseInt(const char* text)
{
    // strtoll saturates at 64 bits and the clamp narrows that: 5000000000 becomes 2147483647. Text
    // without digits gives 0, which the grid check refuses.
    const long long v = std::strtoll(text, nullptr, 10);
    return static_cast<std::int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

// strtof can return infinity or NaN, so values that matter need a finite check afterwards, as in
// IsValidGrid.
float ParseFloat(const char* text) { return std::strtof(text, nullptr); }

bool MakePath(char* out, const char* folder, const char* name)
{
    const int n = std::snprintf(out, kLandscapePathSize, "%s/%s", folder, name);
    // snprintf returns the length it needed, so a result of 256 or more means the path was cut.
    // The text is still terminated and can be shown in a message.
    return n > 0 && static_cast<std::size_t>(n) < kLandscapePathSize;
}

void ReportBadFile(const char* path)
{
    char text[kLandscapePathSize + 64];
    std::snprintf(text, sizeof text, "Bad landscape file %s!", path);
    ShowMessageBox(text, kLandscapeErrorCaption, MB_OK | MB_ICONERROR);
}

// Opens folder/name; path receives the full name for messages.
FileHandle OpenLandscapeFile(const char* folder, const char* name, int kind, char* path, std::uint32_t* size)
{
    *size = 0;
    // A path that does not fit looks like a failed open, so callers report it as Missing.
    if (!MakePath(path, folder, name))
        return -1;
    return g_Files.Open(path, kind, size);
}

bool ReadExactly(void* buffer, std::size_t bytes, FileHandle handle)
{
    // With an element size of 1 the returned count is compared as bytes.
    return g_Files.Read(buffer, 1, bytes, handle) == bytes;
}

// A whole-file read into a grid of capacity bytes, whole elements only.
LandscapeFile ReadGrid(const char* folder, const char* name, void* grid, std::uint32_t capacity,
                       std::uint32_t elementSize)
{
    char path[kLandscapePathSize];
    std::uint32_t size = 0;
    const FileHandle h = OpenLandscapeFile(folder, name, kFileKindWorld, path, &size);
    if (h == -1)
        return LandscapeFile::Missing;
    // Checked before reading, so an oversized file can neither overrun the grid nor alter part of
    // it.
    if (size > capacity) {
        g_Files.Close(h);
        ReportBadFile(path);
        return LandscapeFile::Bad;
    }
    // Drops a partial last element: 10 bytes of floats are read as 8. Cells beyond that keep what
    // the caller had in them.
    const std::uint32_t bytes = size - size % elementSize;
    g_Files.Read(grid, 1, bytes, h);
    g_Files.Close(h);
    return LandscapeFile::Ok;
}

bool IsValidGrid(const LandscapeGrid& g)
{
    if (g.cellsPerSide < 1 || g.cellsPerSide > kMaxLandscapeCellsPerSide)
        return false;
    if (g.sectorsPerSide < 1 || g.cellsPerSector < 1)
        return false;
    // 64-bit products keep large file values from wrapping into a match: 65536 x 65536 would be 0
    // in 32 bits.
    const std::int64_t s = g.sectorsPerSide;
    if (s * g.cellsPerSector != g.cellsPerSide)
        return false;
    // Allows at most 32 sectors a side, since 33 x 33 = 1089 exceeds 1024.
    if (s * s > kMaxLandscapeSectors)
        return false;
    // The maximum height only has to be finite; zero and negative values pass.
    return std::isfinite(g.cellSize) && g.cellSize > 0.0f && std::isfinite(g.maxHeight);
}

} // namespace

LandscapeFile ReadLandscapeData(const char* folder, LandscapeGrid* grid)
{
    char path[kLandscapePathSize];
    std::uint32_t size = 0;
    const FileHandle h = OpenLandscapeFile(folder, "LandscapeData.obj", kFileKindObjects, path, &size);
    if (h == -1) {
        WriteDebugLogText("Landscape data %s not found: the world stays empty\n", path);
        return LandscapeFile::Missing;
    }
    char label[kLandscapeLabelRead];
    char values[5][kLandscapeValueRead] = {};
    bool complete = true;
    // Five pairs of label and value lines. The labels are read and dropped, so only the order
    // counts: cells per side, sectors per side, cells per sector, cell size, maximum height.
    for (auto& value : values) {
        g_Files.GetLine(label, sizeof label, h);
        if (!g_Files.GetLine(value, sizeof value, h))
            complete = false;
    }
    g_Files.Close(h);

    // Parsed into a local record, so a refused file leaves the caller's grid as it was.
    LandscapeGrid read;
    read.cellsPerSide = ParseInt(values[0]);
    read.sectorsPerSide = ParseInt(values[1]);
    read.cellsPerSector = ParseInt(values[2]);
    read.cellSize = ParseFloat(values[3]);
    read.maxHeight = ParseFloat(values[4]);
    if (!complete || !IsValidGrid(read)) {
        ReportBadFile(path);
        return LandscapeFile::Bad;
    }
    *grid = read;
    return LandscapeFile::Ok;
}

LandscapeFile ReadAltitudeMap(const char* folder, float* altitude)
{
    // The capacity is the full 600 x 600 floats, 1440000 bytes; the caller's array must be that
    // large even for a smaller grid.
    return ReadGrid(folder, "AltitudeMap.dat", altitude, kAltitudeMapBytes, sizeof(float));
}

LandscapeFile ReadPlaceMap(const char* folder, std::uint8_t* placeMap)
{
    const LandscapeFile result = ReadGrid(folder, "StaticObjectsPlaceMap.dat", placeMap, kPlaceMapBytes, 1);
    if (result == LandscapeFile::Missing)
        ShowMessageBox("Open static objects place map error!", kLandscapeErrorCaption, MB_OK);
    return result;
}

LandscapeFile ReadWaypointMap(const char* folder, std::uint8_t* waypointMap)
{
    return ReadGrid(folder, "WayPointsMap.dat", waypointMap, kWaypointMapBytes, 1);
}

LandscapeFile ReadPlaceColors(std::unique_ptr<std::uint8_t[]>* colors)
{
    // Cleared first, so every failure leaves the caller with null rather than an earlier table.
    colors->reset();
    char path[kLandscapePathSize];
    std::uint32_t size = 0;
    const FileHandle h = OpenLandscapeFile(kLandscapeFolder, "PlaceColor.dat", kFileKindWorld, path, &size);
    if (h == -1)
        return LandscapeFile::Missing;
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[kPlaceColorBytes]);
    // Exactly 300 x 300 x 3 = 270000 bytes are accepted; a short file is not used in part, unlike
    // the per-cell grids.
    const bool ok = size == kPlaceColorBytes && ReadExactly(buffer.get(), kPlaceColorBytes, h);
    g_Files.Close(h);
    if (!ok) {
        ReportBadFile(path);
        return LandscapeFile::Bad;
    }
    *colors = std::move(buffer);
    return LandscapeFile::Ok;
}

bool MakeSectorFolder(char* out, std::size_t size, const char* folder, int column, int row)
{
    // Column 3, row 12 gives "folder/03_12". On false, out may hold a cut name and must not be
    // used.
    const int n = std::snprintf(out, size, "%s/%02d_%02d", folder, column, row);
    return n > 0 && static_cast<std::size_t>(n) < size;
}

void SectorMesh::Release()
{
    vertices.reset();
    indices.reset();
    vertexCount = 0;
    triangleCount = 0;
}

LandscapeFile ReadSectorMesh(const char* sectorFolder, const char* fileName, SectorMesh* mesh)
{
    // Emptied before the open, so a Missing or Bad result never leaves the previous mesh behind.
    mesh->Release();
    char path[kLandscapePathSize];
    std::uint32_t size = 0;
    const FileHandle h = OpenLandscapeFile(sectorFolder, fileName, kFileKindWorld, path, &size);
    if (h == -1)
        return LandscapeFile::Missing;

    std::uint32_t counts[2] = {};
    bool ok = size >= kSectorMeshHeaderBytes && ReadExactly(counts, sizeof counts, h);
    // Widened to 64 bits so the size sum below cannot wrap for any counts in the header.
    const std::uint64_t vertexCount = counts[0];
    const std::uint64_t triangleCount = counts[1];
    // Four vertices and two triangles need 8 + 4 x 44 + 2 x 3 x 2 = 196 bytes. Matching the file
    // size before allocating also bounds the arrays by the real file, whatever the header claims.
    ok = ok && vertexCount <= kMaxSectorMeshVertices &&
         kSectorMeshHeaderBytes + vertexCount * sizeof(SectorMeshVertex) + triangleCount * 3 * sizeof(std::uint16_t) ==
             size;
    std::unique_ptr<SectorMeshVertex[]> vertices;
    std::unique_ptr<std::uint16_t[]> indices;
    if (ok) {
        vertices.reset(new SectorMeshVertex[vertexCount]);
        indices.reset(new std::uint16_t[triangleCount * 3]);
        ok = ReadExactly(vertices.get(), vertexCount * sizeof(SectorMeshVertex), h) &&
             ReadExactly(indices.get(), triangleCount * 3 * sizeof(std::uint16_t), h);
    }
    g_Files.Close(h);
    // Stops at the first index outside the vertices, so users of the mesh can index without
    // checking: with 4 vertices only 0 to 3 pass.
    for (std::uint64_t i = 0; ok && i < triangleCount * 3; ++i)
        ok = indices[i] < vertexCount;
    if (!ok) {
        ReportBadFile(path);
        return LandscapeFile::Bad;
    }
    // The mesh takes the arrays and counts only after every check has passed.
    mesh->vertices = std::move(vertices);
    mesh->indices = std::move(indices);
    mesh->vertexCount = counts[0];
    mesh->triangleCount = counts[1];
    return LandscapeFile::Ok;
}

void ReadSectorMeshes(const char* sectorFolder, SectorMesh* roads, SectorMesh* sectoring, SectorMesh* sideWalks)
{
    // Needed because the sectoring read is skipped when Roads.msh is missing, which would
    // otherwise keep an earlier sector's mesh. A bad Roads.msh does not skip it.
    sectoring->Release();
    if (ReadSectorMesh(sectorFolder, "Roads.msh", roads) != LandscapeFile::Missing)
        ReadSectorMesh(sectorFolder, "RoadsSectoring.msh", sectoring);
    ReadSectorMesh(sectorFolder, "SideWalks.msh", sideWalks);
}

LandscapeFile ReadStaticObjects(const char* sectorFolder, int sectorIndex, int details,
                                std::vector<StaticObjectPlacement>* placements)
{
    placements->clear();
    // Done before the open, so the seed is set even for a sector without an object file.
    std::srand(static_cast<unsigned>(sectorIndex * kSectorSeedFactor));
    char path[kLandscapePathSize];
    std::uint32_t size = 0;
    const FileHandle h = OpenLandscapeFile(sectorFolder, "StaticObjects.obj", kFileKindObjects, path, &size);
    if (h == -1)
        return LandscapeFile::Missing;

    char line[kObjectsLineRead];
    for (int i = 0; i < kStaticObjectsHeaderLines; ++i)
        g_Files.GetLine(line, sizeof line, h);

    // Reads label, x, separator, y, separator, z from fixed columns.
    const auto readPoint = [h](D3DXVECTOR3* point) {
        // The array sizes are the column widths: 32 characters of label, 8 of x, 1 of separator, 8
        // of y and 1 of separator, with z taking the rest of the line. Changing one shifts every
        // column after it.
        char label[kObjectsLabelRead];
        char x[kObjectsNumberRead], y[kObjectsNumberRead], z[kLandscapeValueRead], separator[kObjectsSeparatorRead];
        g_Files.GetLine(label, sizeof label, h);
        g_Files.GetLine(x, sizeof x, h);
        g_Files.GetLine(separator, sizeof separator, h);
        g_Files.GetLine(y, sizeof y, h);
        g_Files.GetLine(separator, sizeof separator, h);
        // Only the last read is reported: once the data has run out, this one fails too, which
        // marks the point as incomplete.
        const int read = g_Files.GetLine(z, sizeof z, h);
        *point = D3DXVECTOR3(ParseFloat(x), ParseFloat(y), ParseFloat(z));
        return read;
    };

    while (placements->size() < static_cast<std::size_t>(kMaxSectorObjects)) {
        if (!g_Files.GetLine(line, sizeof line, h) || std::strstr(line, "////"))
            break;
        // Zeroed, so a first line of 32 characters or fewer leaves an empty path.
        StaticObjectPlacement p{};
        const std::size_t length = std::strlen(line);
        // The path starts after the 32-character label, and the extra byte copies the terminator.
        // The line holds at most 254 characters, so at most 223 bytes go into the 256-byte path.
        if (length > kObjectsPathColumn)
            std::memcpy(p.path, line + kObjectsPathColumn, length - kObjectsPathColumn + 1);
        // A record cut off by the end of the data is dropped.
        if (!readPoint(&p.position) || !readPoint(&p.target))
            break;
        // Consumes the line that closes a record. It must come before the details filter, or a
        // skipped object would leave the next record starting one line early.
        g_Files.GetLine(line, sizeof line, h);
        if (!details && (std::strstr(p.path, "/Cafes/") || std::strstr(p.path, "/Garbages/")))
            continue;
        placements->push_back(p);
    }
    g_Files.Close(h);
    return LandscapeFile::Ok;
}
