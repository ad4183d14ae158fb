// The whole program from its menu on the null backends: the splash skipped, a profile named by typing, a new
// game with its intro (the crashed car's drive to the garage and the conversation, each box closed with
// Enter), a drive, the pause bar's save and exit with a steering key pressed while it fades and let go on the
// main screen, and CONTINUE GAME with its short intro. The test's clock gives every frame 16 ms.

#include "actors/Vehicle.h"
#include "engine/Config.h"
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
    int dentsAtGarage = -1;     // body vertices out of their rest places when the car reached the garage
    std::set<int> lines;        // conversation lines shown
    int driving = 0;            // frames with the car in the player's hands after the intro
    float handedAt[2] = {0, 0}; // where the player got the car
    float farthest = 0.0f;      // how far the player drove it from there
    int exits = 0;              // frames of the exit sequence
    int menuAgain = 0;          // frames on the main screen after the game
    int continueFrames = 0;     // frames of the continue intro
    int continued = 0;          // frames with the car in the player's hands after CONTINUE GAME
    int leftInExit = 0;         // frames of the exit sequence that steered left (the key pressed while it fades)
    int leftDownOnMenu = 0;     // frames of the main screen with the Left key still down
    int actionsOnBack = 0;      // frames after CONTINUE GAME with a bound action on (must stay 0)
} g_Seen;

// Vertices of the car's deformable body more than 1 cm from where the model has them.
int DentedVertices(CVehicle* car)
{
    void* bytes = nullptr;
    if (!car->deformRecords || !car->deformVertexBuffer || FAILED(car->deformVertexBuffer->Lock(0, 0, &bytes, 0)))
        return 0;
    int dented = 0;
    for (std::uint32_t i = 0; i < car->GetDamageRecordCount(); ++i) {
        float p[3];
        std::memcpy(p, static_cast<const std::uint8_t*>(bytes) + i * kDeformVertexSize, sizeof p);
        const float* rest = car->deformRecords[i].rest;
        if (std::hypot(p[0] - rest[0], p[1] - rest[1], p[2] - rest[2]) > 0.01f)
            ++dented;
    }
    car->deformVertexBuffer->Unlock();
    return dented;
}

// Once a frame, as the frame begins.
void LookAtFrame(unsigned)
{
    CVehicle* car = g_PlayerCar;
    const bool playing = g_InGame && !g_Menu.shown && car;
    if (g_HUD.dialogOpen)
        g_Seen.lines.insert(g_HUD.dialogId);
    if (g_Director.event == EVENT_NEW_GAME && playing) {
        ++g_Seen.introFrames;
        if (car->controller == CONTROL_PLAYER)
            ++g_Seen.introPlayerFrames;
        if (g_Director.step >= 4 && g_Seen.dentsAtGarage < 0) // the drive has ended at the garage
            g_Seen.dentsAtGarage = DentedVertices(car);
    } else if (g_Director.event == EVENT_CONTINUE && playing) {
        ++g_Seen.continueFrames;
    } else if (g_Director.event == EVENT_EXIT) {
        ++g_Seen.exits;
        g_Seen.leftInExit += g_ActTurnLeft;
    } else if (playing && car->controller == CONTROL_PLAYER) {
        if (g_Seen.continueFrames) {
            ++g_Seen.continued;
            for (const KeyBinding& b : g_KeyBindings)
                if (*b.action) {
                    ++g_Seen.actionsOnBack;
                    break;
                }
        } else if (g_Seen.introFrames) {
            if (g_Seen.driving++ == 0) {
                g_Seen.handedAt[0] = car->world._41;
                g_Seen.handedAt[1] = car->world._43;
            }
            g_Seen.farthest = std::max(g_Seen.farthest, std::hypot(car->world._41 - g_Seen.handedAt[0],
                                                                   car->world._43 - g_Seen.handedAt[1]));
        }
    }
    if (g_Menu.shown && g_Menu.screen == MENU_MAIN && g_Seen.driving) {
        ++g_Seen.menuAgain;
        g_Seen.leftDownOnMenu += g_KeyLeft;
    }
}

