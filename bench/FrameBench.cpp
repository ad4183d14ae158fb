// The whole game frame as the main loop runs it: the message pump and RunFrame (the scene drawn on the null
// device, physics, the player's car, the camera, streaming and the periodic visibility step, g_InGame 1),
// with the player's car standing at the densest street-level view of the sample city, every pass on; and a
// drive from the new game's start, frame by frame, for its median and slowest frames. The game runs in a
// private copy of the build's game folder (data linked, settings copied).

#include "actors/Vehicle.h"
#include "actors/VehicleManager.h"
#include "bench/DensestView.h"
#include "bench/StartedGame.h"
#include "engine/App.h"
#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/FileManager.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "interface/GameMenu.h"
#include "platform/Backend.h"
#include "platform/d3d9/null/NullD3D9.h"
#include "platform/timer/Timer.h"
#include "platform/win32/Win32.h"
#include "tests/SampleData.h"
#include "world/Landscape.h"
#include "world/SceneObjectManager.h"

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The game clock of the drive: 60 frames a second whatever the frame costs here.
std::uint32_t g_DriveNow = 0;
std::uint32_t DriveClock() { return g_DriveNow; }

class GameAtDensestView {
public:
    // atStart: the car stays where the new game puts it instead of the densest view.
    bool Start(bool atStart = false)
    {
        if (!HasSampleData())
            return Fail("no generated data in the build's game folder");
        folder_.emplace();

        SetVideoBackendForTesting(VideoBackend::Null);
        SetAudioBackendForTesting(AudioBackend::Null);
        LoadConfig("Game.ini");
        g_Windowed = 1;
        g_GameMenu = 0;
        g_EditorMode = 0;
        g_FileManager = 1;
        g_Distance = 400;
        TurnEveryPassOn();
        if (g_Render.CreateD3D(1) < 0)
            return Fail("no Direct3D");
        WNDCLASSA wc{};
        wc.lpfnWndProc = MainWindowProc;
        wc.lpszClassName = "FrameBench";
        RegisterClassA(&wc);
        window_ = CreateWindowExA(0, "FrameBench", "bench", 0, 0, 0, g_Render.ModeWidth(),
                                      g_Render.ModeHeight(), nullptr, nullptr, nullptr, nullptr);
        g_Files.Init();
        if (g_Render.CreateDevice(window_, 1) < 0)
            return Fail("no device");
        deviceMade_ = true;
        if (g_Game.Init() != 1)
            return Fail("the game did not start");
        gameMade_ = true;

        if (atStart) {
            g_Game.NewGame();
            g_InGame = 1;
            g_AppActive = 1;
            g_Menu.shown = 0;
            return g_PlayerCar ? true : Fail("no player car");
        }
        // The view first, with every sector loaded; the new game then streams around it as it would.
        SampleCityViews views;
        views.LoadSectors();
        views.FindDensest();
        visibleAtSearch_ = views.visible;
        views.ReleaseSectors();

        g_Game.NewGame();
        if (!g_PlayerCar)
            return Fail("no player car");
        D3DXVECTOR3 place = views.eye, ahead = views.at, up(0.0f, 1.0f, 0.0f);
        place.y += -2.0f + 1.5f; // the street-level eye is 2 m up; the car drops onto the street from 1.5 m
        ahead.y = place.y;
        g_PlayerCar->Spawn(&place, &ahead, &up, CONTROL_PLAYER, ROLE_PLAYER, 1);
        g_InGame = 1;
        g_AppActive = 1;
        g_Menu.shown = 0;
        // Two seconds for the car to settle on the street, the chase camera to come round behind it and the
        // landscape to stream in around it; both go by the real clock.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < until) {
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    void Frame()
    {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        g_Game.RunFrame();
        ReleaseTappedKeys();
    }

    void Stop()
    {
        if (gameMade_)
            g_Game.Release();
        if (deviceMade_)
            g_Render.FreeD3DRender();
        g_Files.Shutdown();
        g_InGame = 0;
    }

    const std::string& error() const { return error_; }
    int visibleAtSearch() const { return visibleAtSearch_; }
    void Key(UINT message, WPARAM key) { PostMessageA(window_, message, key, 0); }

private:
    bool Fail(const std::string& why)
    {
        error_ = why;
        return false;
    }

    std::optional<ScopedGameFolder> folder_;
    HWND window_ = nullptr;
    bool deviceMade_ = false, gameMade_ = false;
    std::string error_;
    int visibleAtSearch_ = 0;
};

// The game at the densest view, or the benchmark skipped with why not.
bool StartAtDensestView(GameAtDensestView& game, benchmark::State& state)
{
    if (game.Start())
        return true;
    state.SkipWithError(game.error().c_str());
    game.Stop();
    return false;
}

int VisibleSceneObjects()
{
    int visible = 0;
    for (std::uint32_t i = 0; i < g_SceneObjectManager.count; ++i)
        visible += g_SceneObjectManager.objects[i]->visible;
    return visible;
}

void BM_GameFrame(benchmark::State& state)
{
    GameAtDensestView game;
    if (!StartAtDensestView(game, state))
        return;
    for (auto _ : state)
        game.Frame();
    // One more frame with the device's record on: what the frame drew.
    NullD3D9().calls.clear();
    NullD3D9().recordCalls = true;
    game.Frame();
    NullD3D9().recordCalls = false;
    const int draws = CountNullCalls("DrawIndexedPrimitive") + CountNullCalls("DrawPrimitive") +
                      CountNullCalls("DrawPrimitiveUP") + CountNullCalls("DrawIndexedPrimitiveUP");
    NullD3D9().calls.clear();
    char label[64];
    std::snprintf(label, sizeof label, "car at %.0f,%.0f", g_PlayerCar->world._41, g_PlayerCar->world._43);
    state.SetLabel(label);
    state.counters["objects_visible"] = VisibleSceneObjects();
    state.counters["objects_listed"] = g_SceneObjectManager.count;
    state.counters["visible_at_search"] = game.visibleAtSearch();
    state.counters["draws"] = draws;
    state.counters["active_sectors"] = g_Landscape.activeCount;
    game.Stop();
}
BENCHMARK(BM_GameFrame)->Unit(benchmark::kMillisecond);

// The step the game runs every tenth of a second at the densest view: every list's visibility, then the
// occlusion behind the visible buildings. It lands on a frame of its own, so it should cost less than a frame.
void BM_VisibilityStep(benchmark::State& state)
{
    GameAtDensestView game;
    if (!StartAtDensestView(game, state))
        return;
    for (auto _ : state)
        g_Game.UpdatePeriodic(1);
    state.counters["objects_visible"] = VisibleSceneObjects();
    state.counters["objects_listed"] = g_SceneObjectManager.count;
    game.Stop();
}
BENCHMARK(BM_VisibilityStep)->Unit(benchmark::kMicrosecond);

// Thirty seconds of game time from the new game's start with the throttle held, traffic about, at 60 game
// frames a second: the median frame and the slowest ones, streaming included, and the frames over twice the
// drive's median or over twice the median of the frames round them. No frame should stall the drive.
// The drive is the same every time, so it is driven several times and each frame's fastest time is kept:
// what is left over twice the median is the game's own work, not the machine's.
struct DriveRecord {
    std::vector<double> us;        // each frame's time
    std::vector<bool> visibility;  // the frame ran the visibility step
    std::string end;               // where the car ended
};

bool DriveOnce(DriveRecord& record, std::string& error)
{
    constexpr int kSettleFrames = 120, kDriveFrames = 1800;
    g_DriveNow = 1000;
    SetTimeSourceForTesting(&DriveClock);
    std::srand(1); // the same draws in every drive, whatever ran before it

    GameAtDensestView game;
    const bool started = game.Start(true);
    if (started) {
        auto step = [&game](int frame) {
            g_DriveNow += frame % 3 == 0 ? 16 : 17;
            game.Frame();
        };
        for (int frame = 0; frame < kSettleFrames; ++frame)
            step(frame);
        record.us.clear();
        record.visibility.clear();
        game.Key(WM_KEYDOWN, VK_UP);
        for (int frame = 0; frame < kDriveFrames; ++frame) {
            const float periodic = g_Game.periodicTimer;
            const auto start = std::chrono::steady_clock::now();
            step(frame);
            record.us.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
            record.visibility.push_back(g_Game.periodicTimer < periodic);
        }
        game.Key(WM_KEYUP, VK_UP);
        char end[64];
        std::snprintf(end, sizeof end, "car at %.0f,%.0f, %d cars", g_PlayerCar->world._41,
                      g_PlayerCar->world._43, g_VehicleManager.carCount);
        record.end = end;
    } else {
        error = game.error();
    }
    game.Stop();
    SetTimeSourceForTesting(nullptr);
    return started;
}

// The counters of one list of frame times, under a prefix.
void CountDriveFrames(benchmark::State& state, const std::string& prefix, const DriveRecord& record)
{
    const std::vector<double>& frames = record.us;
    if (frames.empty())
        return;
    // A stall stands out from the frames round it; a dense block of the city costs more for all its frames.
    constexpr std::size_t kAround = 30;
    int overTwiceLocal = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::size_t from = i > kAround ? i - kAround : 0, to = std::min(frames.size(), i + kAround + 1);
        std::vector<double> near(frames.begin() + static_cast<std::ptrdiff_t>(from),
                                 frames.begin() + static_cast<std::ptrdiff_t>(to));
        std::nth_element(near.begin(), near.begin() + static_cast<std::ptrdiff_t>(near.size() / 2), near.end());
        overTwiceLocal += frames[i] > 2.0 * near[near.size() / 2];
    }
    std::vector<double> sorted = frames;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    int overPlain = 0;
    double maxPlain = 0;
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (!record.visibility[i]) {
            maxPlain = std::max(maxPlain, frames[i]);
            overPlain += frames[i] > 2.0 * median;
        }
    state.counters[prefix + "median_us"] = median;
    state.counters[prefix + "p99_us"] = sorted[sorted.size() * 99 / 100];
    state.counters[prefix + "max_us"] = sorted.back();
    // Which frame, so a stall can be looked for in a probe of that frame alone.
    state.counters[prefix + "max_frame"] =
        static_cast<double>(std::max_element(frames.begin(), frames.end()) - frames.begin());
    state.counters[prefix + "max_without_visibility_us"] = maxPlain;
    state.counters[prefix + "over_twice_median"] =
        static_cast<double>(sorted.end() - std::upper_bound(sorted.begin(), sorted.end(), 2.0 * median));
    state.counters[prefix + "over_twice_local_median"] = overTwiceLocal;
    state.counters[prefix + "over_twice_median_without_visibility"] = overPlain;
}

