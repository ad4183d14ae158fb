#pragma once
// The multimedia timer: milliseconds as an unsigned 32-bit count that wraps. While an input script plays
// (CORVANTA_INPUT) it is the scripted frame clock: a fixed step a main-loop frame, whatever the machine.

#include <cstdint>

std::uint32_t timeGetTime();

// Tests replace the clock; null restores the real one.
using TimeSource = std::uint32_t (*)();
void SetTimeSourceForTesting(TimeSource source);
TimeSource GetTimeSourceForTesting();
