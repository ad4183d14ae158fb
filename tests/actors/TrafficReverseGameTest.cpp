// Traffic that backs out of a jam, in the whole program on the null backends and the sample city ("Game menu"
// 0, traffic at its highest). The player stands with the hand brake held, at the start and beside the next
// crossing, for 18000 frames, and every traffic car is looked at every frame. A car that reversed must drive on
// again: a far car (outside the physics world, where nothing stops it) that goes on backing backs through the
// blocks, and a car that reverses again and again without getting anywhere is caught in a loop. Jams are rare
// and their reverses rarer, so every ten seconds the test puts a far car that drives along into a reverse, as
// the stuck rule would. Both at the frame steps of a fast and of a slow machine.

#include "actors/Vehicle.h"
#include "actors/VehicleManager.h"
#include "engine/Config.h"
#include "game/GameTimer.h"
#include "tests/WholeGame.h"
#include "world/Landscape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

constexpr unsigned kWatchFrames = 18000;
constexpr double kLateBackingMs = 1500.0; // a far car backing longer than this outside a reverse backs on
constexpr float kLoopForward = 3.0f;      // metres forward between two reverses that got the car nowhere
constexpr int kLoopReverses = 3;
constexpr float kOffStreet = 8.0f; // metres from the nearest road, lane or pavement cell
constexpr float kBackingKmh = 1.0f;   // backwards faster than this, a car is backing
constexpr unsigned kReverseEveryMs = 10000;
constexpr int kFewestMadeReverses = 5; // of the 28 or more a place offers, where far cars drive along

enum class Place { Start, Crossing };

// What one car did since it came into the list.
struct CarTrack {
    unsigned seen = 0; // the frame it was last looked at
    D3DXVECTOR3 last{0, 0, 0};
    bool reversing = false;
    bool reversed = false;   // a reverse of it has ended
    double reverseEnd = 0.0; // game clock at that end
    float forward = 0.0f;    // metres driven forwards since
    int inRow = 0;           // reverses in a row with less than kLoopForward between
    double backingFrom = -1.0; // since when it backs on end outside a reverse; -1 while it does not
};

struct Watch {
    std::map<const CVehicle*, CarTrack> cars;
    int framesInGame = 0, traffic = -1, topTraffic = 0;
    int reverses = 0, nearLoops = 0, farLoops = 0; // loops: a reverse less than kLoopForward after the last
    int madeReverses = 0;
    int worstInRow = 0;
    double longestFarBackingMs = 0.0;
    float longestFarBackingKmh = 0.0f;
    float worstOffStreet = 0.0f;
    D3DXVECTOR3 worstOffStreetAt{0, 0, 0};
} g_Watch;

unsigned g_StepMs = 16;
unsigned g_LastFrame = ~0u;

D3DXVECTOR3 Position(const CVehicle& car) { return {car.world._41, car.world._42, car.world._43}; }

// Metres from the point to the nearest cell of a road, a lane or a pavement, up to 40.
float DistanceToStreet(const D3DXVECTOR3& p)
{
    constexpr float kFarthest = 40.0f;
    const CLandscape& land = g_Landscape;
    const float size = land.cellSize, half = land.worldSize * 0.5f;
    const int reach = static_cast<int>(std::ceil(kFarthest / size)) + 1;
    const int column = static_cast<int>(std::floor((p.x + half) / size));
    const int row = static_cast<int>(std::floor((half - p.z) / size));
    float best = kFarthest;
    for (int r = row - reach; r <= row + reach; ++r)
        for (int c = column - reach; c <= column + reach; ++c) {
            if (r < 0 || c < 0 || r >= land.cellsPerSide || c >= land.cellsPerSide)
                continue;
            const int kind = land.routeCells[r * kLandscapeGridStride + c].kind;
            if (kind != kRouteRoadLike && kind != kRouteLane && kind != kRouteSidewalk)
                continue;
            const float x0 = c * size - half, z1 = half - r * size;
            const float dx = std::max({x0 - p.x, 0.0f, p.x - (x0 + size)});
            const float dz = std::max({(z1 - size) - p.z, 0.0f, p.z - z1});
            best = std::min(best, std::hypot(dx, dz));
        }
    return best;
}

void LookAtCar(Watch& w, CarTrack& t, const CVehicle& car, unsigned frame, double now)
{
    const D3DXVECTOR3 p = Position(car);
    if (t.seen + 1 == frame && car.speedKmh > 0.0f)
        t.forward += std::hypot(p.x - t.last.x, p.z - t.last.z);
    t.last = p;
    t.seen = frame;

    const bool reversing = car.aiMode == AI_REVERSE;
    if (reversing && !t.reversing) {
        ++w.reverses;
        if (t.reversed && t.forward < kLoopForward) {
            ++t.inRow;
            ++(car.physicsEnabled ? w.nearLoops : w.farLoops);
        } else {
            t.inRow = 1;
        }
        w.worstInRow = std::max(w.worstInRow, t.inRow);
    } else if (!reversing && t.reversing) {
        t.reversed = true;
        t.reverseEnd = now;
        t.forward = 0.0f;
    }
    const bool backing = car.speedKmh < -kBackingKmh;
    if (!backing || reversing)
        t.backingFrom = -1.0;
    else if (t.backingFrom < 0.0)
        t.backingFrom = now;
    t.reversing = reversing;
    if (!backing)
        return;

    if (t.backingFrom >= 0.0 && !car.physicsEnabled && now - t.backingFrom > w.longestFarBackingMs) {
        w.longestFarBackingMs = now - t.backingFrom;
        w.longestFarBackingKmh = car.speedKmh;
    }
    const D3DXVECTOR3 c(car.centre);
    const float off = DistanceToStreet(c);
    if (off > w.worstOffStreet) {
        w.worstOffStreet = off;
        w.worstOffStreetAt = c;
    }
}

