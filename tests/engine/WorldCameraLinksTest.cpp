// The camera's calls into the world: it stands on the ground or the water and stops in front of buildings.

#include "tests/world/SceneFixture.h"

#include "tests/world/RouteFixture.h"
#include "world/Landscape.h"

#include <string>
#include <vector>

namespace {

// Opens the links to the test; the camera itself calls them from its update.
class LinkedCamera : public CWorldCamera {
public:
    using CWorldCamera::FindObstruction;
    using CWorldCamera::FindRoute;
    using CWorldCamera::GroundFloor;
    using CWorldCamera::WorldSize;
};

class WorldCameraLinksTest : public SceneFixture {
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        g_Landscape.Release(); // the landscape owns its sectors and buffers: emptied, not replaced
        g_Landscape.Reset();
    }
    void TearDown() override
    {
        g_Landscape.Release(); // the landscape owns its sectors and buffers: emptied, not replaced
        g_Landscape.Reset();
        SceneFixture::TearDown();
    }
};

TEST_F(WorldCameraLinksTest, GroundIsTheTerrainOrTheWaterWhicheverIsHigher)
{
    LinkedCamera camera;
    float floor = -1.0f;
    EXPECT_FALSE(camera.GroundFloor(0, 0, &floor)) << "an empty world has no ground";
    EXPECT_EQ(camera.WorldSize(), 0.0f);

    LandscapeGrid grid;
    grid.cellsPerSide = 10;
    grid.sectorsPerSide = 2;
    grid.cellsPerSector = 5;
    grid.cellSize = 4.0f;
    grid.maxHeight = 50.0f; // water at 4
    ASSERT_EQ(g_Landscape.SetGrid(grid), 1);
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c)
            g_Landscape.altitude[r * kLandscapeGridStride + c] = c < 5 ? 2.0f : 9.0f;
    EXPECT_EQ(camera.WorldSize(), 40.0f);
    ASSERT_TRUE(camera.GroundFloor(-10, 0, &floor));
    EXPECT_FLOAT_EQ(floor, 4.0f);
    ASSERT_TRUE(camera.GroundFloor(10, 0, &floor));
    EXPECT_FLOAT_EQ(floor, 9.0f);
}

TEST_F(WorldCameraLinksTest, ObstructionIsTheWallOfABuildingNearTheEye)
{
    AddBuilding("House", 5, 10, false);
    Mount();
    ASSERT_NE(Create("House", 0, 40), nullptr);
    LinkedCamera camera;
    D3DXVECTOR3 hit;
    // The car behind the house, the eye just in front of it: the wall is in between.
    const D3DXVECTOR3 car(0, 3, 60), eye(0, 3, 30), beyond(0, 3, 28);
    ASSERT_TRUE(camera.FindObstruction(nullptr, eye, car, beyond, &hit));
    EXPECT_NEAR(hit.z, 45.0f, 1e-3f);
    // An eye farther than 10 from the building asks nothing.
    const D3DXVECTOR3 farEye(0, 3, 10), farBeyond(0, 3, 8);
    EXPECT_FALSE(camera.FindObstruction(nullptr, farEye, car, farBeyond, &hit));
}

TEST(WorldCameraRouteLink, FlyThroughFollowsTheLaneWithoutItsFirstPoint)
{
    // A lane along row 300 from column 100 to 140; the camera starts off the road beside its west end.
    ScopedTextRouteGrid grid({std::string(41, 'L')}, 300, 100);
    ASSERT_TRUE(grid.loaded());
    LinkedCamera camera;
    std::vector<std::array<float, 3>> points(CWorldCamera::kRoutePoints);
    const D3DXVECTOR3 from = ScopedTextRouteGrid::Centre(303, 102), towards = ScopedTextRouteGrid::Centre(290, 138);
    const int n = camera.FindRoute(from, towards, points.data(), CWorldCamera::kRoutePoints);
    // The path runs from the lane cell at column 102 to the one at 138: 36 cells, the first dropped.
    ASSERT_EQ(n, 35);
    const D3DXVECTOR3 end = ScopedTextRouteGrid::Centre(300, 138);
    EXPECT_NEAR(points[n - 1][0], end.x, 1e-3f);
    EXPECT_NEAR(points[n - 1][2], end.z, 1e-3f);
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(points[i][2], end.z, 1e-3f) << i;
    EXPECT_GT(points[0][0], ScopedTextRouteGrid::Centre(300, 102).x);
    // A short buffer takes what fits; without a lane nearby there is no route.
    EXPECT_EQ(camera.FindRoute(from, towards, points.data(), 10), 10);
    EXPECT_EQ(camera.FindRoute(ScopedTextRouteGrid::Centre(10, 10), ScopedTextRouteGrid::Centre(20, 20),
                               points.data(), CWorldCamera::kRoutePoints),
              0);
}

} // namespace
