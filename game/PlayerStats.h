#pragma once
// The player's money and counters: saved with the profile, read and booked by the cars and the interface.

#include <cstdint>

struct PlayerStats {
    std::int32_t money;
    float playTime;
    std::int32_t racesWon;
    std::int32_t carsHit;
    std::int32_t pedestriansHit;
    std::int32_t timesArrested;
    std::int32_t finesTotal;
    std::int32_t earningsTotal;
    float injuryCaused;
    std::int32_t reputation;
    std::int32_t pursuitCount;
    float wantedLevel;
    float bustedTimer;
};
static_assert(sizeof(PlayerStats) == 52);

extern PlayerStats g_PlayerStats;