void WatchTraffic(unsigned frame)
{
    Watch& w = g_Watch;
    if (!g_InGame || !g_PlayerCar)
        return;
    if (w.framesInGame++ == 0)
        w.traffic = g_Traffic;
    int traffic = 0;
    bool reverseOne = frame % (kReverseEveryMs / g_StepMs) == 0;
    for (int i = 0; i < g_VehicleManager.carCount; ++i) {
        CVehicle* car = g_VehicleManager.cars[i];
        if (!car || car == g_PlayerCar || car->role != ROLE_TRAFFIC || !car->enabled)
            continue;
        ++traffic;
        auto found = w.cars.find(car);
        // A car not looked at last frame is a new one, whatever its address.
        if (found == w.cars.end() || found->second.seen + 1 != frame)
            found = w.cars.insert_or_assign(car, CarTrack{}).first;
        CarTrack& t = found->second;
        // A far car that drives along, and has got somewhere since any reverse of its own.
        if (reverseOne && !car->physicsEnabled && car->aiMode == AI_TRAFFIC && car->speedKmh > 5.0f &&
            (!t.reversed || t.forward > 2.0f * kLoopForward)) {
            car->SetAIMode(AI_REVERSE);
            ++w.madeReverses;
            reverseOne = false;
        }
        LookAtCar(w, t, *car, frame, g_GameTimer.gameClock);
    }
    w.topTraffic = std::max(w.topTraffic, traffic);
}

std::uint32_t StepClock() { return LookOncePerFrame(&g_LastFrame, &WatchTraffic, g_StepMs); }

// Two presses of Space skip the splash; then the hand brake is held, at once or after a drive up the start
// street that ends 14 m short of the next crossing.
std::string StandingScript(Place place, unsigned stepMs)
{
    std::ostringstream keys;
    keys << "1 WM_KEYDOWN VK_SPACE\n2 WM_KEYUP VK_SPACE\n3 WM_KEYDOWN VK_SPACE\n4 WM_KEYUP VK_SPACE\n";
    unsigned frame = 10;
    if (place == Place::Crossing) {
        keys << frame << " WM_KEYDOWN VK_UP\n";
        frame += 7000 / stepMs;
        keys << frame << " WM_KEYUP VK_UP\n";
    }
    keys << frame << " WM_KEYDOWN VK_SPACE\n" << kWatchFrames << " WM_CLOSE\n";
    return keys.str();
}

Watch Stand(Place place, unsigned stepMs)
{
    WholeGameRun run("Game menu=0\nDebug out=0\n");
    std::ofstream("keys.txt") << StandingScript(place, stepMs);
    g_Watch = Watch();
    g_StepMs = stepMs;
    g_LastFrame = ~0u;
    run.Play("keys.txt", &StepClock);
    EXPECT_GE(g_LastFrame, kWatchFrames);
    Watch w = std::move(g_Watch);
    g_Watch = Watch();
    return w;
}

class TrafficReverseGame : public ::testing::TestWithParam<unsigned> {};

TEST_P(TrafficReverseGame, CarsThatBackOutOfAJamDriveOnAlongTheStreets)
{
    for (Place place : {Place::Start, Place::Crossing}) {
        const char* where = place == Place::Start ? "at the start" : "beside the crossing";
        const Watch w = Stand(place, GetParam());
        std::cout << where << ": " << w.reverses << " reverses (" << w.madeReverses << " made), loops near "
                  << w.nearLoops << " far " << w.farLoops << ", at most " << w.worstInRow
                  << " in a row; a far car backed " << w.longestFarBackingMs << " ms on end; a backing car "
                  << w.worstOffStreet << " m off the street\n";
        ASSERT_GT(w.framesInGame, 0) << where;
        EXPECT_EQ(w.traffic, 2) << "traffic at its highest";
        EXPECT_GE(w.topTraffic, 8) << where << ": a busy street";
        EXPECT_GE(w.madeReverses, kFewestMadeReverses) << where << ": far cars were put into a reverse";

        EXPECT_LE(w.longestFarBackingMs, kLateBackingMs)
            << where << ": a far car backed on at " << w.longestFarBackingKmh << " km/h";
        EXPECT_LT(w.worstInRow, kLoopReverses) << where << ": a car reversed again and again without getting anywhere";
        EXPECT_LE(w.worstOffStreet, kOffStreet)
            << where << ": a car backed off the street at (" << w.worstOffStreetAt.x << ", " << w.worstOffStreetAt.z
            << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(FrameSteps, TrafficReverseGame, ::testing::Values(16u, 50u),
                         [](const ::testing::TestParamInfo<unsigned>& info) {
                             return std::to_string(info.param) + "ms";
                         });

} // namespace
