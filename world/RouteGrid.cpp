/*
 * Fills the landscape's route cells from disk and joins neighbouring cells of one kind into a
 * graph. Load clears the grid, reads the waypoint map, then the route records, and links the
 * result; LinkCells rebuilds only the links from the kinds already in the cells. Both finish in
 * LinkClearCells, which appends to each link list and so needs the lists emptied first.
 */
#include "world/RouteGrid.h"

#include "world/LandscapeData.h"

#include "engine/DebugLog.h"
#include "engine/FileManager.h"
#include "platform/LittleEndian.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr std::uint32_t kRouteFileBytes = kLandscapeGridCells * kRouteRecordBytes;
constexpr int kRouteRecordsPerRead = kLandscapeGridStride; // one grid row at a time

// Goes through an integer and memcpy because the record bytes need not be aligned for a float.
float ReadFloat(const std::uint8_t* p)
{
    const std::uint32_t bits = ReadU32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Column and row come from the index alone: with a stride of 600, index 1201 is column 1, row 2.
void ClearCell(RouteCell* cell, int index)
{
    static const RouteCell kEmpty; // copied, not made afresh for each of the grid's cells
    *cell = kEmpty;
    cell->column = static_cast<std::uint16_t>(index % kLandscapeGridStride);
    cell->row = static_cast<std::uint16_t>(index / kLandscapeGridStride);
}

void ClearLinks(RouteCell* cell)
{
    for (std::int32_t& link : cell->links)
        link = -1;
    cell->linkCount = 0;
}

// Later links move down one place, so the used entries stay packed in front of the -1 entries. An
// absent target changes nothing.
void RemoveLink(RouteCell* cell, std::int32_t target)
{
    for (int i = 0; i < cell->linkCount; ++i)
        if (cell->links[i] == target) {
            for (int j = i + 1; j < cell->linkCount; ++j)
                cell->links[j - 1] = cell->links[j];
            cell->links[--cell->linkCount] = -1;
            return;
        }
}

// Reads the records there are, whole ones only; a larger file is refused.
bool ReadRouteFile(const char* folder, RouteCell* cells)
{
    char path[kLandscapePathSize];
    // snprintf returns the length it needed, so a path that would be cut short is refused before
    // opening.
    if (std::snprintf(path, sizeof path, "%s/GlobalRoute.dat", folder) >= static_cast<int>(sizeof path))
        return false;
    std::uint32_t size = 0;
    const FileHandle h = g_Files.Open(path, kFileKindWorld, &size);
    if (h == -1)
        return false;
    // This bound also keeps first + i inside the cell array below.
    if (size > kRouteFileBytes) {
        g_Files.Close(h);
        char text[kLandscapePathSize + 64];
        std::snprintf(text, sizeof text, "Bad landscape file %s!", path);
        ShowMessageBox(text, kLandscapeErrorCaption, MB_OK | MB_ICONERROR);
        return false;
    }
    // The division drops a partial record at the end: 100 bytes give 2 records.
    const int records = static_cast<int>(size / kRouteRecordBytes);
    std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[kRouteRecordsPerRead * kRouteRecordBytes]);
    for (int first = 0; first < records; first += kRouteRecordsPerRead) {
        const int count = records - first < kRouteRecordsPerRead ? records - first : kRouteRecordsPerRead;
        // A short read discards its whole block; rows already stored stay, and the rest keep their
        // cleared values.
        if (g_Files.Read(block.get(), kRouteRecordBytes, count, h) != static_cast<std::size_t>(count))
            break;
        for (int i = 0; i < count; ++i) {
            const std::uint8_t* r = block.get() + i * kRouteRecordBytes;
            RouteCell& cell = cells[first + i];
            cell.kind = r[0];
            cell.waypoint[0] = ReadFloat(r + 4);
            cell.waypoint[1] = ReadFloat(r + 8);
            cell.waypoint[2] = ReadFloat(r + 12);
            cell.lanePercent = r[34];
        }
    }
    g_Files.Close(h);
    return true;
}

