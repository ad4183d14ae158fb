/*
 * Builds the road, marking and sidewalk meshes of the sample city sector by sector and checks them
 * against the plan they come from. Each mesh must have valid triangles, follow the ground at its
 * own lift, face up and stay within its sector. Quads are then counted over the whole city and
 * compared with the plan's road and lane cells, and a last test finds the quad beneath the first
 * car.
 */
#include "tools/sample_city/SampleCitySectors.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using datagen::SampleCity;

// The face's normal as the terrain computes it, (p2 - p0) x (p1 - p0): up for the winding the game draws.
float FaceUp(const datagen::SectorMeshData& m, std::size_t t)
{
    const auto& p0 = m.vertices[m.indices[t]].position;
    const auto& p1 = m.vertices[m.indices[t + 1]].position;
    const auto& p2 = m.vertices[m.indices[t + 2]].position;
    const float ax = p2[0] - p0[0], az = p2[2] - p0[2], bx = p1[0] - p0[0], bz = p1[2] - p0[2];
    // Only the vertical component is needed. With p0 at the origin, p1 one metre along x and p2
    // one metre along z, it is 1 * 1 - 0 * 0 = 1, facing up; swapping p1 and p2 gives -1, and a
    // triangle with no area in plan gives 0.
    return az * bx - ax * bz;
}

TEST(SampleCitySectors, MeshesLieJustAboveTheTerrainFacingUp)
{
    const SampleCity city;
    std::size_t roads = 0;
    for (int row = 0; row < SampleCity::kSectorsPerSide; ++row)
        for (int column = 0; column < SampleCity::kSectorsPerSide; ++column) {
            const datagen::CitySector s = datagen::BuildCitySector(city, column, row);
            const float lifts[] = {datagen::kRoadLift, datagen::kMarkingLift, datagen::kSidewalkLift};
            const datagen::SectorMeshData* meshes[] = {&s.roads, &s.roadsSectoring, &s.sideWalks};
            for (int k = 0; k < 3; ++k) {
                const datagen::SectorMeshData& m = *meshes[k];
                ASSERT_LE(m.vertices.size(), 65535u);
                ASSERT_EQ(m.indices.size() % 3, 0u);
                for (std::uint16_t i : m.indices)
                    ASSERT_LT(i, m.vertices.size());
                for (const datagen::SectorVertex& v : m.vertices)
                    ASSERT_NEAR(v.position[1], city.GroundHeight(v.position[0], v.position[2]) + lifts[k], 1e-3f);
                for (std::size_t t = 0; t < m.indices.size(); t += 3)
                    ASSERT_GT(FaceUp(m, t), 0.0f) << "sector " << column << "," << row << " mesh " << k;
                // Inside the sector's square.
                const float x0 = column * 120.0f - 1200.0f, z1 = 1200.0f - row * 120.0f;
                // Column 11, row 16 must span x 120 to 240 and z -720 down to -840, give or take a
                // millimetre.
                for (const datagen::SectorVertex& v : m.vertices) {
                    ASSERT_GE(v.position[0], x0 - 1e-3f);
                    ASSERT_LE(v.position[0], x0 + 120.0f + 1e-3f);
                    ASSERT_LE(v.position[2], z1 + 1e-3f);
                    ASSERT_GE(v.position[2], z1 - 120.0f - 1e-3f);
                }
            }
            // Collision takes in the roads and sidewalks but not the markings, which lie over the
            // road.
            EXPECT_EQ(s.collisionIndices.size(), s.roads.indices.size() + s.sideWalks.indices.size());
            EXPECT_EQ(s.roadsSectoring.Empty(), s.roads.Empty());
            // Six indices, two triangles, make one quad, and each road or lane cell gets one quad.
            roads += s.roads.indices.size() / 6;
        }
    // Every road and lane cell of the plan has its quad.
    std::size_t cells = 0;
    for (int r = 0; r < SampleCity::kCells; ++r)
        for (int c = 0; c < SampleCity::kCells; ++c)
            cells += city.Kind(r, c) == 2 || city.Kind(r, c) == 3;
    EXPECT_EQ(roads, cells);
}

TEST(SampleCitySectors, FirstCarStandsOnTheRoadMesh)
{
    const SampleCity city;
    const float x = 226.0f, z = -730.0f;
    const int column = SampleCity::ColumnOf(x) / SampleCity::kCellsPerSector;
    const int row = SampleCity::RowOf(z) / SampleCity::kCellsPerSector;
    const datagen::CitySector s = datagen::BuildCitySector(city, column, row);
    bool under = false;
    // Vertices come in fours, one set per quad. The first is the corner with the lowest x and
    // highest z and the fourth is the one opposite, so these two are enough to bound the cell.
    for (std::size_t q = 0; q + 3 < s.roads.vertices.size(); q += 4) {
        const auto& a = s.roads.vertices[q].position;
        const auto& d = s.roads.vertices[q + 3].position;
        under = under || (x >= a[0] && x <= d[0] && z <= a[2] && z >= d[2]);
    }
    EXPECT_TRUE(under);
}

} // namespace
