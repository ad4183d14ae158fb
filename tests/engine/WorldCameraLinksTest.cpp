// The camera's calls into the world: it stands on the ground or the water and stops in front of buildings.

#include "tests/world/SceneFixture.h"

#include "world/Landscape.h"

namespace {

// Opens the links to the test; the camera itself calls them from its update.
class LinkedCamera : public CWorldCamera {
public:
    using CWorldCamera::FindObstruction;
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

} // namespace
