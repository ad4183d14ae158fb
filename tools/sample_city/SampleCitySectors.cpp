#include "tools/sample_city/SampleCitySectors.h"

#include <algorithm>
#include <cmath>

namespace datagen {

namespace {

constexpr int kCellsPerSector = SampleCity::kCellsPerSector;
constexpr float kCell = SampleCity::kCellSize;
constexpr float kRoadTexMetres = 8.0f;    // road texture repeat
constexpr float kBlendTexMetres = 64.0f;  // road blend map repeat
constexpr float kWalkTexMetres = 2.0f;    // sidewalk slabs
constexpr float kDirtTexMetres = 16.0f;
constexpr float kMarkingHalfWidth = 0.12f;

struct Corner {
    float x, z;
};

float Lifted(const SampleCity& city, float x, float z, float lift) { return city.GroundHeight(x, z) + lift; }

// One quad over a cell rectangle in world space, with set 0 and set 1 at their own scales.
void AddQuad(SectorMeshData* mesh, const SampleCity& city, Corner a, Corner b, float lift, float scale0,
             float scale1)
{
    const std::size_t first = mesh->vertices.size();
    const Corner corners[4] = {{a.x, a.z}, {b.x, a.z}, {a.x, b.z}, {b.x, b.z}};
    for (const Corner& c : corners) {
        SectorVertex v;
        v.position = {c.x, Lifted(city, c.x, c.z, lift), c.z};
        v.uv0 = {c.x / scale0, -c.z / scale0};
        v.uv1 = {c.x / scale1, -c.z / scale1};
        mesh->vertices.push_back(v);
    }
    // Wound like the terrain's cells (counter-clockwise seen from above), which the game's cull mode keeps.
    const auto i = [&](int k) { return static_cast<std::uint16_t>(first + k); };
    mesh->indices.insert(mesh->indices.end(), {i(0), i(2), i(1), i(1), i(2), i(3)});
}

void AddCollisionQuads(CitySector* out, const SectorMeshData& mesh)
{
    const std::uint32_t base = static_cast<std::uint32_t>(out->collisionVertices.size());
    for (const SectorVertex& v : mesh.vertices)
        out->collisionVertices.push_back(v.position);
    for (std::uint16_t i : mesh.indices)
        out->collisionIndices.push_back(base + i);
}

bool IsLane(const SampleCity& city, int r, int c)
{
    return r >= 0 && c >= 0 && r < SampleCity::kCells && c < SampleCity::kCells && city.Kind(r, c) == 3;
}

} // namespace

CitySector BuildCitySector(const SampleCity& city, int column, int row)
{
    CitySector out;
    const int r0 = row * kCellsPerSector, c0 = column * kCellsPerSector;
    for (int r = r0; r < r0 + kCellsPerSector; ++r)
        for (int c = c0; c < c0 + kCellsPerSector; ++c) {
            const float x0 = c * kCell - SampleCity::kWorldSize / 2, z0 = SampleCity::kWorldSize / 2 - r * kCell;
            const Corner a{x0, z0}, b{x0 + kCell, z0 - kCell};
            const std::uint8_t kind = city.Kind(r, c);
            if (kind == 2 || kind == 3)
                AddQuad(&out.roads, city, a, b, kRoadLift, kRoadTexMetres, kBlendTexMetres);
            else if (kind == 4)
                AddQuad(&out.sideWalks, city, a, b, kSidewalkLift, kWalkTexMetres, kDirtTexMetres);
            // A parking strip's lane cells are there for the dust rule alone: no marking.
            if (kind == 3 && city.Parking(r, c) != kParkingLine) {
                // The centre line runs along the lane: east-west when a lane cell lies beside it.
                const float cx = x0 + kCell / 2, cz = z0 - kCell / 2;
                const bool eastWest = IsLane(city, r, c - 1) || IsLane(city, r, c + 1);
                const Corner ma = eastWest ? Corner{x0, cz + kMarkingHalfWidth} : Corner{cx - kMarkingHalfWidth, z0};
                const Corner mb =
                    eastWest ? Corner{x0 + kCell, cz - kMarkingHalfWidth} : Corner{cx + kMarkingHalfWidth, z0 - kCell};
                AddQuad(&out.roadsSectoring, city, ma, mb, kMarkingLift, kCell, kCell);
            }
        }
    AddCollisionQuads(&out, out.roads);
    AddCollisionQuads(&out, out.sideWalks);

    return out;
}

} // namespace datagen
