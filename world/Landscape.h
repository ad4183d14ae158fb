#pragma once
// The landscape: the world grid and its altitudes, the active sectors, and the ground queries every actor,
// effect and camera that stands on the ground asks. Streaming and the terrain draw build on this record.

#include "world/LandscapeData.h"

#include <cstdint>
#include <memory>

class CLandscapeSector;

class CLandscape {
public:
    char folder[kLandscapePathSize] = {};
    float worldSize = 0.0f; // N x cellSize; 0: the world is empty
    std::int32_t cellsPerSide = 0;
    std::int32_t cellsPerSector = 0;
    std::int32_t sectorsPerSide = 0;
    float cellSize = 0.0f;
    float maxHeight = 0.0f;
    std::int32_t sectorCount = 0;
    CLandscapeSector* activeSectors[kMaxLandscapeSectors] = {};
    std::int32_t activeCount = 0;
    // Height of the terrain vertex at each (row, column), rows of kLandscapeGridStride.
    std::unique_ptr<float[]> altitude;

    CLandscape();

    // Takes over a checked grid description; 0 (and an empty world) for one that does not make a grid.
    int SetGrid(const LandscapeGrid& grid);
    float WaterLevel() const { return maxHeight * kWaterLevelFactor; }

    // The height of the drawn terrain under (x, z).
    float GetExactAltitude(const float* point) const;
    // The altitude of the grid vertex at the point's (row, column), both clamped to the grid.
    float GetAltitudeCoarse(const float* point) const;
    // Static objects of the active sectors first, then the terrain. PickResult names the object hit.
    int Pick(const float* from, const float* to, float* out, int nearest);
    int PickTerrain(const float* from, const float* to, float* out) const;
};

extern CLandscape g_Landscape;
