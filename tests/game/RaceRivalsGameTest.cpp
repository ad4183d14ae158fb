// A street race's opponents in the real program on the null backends and the sample city ("Game menu" 0):
// the race laid out near the start is given the case's difficulty and the player the case's wins and
// upgrades; the car stops at the board, the offer is accepted with Enter and the director sets up the
// grid. Each opponent on it has the player's upgrade levels raised by the difficulty (and by one more after
// more than eight wins) and bases that are 80 to 100 % of the player car's. The test's clock gives every
// frame 16 ms and plays the player between frames.

#include "actors/RaceInfo.h"
#include "actors/Vehicle.h"
#include "actors/VehicleManager.h"
#include "game/PlayerStats.h"
#include "tests/WholeGame.h"
#include "tests/game/PlayedGame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>

namespace {

constexpr std::int32_t kPlayerLevels[4] = {1, 0, 2, 1};

struct RivalsCase {
    const char* name;
    std::int32_t wins, difficulty;
    std::int32_t levels[4]; // every opponent's
};

struct Opponent {
    std::int32_t levels[4];
    float shares[5]; // of the player car's engine force, acceleration, steering, front and rear grip bases
};

struct GridPlay {
    RivalsCase c{};
    RaceOfferTaker taker;
    int done = 0, opponents = 0, participants = 0;
    Opponent seen[kMaxRaceParticipants]{};
} g_Grid;

float Share(float base, float playerBase) { return playerBase != 0.0f ? base / playerBase : 0.0f; }

// The case's race and player; a timed race becomes a race of four.
void SetUpTheRace()
{
    const RivalsCase& c = g_Grid.c;
    if (g_RaceInfo.timed)
        FillRaceNumbers(&g_RaceInfo, 0, c.difficulty, 4, g_RaceInfo.routeLength, g_PlayerStats.reputation);
    g_RaceInfo.difficulty = g_RaceInfo.racerDifficulty = c.difficulty;
    g_PlayerStats.racesWon = c.wins;
    std::copy(kPlayerLevels, kPlayerLevels + 4, g_PlayerCar->upgradeLevels);
}

void Play(unsigned frame)
{
    GridPlay& g = g_Grid;
    const CVehicle* car = g_PlayerCar;
    if (frame > 6000)
        g_Quit = 1;
    if (!car || g.done || g.taker.Step(frame, &SetUpTheRace) != RaceOfferTaker::kGridReady)
        return;
    g.participants = g_RaceInfo.participantCount;
    for (int i = 0; i < g_RaceInfo.participantCount && i < kMaxRaceParticipants; ++i) {
        const CVehicle* r = g_VehicleManager.participants[i];
        if (!r || r == car)
            continue;
        Opponent& o = g.seen[g.opponents++];
        std::copy(r->upgradeLevels, r->upgradeLevels + 4, o.levels);
        const float shares[5] = {Share(r->maxEngineForceBase, car->maxEngineForceBase),
                                 Share(r->accelerationBase, car->accelerationBase),
                                 Share(r->steeringSpeedBase, car->steeringSpeedBase),
                                 Share(r->frontGripBase, car->frontGripBase),
                                 Share(r->rearGripBase, car->rearGripBase)};
        std::copy(shares, shares + 5, o.shares);
    }
    g.done = 1;
    g_Quit = 1;
}

class RaceRivals : public ::testing::TestWithParam<RivalsCase> {};

TEST_P(RaceRivals, OnTheGridTheyMatchThePlayersCarRaisedByTheDifficultyAndTheWins)
{
    WholeGameRun run("Game menu=0\nDebug out=0\nDebug log=1\n");
    std::ofstream("keys.txt") << "1 WM_KEYDOWN VK_SPACE\n2 WM_KEYUP VK_SPACE\n3 WM_KEYDOWN VK_SPACE\n"
                                 "4 WM_KEYUP VK_SPACE\n6100 WM_CLOSE\n";
    g_Grid = GridPlay();
    g_Grid.c = GetParam();
    const PlayerStats stats = g_PlayerStats;
    run.Play("keys.txt", &PlayedClock<&Play>);
    g_PlayerStats = stats;

    const GridPlay& g = g_Grid;
    ASSERT_EQ(g.done, 1) << "stopped at stage " << g.taker.stage << " from frame " << g.taker.stageFrame;
    ASSERT_GT(g.opponents, 0);
    EXPECT_EQ(g.opponents, g.participants - 1) << "every place but the player's has an opponent";
    for (int i = 0; i < g.opponents; ++i) {
        SCOPED_TRACE(testing::Message() << "opponent " << i);
        const Opponent& o = g.seen[i];
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(o.levels[k], g.c.levels[k]) << "part " << k;
        // Each base a share 0.8, 0.801 ... 1.0 of the player car's.
        for (float share : o.shares) {
            EXPECT_GE(share, 0.7999f);
            EXPECT_LE(share, 1.0001f);
            EXPECT_NEAR(share * 1000.0f, std::round(share * 1000.0f), 0.02f) << share;
        }
    }
    if (::testing::Test::HasFailure()) {
        std::ifstream log("debug.txt");
        std::cerr << log.rdbuf();
    }
}

// The player's levels are 1, 0, 2, 1.
INSTANTIATE_TEST_SUITE_P(Cases, RaceRivals,
                         ::testing::Values(RivalsCase{"easy", 0, 0, {1, 0, 3, 2}},
                                           RivalsCase{"hard", 0, 2, {1, 2, 5, 4}},
                                           RivalsCase{"eight_wins", 8, 1, {1, 1, 4, 3}},
                                           RivalsCase{"nine_wins", 9, 0, {2, 1, 4, 3}}),
                         [](const ::testing::TestParamInfo<RivalsCase>& info) { return info.param.name; });

} // namespace
