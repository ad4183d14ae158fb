#include "platform/timer/Timer.h"

#include <chrono>

namespace {
TimeSource g_TimeSource = nullptr;
}

std::uint32_t timeGetTime()
{
    if (g_TimeSource)
        return g_TimeSource();
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void SetTimeSourceForTesting(TimeSource source) { g_TimeSource = source; }
