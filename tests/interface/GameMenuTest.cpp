// The menu driven by window messages through the window procedure: Esc per screen, the focus skipping
// disabled entries, the volume and graphics rows, ACCEPT and CANCEL against Game.ini, the restart warning,
// a screen with nothing to focus, keys pressed during the start sequence, and the actions as the menu comes and
// goes.

#include "engine/App.h"
#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/FileManager.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "game/PlayerStats.h"
#include "game/Profile.h"
#include "interface/GameMenu.h"
#include "tests/TestDevice.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

class GameMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directory_symlink(fs::path(CORVANTA_BUILD_DIR) / "game" / "Data", "Data");
        std::ofstream("Game.ini") << "[Video]\nMode=0\n[Misc]\nGame menu=1\n";
        LoadConfig("Game.ini");
        g_FileManager = 1;
        g_Files.Init();
        g_Render.device = device_.get();
        g_Game.InitCameras();
        g_GameTimer.frameTime = g_GameTimer.realFrameTime = 0.016f;
        g_GameTimer.realClock = g_GameTimer.gameClock = 100000.0;
        ASSERT_EQ(g_Menu.Init(), 1);
        g_Quit = 0;
        g_MouseX = g_MouseY = 0; // off every button
    }
    void TearDown() override
    {
        g_Menu.ShowMenu(MENU_CLOSED);
        g_Menu.Release();
        g_Game.ReleaseCameras();
        g_Render.device = nullptr;
        g_Files.Shutdown();
        g_TextEntryState = TEXT_ENTRY_NONE;
        g_CurrentProfile = -1;
        g_Quit = 0;
    }

    // A key held for one frame: the menu sees its flag in that frame.
    static void Key(int key)
    {
        MainWindowProc(nullptr, WM_KEYDOWN, static_cast<WPARAM>(key), 0);
        Frame();
        MainWindowProc(nullptr, WM_KEYUP, static_cast<WPARAM>(key), 0);
    }
    // One menu frame; the real clock moves on by the frame (and 0.2 s more when asked, so a press clicks).
    static void Frame(float seconds = 0.016f)
    {
        g_GameTimer.realClock += seconds * 1000.0;
        g_GameTimer.frameTime = seconds;
        g_Menu.Update();
    }
    static void Press(int key)
    {
        Key(key);
        Frame(0.2f);
    }
    void OpenMain(bool withContinue)
    {
        g_Menu.ShowMenu(MENU_MAIN);
        g_Menu.continueButton.enabled = withContinue;
        g_Menu.SetMenuState(MENU_MAIN);
    }
    static CMenuButton* Focused() { return g_Menu.focusedButton; }

    ScopedTempDir dir_;
    ScopedNullDevice device_;
};

