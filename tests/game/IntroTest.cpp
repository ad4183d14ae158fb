// The new-game intro on the generated sample city, started as the menu starts it: the crashed car finds its
// scripted route to the garage, drives it, the conversation runs and the car is handed to the player.

#include "actors/Vehicle.h"
#include "actors/VehicleManager.h"
#include "engine/Config.h"
#include "game/EventDirector.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "interface/HUD.h"
#include "tests/SampleData.h"
#include "world/Landscape.h"

#include <gtest/gtest.h>

namespace {

TEST(Intro, DrivesToTheGarageTalksAndHandsTheCarOver)
{
    ScopedSampleDataOnNullDevice sample;
    g_GameMenu = 1;
    g_EditorMode = 0;
    ASSERT_EQ(g_Game.InitPhysics(), 1);
    ASSERT_EQ(g_Landscape.Init(), 1);
    ASSERT_EQ(g_VehicleManager.Init(), 1);
    g_Game.NewGame();
    g_VehicleManager.SpawnPlayerCar(nullptr, nullptr, nullptr);
    ASSERT_NE(g_PlayerCar, nullptr);
    g_Director.Reset();
    g_Director.StartEvent(EVENT_NEW_GAME, g_PlayerCar, nullptr);

    const auto frame = [] {
        g_GameTimer.frameTime = g_GameTimer.realFrameTime = 0.016f;
        g_GameTimer.gameClock += 16.0;
        g_GameTimer.realClock += 16.0;
        g_Game.StepPhysics();
        g_PlayerCar->Update();
        g_VehicleManager.Update();
        g_Director.Update();
    };
    frame();
    ASSERT_EQ(g_Director.event, EVENT_NEW_GAME);
    EXPECT_GE(g_PlayerCar->routeCount, kIntroRoutePoints) << "the scripted route holds on the generated city";
    EXPECT_EQ(g_PlayerCar->controller, CONTROL_NONE);

    int lines = 0, lastStep = 0, frames = 0;
    for (; frames < 60 * 240 && g_Director.event == EVENT_NEW_GAME; ++frames) {
        frame();
        if (g_HUD.dialogOpen) {
            ++lines;
            g_HUD.dialogOpen = 0; // the player reads fast
        }
        lastStep = g_Director.step;
    }
    EXPECT_EQ(g_Director.event, EVENT_NONE) << "stuck at step " << lastStep;
    EXPECT_EQ(lines, kHudDialogCount);
    EXPECT_EQ(g_PlayerCar->controller, CONTROL_PLAYER);
    EXPECT_LT(frames, 60 * 120) << "within two minutes of game time";

    g_VehicleManager.Release();
    g_Landscape.Release();
    g_Game.ReleasePhysics();
    g_GameMenu = 0;
}

} // namespace