// The player's keys, frame by frame.
std::string PlayerScript(const char* splashKey)
{
    MenuScript s;
    // Two presses skip the splash, the picture and then the logo; the name screen starts with "Player": six
    // Backspaces, then A, n, a.
    s.SkipSplash(splashKey);
    for (unsigned f = 20; f <= 30; f += 2)
        s.Line(std::to_string(f) + " WM_KEYDOWN VK_BACK");
    s.Line("40 WM_CHAR 65").Line("42 WM_CHAR 110").Line("44 WM_CHAR 97");
    // DONE, then START NEW GAME; the intro.
    s.Tap(60, "VK_RETURN").StartNewGame(90).CloseTheIntroBoxes();
    // Drive, then save and exit.
    s.Line("4620 WM_KEYDOWN VK_UP").Line("4770 WM_KEYUP VK_UP").SaveAndExit(4840);
    // The exit fades for a second (frames 4902 to 4964), Left pressed meanwhile and let go on the main screen.
    s.Line("4930 WM_KEYDOWN VK_LEFT").Line("5000 WM_KEYUP VK_LEFT");
    // CONTINUE GAME is focused on the main screen; two seconds of start, five of the continue intro; then close.
    s.Tap(5040, "VK_RETURN").Line("5700 WM_CLOSE");
    return s.Text();
}

struct Start {
    const char* name;
    const char* splashKey;
    WholeGameRun::Actions actions;
};

void PrintTo(const Start& start, std::ostream* out) { *out << start.name; }

class GameMenuGame : public ::testing::TestWithParam<Start> {};

TEST_P(GameMenuGame, NewProfileNewGameWithItsIntroSaveAndContinue)
{
    namespace fs = std::filesystem;
    WholeGameRun run("Game menu=1\nDebug out=0\nDebug log=1\n");
    std::ofstream("keys.txt") << PlayerScript(GetParam().splashKey);
    // A name left from an earlier game in this process: the program starts with "Player" all the same.
    std::snprintf(g_PlayerName, sizeof g_PlayerName, "Racer 10");
    g_InGame = 0;
    g_Seen = {};
    run.Play("keys.txt", &PlayedClock<&LookAtFrame>, GetParam().actions);
    std::snprintf(g_PlayerName, sizeof g_PlayerName, "Player");

    EXPECT_GT(g_Seen.introFrames, 60 * 10) << "the new game ran its intro";
    EXPECT_EQ(g_Seen.introPlayerFrames, 0) << "the player had no car during the intro";
    EXPECT_GT(g_Seen.dentsAtGarage, 0) << "the crashed car reached the garage dented";
    EXPECT_EQ(g_Seen.lines.size(), static_cast<std::size_t>(kHudDialogCount)) << "the whole conversation showed";
    EXPECT_GT(g_Seen.driving, 0) << "the intro handed the car to the player";
    EXPECT_GT(g_Seen.farthest, 5.0f) << "and the player drove it";
    EXPECT_GT(g_Seen.exits, 30) << "save and exit ran the director's exit sequence";
    EXPECT_GT(g_Seen.menuAgain, 0) << "and returned to the menu";
    EXPECT_GT(g_Seen.continueFrames, 60 * 4) << "CONTINUE GAME ran the continue intro";
    EXPECT_GT(g_Seen.continued, 0) << "which handed the car back to the player";
    EXPECT_GT(g_Seen.leftInExit, 0) << "Left steered while the exit faded";
    EXPECT_GT(g_Seen.leftDownOnMenu, 0) << "and was let go on the main screen";
    EXPECT_EQ(g_Seen.actionsOnBack, 0) << "no action was on when the car came back";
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

// Esc with the actions zeroed first, and Space, as the README tells players, on a program as it starts: Space
// is the hand brake too.
INSTANTIATE_TEST_SUITE_P(SplashSkippedWith, GameMenuGame,
                         ::testing::Values(Start{"Esc", "VK_ESCAPE", WholeGameRun::Actions::Zeroed},
                                           Start{"Space", "VK_SPACE", WholeGameRun::Actions::Untouched}),
                         [](const ::testing::TestParamInfo<Start>& info) { return std::string(info.param.name); });

} // namespace
