// The whole program on the null backends with scripted input: straight into the city with "Game menu" 0,
// the throttle held for a few seconds, then closed. The test's clock gives every frame 16 ms and notes
// where the player's car stands each time the game reads it.

#include "actors/HumanManager.h"
#include "actors/Vehicle.h"
#include "actors/VehicleManager.h"
#include "engine/App.h"
#include "game/Game.h"
#include "world/Landscape.h"
#include "world/SceneObjectManager.h"
#include "tests/WholeGame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

struct CarTrack {
    int seen = 0;
    // Frames that ran the visibility step, and those of them that also did a piece of streaming or sorted.
    int visibilityFrames = 0, visibilityFramesStreaming = 0, visibilityFramesSorting = 0, heldElsewhere = 0;
    std::uint32_t frame = ~0u;
    D3DXVECTOR3 first{0, 0, 0}, last{0, 0, 0};
    float lastUp = 0.0f, leastUp = 1.0f, lowest = 1e9f, topSpeed = 0.0f;
} g_Track;

std::uint32_t FrameClock()
{
    if (g_InGame == 1 && g_Track.frame != GetPumpedFrameCount()) { // the last frame is done
        g_Track.frame = GetPumpedFrameCount();
        const bool ranStep = g_Game.periodicTimer == 0.0f;
        g_Track.visibilityFrames += ranStep;
        g_Track.visibilityFramesStreaming += ranStep && !g_Landscape.streamingHeld;
        g_Track.visibilityFramesSorting += ranStep && g_SceneObjectManager.sortTimer == 0.0f;
        g_Track.heldElsewhere += !ranStep && (g_Landscape.streamingHeld || g_SceneObjectManager.sortHeld);
    }
    if (CVehicle* car = g_PlayerCar) {
        const D3DXVECTOR3 p(car->world._41, car->world._42, car->world._43);
        if (!g_Track.seen++)
            g_Track.first = p;
        g_Track.last = p;
        g_Track.lastUp = car->world._22;
        g_Track.leastUp = std::min(g_Track.leastUp, car->world._22);
        g_Track.lowest = std::min(g_Track.lowest, p.y);
        g_Track.topSpeed = std::max(g_Track.topSpeed, car->speedKmh);
    }
    return SteadyClock();
}

// "Game menu" 0 starts the new game straight away, as tests and developers run it.
class GameDrive : public ::testing::TestWithParam<const char*> {};

TEST_P(GameDrive, ThrottleHeldDrivesThePlayerCarForwardUpright)
{
    WholeGameRun run(std::string(GetParam()) + "Debug out=1\n");
    g_Track = CarTrack();
    run.Play(WholeGameRun::Script("headless_drive.txt"), &FrameClock);

    ASSERT_GT(g_Track.seen, 0) << "the new game spawned no player car";
    EXPECT_EQ(g_PlayerCar, nullptr) << "released at shutdown";
    // The new-game place, facing +z.
    EXPECT_NEAR(g_Track.first.x, 226.0f, 0.01f);
    EXPECT_NEAR(g_Track.first.z, -730.0f, 0.01f);
    const float forward = g_Track.last.z - g_Track.first.z;
    EXPECT_GT(forward, 20.0f) << "moved along its road";
    EXPECT_LT(std::fabs(g_Track.last.x - g_Track.first.x), 2.0f);
    EXPECT_GT(g_Track.topSpeed, 30.0f);
    EXPECT_GT(g_Track.lastUp, 0.99f) << "stands upright";
    EXPECT_GT(g_Track.leastUp, 0.95f);
    EXPECT_GT(g_Track.lowest, 0.3f) << "never below the ground";
    // The visibility step has its frames to itself.
    EXPECT_GT(g_Track.visibilityFrames, 10);
    EXPECT_EQ(g_Track.visibilityFramesStreaming, 0);
    EXPECT_LE(g_Track.visibilityFramesSorting, 1) << "only the new world's first sort, which never waits";
    EXPECT_EQ(g_Track.heldElsewhere, 0);
    std::ifstream log("debug.txt");
    const std::string said{std::istreambuf_iterator<char>(log), {}};
}
INSTANTIATE_TEST_SUITE_P(Settings, GameDrive, ::testing::Values("Game menu=0\n"));

// What a frame of a run showed: the player's car, the crowd and the traffic, and whether the visibility step ran.
struct FrameSeen {
    unsigned frame;
    float x, y, z;
    int pedestrians, cars;
    bool visibilityStep;
    bool operator==(const FrameSeen&) const = default;
};
std::vector<FrameSeen> g_Frames;

std::uint32_t RecordingClock()
{
    const unsigned frame = GetPumpedFrameCount();
    if (g_InGame == 1 && g_PlayerCar && (g_Frames.empty() || g_Frames.back().frame != frame)) {
        const D3DXMATRIX& w = g_PlayerCar->world;
        g_Frames.push_back({frame, w._41, w._42, w._43, g_HumanManager.count, g_VehicleManager.carCount,
                            g_Game.periodicTimer == 0.0f});
    }
    return SteadyClock();
}

