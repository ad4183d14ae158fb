// A new game with "Game menu" 0 on the generated sample data: the player's car at its place on the city's
// ground, and a second new game that leaves nothing of the first in the physics world.

#include "actors/Vehicle.h"
#include "actors/VehicleManager.h"
#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/FileManager.h"
#include "engine/MeshContainer.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "world/Landscape.h"
#include "tests/SampleData.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

namespace {

// The world of the new games goes with the test, whatever assertion ends it.
class GameNewGame : public ::testing::Test {
protected:
    void TearDown() override
    {
        g_Game.UnloadWorld();
        g_VehicleManager.Release(); // the player car's model, kept since the first new game
        g_Landscape.Release();
        g_Game.ReleasePhysics();
        g_MeshContainer.Release();
    }
    ScopedSampleDataOnNullDevice sample;
};

TEST_F(GameNewGame, SpawnsThePlayerCarAndReplacesTheOldWorld)
{
    g_GameMenu = 0;
    g_EditorMode = 0;
    ASSERT_EQ(g_Game.InitPhysics(), 1);
    ASSERT_EQ(g_Landscape.Init(), 1);
    g_GameTimer.frameTime = g_GameTimer.realFrameTime = 1.0f / 60.0f;
    const float spawnPoint[3] = {226.0f, 0.0f, -730.0f};
    const float ground = g_Landscape.GetExactAltitude(spawnPoint);

    g_Game.NewGame();
    ASSERT_NE(g_PlayerCar, nullptr);
    CVehicle* first = g_PlayerCar;
    EXPECT_STREQ(first->modelPath, "Data/Vehicles/02/Main.obj");
    EXPECT_EQ(first->controller, CONTROL_PLAYER);
    EXPECT_EQ(first->role, ROLE_PLAYER);
    EXPECT_NEAR(first->world._41, 226.0f, 1e-3f);
    EXPECT_NEAR(first->world._42, ground + 1.5f, 1e-3f);
    EXPECT_NEAR(first->world._43, -730.0f, 1e-3f);
    EXPECT_NEAR(first->world._33, 1.0f, 1e-5f); // facing +z
    for (int i = 0; i < 60; ++i) {
        g_Game.StepPhysics();
        g_PlayerCar->Update();
    }
    const int bodiesWithCar = g_Game.dynamicsWorld->getNumCollisionObjects();
    EXPECT_EQ(g_PlayerCar->wheelsOnGround, 4);
    EXPECT_GT(g_PlayerCar->world._42, ground) << "the car stands on the terrain, not under it";

    g_GameMenu = 1; // the menu spawns the car itself
    g_Game.NewGame();
    EXPECT_EQ(g_PlayerCar, nullptr);
    EXPECT_EQ(g_Game.dynamicsWorld->getNumCollisionObjects(), bodiesWithCar - 1) << "only the new world";
    g_GameMenu = 0;
    g_Game.NewGame();
    ASSERT_NE(g_PlayerCar, nullptr);
    for (int i = 0; i < 60; ++i) {
        g_Game.StepPhysics();
        g_PlayerCar->Update();
    }
    EXPECT_EQ(g_Game.dynamicsWorld->getNumCollisionObjects(), bodiesWithCar);
    EXPECT_EQ(g_PlayerCar->wheelsOnGround, 4);

    g_Game.UnloadWorld();
    EXPECT_EQ(g_PlayerCar, nullptr);
    EXPECT_EQ(g_Game.dynamicsWorld->getNumCollisionObjects(), 0);
}

} // namespace