// Lanes to lanes and sidewalks to sidewalks in the first n x n cells, over links all clear.
void LinkClearCells(RouteCell* cells, int cellsPerSide, std::int32_t* roadCellCount, std::int32_t* sidewalkCellCount)
{
    // Clamping to the stride keeps every index inside the grid; a negative size links nothing.
    const int n = cellsPerSide < 0 ? 0 : (cellsPerSide > kLandscapeGridStride ? kLandscapeGridStride : cellsPerSide);
    *roadCellCount = 0;
    *sidewalkCellCount = 0;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            RouteCell& cell = cells[r * kLandscapeGridStride + c];
            if (cell.kind != kRouteLane && cell.kind != kRouteSidewalk)
                continue;
            // Scan order decides which four links survive: a lane with lanes on all eight sides
            // keeps the three in the row above and the one to its left, so a link need not be
            // mutual.
            for (int nr = r - 1; nr <= r + 1; ++nr)
                for (int nc = c - 1; nc <= c + 1; ++nc) {
                    if ((nr == r && nc == c) || nr < 0 || nc < 0 || nr >= n || nc >= n)
                        continue;
                    const int index = nr * kLandscapeGridStride + nc;
                    if (cells[index].kind == cell.kind && cell.linkCount < kMaxRouteLinks)
                        cell.links[cell.linkCount++] = index;
                }
            // Road-like cells were skipped above, so only lanes enter the road count.
            if (cell.kind == kRouteLane)
                ++*roadCellCount;
            else
                ++*sidewalkCellCount;
        }

    // A sidewalk corner links its two neighbours to each other too; the diagonal between them goes.
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            const int x = r * kLandscapeGridStride + c;
            RouteCell& cell = cells[x];
            if (cell.kind != kRouteSidewalk || cell.linkCount != 3)
                continue;
            // Take a path (5,3), (5,4), (5,5), (6,5), (7,5) as row and column, continuing at both
            // ends. The corner (5,5) has two links, while (5,4) and (6,5) have three, being
            // diagonal neighbours. Cutting that pair leaves each with two, and the path runs
            // through the corner.
            for (int i = 0; i < cell.linkCount; ++i) {
                const int y = cell.links[i];
                if (cells[y].linkCount == 3) {
                    RemoveLink(&cells[y], x);
                    RemoveLink(&cell, y);
                    // The removal has just shifted this cell's list, so the walk over it must end
                    // here.
                    break;
                }
            }
        }
}

} // namespace

int CRouteGrid::Load(const char* folder, int cellsPerSide, std::uint8_t* waypointMap, RouteCell* cells,
                     std::int32_t* roadCellCount, std::int32_t* sidewalkCellCount)
{
    std::memset(waypointMap, 0, kWaypointMapBytes);
    for (int i = 0; i < kLandscapeGridCells; ++i)
        ClearCell(&cells[i], i);
    *roadCellCount = 0;
    *sidewalkCellCount = 0;
    if (ReadWaypointMap(folder, waypointMap) != LandscapeFile::Ok)
        return 0;
    // A failed read stores no records, so linking then finds only empty kinds and both counts stay
    // 0.
    const int read = ReadRouteFile(folder, cells) ? 1 : 0;
    LinkClearCells(cells, cellsPerSide, roadCellCount, sidewalkCellCount); // the cells were cleared above
    return read;
}

void CRouteGrid::LinkCells(RouteCell* cells, int cellsPerSide, std::int32_t* roadCellCount,
                           std::int32_t* sidewalkCellCount)
{
    for (int i = 0; i < kLandscapeGridCells; ++i)
        ClearLinks(&cells[i]);
    LinkClearCells(cells, cellsPerSide, roadCellCount, sidewalkCellCount);
}
