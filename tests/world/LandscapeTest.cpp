// Ground height and the terrain pick on a 4 x 4 grid of 4 m cells (x and z from -8 to 8).

#include "world/Landscape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

class LandscapeGround : public testing::Test {
protected:
    std::unique_ptr<CLandscape> land = std::make_unique<CLandscape>();

    void SetUp() override
    {
        LandscapeGrid grid;
        grid.cellsPerSide = 4;
        grid.sectorsPerSide = 2;
        grid.cellsPerSector = 2;
        grid.cellSize = 4.0f;
        grid.maxHeight = 8.0f;
        ASSERT_EQ(land->SetGrid(grid), 1);
        // Vertex (row, column) stands at x = 4 column - 8, z = 8 - 4 row.
        const float heights[4][4] = {{1, 1, 1, 5}, {1, 0, 8, 1}, {1, 4, 2, 1}, {7, 1, 1, 1}};
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                Height(r, c) = heights[r][c];
    }
    float& Height(int row, int column) { return land->altitude[row * kLandscapeGridStride + column]; }
};

struct AltitudeCase {
    const char* what;
    float x, z;
    float exact;
};

// Cell (row 1, column 1) spans x -4..0 and z 0..4 with corners top-left 0, top-right 8, bottom-left 4 and
// bottom-right 2; its diagonal runs from top-right to bottom-left.
const AltitudeCase kAltitudeCases[] = {
    {"a vertex", -4.0f, 4.0f, 0.0f},
    {"another vertex", 0.0f, 0.0f, 2.0f},
    {"upper-left triangle", -3.0f, 3.0f, 0.25f * 8 + 0.25f * 4},
    {"lower-right triangle", -1.0f, 1.0f, 10.0f - 2 * 0.75f - 6 * 0.75f},
    {"on the diagonal", -2.0f, 2.0f, 6.0f},
    {"on the top edge", -2.0f, 4.0f, 4.0f},
    {"on the left edge", -4.0f, 2.0f, 2.0f},
    {"far north-east: the corner's height", 100.0f, 100.0f, 5.0f},
    {"far south-west: the corner's height", -100.0f, -100.0f, 7.0f},
};

TEST_F(LandscapeGround, ExactAltitude)
{
    for (const AltitudeCase& c : kAltitudeCases) {
        SCOPED_TRACE(c.what);
        const float p[3] = {c.x, 123.0f, c.z};
        EXPECT_NEAR(land->GetExactAltitude(p), c.exact, 1e-4f);
    }
}

TEST_F(LandscapeGround, CoarseAltitudeIsTheVertexAtTheCellsTopLeftClampedToTheGrid)
{
    const struct {
        float x, z, height;
    } cases[] = {{-3.0f, 3.0f, 0.0f}, {-1.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 2.0f}, {1e30f, 1e30f, 5.0f},
                 {-1e30f, -1e30f, 7.0f}, {NAN, NAN, 1.0f}};
    for (const auto& c : cases) {
        const float p[3] = {c.x, 0.0f, c.z};
        EXPECT_EQ(land->GetAltitudeCoarse(p), c.height) << c.x << ", " << c.z;
    }
}

TEST_F(LandscapeGround, HeightsAboveTheStatedMaximumAreStillFound)
{
    Height(1, 1) = 30.0f; // the data's maximum height says 8
    const float p[3] = {-4.0f, 0.0f, 4.0f};
    EXPECT_NEAR(land->GetExactAltitude(p), 30.0f, 1e-4f);
}

// Reset is the empty world: a grid set after it (a new load reads its maps into the same memory) finds none of
// the old world's ground, roads or places.
TEST_F(LandscapeGround, AResetWorldGivenAGridAgainKeepsNothingOfTheOldOne)
{
    land->routeCells[5].kind = kRouteLane;
    land->waypointMap[5] = 1;
    land->placeMap[5] = 1;
    land->Reset();
    LandscapeGrid grid{4, 2, 2, 4.0f, 8.0f};
    ASSERT_EQ(land->SetGrid(grid), 1);
    for (const AltitudeCase& c : kAltitudeCases) {
        SCOPED_TRACE(c.what);
        const float p[3] = {c.x, 0.0f, c.z};
        EXPECT_EQ(land->GetExactAltitude(p), 0.0f);
    }
    EXPECT_EQ(land->routeCells[5].kind, kRouteNone);
    EXPECT_EQ(land->waypointMap[5], 0);
    EXPECT_EQ(land->placeMap[5], 0);
}

TEST(Landscape, EmptyWorldAnswersZero)
{
    const auto land = std::make_unique<CLandscape>();
    const float p[3] = {3.0f, 5.0f, 7.0f}, to[3] = {3.0f, -5.0f, 7.0f};
    float out[3] = {9, 9, 9};
    EXPECT_EQ(land->GetExactAltitude(p), 0.0f);
    EXPECT_EQ(land->GetAltitudeCoarse(p), 0.0f);
    EXPECT_EQ(land->PickTerrain(p, to, out), 0);
    EXPECT_EQ(land->Pick(p, to, out, 1), 0);
}

TEST(Landscape, GridsThatDoNotFitAreRefused)
{
    const auto land = std::make_unique<CLandscape>();
    LandscapeGrid grid;
    grid.cellsPerSide = 4;
    grid.sectorsPerSide = 3; // 3 x 2 is not 4
    grid.cellsPerSector = 2;
    grid.cellSize = 4.0f;
    EXPECT_EQ(land->SetGrid(grid), 0);
    EXPECT_EQ(land->worldSize, 0.0f);
}

TEST_F(LandscapeGround, TerrainPickCrossesTheGround)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            Height(r, c) = 2.0f;
    float out[3] = {};
    // Down from above: the first half-cell step below the ground.
    const float from[3] = {-6.0f, 10.0f, 6.0f}, to[3] = {-6.0f, -10.0f, 6.0f};
    ASSERT_EQ(land->PickTerrain(from, to, out), 1);
    EXPECT_EQ(out[1], 2.0f);
    EXPECT_EQ(out[0], -6.0f);

    // From under the ground the march reports where it comes back above it.
    const float under[3] = {-6.0f, -10.0f, 6.0f}, up[3] = {-6.0f, 10.0f, 6.0f};
    ASSERT_EQ(land->PickTerrain(under, up, out), 1);
    EXPECT_EQ(out[1], 2.0f);

    // A level segment above the ground, and one shorter than a step, cross nothing.
    const float level[3] = {-6.0f, 5.0f, 6.0f}, levelEnd[3] = {6.0f, 5.0f, -6.0f};
    EXPECT_EQ(land->PickTerrain(level, levelEnd, out), 0);
    const float shortEnd[3] = {-6.0f, 9.0f, 6.0f};
    EXPECT_EQ(land->PickTerrain(from, shortEnd, out), 0);
    EXPECT_EQ(land->PickTerrain(from, from, out), 0) << "no direction";
    EXPECT_EQ(land->PickTerrain(from, to, nullptr), 1);
}

} // namespace
