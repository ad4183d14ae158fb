#pragma once
// The multimedia timer: milliseconds as an unsigned 32-bit count that wraps.

#include <cstdint>

std::uint32_t timeGetTime();

// Tests replace the clock; null restores the real one.
using TimeSource = std::uint32_t (*)();
void SetTimeSourceForTesting(TimeSource source);
