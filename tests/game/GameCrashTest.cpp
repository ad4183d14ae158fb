// The whole program on the null backends with scripted input: the player's car is driven off its road into
// the buildings at speed; the crash leaves it damaged and the game runs on to its scripted end.

#include "actors/Vehicle.h"
#include "tests/WholeGame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

struct CrashTrack {
    int seen = 0;
    float damage = 0.0f, deformation = 0.0f, topSpeed = 0.0f;
    D3DXVECTOR3 last{0, 0, 0};
    int hitBuilding = 0;
    float damageBeforeBuilding = -1.0f;
} g_Crash;

std::uint32_t CrashClock()
{
    if (CVehicle* car = g_PlayerCar) {
        ++g_Crash.seen;
        g_Crash.damage = car->GetDamage();
        g_Crash.deformation = car->GetDeformation();
        g_Crash.topSpeed = std::max(g_Crash.topSpeed, car->speedKmh);
        g_Crash.last = D3DXVECTOR3(car->world._41, car->world._42, car->world._43);
        if (car->lastCrashObject && car->lastCrashObject->typeCode == GTYPE_BUILDING && !g_Crash.hitBuilding) {
            g_Crash.hitBuilding = g_Crash.seen;
        }
        if (!g_Crash.hitBuilding)
            g_Crash.damageBeforeBuilding = g_Crash.damage;
    }
    return SteadyClock();
}

TEST(GameCrash, DrivingIntoABuildingDamagesThePlayerCar)
{
    WholeGameRun run("Game menu=0\nDebug out=0\n");
    const int result = run.Play(WholeGameRun::Script("headless_crash.txt"), &CrashClock);

    EXPECT_EQ(result, 0) << "the game ran to its scripted close";
    ASSERT_GT(g_Crash.seen, 600) << "the car lived to the end of the drive";
    EXPECT_GT(g_Crash.topSpeed, 40.0f);
    EXPECT_GT(g_Crash.hitBuilding, 0) << "ended at " << g_Crash.last.x << ", " << g_Crash.last.z;
    EXPECT_GT(g_Crash.damage, g_Crash.damageBeforeBuilding) << "the building did the damage";
    EXPECT_GT(g_Crash.deformation, 0.0f) << "the body is dented";
}

} // namespace
