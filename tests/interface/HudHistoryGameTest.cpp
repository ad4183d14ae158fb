// The message history belongs to one game: the whole program from its menu on the null backends plays a new
// game through its intro (which ends with the controls help), saves and exits, and starts another new game
// from the main screen; the second game's intro begins with no message counted. The test's clock gives every
// frame 16 ms.

#include "game/EventDirector.h"
#include "game/PlayerStats.h"
#include "interface/GameMenu.h"
#include "interface/HUD.h"
#include "tests/interface/MenuScript.h"
#include "tests/WholeGame.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

namespace {

struct HistorySeen {
    int newGames = 0;                          // new-game intros begun
    std::int32_t helpShownInFirstGame = 0;     // times the controls help was counted when the first game left
    std::int32_t counts[kHudHistorySize] = {}; // the history as the second new game begins
    std::int32_t times[kHudHistorySize] = {};
    int previousEvent = EVENT_NONE;
} g_History;

// The clock, read several times a frame; each change of the director's sequence is looked at once.
std::uint32_t FrameClock()
{
    const int event = g_Director.event;
    if (event != g_History.previousEvent) {
        if (event == EVENT_NEW_GAME && ++g_History.newGames == 2) {
            std::memcpy(g_History.counts, g_HUD.messageShownCount, sizeof g_History.counts);
            std::memcpy(g_History.times, g_HUD.messageLastShown, sizeof g_History.times);
        }
        if (event == EVENT_EXIT && g_History.newGames == 1)
            g_History.helpShownInFirstGame = g_HUD.messageShownCount[MSG_CONTROLS_HELP];
        g_History.previousEvent = event;
    }
    return SteadyClock();
}

// The player's keys, frame by frame.
std::string PlayerScript()
{
    MenuScript s;
    // DONE on the name screen, START NEW GAME and its intro, then save and exit.
    s.SkipSplash().Tap(60, "VK_RETURN").StartNewGame(90).CloseTheIntroBoxes().SaveAndExit(4840);
    // CONTINUE GAME is focused on the main screen: Down to START NEW GAME, which starts the second game.
    s.Tap(5040, "VK_DOWN").StartNewGame(5060).Line("5400 WM_CLOSE");
    return s.Text();
}

TEST(HudHistoryGame, ANewGameAfterASavedOneStartsWithNoMessageCounted)
{
    WholeGameRun run("Game menu=1\nDebug out=0\nDebug log=1\n");
    std::ofstream("keys.txt") << PlayerScript();
    std::snprintf(g_PlayerName, sizeof g_PlayerName, "Player");
    g_InGame = 0;
    g_History = HistorySeen();
    run.Play("keys.txt", &FrameClock);

    EXPECT_GE(g_History.helpShownInFirstGame, 1) << "the first game showed the controls help after its intro";
    ASSERT_EQ(g_History.newGames, 2) << "the second new game began";
    for (int id = 0; id < kHudHistorySize; ++id) {
        EXPECT_EQ(g_History.counts[id], 0) << "message " << id;
        EXPECT_EQ(g_History.times[id], 0) << "message " << id;
    }
    if (::testing::Test::HasFailure()) {
        std::ifstream log("debug.txt");
        std::cerr << log.rdbuf();
    }
}

} // namespace
