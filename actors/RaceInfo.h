#pragma once
// The street race on offer or running: its kind, prizes, target times and route, and the route drawn as a
// band for the mini-map. Only the vehicle manager writes it; the HUD and the director read it.

#include "engine/Primitives2D.h"

#include <cstdint>

struct D3DXVECTOR3;

constexpr int kMiniMapRecords = 682; // one for every third point of a 2048-point route

struct MiniMapRecord {
    ScreenVertex a, b;
};

struct RaceInfo {
    std::int32_t timed;
    std::int32_t maxDamage; // percent
    std::int32_t prize1, prize2, prize3;
    float targetTime1, targetTime2, targetTime3;
    float elapsed;
    std::int32_t difficulty;
    float routeLength;
    std::int32_t participantCount;
    std::int32_t racerCount;
    std::int32_t racerDifficulty;
    std::int32_t gridReady;
    D3DXVECTOR3* route;
    float centre[3];
    float radius;
    MiniMapRecord miniMapStrip[kMiniMapRecords];
};

extern RaceInfo g_RaceInfo;

// The numbers of a race from its kind, difficulty (0..2), grid size, route length and the player's
// reputation: damage limit, participants, target times and the three prizes.
void FillRaceNumbers(RaceInfo* info, int timed, int difficulty, int racers, float routeLength,
                     std::int32_t reputation);
// The route length asked of the route grid for a player with this many wins, from a random value.
float RequestedRaceLength(std::int32_t racesWon, int random);
// The grid place of participant i of n: the route point it stands at and its side (+1 or -1).
int GridRoutePoint(int i, int participants);
int GridSide(int i);
// The mini-map band of a route: at most kMiniMapRecords records; returns the number written.
int BuildMiniMapStrip(RaceInfo* info, const D3DXVECTOR3* route, int count, float scaleX, float scaleY);
