// An arrest in the whole program on the null backends and the sample city ("Game menu" 0): once the police
// presence has sent its first patrol car, the test makes the player wanted and stands the car on the road
// ahead of the patrol; the patrol takes up the chase, stops beside it, and after five seconds the player car's
// pursuit check starts the arrest, which ends with the car back on the road in the player's hands. The test's
// clock gives every frame 16 ms.

#include "actors/Vehicle.h"
#include "actors/VehicleManager.h"
#include "game/EventDirector.h"
#include "game/PlayerStats.h"
#include "interface/HUD.h"
#include "tests/WholeGame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace {

constexpr unsigned kLastFrame = 60 * 75;

struct ArrestWatch {
    unsigned placed = 0;       // when the car was put in the patrol's way
    unsigned bustedFrom = 0;   // the first frame of the arrest sequence
    int bustedFrames = 0;
    int arrestedMessage = 0;   // frames showing MSG_ARRESTED during it
    // When the sequence ended.
    int policeAfter = -1;
    int timesArrested = 0;
    float wantedAfter = -1.0f;
    int controlledAfter = 0;   // frames the player drove after the arrest
} g_Watch;

// Once a frame, as the frame begins.
void Watch(unsigned frame)
{
    CVehicle* car = g_PlayerCar;
    if (!g_InGame || !car)
        return;
    if (!g_Watch.placed) {
        // The crimes are behind the player already, and the car stands on the road ahead of the first patrol.
        for (int i = 0; i < g_VehicleManager.carCount; ++i) {
            CVehicle* police = g_VehicleManager.cars[i];
            if (!police || police->role != ROLE_POLICE || police->routeCount < 8)
                continue;
            const std::int64_t k = std::min<std::int64_t>(police->routeIndex + 4, police->routeCount - 2);
            D3DXVECTOR3 p = police->RoutePoint(k) + D3DXVECTOR3(0.0f, 1.0f, 0.0f);
            D3DXVECTOR3 at = police->RoutePoint(k + 1) + D3DXVECTOR3(0.0f, 1.0f, 0.0f), up(0.0f, 1.0f, 0.0f);
            car->Spawn(&p, &at, &up, CONTROL_PLAYER, ROLE_PLAYER, 1);
            g_PlayerStats.wantedLevel = 1.0f;
            g_Watch.placed = frame;
            break;
        }
    }
    if (g_Director.event == EVENT_BUSTED) {
        if (g_Watch.bustedFrames++ == 0)
            g_Watch.bustedFrom = frame;
        g_Watch.arrestedMessage += g_HUD.messageVisible && g_HUD.messageId == MSG_ARRESTED;
    } else if (g_Watch.bustedFrames) {
        if (g_Watch.wantedAfter < 0.0f) {
            g_Watch.wantedAfter = g_PlayerStats.wantedLevel;
            g_Watch.timesArrested = g_PlayerStats.timesArrested;
            g_Watch.policeAfter = g_VehicleManager.policeCount;
        }
        g_Watch.controlledAfter += car->controller == CONTROL_PLAYER;
    }
}

TEST(GameArrest, AWantedCarStandingBesideAChasingPoliceCarIsArrested)
{
    WholeGameRun run("Game menu=0\nDebug out=0\nDebug log=1\n");
    std::ofstream("keys.txt") << kLastFrame << " WM_CLOSE\n";
    g_Watch = ArrestWatch();
    run.Play("keys.txt", &PlayedClock<&Watch>);

    ASSERT_GT(g_Watch.bustedFrames, 0) << "no arrest within " << kLastFrame / 60 << " s";
    ASSERT_GT(g_Watch.placed, 0u) << "no patrol car came";
    EXPECT_GT(g_Watch.bustedFrom, g_Watch.placed + 5 * 60) << "five seconds beside the police first";
    EXPECT_GT(g_Watch.arrestedMessage, 60) << "the arrest was told";
    ASSERT_GE(g_Watch.wantedAfter, 0.0f) << "the sequence never ended";
    EXPECT_EQ(g_Watch.wantedAfter, 0.0f) << "the police forgot the player";
    EXPECT_EQ(g_Watch.timesArrested, 1);
    EXPECT_GT(g_Watch.controlledAfter, 0) << "the car went back to the player";
    EXPECT_EQ(g_Watch.policeAfter, 0) << "the patrols went";
}

} // namespace
