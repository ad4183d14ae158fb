// The new-game intro on the generated sample city, started as the menu starts it: the crashed car finds its
// scripted route to the garage, drives it, the conversation runs and the car is handed to the player.

#include "actors/Human.h"
#include "actors/HumanManager.h"
#include "actors/Vehicle.h"
#include "actors/VehicleManager.h"
#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "game/EventDirector.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "interface/HUD.h"
#include "tests/SampleData.h"
#include "world/Landscape.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Tinted layers on a device with per-stage constants, else the pre-tinted copies of that tint.
void ExpectDressed(const CHuman& h, int tint, const char* what)
{
    if (g_Render.perStageConstant) {
        for (const float* layer : {h.shirtTint, h.pantsTint, h.bootsTint})
            for (int c = 0; c < 4; ++c)
                EXPECT_FLOAT_EQ(layer[c], g_HumanTints[tint][c]) << what;
        return;
    }
    // A tint may sit at two places in a table, seven entries apart: tint 3 matches entry 3 or
    // entry 10. A null layer fails.
    const auto isTint = [&](IDirect3DTexture9* layer, IDirect3DTexture9* const* table) {
        return layer && (layer == table[tint] || layer == table[7 + tint]);
    };
    EXPECT_TRUE(isTint(h.shirtVariant, g_HumanManager.shirtVariants)) << what;
    EXPECT_TRUE(isTint(h.pantsVariant, g_HumanManager.pantsVariants)) << what;
    EXPECT_TRUE(isTint(h.bootsVariant, g_HumanManager.bootsVariants)) << what;
}

// Runs the whole event without a window or input: the managers are set up in the order the game
// needs them, the car is spawned before StartEvent because it is passed to it, and then frames are
// run until the director drops the event.
TEST(Intro, DrivesToTheGarageTalksAndHandsTheCarOver)
{
    ScopedSampleDataOnNullDevice sample;
    g_GameMenu = 1;
    g_EditorMode = 0;
    ASSERT_EQ(g_Game.InitPhysics(), 1);
    ASSERT_EQ(g_Landscape.Init(), 1);
    ASSERT_EQ(g_VehicleManager.Init(), 1);
    ASSERT_EQ(g_HumanManager.Init(), 1);
    g_Game.NewGame();
    g_VehicleManager.SpawnPlayerCar(nullptr, nullptr, nullptr);
    ASSERT_NE(g_PlayerCar, nullptr);
    g_Director.Reset();
    g_Director.StartEvent(EVENT_NEW_GAME, g_PlayerCar, nullptr);

    // The timer is set by hand to a steady 16 ms, so the run does not depend on the speed of the
    // machine. The director comes last and sees the car as this frame left it.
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

    int lines = 0, lastStep = 0, frames = 0, rightSpeaker = 0;
    // The limit keeps a stuck intro from looping forever: 14400 frames of 16 ms are about 230 s of
    // game time.
    for (; frames < 60 * 240 && g_Director.event == EVENT_NEW_GAME; ++frames) {
        frame();
        if (g_HUD.dialogOpen) {
            ++lines;
            // The mechanic opens the talk and the two take turns, each box above its speaker.
            const CHuman* speaker = g_HUD.dialogId % 2 == 0 ? g_IntroMechanic : g_IntroDriver;
            if (speaker && g_HUD.dialogSpeaker == speaker)
                ++rightSpeaker;
            g_HUD.dialogOpen = 0; // the player reads fast
        }
        // Kept for the failure message, which names the step the intro hung in.
        lastStep = g_Director.step;
        if (g_Director.step == 6) {
            ASSERT_NE(g_IntroMechanic, nullptr);
            ASSERT_NE(g_IntroDriver, nullptr);
            EXPECT_GE(g_HumanManager.IndexOf(g_IntroMechanic), 0);
            ExpectDressed(*g_IntroMechanic, 0, "the mechanic wears blue");
            ExpectDressed(*g_IntroDriver, 3, "the driver wears red");
            // Only x and z are compared, so the height of the ground does not matter.
            const D3DXVECTOR3 d = g_IntroMechanic->Position() - D3DXVECTOR3(-81.0f, 17.0f, -379.0f);
            EXPECT_LT(std::hypot(d.x, d.z), 0.5f) << "the mechanic waits at the garage";
        }
    }
    // A plain expectation, not an assertion, so that the releases at the end still run after a
    // failure.
    EXPECT_EQ(g_Director.event, EVENT_NONE) << "stuck at step " << lastStep;
    EXPECT_EQ(lines, kHudDialogCount);
    EXPECT_EQ(rightSpeaker, kHudDialogCount);
    EXPECT_EQ(g_HumanManager.count, 0) << "the two went when the player got the car";
    EXPECT_EQ(g_IntroMechanic, nullptr);
    EXPECT_EQ(g_PlayerCar->controller, CONTROL_PLAYER);
    EXPECT_LT(frames, 60 * 120) << "within two minutes of game time";

    g_HumanManager.Release();
    g_VehicleManager.Release();
    g_Landscape.Release();
    g_Game.ReleasePhysics();
    g_GameMenu = 0;
}

} // namespace