// One drive in a child process, so that every drive starts from the same state: a second new game in one
// process meets its traffic otherwise. False with why when the drive could not be run.
bool DriveInChild(DriveRecord& record, std::string& error)
{
    int out[2];
    if (pipe(out) != 0) {
        error = "no pipe";
        return false;
    }
    const pid_t child = fork();
    if (child < 0) {
        close(out[0]);
        close(out[1]);
        error = "no child process";
        return false;
    }
    if (child == 0) {
        close(out[0]);
        std::string text;
        if (DriveOnce(record, text)) {
            text = record.end + '\n';
            for (std::size_t i = 0; i < record.us.size(); ++i)
                text += std::to_string(record.us[i]) + (record.visibility[i] ? " v\n" : " -\n");
        } else {
            text = "! " + text + '\n';
        }
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = write(out[1], text.data() + done, text.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        _exit(0);
    }
    close(out[1]);
    std::string text;
    char buffer[65536];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    std::istringstream in(text);
    std::getline(in, record.end);
    if (record.end.empty() || record.end[0] == '!') {
        error = record.end.empty() ? "the drive stopped" : record.end.substr(2);
        return false;
    }
    record.us.clear();
    record.visibility.clear();
    double us;
    std::string kind;
    while (in >> us >> kind) {
        record.us.push_back(us);
        record.visibility.push_back(kind == "v");
    }
    return true;
}

void BM_DriveFrames(benchmark::State& state)
{
    const int rounds = static_cast<int>(state.range(0));
    DriveRecord first, fastest, record;
    std::string error;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            if (!DriveInChild(record, error)) {
                state.SkipWithError(error.c_str());
                return;
            }
            if (round == 0) {
                first = record;
                fastest = record;
            } else if (record.end != first.end || record.visibility != first.visibility) {
                state.SkipWithError(("the drive went otherwise the second time: " + record.end).c_str());
                return;
            } else {
                for (std::size_t i = 0; i < record.us.size(); ++i)
                    fastest.us[i] = std::min(fastest.us[i], record.us[i]);
            }
        }
    }
    CountDriveFrames(state, "", first);
    // DRIVE_FRAMES names a file for each frame's fastest time, and whether it ran the visibility step, for
    // finding where the slow frames of a drive lie.
    if (const char* path = std::getenv("DRIVE_FRAMES"))
        if (FILE* f = std::fopen(path, "w")) {
            for (std::size_t i = 0; i < fastest.us.size(); ++i)
                std::fprintf(f, "%zu %.1f %c\n", i, fastest.us[i], fastest.visibility[i] ? 'v' : '-');
            std::fclose(f);
        }
    if (rounds > 1)
        CountDriveFrames(state, "fastest_", fastest);
    state.SetLabel(first.end);
}
BENCHMARK(BM_DriveFrames)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(5);

} // namespace
