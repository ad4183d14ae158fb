// The whole program from its menu when no profile can be created for the player: ten profiles already, or a
// file where the Save folder should be. The player still gets a new game, plays it through its intro and
// leaves with SAVE AND EXIT; nothing is written over anybody's file and the player is told, once, that this
// game is not saved. And a profile picked on the list with the mouse is the one DELETE PROFILE removes. The
// test's clock gives every frame 16 ms.

#include "actors/Vehicle.h"
#include "engine/D3DRender.h"
#include "game/EventDirector.h"
#include "game/PlayerStats.h"
#include "game/Profile.h"
#include "interface/GameMenu.h"
#include "platform/win32/RegistryInternal.h"
#include "tests/WholeGame.h"
#include "tests/interface/MenuScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Frames by what they showed; the clock is read several times a frame, a set keeps each frame once.
struct Seen {
    std::set<unsigned> driving;        // the car in the player's hands
    std::set<unsigned> exits;          // the exit sequence
    std::set<unsigned> menuAfterGame;  // the main screen after the exit
    std::set<unsigned> continueOffered; // of those, with CONTINUE GAME enabled
} g_Seen;

std::uint32_t FrameClock()
{
    const unsigned frame = GetPumpedFrameCount();
    CVehicle* car = g_PlayerCar;
    if (g_Director.event == EVENT_EXIT)
        g_Seen.exits.insert(frame);
    else if (g_InGame && !g_Menu.shown && car && g_Director.event == EVENT_NONE && car->controller == CONTROL_PLAYER)
        g_Seen.driving.insert(frame);
    if (g_Menu.shown && g_Menu.screen == MENU_MAIN && !g_Seen.exits.empty()) {
        g_Seen.menuAfterGame.insert(frame);
        if (g_Menu.continueButton.enabled)
            g_Seen.continueOffered.insert(frame);
    }
    return FrameTime(frame);
}

// The player's keys: the splash skipped with Esc, NEW PROFILE when the profile list shows first, DONE on the
// name screen, START NEW GAME and YES, the intro's boxes closed with Enter, a drive with Up held, the pause
// bar's SAVE AND EXIT, a look at the main screen, and the window closed.
std::string PlayerScript(bool profileListFirst)
{
    std::vector<std::pair<unsigned, std::string>> lines;
    const auto hold = [&](unsigned from, unsigned to, const char* key) {
        lines.push_back({from, std::string("WM_KEYDOWN ") + key});
        lines.push_back({to, std::string("WM_KEYUP ") + key});
    };
    for (const auto& [frame, key] : std::vector<std::pair<unsigned, const char*>>{
             {1, "VK_ESCAPE"}, {3, "VK_ESCAPE"}, {60, "VK_RETURN"}, {90, "VK_RETURN"}, {120, "VK_UP"},
             {130, "VK_RETURN"}, {4840, "VK_ESCAPE"}, {4880, "VK_UP"}, {4885, "VK_UP"}, {4900, "VK_RETURN"}})
        hold(frame, frame + 1, key);
    if (profileListFirst) {
        hold(20, 21, "VK_DOWN");
        hold(30, 31, "VK_RETURN");
    }
    for (unsigned f = 300; f <= 4600; f += 20)
        hold(f, f + 1, "VK_RETURN");
    hold(4620, 4770, "VK_UP");
    lines.push_back({5100, "WM_CLOSE"});
    // A script's frames never go back.
    std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::ostringstream s;
    for (const auto& [frame, line] : lines)
        s << frame << " " << line << "\n";
    return s.str();
}

