#pragma once
// The per-sector content of the sample city, from its plan: the road, lane-marking and sidewalk meshes a few
// centimetres above the terrain and the collision mesh of the kerbs and roads.

#include "tools/sample_city/SampleCity.h"
#include "tools/writers/LandscapeWriter.h"

#include <array>
#include <cstdint>
#include <vector>

namespace datagen {

struct SectorMeshData {
    std::vector<SectorVertex> vertices;
    std::vector<std::uint16_t> indices;
    bool Empty() const { return indices.empty(); }
};

struct CitySector {
    SectorMeshData roads, roadsSectoring, sideWalks;
    std::vector<std::array<float, 3>> collisionVertices;
    std::vector<std::uint32_t> collisionIndices;
};

inline constexpr float kRoadLift = 0.04f;     // roads above the terrain
inline constexpr float kMarkingLift = 0.06f;  // lane markings above the roads
inline constexpr float kSidewalkLift = 0.15f; // sidewalks stand as a kerb

CitySector BuildCitySector(const SampleCity& city, int column, int row);

} // namespace datagen
