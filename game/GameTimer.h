#pragma once
// The game's one clock: real and scaled frame times and the game and real clocks, updated once per frame.

#include <cstdint>

class CGameTimer {
public:
    static constexpr double kStartClock = 60000.0;
    static constexpr float kMaxFrameMs = 50.0f;

    std::int32_t leading = 0; // unused slot kept in the saved record
    std::uint32_t stamp = 0;
    float frameTime = 0.0f;     // scaled seconds of this frame
    float realFrameTime = 0.0f; // unscaled seconds, at most 0.05
    // Clocks in milliseconds, kept exact in memory; the saved record holds them as 32-bit floats.
    double gameClock = kStartClock;
    double realClock = kStartClock;
    double pausedClock = kStartClock;
    float timeScale = 1.0f;
    bool paused = false;

    void Init();
    void Update();
    void Pause();
    void Resume();
    float GetGameSecondsSince(std::uint32_t mark) const;
    float GetRealSecondsSince(std::uint32_t mark) const;
    // Marks are the clocks truncated to milliseconds.
    std::uint32_t GameMark() const { return static_cast<std::uint32_t>(gameClock); }
    std::uint32_t RealMark() const { return static_cast<std::uint32_t>(realClock); }

private:
    // The sound stops and goes on with the clock (game/GameTimerLinks.cpp).
    static void PauseAudio();
    static void ResumeAudio();
};

extern CGameTimer g_GameTimer;
