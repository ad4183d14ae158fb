#pragma once
// The player's saved record of money and counters, the current taxi fare (never saved) and the player's
// name. The interface books into them, the cars and the police count into them, the profile saves them.

#include <cstdint>

class CHuman;

struct PlayerStats {
    std::int32_t money;
    float playTime; // seconds of game time
    std::int32_t racesWon;
    std::int32_t carsHit;
    std::int32_t pedestriansHit;
    std::int32_t timesArrested;
    std::int32_t finesTotal;
    std::int32_t earningsTotal;
    float injuryCaused;
    std::int32_t reputation; // 144 is first place of the racers rating
    std::int32_t pursuitCount; // police cars chasing the player
    float wantedLevel;
    float bustedTimer; // seconds the car has stood next to the police
};
static_assert(sizeof(PlayerStats) == 52);

struct TaxiJob {
    std::int32_t active;
    float offeredFare;
    float fareCountdown;
    float elapsed;
    float routeLength;
    float destination[3];
    CHuman* passenger; // the waiting pedestrian who accepted the ride; null once aboard
};

constexpr int kPlayerNameSize = 16;

extern PlayerStats g_PlayerStats;
extern TaxiJob g_TaxiJob;
extern char g_PlayerName[kPlayerNameSize];
