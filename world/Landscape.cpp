#include "world/Landscape.h"

#include "engine/DebugLog.h"
#include "world/LandscapeSector.h"

#include <algorithm>
#include <cmath>
#include <cstring>

CLandscape g_Landscape;

namespace {

int ClampedIndex(double value, int cells)
{
    if (!(value > 0.0))
        return 0;
    if (value >= static_cast<double>(cells - 1))
        return cells - 1;
    return static_cast<int>(value);
}

} // namespace

CLandscape::CLandscape() : altitude(new float[kLandscapeGridCells]()) {}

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

float CLandscape::GetAltitudeCoarse(const float* point) const
{
    if (worldSize == 0.0f || cellsPerSide <= 0)
        return 0.0f;
    const double half = worldSize * 0.5;
    const int column = ClampedIndex(std::trunc((point[0] + half) / cellSize), cellsPerSide);
    const int row = ClampedIndex(-std::trunc((point[2] - half) / cellSize), cellsPerSide);
    return altitude[static_cast<std::size_t>(row) * kLandscapeGridStride + static_cast<std::size_t>(column)];
}

float CLandscape::GetExactAltitude(const float* point) const
{
    if (worldSize == 0.0f)
        return 0.0f;
    const float x = point[0], z = point[2];
    const float p00[3] = {x, 0.0f, z}, p01[3] = {x, 0.0f, z - cellSize};
    const float p10[3] = {x + cellSize, 0.0f, z}, p11[3] = {x + cellSize, 0.0f, z - cellSize};
    const float h00 = GetAltitudeCoarse(p00), h01 = GetAltitudeCoarse(p01);
    const float h10 = GetAltitudeCoarse(p10), h11 = GetAltitudeCoarse(p11);
    const float x0 = std::floor(x / cellSize) * cellSize;
    const float z1 = std::ceil(z / cellSize) * cellSize;
    const D3DXVECTOR3 a(x0, h00, z1), b(x0, h01, z1 - cellSize), c(x0 + cellSize, h10, z1),
        d(x0 + cellSize, h11, z1 - cellSize);
    const float top = std::max(2.0f * maxHeight, std::max({h00, h01, h10, h11}) + 1.0f);
    const D3DXVECTOR3 origin(x, top, z), down(0.0f, -1.0f, 0.0f);
    float t1 = 0.0f, t2 = 0.0f;
    const bool hit1 = D3DXIntersectTri(&a, &b, &c, &origin, &down, nullptr, nullptr, &t1);
    const bool hit2 = D3DXIntersectTri(&c, &b, &d, &origin, &down, nullptr, nullptr, &t2);
    if (hit1 && hit2)
        return std::max(top - t1, top - t2);
    if (hit1)
        return top - t1;
    if (hit2)
        return top - t2;
    return 0.0f;
}

int CLandscape::Pick(const float* from, const float* to, float* out, int) { return PickTerrain(from, to, out); }

int CLandscape::PickTerrain(const float*, const float*, float*) const { return 0; }
