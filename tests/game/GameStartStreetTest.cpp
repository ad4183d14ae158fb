// The street the new game starts on, in the whole program on the null backends and the sample city ("Game
// menu" 0, traffic at its highest). A player who waits there at the kerb: no key pressed for 3000 frames, traffic
// passes the standing car on its lane side with room, and none may shove it (a shoved car has no brake and rolls
// on into pedestrians, which the police count against the player). A player who drives off along the kerb: the
// car on the street's asphalt throws no dust. Both at the frame steps of a fast and of slow machines.

#include "actors/Vehicle.h"
#include "actors/VehicleManager.h"
#include "engine/App.h"
#include "engine/Config.h"
#include "game/PlayerStats.h"
#include "tests/WholeGame.h"
#include "world/ParticleManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <utility>

namespace {

constexpr unsigned kWaitFrames = 3000;
constexpr float kBesideDistance = 6.0f; // centre to centre: a car beside the standing one
constexpr float kRoom = 4.5f;           // the nearest a passing car comes, centre to centre
constexpr float kStartX = 226.0f, kStartZ = -730.0f;
// The start street's asphalt ahead of the start, short of the next crossing.
constexpr float kStreetHalfWidth = 5.0f, kStreetEndZ = -650.0f;

unsigned g_StepMs = 16;
unsigned g_LastFrame = ~0u;

template <void (*Look)(unsigned)>
std::uint32_t StepClock()
{
    return LookOncePerFrame(&g_LastFrame, Look, g_StepMs);
}

float GroundSpeedKmh(const CVehicle& car) { return std::hypot(car.linearVelocity[0], car.linearVelocity[2]) * 3.6f; }
D3DXVECTOR3 Position(const CVehicle& car) { return {car.world._41, car.world._42, car.world._43}; }

struct WaitWatch {
    int framesInGame = 0, traffic = -1;
    float topSpeedKmh = 0.0f, topWanted = 0.0f;
    unsigned topSpeedFrame = 0;
    D3DXVECTOR3 start{0, 0, 0}, last{0, 0, 0};
    std::set<const CVehicle*> beside;
    int passes = 0;         // times a car came beside the standing one
    int kerbSidePasses = 0; // of those, east of it, between it and the sidewalk
    float nearest = 1e9f;   // centre to centre
} g_Wait;

void WatchWaiting(unsigned frame)
{
    WaitWatch& w = g_Wait;
    const CVehicle* car = g_PlayerCar;
    if (!g_InGame || !car)
        return;
    const D3DXVECTOR3 p = Position(*car);
    if (w.framesInGame++ == 0)
        w.start = p;
    w.last = p;
    w.traffic = g_Traffic;
    // Along the ground: the new car's drop onto its wheels is no move.
    if (GroundSpeedKmh(*car) > w.topSpeedKmh) {
        w.topSpeedKmh = GroundSpeedKmh(*car);
        w.topSpeedFrame = frame;
    }
    w.topWanted = std::max(w.topWanted, g_PlayerStats.wantedLevel);
    std::set<const CVehicle*> besideNow;
    for (int i = 1; i < g_VehicleManager.carCount; ++i) {
        const CVehicle* other = g_VehicleManager.cars[i];
        if (!other)
            continue;
        const D3DXVECTOR3 q = Position(*other);
        const float d = std::hypot(q.x - p.x, q.z - p.z);
        w.nearest = std::min(w.nearest, d);
        if (d < kBesideDistance) {
            besideNow.insert(other);
            const bool coming = !w.beside.count(other);
            w.passes += coming;
            w.kerbSidePasses += coming && q.x > p.x;
        }
    }
    w.beside = std::move(besideNow);
}

class GameStartStreet : public ::testing::TestWithParam<unsigned> {};

TEST_P(GameStartStreet, TrafficPassesTheWaitingPlayerWithoutTouchingIt)
{
    WholeGameRun run("Game menu=0\nDebug out=0\n");
    std::ofstream("keys.txt") << kWaitFrames << " WM_CLOSE\n";
    g_Wait = WaitWatch();
    g_StepMs = GetParam();
    g_LastFrame = ~0u;
    run.Play("keys.txt", &StepClock<&WatchWaiting>);

    const WaitWatch& w = g_Wait;
    ASSERT_GT(w.framesInGame, 0);
    EXPECT_GE(g_LastFrame, kWaitFrames);
    EXPECT_EQ(w.traffic, 2) << "traffic at its highest";
    EXPECT_NEAR(w.start.x, kStartX, 0.01f);
    EXPECT_NEAR(w.start.z, kStartZ, 0.01f);
    EXPECT_GT(w.passes, 3) << "traffic came by";
    EXPECT_EQ(w.kerbSidePasses, 0) << "the car stands at the kerb, east of the traffic";
    EXPECT_GE(w.nearest, kRoom) << "traffic passes with room";
    EXPECT_LT(w.topSpeedKmh, 2.0f) << "shoved at frame " << w.topSpeedFrame;
    // Nothing pushed it aside; with no brake held it may creep down the street's slight fall.
    EXPECT_LT(std::fabs(w.last.x - w.start.x), 0.5f);
    EXPECT_EQ(w.topWanted, 0.0f);
}

struct DriveWatch {
    int framesOnStreet = 0, topSpeedKmh = 0;
    int dustNearCar = 0; // puffs born at the car's wheels while it drove the street
} g_Drive;

void WatchDriving(unsigned)
{
    const CVehicle* car = g_PlayerCar;
    if (!g_InGame || !car)
        return;
    const D3DXVECTOR3 p = Position(*car);
    const float speed = GroundSpeedKmh(*car);
    if (std::fabs(p.x - kStartX) > kStreetHalfWidth || p.z < kStartZ || p.z > kStreetEndZ || speed < 10.0f)
        return;
    DriveWatch& d = g_Drive;
    ++d.framesOnStreet;
    d.topSpeedKmh = std::max(d.topSpeedKmh, static_cast<int>(speed));
    const float frame = static_cast<float>(g_StepMs) * 0.001f;
    for (int i = 0; i < g_ParticleManager.dustCount; ++i) {
        const Dust& dust = g_ParticleManager.dusts[i];
        if (dust.active && dust.age <= frame * 1.5f &&
            std::hypot(dust.position[0] - p.x, dust.position[2] - p.z) < 4.0f)
            ++d.dustNearCar;
    }
}

TEST_P(GameStartStreet, TheCarOnItsAsphaltThrowsNoDust)
{
    WholeGameRun run("Game menu=0\nDebug out=0\n");
    g_Drive = DriveWatch();
    g_StepMs = GetParam();
    g_LastFrame = ~0u;
    run.Play(WholeGameRun::Script("headless_drive.txt"), &StepClock<&WatchDriving>);

    const DriveWatch& d = g_Drive;
    ASSERT_GT(d.framesOnStreet, 20);
    EXPECT_GT(d.topSpeedKmh, 27) << "past the speed that raised dust";
    EXPECT_EQ(d.dustNearCar, 0);
}

INSTANTIATE_TEST_SUITE_P(FrameSteps, GameStartStreet, ::testing::Values(16u, 33u, 50u));

} // namespace
