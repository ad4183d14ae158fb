// Traffic that keeps moving, in the whole program: the player stands with the hand brake held at the start,
// beside the next crossing and at the intro's hand-over for 18000 frames, and every traffic and patrol car is
// looked at every frame. A standing car waits for the player when its chain of blockers reaches the player's
// car; any other standing is a freeze. Cars that block one another in a crossing must get going again, no car may
// rock on the spot, the player's standing car must not hold up the traffic, and a jam does not count as cleared
// when its cars were taken away. At the frame steps of a fast, a middling and a slow machine.

#include "actors/Vehicle.h"
#include "actors/VehicleManager.h"
#include "engine/Config.h"
#include "tests/actors/TrafficWatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using traffic_watch::Place;

constexpr float kStandingKmh = 1.0f;
constexpr double kLongestFrozenMs = 30000.0;
constexpr double kFrozenShare = 0.30;
constexpr double kLongestWaitMs = 30000.0; // for the standing player, where the game leaves the car
constexpr int kRockingReverses = 4;        // in a row, with less than kRockingForward between
constexpr float kRockingForward = 3.0f;
constexpr int kFewestCars = 30;
constexpr double kTakenFrozenMs = 10000.0; // a car frozen this long must not be taken away near the player
constexpr float kTakenNear = 60.0f;
constexpr float kJump = 4.0f; // metres in one frame: no car drives that fast; it was put elsewhere

