#pragma once
// The per-sector content of the sample city, from its plan: the road, lane-marking and sidewalk meshes a few
// centimetres above the terrain, the collision mesh of the kerbs and roads, and the placed buildings and
// props along the blocks.

#include "tools/datagen/LandscapeWriter.h"
#include "tools/datagen/SampleCity.h"

#include <array>
#include <cstdint>
#include <string>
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
    std::vector<PlacedObject> objects;
};

// Description files the placements use; an empty path leaves that kind out.
struct CityObjectSet {
    std::vector<std::string> buildings; // picked in turn along a block's edge
    std::string bench, crate, barrel;
};

inline constexpr float kRoadLift = 0.04f;     // roads above the terrain
inline constexpr float kMarkingLift = 0.06f;  // lane markings above the roads
inline constexpr float kSidewalkLift = 0.15f; // sidewalks stand as a kerb

CitySector BuildCitySector(const SampleCity& city, const CityObjectSet& objects, int column, int row);

} // namespace datagen
