#pragma once
// The real program played once in a scratch folder beside the sample data, on the null backends, with a
// test's input script and clock. The folder stays current until the run object goes, so a test can read
// what the game saved there.

#include "engine/App.h"
#include "platform/Backend.h"
#include "platform/timer/Timer.h"
#include "platform/win32/WindowInternal.h"
#include "tests/TestSupport.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

// A scripted run's time at a frame: 16 ms a frame unless told, from 100 s on.
inline std::uint32_t FrameTime(unsigned frame, unsigned stepMs = 16) { return 100000u + frame * stepMs; }

// That clock as the game reads it, for a run that only needs its time to pass.
inline std::uint32_t SteadyClock() { return FrameTime(GetPumpedFrameCount()); }

// The same clock, through which a test looks at the game once as each frame begins (the clock is read
// several times a frame); lastFrame keeps the frame last looked at.
inline std::uint32_t LookOncePerFrame(unsigned* lastFrame, void (*look)(unsigned frame), unsigned stepMs = 16)
{
    const unsigned frame = GetPumpedFrameCount();
    if (frame != *lastFrame) {
        *lastFrame = frame;
        look(frame);
    }
    return FrameTime(frame, stepMs);
}

// The same as a clock of its own: Play(frame) runs at the first read of each frame.
template <void (*Play)(unsigned)>
std::uint32_t PlayedClock()
{
    static unsigned last = ~0u;
    return LookOncePerFrame(&last, Play);
}

class WholeGameRun {
public:
    // misc: the [Misc] lines after "File manager=1", e.g. "Game menu=0\nDebug out=0\n".
    explicit WholeGameRun(const std::string& misc)
    {
        namespace fs = std::filesystem;
        fs::create_directory_symlink(fs::path(CORVANTA_BUILD_DIR) / "game" / "Data", "Data");
        std::ofstream("Game.ini") << "[Video]\nMode=0\nWindowed=1\n[Audio]\nAudio=0\n[Misc]\nFile manager=1\n"
                                  << misc;
    }

    // Zeroed: no action left on by an earlier run in this process. Untouched: the actions as a fresh program
    // starts with them, so whatever is on later the program itself left on.
    enum class Actions { Zeroed, Untouched };

    // Only the script touches the controls; returns WinMain's exit status.
    int Play(const std::string& script, std::uint32_t (*clock)(), Actions actions = Actions::Zeroed)
    {
        if (actions == Actions::Zeroed) {
            g_ActGas = g_ActBrake = g_ActTurnLeft = g_ActTurnRight = g_ActHandBrake = g_ActReturnToRoad = 0;
            g_ActSwitchView = g_ActBackView = 0;
        }
        ResetWindowsForTesting();
        ScopedInputScript scripted(script);
        ScopedTimeSource clockHook(clock);
        return WinMain(nullptr, nullptr, nullptr, 0);
    }

    static std::string Script(const char* name)
    {
        return std::string(CORVANTA_SOURCE_DIR) + "/tests/scripts/" + name;
    }

private:
    ScopedTempDir dir_;
};