TEST_F(GameMenuTest, EscLeavesTheOptionsScreensOneAtATime)
{
    struct Case {
        int screen;
        int after;
    };
    const Case cases[] = {
        {MENU_OPTIONS, MENU_MAIN},   {MENU_GRAPHICS, MENU_OPTIONS}, {MENU_AUDIO, MENU_OPTIONS},
        {MENU_CONTROLS, MENU_OPTIONS}, {MENU_MAIN, MENU_MAIN},      {MENU_CONFIRM_NEW_GAME, MENU_CONFIRM_NEW_GAME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        OpenMain(false);
        g_Menu.SetMenuState(c.screen);
        Key(VK_ESCAPE);
        EXPECT_EQ(g_Menu.screen, c.after);
        g_KeyEscape = 0;
    }
}

TEST_F(GameMenuTest, UpAndDownSkipDisabledEntriesAndWrap)
{
    OpenMain(false);
    EXPECT_EQ(Focused(), &g_Menu.startNewGameButton) << "CONTINUE GAME is disabled";
    Key(VK_UP);
    EXPECT_EQ(Focused(), &g_Menu.exitButton) << "wraps past CONTINUE GAME";
    Key(VK_DOWN);
    EXPECT_EQ(Focused(), &g_Menu.startNewGameButton);
    Key(VK_DOWN);
    Key(VK_DOWN);
    EXPECT_EQ(Focused(), &g_Menu.optionsButton);
    Key(VK_DOWN);
    EXPECT_EQ(Focused(), &g_Menu.exitButton) << "CREDITS is never focused";

    OpenMain(true);
    EXPECT_EQ(Focused(), &g_Menu.continueButton);
    Key(VK_UP);
    EXPECT_EQ(Focused(), &g_Menu.exitButton);
}

TEST_F(GameMenuTest, ScreenWithNothingToFocusDoesNotHang)
{
    g_CurrentProfile = -1;
    g_PlayerName[0] = 0;
    g_Menu.ShowMenu(MENU_SELECT_PROFILE); // no profile: the name screen without BACK
    ASSERT_EQ(g_Menu.screen, MENU_ENTER_NAME);
    Frame();
    EXPECT_EQ(g_Menu.doneNameButton.enabled, 0);
    Key(VK_UP);
    Key(VK_DOWN);
    EXPECT_EQ(g_Menu.screen, MENU_ENTER_NAME);
    // Esc while typing neither leaves nor changes the name.
    MainWindowProc(nullptr, WM_CHAR, 'Z', 0);
    Frame();
    Key(VK_ESCAPE);
    EXPECT_EQ(g_Menu.screen, MENU_ENTER_NAME);
    EXPECT_STREQ(g_PlayerName, "Z");
    std::snprintf(g_PlayerName, sizeof g_PlayerName, "Player");
}

TEST_F(GameMenuTest, VolumeRowsStepByFiveAndWrapToZero)
{
    struct Case {
        int before, after;
    };
    for (const Case& c : {Case{100, 0}, Case{95, 100}, Case{0, 5}}) {
        OpenMain(false);
        g_Menu.SetMenuState(MENU_OPTIONS);
        g_Menu.SetMenuState(MENU_AUDIO);
        g_MusicVolume = c.before;
        Press(VK_RETURN);
        EXPECT_EQ(g_MusicVolume, c.after);
        std::ifstream ini("Game.ini");
        const std::string text(std::istreambuf_iterator<char>(ini), {});
        EXPECT_NE(text.find("Music=" + std::to_string(c.after)), std::string::npos) << "stored at once";
    }
}

TEST_F(GameMenuTest, GraphicsAcceptStoresAndCancelKeeps)
{
    const int shadowsBefore = g_Shadows;
    // Shadows is the fifth row; stepping it needs no restart, stepping Glow (the sixth) does.
    const auto toRow = [](int row) {
        for (int i = 0; i < row; ++i)
            Key(VK_DOWN);
    };
    OpenMain(false);
    g_Menu.SetMenuState(MENU_OPTIONS);
    g_Menu.SetMenuState(MENU_GRAPHICS);
    toRow(4);
    Press(VK_RETURN);
    EXPECT_NE(g_Menu.pendingSettings[3], shadowsBefore);
    EXPECT_FALSE(g_Menu.RestartNeeded());
    Key(VK_DOWN);
    Press(VK_RETURN);
    EXPECT_TRUE(g_Menu.RestartNeeded()) << "glow needs a restart";
    Key(VK_ESCAPE); // as CANCEL
    Frame();
    EXPECT_EQ(g_Menu.screen, MENU_OPTIONS);
    EXPECT_EQ(g_Shadows, shadowsBefore);
    EXPECT_FALSE(g_Menu.RestartNeeded());

    g_Menu.SetMenuState(MENU_GRAPHICS);
    toRow(4);
    Press(VK_RETURN);
    const int pending = g_Menu.pendingSettings[3];
    toRow(5); // rows 5..8, then ACCEPT
    Press(VK_RETURN);
    EXPECT_EQ(g_Menu.screen, MENU_OPTIONS);
    EXPECT_EQ(g_Shadows, pending);
    std::ifstream ini("Game.ini");
    const std::string text(std::istreambuf_iterator<char>(ini), {});
    EXPECT_NE(text.find("Shadows=" + std::to_string(pending)), std::string::npos);
}

TEST_F(GameMenuTest, EnterDuringTheStartSequenceFiresNothingLater)
{
    OpenMain(false);
    Press(VK_RETURN); // START NEW GAME
    ASSERT_EQ(g_Menu.screen, MENU_CONFIRM_NEW_GAME);
    EXPECT_EQ(Focused(), &g_Menu.noButton);
    Key(VK_UP);
    Press(VK_RETURN); // YES
    ASSERT_EQ(g_Menu.screen, MENU_START_GAME);
    EXPECT_EQ(g_MenuNewGameRequest, 1);
    Key(VK_RETURN);
    EXPECT_EQ(g_Menu.focusCount, 0);
    EXPECT_EQ(g_Menu.yesButton.pressed, 0);
    g_MenuNewGameRequest = 0; // no world to start here
    g_Menu.ShowMenu(MENU_MAIN);
    Frame(0.2f);
    EXPECT_EQ(g_Menu.screen, MENU_MAIN) << "no click left over";
}

// Keys held into the menu, or actions left on when it hides: the other side starts with every action off.
TEST_F(GameMenuTest, ShowingOrHidingTheMenuTurnsEveryActionOff)
{
    const int keys[] = {VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT, VK_SPACE, 'C', 'B', 'R', 'I', VK_TAB};
    ReleaseTappedKeys();
    for (int key : keys)
        MainWindowProc(nullptr, WM_KEYDOWN, static_cast<WPARAM>(key), 0);
    MainWindowProc(nullptr, WM_KEYUP, 'C', 0); // tapped: its release waits for a frame
    for (const KeyBinding& b : g_KeyBindings)
        ASSERT_EQ(*b.action, 1) << "pressed with the menu hidden, key " << b.key;
    g_Menu.ShowMenu(MENU_MAIN);
    for (const KeyBinding& b : g_KeyBindings)
        EXPECT_EQ(*b.action, 0) << "shown, key " << b.key;

    for (const KeyBinding& b : g_KeyBindings)
        *b.action = 1;
    g_Menu.ShowMenu(MENU_CLOSED);
    for (const KeyBinding& b : g_KeyBindings)
        EXPECT_EQ(*b.action, 0) << "hidden, key " << b.key;
    for (int key : keys)
        MainWindowProc(nullptr, WM_KEYUP, static_cast<WPARAM>(key), 0);
    ReleaseTappedKeys();
}

TEST_F(GameMenuTest, UnlistedScreenChangesNothing)
{
    OpenMain(false);
    CMenuButton* before = Focused();
    g_Menu.SetMenuState(15);
    EXPECT_EQ(g_Menu.screen, MENU_MAIN);
    EXPECT_EQ(Focused(), before);
}

TEST_F(GameMenuTest, ExitEndsTheProgram)
{
    OpenMain(false);
    Key(VK_UP);
    Press(VK_RETURN);
    EXPECT_EQ(g_Quit, 1);
}

} // namespace
