/*
 * Height and ray queries over the terrain grid. SetGrid must accept a grid before they mean
 * anything: a worldSize of 0 marks an empty world, where the height queries answer 0 and the
 * terrain cannot be picked. GetAltitudeCoarse reads one stored sample, GetExactAltitude builds a
 * cell's two triangles from four such reads, and PickTerrain marches along a segment using both.
 * Pick asks the active sectors first and turns to PickTerrain only when none of them reports a
 * hit.
 */
#include "world/Landscape.h"

#include "engine/Config.h"
#include "engine/DebugLog.h"
#include "platform/d3dx9/D3DX9Math.h"
#include "world/LandscapeSector.h"
#include "world/PickResult.h"
#include "world/StaticObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>

CLandscape g_Landscape;

namespace {

constexpr float kPickLimit = 2000.0f;
constexpr float kEditorPickLimit = 3000.0f;

// Grid index of a coordinate, clamped before the conversion so far-off or broken points stay in range.
int ClampedIndex(double value, int cells)
{
    if (!(value > 0.0)) // NaN too
        return 0;
    if (value >= static_cast<double>(cells - 1))
        return cells - 1;
    return static_cast<int>(value);
}

float Distance(const float* a, const float* b)
{
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

} // namespace

CLandscape::CLandscape() : altitude(new float[kLandscapeGridCells]())
{
}

// Takes the description whole or empties the world. The sectors must tile the side exactly: 20
// sectors of 30 cells make 600, and 20 x 20 = 400 sectors stay within the limit. The altitudes are
// not touched here.
int CLandscape::SetGrid(const LandscapeGrid& grid)
{
    const bool fits = grid.cellsPerSide > 0 && grid.cellsPerSide <= kMaxLandscapeCellsPerSide &&
                      grid.cellSize > 0.0f && grid.sectorsPerSide > 0 && grid.cellsPerSector > 0 &&
                      grid.sectorsPerSide * grid.cellsPerSector == grid.cellsPerSide &&
                      grid.sectorsPerSide * grid.sectorsPerSide <= kMaxLandscapeSectors;
    if (!fits) {
        worldSize = 0.0f;
        cellsPerSide = cellsPerSector = sectorsPerSide = sectorCount = 0;
        return 0;
    }
    std::strcpy(folder, kLandscapeFolder);
    cellsPerSide = grid.cellsPerSide;
    cellsPerSector = grid.cellsPerSector;
    sectorsPerSide = grid.sectorsPerSide;
    cellSize = grid.cellSize;
    maxHeight = grid.maxHeight;
    worldSize = static_cast<float>(cellsPerSide) * cellSize;
    sectorCount = sectorsPerSide * sectorsPerSide;
    return 1;
}

// The world is centred on the origin; columns grow with x, rows grow as z falls. With 100 cells of
// size 2, the point x = -95, z = 95 gives column 5 / 2 = 2 and row 2.
float CLandscape::GetAltitudeCoarse(const float* point) const
{
    if (worldSize == 0.0f || cellsPerSide <= 0)
        return 0.0f;
    const double half = worldSize * 0.5;
    const int column = ClampedIndex(std::trunc((point[0] + half) / cellSize), cellsPerSide);
    const int row = ClampedIndex(-std::trunc((point[2] - half) / cellSize), cellsPerSide);
    // Rows are a fixed 600 samples apart even when the grid is smaller, so row 2, column 2 is
    // sample 1202.
    return altitude[static_cast<std::size_t>(row) * kLandscapeGridStride + static_cast<std::size_t>(column)];
}

float CLandscape::GetExactAltitude(const float* point) const
{
    if (worldSize == 0.0f)
        return 0.0f;
    const float x = point[0], z = point[2];
    // Shifting the point by one cell samples the other corners; past the edge the clamp repeats
    // the edge vertices.
    const float p00[3] = {x, 0.0f, z}, p01[3] = {x, 0.0f, z - cellSize};
    const float p10[3] = {x + cellSize, 0.0f, z}, p11[3] = {x + cellSize, 0.0f, z - cellSize};
    const float h00 = GetAltitudeCoarse(p00), h01 = GetAltitudeCoarse(p01);
    const float h10 = GetAltitudeCoarse(p10), h11 = GetAltitudeCoarse(p11);

    // Corner positions snap down in x and up in z, since rows run towards falling z. With cell
    // size 2, x = 3 and z = 3 give x0 = 2, z1 = 4 and z0 = 2.
    const float x0 = std::floor(x / cellSize) * cellSize;
    const float z1 = std::ceil(z / cellSize) * cellSize;
    const float z0 = z1 - cellSize;
    const D3DXVECTOR3 a(x0, h00, z1), b(x0, h01, z0), c(x0 + cellSize, h10, z1), d(x0 + cellSize, h11, z0);

    // From above the whole cell, also where the data's maximum height understates it.
    const float top = std::max(2.0f * maxHeight, std::max({h00, h01, h10, h11}) + 1.0f);
    // The direction has unit length, so t is the drop in world units and top - t is the height.
    const D3DXVECTOR3 origin(x, top, z), down(0.0f, -1.0f, 0.0f);
    float t1 = 0.0f, t2 = 0.0f;
    const bool hit1 = D3DXIntersectTri(&a, &b, &c, &origin, &down, nullptr, nullptr, &t1);
    const bool hit2 = D3DXIntersectTri(&c, &b, &d, &origin, &down, nullptr, nullptr, &t2);
    // The triangles share the diagonal b-c, where a ray can hit both; the higher result is taken.
    if (hit1 && hit2)
        return std::max(top - t1, top - t2);
    if (hit1)
        return top - t1;
    if (hit2)
        return top - t2;
    ShowMessageBox("GetExactAltitude() error!", kLandscapeErrorCaption, 0);
    return 0.0f;
}

int CLandscape::Pick(const float* from, const float* to, float* out, int nearest)
{
    if (activeCount > 0) {
        // Nearest needs a point to compare; without the caller's one a local point serves.
        float local[3];
        float* point = out ? out : local;
        float kept[3] = {0.0f, 0.0f, 0.0f};
        float keptDistance = 0.0f;
        CStaticObject* keptObject = nullptr;
        bool any = false;
        for (int i = 0; i < activeCount; ++i) {
            CLandscapeSector* sector = activeSectors[i];
            if (!sector || !sector->Pick(from, to, point, nearest))
                continue;
            // Without nearest, the first sector in list order that reports a hit decides, whatever
            // its distance.
            if (!nearest)
                return 1;
            const float d = Distance(from, point);
            if (!any || d < keptDistance) {
                any = true;
                keptDistance = d;
                std::memcpy(kept, point, sizeof kept);
                // Taken along with the point, because the next sector's Pick writes to the same
                // point and may replace the object.
                keptObject = PickResult::object;
            }
        }
        if (any) {
            if (out)
                std::memcpy(out, kept, sizeof kept);
            PickResult::Fill(keptObject);
            return 1;
        }
    }
    return PickTerrain(from, to, out);
}

int CLandscape::PickTerrain(const float* from, const float* to, float* out) const
{
    if (worldSize == 0.0f)
        return 0;
    const D3DXVECTOR3 start(from), span = D3DXVECTOR3(to) - start;
    const float length = D3DXVec3Length(&span);
    if (!(length > 0.0f))
        return 0; // no direction to march in
    const float limit = std::min(g_EditorMode ? kEditorPickLimit : kPickLimit, length);
    const D3DXVECTOR3 direction = span / length;
    // A hit is a change of side, so a ray that starts below the ground hits where it comes out.
    const bool startAbove = GetExactAltitude(from) <= from[1];
    const float step = cellSize * 0.5f;
    // Half-cell steps: with cell size 2 and length 10, t runs 1 to 9, and the end point itself is
    // not tested.
    for (float t = step; t < limit; t += step) {
        const D3DXVECTOR3 s = start + direction * t;
        const float h = GetAltitudeCoarse(s);
        if ((h <= s.y) != startAbove) {
            if (out) {
                out[0] = s.x;
                // The height is the grid vertex's, so the point can lie slightly off the ray.
                out[1] = h;
                out[2] = s.z;
            }
            return 1;
        }
    }
    return 0;
}
