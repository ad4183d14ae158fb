// The start-up splash as the player sees it, played through the window procedure with scripted input: the
// splash picture, then the maker's logo; a press skips the picture to the logo, the next one the logo too.
// The test's clock gives every turn of the splash 16 ms.

#include "engine/App.h"
#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/FileManager.h"
#include "interface/GameMenu.h"
#include "platform/Backend.h"
#include "platform/timer/Timer.h"
#include "platform/win32/WindowInternal.h"
#include "tests/TestDevice.h"
#include "tests/TestSupport.h"
#include "tests/WholeGame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Seen {
    std::string pictures; // the pictures in the order they showed: S the splash picture, L the logo
    unsigned logoFrom = 0; // the first turn that showed the logo
    unsigned lastFrame = ~0u;
} g_Seen;

// What the turns since the last look drew: the splash fills the screen, the logo is an 80-unit square.
void LookAtDraws(unsigned frame)
{
    for (const NullUserDraw& d : NullD3D9().userDraws) {
        if (d.type != D3DPT_TRIANGLESTRIP || d.vertices.size() < 3 * d.stride)
            continue;
        float left = 0.0f, right = 0.0f;
        std::memcpy(&left, d.vertices.data(), sizeof left);
        std::memcpy(&right, d.vertices.data() + 2 * d.stride, sizeof right);
        const float width = right - left;
        const char picture = width > 700.0f ? 'S' : (width > 70.0f && width < 90.0f ? 'L' : '?');
        if (g_Seen.pictures.empty() || g_Seen.pictures.back() != picture) {
            g_Seen.pictures += picture;
            if (picture == 'L')
                g_Seen.logoFrom = frame;
        }
    }
    NullD3D9().userDraws.clear();
}

std::uint32_t TurnClock() { return LookOncePerFrame(&g_Seen.lastFrame, &LookAtDraws); }

class SplashTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const fs::path game = fs::path(CORVANTA_BUILD_DIR) / "game";
        fs::create_directory_symlink(game / "Data", "Data");
        fs::create_symlink(game / "splash.jpg", "splash.jpg");
        std::ofstream("Game.ini") << "[Video]\nMode=0\n[Audio]\nAudio=0\n[Misc]\nGame menu=1\n";
        LoadConfig("Game.ini");
        g_Files.Init();
        g_Render.device = device_.get();
        g_Render.scaleX = g_Render.scaleY = 1.0f;
        g_Render.screenWidth = 800.0f;
        NullD3D9().recordUserDraws = true;
        g_Menu.shown = 0;
        g_AppActive = 1;
        g_Quit = 0;
        g_DebugOut = 0;
        ClearBoundActions();
        g_Seen = {};
    }
    void TearDown() override
    {
        SetTimeSourceForTesting(nullptr);
        SetInputScriptPathForTesting(nullptr);
        ResetWindowsForTesting();
        g_Render.device = nullptr;
        g_Files.Shutdown();
        g_Quit = 0;
    }

    // Plays the splash with the script; returns the turn it ended on.
    unsigned Play(const std::string& script)
    {
        std::ofstream("keys.txt") << script;
        ResetWindowsForTesting();
        SetInputScriptPathForTesting("keys.txt");
        SetTimeSourceForTesting(&TurnClock);
        WNDCLASSA wc{};
        wc.lpfnWndProc = MainWindowProc;
        wc.lpszClassName = "splash test";
        RegisterClassA(&wc);
        g_MainWindow = CreateWindowExA(0, "splash test", "splash test", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600,
                                       nullptr, nullptr, nullptr, nullptr);
        g_Menu.ShowSplash();
        const unsigned end = GetPumpedFrameCount();
        LookAtDraws(end);
        g_MainWindow = nullptr;
        return end;
    }

    ScopedTempDir dir_;
    ScopedNullDevice device_;
};

TEST_F(SplashTest, APressSkipsThePictureToTheLogoAndTheNextOneTheLogo)
{
    // Without input the picture shows from about 1.7 s to 8.3 s and the logo from 8.3 s to 15 s.
    struct Case {
        const char* name;
        const char* script;
        const char* pictures;
        unsigned logoFrom[2]; // turns
        unsigned end[2];
        int quit;
    };
    const Case cases[] = {
        {"no input", "", "SL", {520, 530}, {935, 950}, 0},
        {"Space while the picture fades in: the whole logo follows", "150 WM_KEYDOWN VK_SPACE\n152 WM_KEYUP VK_SPACE\n",
         "SL", {150, 153}, {565, 575}, 0},
        {"a press before the picture shows", "50 WM_KEYDOWN VK_RETURN\n51 WM_KEYUP VK_RETURN\n", "L", {50, 53},
         {465, 475}, 0},
        {"Space twice at once, as the README says",
         "1 WM_KEYDOWN VK_SPACE\n2 WM_KEYUP VK_SPACE\n3 WM_KEYDOWN VK_SPACE\n4 WM_KEYUP VK_SPACE\n", "L", {1, 4},
         {3, 4}, 0},
        {"Enter while the picture is held, a click on the logo",
         "300 WM_KEYDOWN VK_RETURN\n301 WM_KEYUP VK_RETURN\n400 WM_LBUTTONDOWN 0 400,300\n401 WM_LBUTTONUP 0 400,300\n",
         "SL", {300, 303}, {400, 402}, 0},
        {"Esc on the logo ends the splash", "600 WM_KEYDOWN VK_ESCAPE\n", "SL", {520, 530}, {600, 602}, 0},
        {"closing the window ends the splash at once", "150 WM_CLOSE\n", "S", {0, 0}, {150, 151}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_Seen = {};
        g_Quit = 0;
        const unsigned end = Play(c.script);
        EXPECT_EQ(g_Seen.pictures, c.pictures);
        EXPECT_GE(g_Seen.logoFrom, c.logoFrom[0]);
        EXPECT_LE(g_Seen.logoFrom, c.logoFrom[1]);
        EXPECT_GE(end, c.end[0]);
        EXPECT_LE(end, c.end[1]);
        EXPECT_EQ(g_Quit, c.quit);
        // What skipped the splash is spent: the menu after it sees no press.
        EXPECT_EQ(g_KeySpace | g_KeyEnter | g_KeyEscape | g_MouseLeftDown, 0);
    }
}

// Space is the hand brake as well: neither the presses that skip the splash nor a bound key still down when it
// ends may come out of it with an action on.
TEST_F(SplashTest, TheKeysThatSkipItLeaveNoActionOn)
{
    Play("1 WM_KEYDOWN VK_SPACE\n2 WM_KEYUP VK_SPACE\n3 WM_KEYDOWN VK_UP\n4 WM_KEYDOWN VK_SPACE\n");
    for (const KeyBinding& b : g_KeyBindings)
        EXPECT_EQ(*b.action, 0) << "key " << b.key;
    EXPECT_EQ(g_KeyUp, 1) << "the key itself is still down";
}

} // namespace
