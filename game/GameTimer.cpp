/*
 * Turns the system's millisecond counter into frame times and two running clocks, one scaled and
 * one not. Init takes the first stamp, and Update then measures from one call to the next. Pause
 * freezes the scaled clock through a zero scale while the unscaled one can run on; Resume returns
 * to normal speed, whatever the scale was before.
 */
#include "game/GameTimer.h"

#include "actors/Vehicle.h"
#include "engine/App.h"
#include "engine/Config.h"
#include "game/PlayerStats.h"
#include "platform/timer/Timer.h"

CGameTimer g_GameTimer;

void CGameTimer::Init()
{
    stamp = timeGetTime();
    frameTime = 0.0f;
    gameClock = realClock = pausedClock = kStartClock;
    timeScale = 1.0f;
    paused = false;
}

void CGameTimer::Update()
{
    if (g_DebugOut) {
        if (g_KeyPageUp) {
            // From 1 the keys move the scale in powers of two between 0.125 and 32; a paused 0
            // stays 0 under both.
            if (timeScale < 32.0f)
                timeScale *= 2.0f;
            g_KeyPageUp = 0;
        }
        if (g_KeyPageDown) {
            if (timeScale >= 0.25f)
                timeScale *= 0.5f;
            g_KeyPageDown = 0;
        }
    }
    const std::uint32_t now = timeGetTime();
    const std::uint32_t elapsed = now - stamp; // unsigned: a wrap of the counter still subtracts right
    stamp = now;
    float ms = static_cast<float>(elapsed);
    // After a stall of 400 ms both clocks move on by no more than 50, so game steps stay short.
    if (ms > kMaxFrameMs)
        ms = kMaxFrameMs;
    realClock += ms;
    realFrameTime = ms * 0.001f;
    frameTime = timeScale * ms * 0.001f;
    gameClock += static_cast<double>(timeScale) * ms;
    g_PlayerStats.playTime += frameTime;
    if (g_PlayerCar)
        g_PlayerCar->info.ownedTime += frameTime;
}

void CGameTimer::Pause()
{
    pausedClock = gameClock;
    timeScale = 0.0f;
    paused = true;
    PauseAudio();
}

void CGameTimer::Resume()
{
    timeScale = 1.0f;
    // Only a real pause sets the clock back: a resume without one would rewind to a stale value.
    if (paused) {
        gameClock = pausedClock;
        // A fresh stamp keeps the time before the resume out of the next Update.
        stamp = timeGetTime();
        paused = false;
    }
    ResumeAudio();
}

float CGameTimer::GetGameSecondsSince(std::uint32_t mark) const
{
    return static_cast<float>((gameClock - static_cast<double>(mark)) * 0.001);
}

float CGameTimer::GetRealSecondsSince(std::uint32_t mark) const
{
    return static_cast<float>((realClock - static_cast<double>(mark)) * 0.001);
}