D3DXVECTOR3 Position(const CVehicle& car) { return {car.world._41, car.world._42, car.world._43}; }
float Flat(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

enum class Chain { Ends, Player, Cycle };

// Where the car's chain of blockers leads.
Chain FollowBlockers(const CVehicle* car)
{
    const CVehicle* c = car->blocker;
    for (int steps = 0; c && steps <= kMaxCars; ++steps) {
        if (c == g_PlayerCar)
            return Chain::Player;
        if (c == car)
            return Chain::Cycle;
        c = c->blocker;
    }
    return Chain::Ends;
}

struct CarTrack {
    int id = 0;
    unsigned seen = 0;
    D3DXVECTOR3 last{0, 0, 0};
    double frozenMs = 0.0, waitMs = 0.0; // the runs going on
    bool reversing = false, reversed = false;
    float forward = 0.0f; // metres forwards since its last reverse ended
    int inRow = 0;
};

struct Flow {
    std::map<const CVehicle*, CarTrack> cars;
    int nextId = 0;
    int traffic = -1;
    long long carFrames = 0, standingFrames = 0, frozenFrames = 0, cycleFrames = 0;
    double speedSum = 0.0;
    double longestFrozenMs = 0.0, longestWaitMs = 0.0;
    D3DXVECTOR3 longestFrozenAt{0, 0, 0};
    std::set<int> inCycles;
    int worstInRow = 0;
    int lostCars = 0; // cars whose place or speed was no number
    std::vector<std::string> takenAway;
} g_Flow;

unsigned g_StepMs = 16;


// A car that leaves the list, or is put elsewhere, while it stands frozen near the player was taken away.
void Gone(Flow& f, const CarTrack& t, const char* how)
{
    if (t.frozenMs < kTakenFrozenMs || !g_PlayerCar || Flat(t.last, Position(*g_PlayerCar)) >= kTakenNear)
        return;
    char text[160];
    std::snprintf(text, sizeof text, "a car frozen %.1f s at (%.1f, %.1f) was %s", t.frozenMs / 1000.0, t.last.x,
                  t.last.z, how);
    f.takenAway.push_back(text);
}

void LookAtCar(Flow& f, CarTrack& t, const CVehicle& car, unsigned frame)
{
    const D3DXVECTOR3 p = Position(car);
    if (car.speedKmh > 0.0f)
        t.forward += Flat(p, t.last);
    t.last = p;
    t.seen = frame;

    const bool reversing = car.aiMode == AI_REVERSE;
    if (reversing && !t.reversing) {
        t.inRow = t.reversed && t.forward < kRockingForward ? t.inRow + 1 : 1;
        f.worstInRow = std::max(f.worstInRow, t.inRow);
    } else if (!reversing && t.reversing) {
        t.reversed = true;
        t.forward = 0.0f;
    }
    t.reversing = reversing;

    ++f.carFrames;
    if (!std::isfinite(car.speedKmh) || !std::isfinite(p.x) || !std::isfinite(p.z)) {
        ++f.lostCars;
        return;
    }
    f.speedSum += std::fabs(car.speedKmh);
    const Chain chain = FollowBlockers(&car);
    if (chain == Chain::Cycle) {
        ++f.cycleFrames;
        f.inCycles.insert(t.id);
    }
    const bool standing = std::fabs(car.speedKmh) < kStandingKmh;
    const bool waiting = standing && chain == Chain::Player;
    const bool frozen = standing && !waiting;
    f.standingFrames += standing;
    f.frozenFrames += frozen;
    t.frozenMs = frozen ? t.frozenMs + g_StepMs : 0.0;
    t.waitMs = waiting ? t.waitMs + g_StepMs : 0.0;
    if (t.frozenMs > f.longestFrozenMs) {
        f.longestFrozenMs = t.frozenMs;
        f.longestFrozenAt = p;
    }
    f.longestWaitMs = std::max(f.longestWaitMs, t.waitMs);
}

void WatchFlow(unsigned frame, bool watched)
{
    Flow& f = g_Flow;
    if (!watched || !g_InGame || !g_PlayerCar)
        return;
    if (f.traffic < 0)
        f.traffic = g_Traffic;
    for (int i = 0; i < g_VehicleManager.carCount; ++i) {
        const CVehicle* car = g_VehicleManager.cars[i];
        if (!car || car == g_PlayerCar || !car->enabled || (car->role != ROLE_TRAFFIC && car->role != ROLE_POLICE))
            continue;
        auto found = f.cars.find(car);
        // A car looked at last frame that is now elsewhere was put there, or is a new car in the old one's
        // memory: the old one is gone either way.
        if (found != f.cars.end() && found->second.seen + 1 == frame &&
            Flat(Position(*car), found->second.last) > kJump) {
            Gone(f, found->second, "put elsewhere");
            f.cars.erase(found);
            found = f.cars.end();
        }
        if (found == f.cars.end() || found->second.seen + 1 != frame) {
            CarTrack t;
            t.id = f.nextId++;
            t.last = Position(*car);
            found = f.cars.insert_or_assign(car, t).first;
        }
        LookAtCar(f, found->second, *car, frame);
    }
    for (auto it = f.cars.begin(); it != f.cars.end();) {
        if (it->second.seen + 1 == frame) { // not in the list this frame
            Gone(f, it->second, "removed");
            it = f.cars.erase(it);
        } else {
            ++it;
        }
    }
}

class TrafficFlowGame : public ::testing::TestWithParam<std::tuple<Place, unsigned>> {};

TEST_P(TrafficFlowGame, CarsKeepMovingAndTheStandingPlayerHoldsNoneUp)
{
    const Place place = std::get<0>(GetParam());
    g_StepMs = std::get<1>(GetParam());
    g_Flow = Flow();
    traffic_watch::Stand(place, g_StepMs, &WatchFlow);
    const Flow f = std::move(g_Flow);
    g_Flow = Flow();

    ASSERT_GT(f.carFrames, 0);
    const double frames = static_cast<double>(f.carFrames);
    const double frozenShare = f.frozenFrames / frames;
    std::cout << traffic_watch::Name(place) << " at " << g_StepMs << " ms: " << f.nextId << " cars, mean speed "
              << f.speedSum / frames << " km/h, standing " << 100.0 * f.standingFrames / frames << " %, frozen "
              << 100.0 * frozenShare << " %, longest frozen " << f.longestFrozenMs / 1000.0 << " s at ("
              << f.longestFrozenAt.x << ", " << f.longestFrozenAt.z << "), " << f.inCycles.size()
              << " cars in cycles (" << 100.0 * f.cycleFrames / frames << " % of car-frames), at most "
              << f.worstInRow << " reverses in a row, longest wait for the player " << f.longestWaitMs / 1000.0
              << " s\n";

    EXPECT_EQ(f.traffic, 2) << "traffic at its highest";
    EXPECT_EQ(f.lostCars, 0) << "car-frames with a place or a speed that is no number";
    EXPECT_GE(f.nextId, kFewestCars) << "the traffic came by";
    EXPECT_LE(f.longestFrozenMs, kLongestFrozenMs)
        << "a car froze at (" << f.longestFrozenAt.x << ", " << f.longestFrozenAt.z << ")";
    EXPECT_LE(frozenShare, kFrozenShare);
    EXPECT_LT(f.worstInRow, kRockingReverses) << "a car reversed again and again without getting anywhere";
    if (place != Place::Crossing) {
        EXPECT_LE(f.longestWaitMs, kLongestWaitMs) << "cars queued behind the standing player";
    }
    for (const std::string& taken : f.takenAway)
        ADD_FAILURE() << taken;
}

INSTANTIATE_TEST_SUITE_P(Places, TrafficFlowGame,
                         ::testing::Combine(::testing::Values(Place::Start, Place::Crossing, Place::HandOver),
                                            ::testing::Values(16u, 33u, 50u)),
                         [](const ::testing::TestParamInfo<std::tuple<Place, unsigned>>& info) {
                             return std::string(traffic_watch::Name(std::get<0>(info.param))) + "At" +
                                    std::to_string(std::get<1>(info.param)) + "ms";
                         });

} // namespace
