#include "platform/timer/Timer.h"

#include "platform/Backend.h"
#include "platform/win32/WindowInternal.h"

#include <chrono>

namespace {
TimeSource g_TimeSource = nullptr;
// Where a scripted run's clock starts; the game's own clocks count from their first reading.
constexpr std::uint32_t kScriptedClockStart = 100000;
} // namespace

std::uint32_t timeGetTime()
{
    if (g_TimeSource)
        return g_TimeSource();
    // A scripted run's clock stands still within a frame and moves a fixed step from one to the next.
    if (const unsigned step = GetScriptedFrameStep())
        return kScriptedClockStart + GetPumpedFrameCount() * step;
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void SetTimeSourceForTesting(TimeSource source) { g_TimeSource = source; }
TimeSource GetTimeSourceForTesting() { return g_TimeSource; }
