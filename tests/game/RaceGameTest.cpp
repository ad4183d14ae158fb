// A whole street race in the real program on the null backends and the sample city ("Game menu" 0): the
// race laid out near the start is offered when the car stops at its board, accepted with Enter, set up on
// its grid and started by the director; the opponents drive off, the player's car is carried along the
// route by the test (a point every three frames, above the traffic so it hits nobody), the race ends with the
// player out of the racers' list, the result sheet shows the win and closes by itself, and the prize is booked.
// The test's clock gives every frame 16 ms and plays the player between frames.

#include "actors/RaceInfo.h"
#include "actors/Vehicle.h"
#include "actors/VehicleManager.h"
#include "actors/VehicleManagerLinks.h"
#include "game/EventDirector.h"
#include "game/PlayerStats.h"
#include "interface/HUD.h"
#include "tests/WholeGame.h"
#include "tests/game/PlayedGame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

namespace {

enum Phase { kToTheRace, kGrid, kRacing, kSheet, kDone };

struct RacePlay {
    Phase phase = kToTheRace;
    unsigned phaseFrame = 0;
    RaceOfferTaker taker;
    int gridCars = 0;
    D3DXVECTOR3 gridPlace[kMaxRaceParticipants]{};
    float opponentsDriven = 0.0f;       // the farthest an opponent got from its grid place
    std::int32_t moneyBefore = 0, winsBefore = 0, pointsBefore = 0;
    RaceResultSheet sheet{};            // as shown
    int playerStillRacing = -1;         // over the line: the player among the participants
    int playerRouteLeft = -1;           // and the race route points the player car still carries
    int sheetFrames = 0;
    std::int32_t moneyAfter = 0, winsAfter = 0, pointsAfter = 0;
    int raceLeftRunning = 1;
} g_Play;

D3DXVECTOR3 Position(const CVehicle* car) { return D3DXVECTOR3(car->world._41, car->world._42, car->world._43); }

void Enter(Phase next, unsigned frame)
{
    g_Play.phase = next;
    g_Play.phaseFrame = frame;
}

// The player, once a frame before the frame runs.
void Play(unsigned frame)
{
    CVehicle* car = g_PlayerCar;
    CVehicleManager& m = g_VehicleManager;
    if (frame > 12000) // a race that never ends
        g_Quit = 1;
    if (!car)
        return;
    switch (g_Play.phase) {
    case kToTheRace:
        if (g_Play.taker.Step(frame, [] {}) == RaceOfferTaker::kGridReady) {
            g_Play.gridCars = g_RaceInfo.participantCount;
            Enter(kGrid, frame);
        }
        return;
    case kGrid:
        if (!m.raceRunning)
            return;
        for (int i = 0; i < g_RaceInfo.participantCount && i < kMaxRaceParticipants; ++i)
            if (m.participants[i])
                g_Play.gridPlace[i] = Position(m.participants[i]);
        g_Play.moneyBefore = g_PlayerStats.money;
        g_Play.winsBefore = g_PlayerStats.racesWon;
        g_Play.pointsBefore = g_PlayerStats.reputation;
        Enter(kRacing, frame);
        return;
    case kRacing: {
        for (int i = 0; i < g_Play.gridCars && i < kMaxRaceParticipants; ++i) {
            const CVehicle* c = m.participants[i];
            if (c && c != car) {
                const D3DXVECTOR3 d = Position(c) - g_Play.gridPlace[i];
                g_Play.opponentsDriven = std::max(g_Play.opponentsDriven, std::hypot(d.x, d.z));
            }
        }
        if (g_Director.event == EVENT_RACE_END) {
            g_Play.playerStillRacing = 0;
            for (int i = 0; i < g_RaceInfo.participantCount && i < kMaxRaceParticipants; ++i)
                g_Play.playerStillRacing |= m.participants[i] == car;
            g_Play.playerRouteLeft = static_cast<int>(car->routeCount);
            Enter(kSheet, frame);
            return;
        }
        if ((frame - g_Play.phaseFrame) % 3 != 0 || car->routeIndex + 2 >= car->routeCount)
            return;
        const D3DXVECTOR3 lift(0.0f, 4.0f, 0.0f);
        D3DXVECTOR3 p = car->route[car->routeIndex + 1] + lift, t = car->route[car->routeIndex + 2] + lift;
        car->Respawn(&p, &t);
        return;
    }
    case kSheet:
        if (g_HUD.raceResultsOpen) {
            if (!g_Play.sheetFrames++)
                g_Play.sheet = g_RaceResult;
            return;
        }
        if (g_Director.event != EVENT_NONE)
            return;
        g_Play.moneyAfter = g_PlayerStats.money;
        g_Play.winsAfter = g_PlayerStats.racesWon;
        g_Play.pointsAfter = g_PlayerStats.reputation;
        g_Play.raceLeftRunning = m.raceRunning;
        Enter(kDone, frame);
        g_Quit = 1;
        return;
    case kDone: return;
    }
}

TEST(RaceGame, AnOfferedRaceIsAcceptedRacedWonAndPaid)
{
    WholeGameRun run("Game menu=0\nDebug out=0\nDebug log=1\n");
    // No keys but the test's own; a splash skipped, the window closed if the race never ends.
    std::ofstream("keys.txt") << "1 WM_KEYDOWN VK_SPACE\n2 WM_KEYUP VK_SPACE\n3 WM_KEYDOWN VK_SPACE\n"
                                 "4 WM_KEYUP VK_SPACE\n13000 WM_CLOSE\n";
    g_Play = RacePlay();
    run.Play("keys.txt", &PlayedClock<&Play>);

    ASSERT_EQ(g_Play.phase, kDone) << "stopped at phase " << g_Play.phase << " from frame " << g_Play.phaseFrame;
    EXPECT_EQ(g_Play.taker.offers, 1) << "the offer showed once and was accepted";
    const RaceInfo& race = g_Play.taker.race;
    EXPECT_EQ(g_Play.gridCars, race.timed ? 1 : race.racerCount);
    if (!race.timed) {
        EXPECT_GT(g_Play.opponentsDriven, 20.0f) << "the opponents drove off";
    }
    EXPECT_EQ(g_Play.playerStillRacing, 0) << "over the line the player has left the racers' list";
    EXPECT_EQ(g_Play.playerRouteLeft, 0) << "and the race route: no markers follow the car any more";
    const RaceResultSheet& s = g_Play.sheet;
    EXPECT_GT(g_Play.sheetFrames, 60 * 7) << "the sheet stayed up until it closed by itself";
    EXPECT_EQ(s.place, 0);
    if (race.timed) {
        EXPECT_STREQ(s.labels[0], "Time: ");
        EXPECT_GT(std::atof(s.values[0]), 0.0);
        EXPECT_LE(std::atof(s.values[0]), race.targetTime1 + 0.01);
    } else {
        EXPECT_STREQ(s.labels[0], "Place: ");
        EXPECT_STREQ(s.values[0], "1-st: ");
    }
    EXPECT_EQ(std::string(s.comments[0]), "(bonus +" + std::to_string(race.prize1) + "$)");
    EXPECT_STREQ(s.values[1], "0") << "carried above the traffic, the car hit no one";
    EXPECT_STREQ(s.values[2], "0");
    const std::int32_t won = race.prize1 + 200; // the prize and both clean-race bonuses
    EXPECT_EQ(std::string(s.values[6]), "+" + std::to_string(won) + "$");
    EXPECT_EQ(g_Play.moneyAfter, g_Play.moneyBefore + won) << "the sheet booked the prize when it closed";
    EXPECT_EQ(g_Play.pointsAfter, g_Play.pointsBefore + race.difficulty + 3);
    EXPECT_EQ(g_Play.winsAfter, g_Play.winsBefore + 1);
    EXPECT_EQ(g_Play.raceLeftRunning, 0);
    if (::testing::Test::HasFailure()) {
        std::ifstream log("debug.txt");
        std::cerr << log.rdbuf();
    }
}

} // namespace
