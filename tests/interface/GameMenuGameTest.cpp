// The whole program from its menu on the null backends: a profile named by typing, a new game, a drive, the
// pause bar's save and exit, and CONTINUE GAME loading it back. The test's clock gives every frame 16 ms.

#include "actors/Vehicle.h"
#include "engine/App.h"
#include "game/PlayerStats.h"
#include "game/Profile.h"
#include "interface/GameMenu.h"
#include "platform/Backend.h"
#include "platform/timer/Timer.h"
#include "platform/win32/WindowInternal.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace {

struct Seen {
    int driving = 0;       // frames in the city with a car
    int menuAgain = 0;     // frames on the main screen after the game
    int continued = 0;     // frames with a car after CONTINUE GAME
    unsigned savedFrame = 0;
    float farthest = 0.0f; // how far the car got from its start
} g_Seen;

std::uint32_t FrameClock()
{
    const unsigned frame = GetPumpedFrameCount();
    if (g_InGame && !g_Menu.shown && g_PlayerCar) {
        if (g_Seen.savedFrame)
            ++g_Seen.continued;
        else
            ++g_Seen.driving;
        g_Seen.farthest = std::max(g_Seen.farthest, g_PlayerCar->world._43 + 730.0f);
    }
    if (g_Menu.shown && g_Menu.screen == MENU_MAIN && g_Seen.driving) {
        ++g_Seen.menuAgain;
        if (!g_Seen.savedFrame)
            g_Seen.savedFrame = frame;
    }
    return 100000u + frame * 16u;
}

TEST(GameMenuGame, NewProfileNewGameSaveAndContinue)
{
    namespace fs = std::filesystem;
    ScopedTempDir dir;
    fs::create_directory_symlink(fs::path(CORVANTA_BUILD_DIR) / "game" / "Data", "Data");
    std::ofstream("Game.ini") << "[Video]\nMode=0\nWindowed=1\n[Audio]\nAudio=0\n[Misc]\nFile manager=1\n"
                                 "Game menu=1\nDebug out=0\nDebug log=1\n";
    const std::string script = std::string(CORVANTA_SOURCE_DIR) + "/tests/scripts/headless_menu_game.txt";
    g_ActGas = g_ActBrake = g_ActTurnLeft = g_ActTurnRight = g_ActHandBrake = g_ActReturnToRoad = 0;
    g_ActSwitchView = g_ActBackView = 0;
    std::snprintf(g_PlayerName, sizeof g_PlayerName, "Player");
    ResetWindowsForTesting(); // a fresh window system: no window, message or script of an earlier run
    SetInputScriptPathForTesting(script.c_str());
    SetTimeSourceForTesting(&FrameClock);
    WinMain(nullptr, nullptr, nullptr, 0);
    SetTimeSourceForTesting(nullptr);
    SetInputScriptPathForTesting(nullptr);

    EXPECT_GT(g_Seen.driving, 0) << "the new game reached the city";
    EXPECT_GT(g_Seen.farthest, 5.0f) << "and the car drove";
    EXPECT_GT(g_Seen.menuAgain, 0) << "save and exit returned to the menu";
    EXPECT_GT(g_Seen.continued, 0) << "CONTINUE GAME brought the car back; main screen at " << g_Seen.savedFrame;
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
