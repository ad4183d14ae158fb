// The whole program from its menu on the null backends: a profile named by typing, a new game with its intro
// (the drive to the garage and the conversation, each box closed with Enter), a drive, the pause bar's save
// and exit, and CONTINUE GAME with its short intro. The test's clock gives every frame 16 ms.

#include "actors/Vehicle.h"
#include "game/EventDirector.h"
#include "game/PlayerStats.h"
#include "game/Profile.h"
#include "interface/GameMenu.h"
#include "interface/HUD.h"
#include "tests/interface/MenuScript.h"
#include "tests/WholeGame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>

namespace {

struct Seen {
    int introFrames = 0;        // frames of the new-game intro
    int introPlayerFrames = 0;  // of those, frames the player had the car (must stay 0)
    std::set<int> lines;        // conversation lines shown
    int driving = 0;            // frames with the car in the player's hands after the intro
    float handedAt[2] = {0, 0}; // where the player got the car
    float farthest = 0.0f;      // how far the player drove it from there
    int exits = 0;              // frames of the exit sequence
    int menuAgain = 0;          // frames on the main screen after the game
    int continueFrames = 0;     // frames of the continue intro
    int continued = 0;          // frames with the car in the player's hands after CONTINUE GAME
    unsigned lastFrame = ~0u;
} g_Seen;

std::uint32_t FrameClock()
{
    const unsigned frame = GetPumpedFrameCount();
    const std::uint32_t now = 100000u + frame * 16u;
    // The clock is read several times a frame: look once, as the frame begins.
    if (frame == g_Seen.lastFrame)
        return now;
    g_Seen.lastFrame = frame;
    CVehicle* car = g_PlayerCar;
    const bool playing = g_InGame && !g_Menu.shown && car;
    if (g_HUD.dialogOpen)
        g_Seen.lines.insert(g_HUD.dialogId);
    if (g_Director.event == EVENT_NEW_GAME && playing) {
        ++g_Seen.introFrames;
        if (car->controller == CONTROL_PLAYER)
            ++g_Seen.introPlayerFrames;
    } else if (g_Director.event == EVENT_CONTINUE && playing) {
        ++g_Seen.continueFrames;
    } else if (g_Director.event == EVENT_EXIT) {
        ++g_Seen.exits;
    } else if (playing && car->controller == CONTROL_PLAYER) {
        if (g_Seen.continueFrames) {
            ++g_Seen.continued;
        } else if (g_Seen.introFrames) {
            if (g_Seen.driving++ == 0) {
                g_Seen.handedAt[0] = car->world._41;
                g_Seen.handedAt[1] = car->world._43;
            }
            g_Seen.farthest = std::max(g_Seen.farthest, std::hypot(car->world._41 - g_Seen.handedAt[0],
                                                                   car->world._43 - g_Seen.handedAt[1]));
        }
    }
    if (g_Menu.shown && g_Menu.screen == MENU_MAIN && g_Seen.driving)
        ++g_Seen.menuAgain;
    return now;
}

// The player's keys, frame by frame.
std::string PlayerScript()
{
    MenuScript s;
    // Skip the splash; the name screen starts with "Player": six Backspaces, then A, n, a.
    s.SkipSplash();
    for (unsigned f = 20; f <= 30; f += 2)
        s.Line(std::to_string(f) + " WM_KEYDOWN VK_BACK");
    s.Line("40 WM_CHAR 65").Line("42 WM_CHAR 110").Line("44 WM_CHAR 97");
    // DONE, then START NEW GAME; the intro.
    s.Tap(60, "VK_RETURN").StartNewGame(90).CloseTheIntroBoxes();
    // Drive, then save and exit.
    s.Line("4620 WM_KEYDOWN VK_UP").Line("4770 WM_KEYUP VK_UP").SaveAndExit(4840);
    // CONTINUE GAME is focused on the main screen; two seconds of start, five of the continue intro; then close.
    s.Tap(5040, "VK_RETURN").Line("5700 WM_CLOSE");
    return s.Text();
}

TEST(GameMenuGame, NewProfileNewGameWithItsIntroSaveAndContinue)
{
    namespace fs = std::filesystem;
    WholeGameRun run("Game menu=1\nDebug out=0\nDebug log=1\n");
    std::ofstream("keys.txt") << PlayerScript();
    std::snprintf(g_PlayerName, sizeof g_PlayerName, "Player");
    g_InGame = 0;
    run.Play("keys.txt", &FrameClock);
    std::snprintf(g_PlayerName, sizeof g_PlayerName, "Player");

    EXPECT_GT(g_Seen.introFrames, 60 * 10) << "the new game ran its intro";
    EXPECT_EQ(g_Seen.introPlayerFrames, 0) << "the player had no car during the intro";
    EXPECT_EQ(g_Seen.lines.size(), static_cast<std::size_t>(kHudDialogCount)) << "the whole conversation showed";
    EXPECT_GT(g_Seen.driving, 0) << "the intro handed the car to the player";
    EXPECT_GT(g_Seen.farthest, 5.0f) << "and the player drove it";
    EXPECT_GT(g_Seen.exits, 30) << "save and exit ran the director's exit sequence";
    EXPECT_GT(g_Seen.menuAgain, 0) << "and returned to the menu";
    EXPECT_GT(g_Seen.continueFrames, 60 * 4) << "CONTINUE GAME ran the continue intro";
    EXPECT_GT(g_Seen.continued, 0) << "which handed the car back to the player";
    ASSERT_TRUE(fs::exists("Save/Profile01.sav"));
    std::ifstream in("Save/Profile01.sav", std::ios::binary);
    ProfileHeader header{};
    in.read(reinterpret_cast<char*>(&header), sizeof header);
    EXPECT_STREQ(header.playerName, "Ana");
    EXPECT_EQ(header.newProfile, 0) << "a game was saved";
    EXPECT_GT(fs::file_size("Save/Profile01.sav"), 525u);
    EXPECT_EQ(g_Quit, 1);
    if (::testing::Test::HasFailure()) {
        std::ifstream log("debug.txt");
        std::cerr << log.rdbuf();
    }
}

} // namespace