// A start after an earlier one in the same process (as the whole-game tests run, one after another) plays frame
// for frame as the first: nothing the first game left in the root or its components (the visibility step's
// timer, the crowd's spawn timer) shifts the second. The drive ends with a look back (B), whose forced visibility
// steps restart the step's period just before the window closes.
TEST(GameStart, ASecondStartInTheProcessPlaysAsTheFirst)
{
    std::vector<FrameSeen> runs[2];
    for (std::vector<FrameSeen>& seen : runs) {
        WholeGameRun run("Game menu=0\nDebug out=0\n");
        std::ofstream("keys.txt") << "1 WM_KEYDOWN VK_SPACE\n2 WM_KEYUP VK_SPACE\n3 WM_KEYDOWN VK_SPACE\n"
                                     "4 WM_KEYUP VK_SPACE\n10 WM_KEYDOWN VK_UP\n320 WM_KEYUP VK_UP\n"
                                     "356 WM_KEYDOWN B\n358 WM_KEYUP B\n360 WM_CLOSE\n";
        g_Frames.clear();
        EXPECT_EQ(run.Play("keys.txt", &RecordingClock), 0);
        seen = g_Frames;
    }
    ASSERT_GT(runs[0].size(), 300u);
    ASSERT_EQ(runs[1].size(), runs[0].size());
    const auto differs = std::mismatch(runs[0].begin(), runs[0].end(), runs[1].begin());
    ASSERT_EQ(differs.first, runs[0].end())
        << "the second start parts from the first at frame " << differs.first->frame;
}

// The exit status tells a script whether the game started: non-zero for every start that failed (saying
// what is missing or damaged), 0 for a normal end, by a closed window or by WM_QUIT.
TEST(GameStart, ExitStatusSaysWhetherTheGameStarted)
{
    namespace fs = std::filesystem;
    const fs::path data = fs::path(CORVANTA_BUILD_DIR) / "game" / "Data";
    struct Case {
        const char* name;
        const char* data; // "all", "none", the one file of the data folder left out, or "cut " and the one cut
        const char* script;
        int failed;
        const char* says;
        unsigned lastFrame; // the frames pumped at most (the splash's own pump counts too)
    };
    const Case cases[] = {
        {"no data folder", "none", "", 1, "\"Data\" is missing", 0},
        {"an archive missing", "World.hdr", "", 1, "\"Data/World.hdr\" is missing", 0},
        // A damaged archive ends the start before the splash; the close is there for a start that runs on.
        {"the Objects directory cut", "cut Objects.hdr", "40 WM_CLOSE\n", 1,
         "\"Data/Objects.hdr\" with \"Data/Objects.pak\" is damaged", 0},
        {"the Objects data cut", "cut Objects.pak", "40 WM_CLOSE\n", 1,
         "\"Data/Objects.hdr\" with \"Data/Objects.pak\" is damaged", 0},
        {"the World directory cut", "cut World.hdr", "40 WM_CLOSE\n", 1,
         "\"Data/World.hdr\" with \"Data/World.pak\" is damaged", 0},
        {"closed", "all", "40 WM_CLOSE\n", 0, "", 200},
        {"WM_QUIT ends the program, not only the message loop", "all", "40 18\n400 WM_CLOSE\n", 0, "", 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedTempDir dir;
        if (std::string(c.data) == "all") {
            fs::create_directory_symlink(data, "Data");
        } else if (std::string(c.data) != "none") {
            const std::string cut = std::string(c.data).rfind("cut ", 0) == 0 ? c.data + 4 : "";
            fs::create_directory("Data");
            for (const fs::directory_entry& e : fs::directory_iterator(data))
                if (e.path().filename() != c.data && e.path().filename() != cut)
                    fs::create_symlink(e.path(), fs::path("Data") / e.path().filename());
            if (!cut.empty()) {
                // The first half of the file, as a download that broke off leaves it.
                std::ifstream in(data / cut, std::ios::binary);
                std::string bytes(std::istreambuf_iterator<char>(in), {});
                std::ofstream(fs::path("Data") / cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
            }
        }
        std::ofstream("Game.ini") << "[Video]\nMode=0\nWindowed=1\n[Audio]\nAudio=0\n[Misc]\nFile manager=1\n"
                                     "Game menu=0\nDebug out=0\n";
        std::ofstream("input.txt") << c.script;
        const std::string script = (fs::current_path() / "input.txt").string();
        ResetWindowsForTesting();
        ScopedInputScript scripted(script);
        ScopedTimeSource clock(&SteadyClock);
        testing::internal::CaptureStderr();
        const int status = WinMain(nullptr, nullptr, nullptr, 0);
        const std::string said = testing::internal::GetCapturedStderr();
        if (c.failed)
            EXPECT_NE(status, 0);
        else
            EXPECT_EQ(status, 0);
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_LE(GetPumpedFrameCount(), c.lastFrame);
    }
}

} // namespace