// Every file under the folder, by path, with its bytes.
std::map<std::string, std::string> FilesUnder(const fs::path& top)
{
    std::map<std::string, std::string> files;
    std::error_code ec;
    if (fs::is_regular_file(top, ec)) {
        std::ifstream in(top, std::ios::binary);
        files[top.string()] = std::string(std::istreambuf_iterator<char>(in), {});
        return files;
    }
    for (fs::recursive_directory_iterator it(top, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file()) {
            std::ifstream in(it->path(), std::ios::binary);
            files[it->path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
        }
    return files;
}

TEST(GameMenuProfilesGame, AGameWithoutAProfileSavesOverNobodyAndSaysSoOnce)
{
    struct Case {
        const char* name;
        std::function<void()> setUp;
        bool profileListFirst;
        const char* why; // in what the player is told
    };
    const Case cases[] = {
        {"ten profiles, then NEW PROFILE",
         [] {
             fs::create_directory("Save");
             for (int n = 1; n <= 10; ++n) {
                 // Headers of other players, some of them with a saved game behind.
                 std::ofstream out(ProfilePath(n), std::ios::binary);
                 out << "Racer " << n << std::string(n < 10 ? 9 : 8, '\0');
                 const std::int32_t fresh = n % 2;
                 out.write(reinterpret_cast<const char*>(&fresh), 4);
                 if (!fresh)
                     out << std::string(600, static_cast<char>('a' + n));
             }
         },
         true, "all ten profiles are taken"},
        {"a file where the Save folder should be", [] { std::ofstream("Save") << "in the way"; }, false,
         "Save/Profile01.sav: Not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WholeGameRun run("Game menu=1\nDebug out=0\n");
        ScopedRegistryStore store("registry");
        c.setUp();
        const auto before = FilesUnder("Save");
        std::ofstream("keys.txt") << PlayerScript(c.profileListFirst);
        std::snprintf(g_PlayerName, sizeof g_PlayerName, "Player");
        g_InGame = 0;
        g_Seen = Seen();
        testing::internal::CaptureStderr();
        const int status = run.Play("keys.txt", &FrameClock);
        const std::string said = testing::internal::GetCapturedStderr();
        std::snprintf(g_PlayerName, sizeof g_PlayerName, "Player");

        EXPECT_EQ(status, 0);
        EXPECT_GT(g_Seen.driving.size(), 60u) << "the player got the car after the intro";
        EXPECT_GT(g_Seen.exits.size(), 30u) << "SAVE AND EXIT ran the exit sequence";
        EXPECT_FALSE(g_Seen.menuAfterGame.empty()) << "and returned to the main screen";
        EXPECT_TRUE(g_Seen.continueOffered.empty()) << "with nothing to continue";
        std::string changed;
        const auto after = FilesUnder("Save");
        for (const auto& [path, bytes] : before)
            if (!after.count(path) || after.at(path) != bytes)
                changed += " " + path;
        for (const auto& [path, bytes] : after)
            if (!before.count(path))
                changed += " " + path + " (new)";
        EXPECT_EQ(changed, "") << "every file is what it was, and no other was written";
        EXPECT_NE(said.find("Could't create new profile!"), std::string::npos) << said;
        const std::string told = std::string("This game will not be saved: no profile could be created (") + c.why;
        const auto at = said.find(told);
        EXPECT_NE(at, std::string::npos) << said;
        EXPECT_EQ(said.find("will not be saved", at + told.size()), std::string::npos) << "once: " << said;
        EXPECT_EQ(said.find("Could't save game!"), std::string::npos) << said;
    }
}

// Ten profiles on the list; the player clicks the second slot, then DELETE PROFILE, both with the mouse. The
// file of the second profile is the one gone, and the list shows the other nine.
struct ClickWatch {
    float scaleX = 0.0f, scaleY = 0.0f;
    int screen = -1;        // the menu's screen before the clicks
    int currentBefore = -2; // the current profile before the clicks
    int currentPicked = -2; // after the click on the slot
    int slotsLeft = -1;     // after DELETE PROFILE
    std::string firstSlot;  // its caption then
} g_Click;

constexpr unsigned kSlotClick = 60, kDeleteClick = 100;

void WatchClicks(unsigned frame)
{
    ClickWatch& w = g_Click;
    if (frame == kSlotClick - 1) {
        w.scaleX = g_Render.scaleX;
        w.scaleY = g_Render.scaleY;
        w.screen = g_Menu.screen;
        w.currentBefore = g_CurrentProfile;
    } else if (frame == kDeleteClick - 1) {
        w.currentPicked = g_CurrentProfile;
    } else if (frame == kDeleteClick + 30) {
        w.slotsLeft = g_Menu.profileCount;
        w.firstSlot = g_Menu.profileButtons[0].text;
    }
}

TEST(GameMenuProfilesGame, AClickedSlotIsTheProfileThatDeleteProfileRemoves)
{
    WholeGameRun run("Game menu=1\nDebug out=0\n");
    ScopedRegistryStore store("registry");
    fs::create_directory("Save");
    for (int n = 1; n <= 10; ++n) {
        std::ofstream out(ProfilePath(n), std::ios::binary);
        out << "Racer " << n << std::string(n < 10 ? 9 : 8, '\0');
        const std::int32_t fresh = 1;
        out.write(reinterpret_cast<const char*>(&fresh), 4);
    }
    const auto before = FilesUnder("Save");
    // The slots are centred on x 600 from y 250 down, 23 apart; DELETE PROFILE is centred on (600, 560). A first
    // start sets the largest video mode, 1024 x 768 on the null device: 1.28 of the 800 x 600 screen the menu
    // is laid out on.
    constexpr float kScale = 1.28f;
    const auto px = [](float v) { return static_cast<int>(v * kScale + 0.5f); };
    MenuScript s;
    s.SkipSplash().Click(kSlotClick, px(600), px(250 + 23)).Click(kDeleteClick, px(600), px(560));
    s.Line(std::to_string(kDeleteClick + 60) + " WM_CLOSE");
    std::ofstream("keys.txt") << s.Text();
    g_InGame = 0;
    g_Click = ClickWatch();
    const int status = run.Play("keys.txt", &PlayedClock<&WatchClicks>);

    EXPECT_EQ(status, 0);
    ASSERT_FLOAT_EQ(g_Click.scaleX, kScale) << "the script's clicks are placed for a 1024 x 768 window";
    ASSERT_FLOAT_EQ(g_Click.scaleY, kScale);
    EXPECT_EQ(g_Click.screen, MENU_SELECT_PROFILE);
    EXPECT_EQ(g_Click.currentBefore, 0) << "the first profile is current at first";
    EXPECT_EQ(g_Click.currentPicked, 1) << "the click on the second slot picked the second profile";
    EXPECT_EQ(g_Click.slotsLeft, 9);
    EXPECT_EQ(g_Click.firstSlot, "Racer 1");
    const auto after = FilesUnder("Save");
    for (const auto& [path, bytes] : before) {
        const bool gone = path == ProfilePath(2);
        EXPECT_EQ(after.count(path), gone ? 0u : 1u) << path;
        if (!gone && after.count(path)) {
            EXPECT_EQ(after.at(path), bytes) << path;
        }
    }
    EXPECT_EQ(after.size(), before.size() - 1);
}

} // namespace
