// Taxi fares in the real program on the null backends and the sample city ("Game menu" 0). The test waits
// for a pedestrian to wait for a taxi, stops the player's car beside them, and takes the ride with the
// question bar's keys; the director's boarding sequence follows. Then the car is carried along a route to the
// destination and set down there, where it drops the passenger and the fare is paid; or the player lets the
// passenger out on the pause bar (GET OUT PASSENGER), unpaid; or the car is put on the sea shore during the
// boarding sequence and driven into the water, which ends the sequence. The test's clock gives every frame
// 16 ms and plays the player between frames.

#include "actors/Human.h"
#include "actors/Vehicle.h"
#include "engine/App.h"
#include "engine/WorldCamera.h"
#include "game/EventDirector.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "game/PlayerStats.h"
#include "interface/HUD.h"
#include "tests/WholeGame.h"
#include "tests/game/PlayedGame.h"
#include "world/Landscape.h"
#include "world/RouteGrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iostream>

namespace {

constexpr unsigned kLastFrame = 9000;
constexpr float kCarried = 4.0f; // above the route, clear of the traffic

enum Phase { kWaitForPassenger, kBeside, kAsked, kBoarding, kHint, kRide, kPauseBar, kDropOff, kInTheWater, kDone };
enum class After { Ride, Water, GetOut };

struct TaxiPlay {
    After after = After::Ride;
    Phase phase = kWaitForPassenger;
    unsigned phaseFrame = 0;
    // The ride.
    D3DXVECTOR3 route[2048]{};
    std::uint32_t routeCount = 0, routeIndex = 0;
    double activeClock = 0.0, lastClock = 0.0;
    float fareAtStart = 0.0f, lastFare = 0.0f;
    std::int32_t moneyBefore = 0, paid = 0;
    int leaveSeen = 0, deliveredShown = 0, jobLeftActive = 1;
    // The water.
    float waterLevel = 0.0f;
    int sequenceBeforeWater = EVENT_NONE, sequenceInWater = -1, cameraCircles = 0;
} g_Play;

D3DXVECTOR3 Position(const CVehicle* car) { return D3DXVECTOR3(car->world._41, car->world._42, car->world._43); }

float Ground(float x, float z)
{
    const float p[3] = {x, 0.0f, z};
    return g_Landscape.GetExactAltitude(p);
}

void Enter(Phase next, unsigned frame)
{
    g_Play.phase = next;
    g_Play.phaseFrame = frame;
}

// Beside the waiting passenger, between them and the road, side on to them.
void StopBeside(CVehicle* car, const CHuman& h)
{
    D3DXVECTOR3 toRoad = h.taxiStopPoint - h.placedPosition;
    toRoad.y = 0.0f;
    D3DXVec3Normalize(&toRoad, &toRoad);
    D3DXVECTOR3 p = h.placedPosition + toRoad * 2.5f;
    p.y = Ground(p.x, p.z) + 0.8f;
    D3DXVECTOR3 t = p + D3DXVECTOR3(toRoad.z, 0.0f, -toRoad.x) * 10.0f;
    car->Respawn(&p, &t);
}

// On dry ground a few metres from the sea south of the city, facing it.
void PutOnTheShore(CVehicle* car)
{
    const float x = 461.0f;
    float z = -1070.0f;
    while (z > -1195.0f && Ground(x, z) > g_Play.waterLevel)
        z -= 1.0f;
    D3DXVECTOR3 p(x, Ground(x, z + 12.0f) + 1.0f, z + 12.0f), t(x, p.y, z - 50.0f);
    car->Respawn(&p, &t);
}

void Play(unsigned frame)
{
    TaxiPlay& s = g_Play;
    CVehicle* car = g_PlayerCar;
    if (frame > kLastFrame)
        g_Quit = 1;
    if (!car || (!g_InGame && s.phase != kHint && s.phase != kPauseBar))
        return;
    if (g_TaxiJob.active) {
        if (s.activeClock == 0.0) {
            s.activeClock = g_GameTimer.gameClock;
            s.fareAtStart = g_TaxiJob.fareCountdown;
            s.moneyBefore = g_PlayerStats.money;
        }
        s.lastClock = g_GameTimer.gameClock;
        s.lastFare = g_TaxiJob.fareCountdown;
    }
    switch (s.phase) {
    case kWaitForPassenger: {
        const CHuman* h = g_TaxiJob.passenger;
        if (frame < 60 || !h || h->action != ACTION_WAITCAR || g_Director.event != EVENT_NONE ||
            g_HUD.questionBarState != -1)
            return;
        StopBeside(car, *h);
        Enter(kBeside, frame);
        return;
    }
    case kBeside:
        if (g_HUD.questionBarState == 1)
            Enter(kAsked, frame);
        else if (frame - s.phaseFrame > 600 || !g_TaxiJob.passenger)
            Enter(kWaitForPassenger, frame); // the passenger walked off or was never reached: another one
        return;
    case kAsked:
        // Up to the ride's price, then Enter.
        if (g_HUD.questionBarAlpha >= 1.0f && g_HUD.questionBarSelection == 2 && !g_KeyUp)
            g_KeyUp = 1;
        else if (g_HUD.questionBarAlpha >= 1.0f && g_HUD.questionBarSelection == 1 && !g_KeyEnter)
            g_KeyEnter = 1;
        if (g_Director.event == EVENT_TAXI_BOARD)
            Enter(kBoarding, frame);
        return;
    case kBoarding:
        if (s.after == After::Water && g_Director.event == EVENT_TAXI_BOARD && g_Director.step == 2) {
            s.waterLevel = g_Landscape.WaterLevel();
            PutOnTheShore(car);
            g_ActGas = 1;
            Enter(kInTheWater, frame);
        } else if (g_Director.event == EVENT_NONE && g_HUD.messageVisible && g_HUD.messageId == MSG_PASSENGER_HINT) {
            Enter(kHint, frame);
        }
        return;
    case kHint:
        if (g_HUD.messageVisible) {
            if (g_HUD.messageAlpha >= 1.0f && !g_KeyEnter)
                g_KeyEnter = 1; // read, and closed
            return;
        }
        if (!g_InGame || g_GameTimer.timeScale == 0.0f)
            return;
        if (s.after == After::GetOut) {
            g_KeyEscape = 1; // the pause bar, which offers to let the passenger out
            Enter(kPauseBar, frame);
            return;
        }
        {
            const RouteCell* road = CRouteGrid::FindNearestCell(kRouteLane, Position(car), 10);
            const D3DXVECTOR3 destination(g_TaxiJob.destination);
            if (!road || !CRouteGrid::FindPath(s.route, s.routeCount, D3DXVECTOR3(road->waypoint), destination,
                                               kRouteRoadLike, kRouteSidewalk, /*straightenPasses=*/0, /*halve=*/0,
                                               /*smoothPasses=*/1, /*laneOffset=*/0.0f, /*openLimit=*/2048)) {
                g_Quit = 1;
                return;
            }
        }
        s.routeIndex = 0;
        Enter(kRide, frame);
        return;
    case kRide: {
        if ((frame - s.phaseFrame) % 3 != 0)
            return;
        const D3DXVECTOR3 lift(0.0f, kCarried, 0.0f);
        if (s.routeIndex + 1 < s.routeCount) {
            D3DXVECTOR3 p = s.route[s.routeIndex] + lift, t = s.route[s.routeIndex + 1] + lift;
            car->Respawn(&p, &t);
            ++s.routeIndex;
            return;
        }
        // Set down at the destination, where it stops.
        D3DXVECTOR3 p(g_TaxiJob.destination), t = p + (s.route[s.routeCount - 1] - s.route[s.routeCount - 2]);
        p.y += 1.0f;
        t.y = p.y;
        car->Respawn(&p, &t);
        Enter(kDropOff, frame);
        return;
    }
    case kPauseBar:
        // Up to GET OUT PASSENGER, then Enter.
        if (g_HUD.questionBarState == 0 && g_HUD.questionBarAlpha >= 1.0f && !g_KeyUp && !g_KeyEnter)
            (g_HUD.questionBarSelection > 0 ? g_KeyUp : g_KeyEnter) = 1;
        if (g_Director.event == EVENT_TAXI_LEAVE)
            Enter(kDropOff, frame);
        else if (frame - s.phaseFrame > 600)
            g_Quit = 1;
        return;
    case kDropOff:
        s.leaveSeen |= g_Director.event == EVENT_TAXI_LEAVE;
        if (g_HUD.messageVisible && g_HUD.messageId == MSG_PASSENGER_DELIVERED && !s.deliveredShown) {
            s.deliveredShown = 1;
            s.paid = g_PlayerStats.money - s.moneyBefore;
        }
        if (s.leaveSeen && g_Director.event == EVENT_NONE) {
            s.jobLeftActive = g_TaxiJob.active;
            Enter(kDone, frame);
            g_Quit = 1;
        } else if (frame - s.phaseFrame > 600) {
            g_Quit = 1;
        }
        return;
    case kInTheWater: {
        g_ActGas = 1;
        const float below = s.waterLevel - car->centre[1];
        if (below <= 0.0f) {
            s.sequenceBeforeWater = g_Director.event;
        } else {
            s.sequenceInWater = g_Director.event;
            s.cameraCircles = g_Game.currentCamera && g_Game.currentCamera->mode == CWorldCamera::kModeTransition;
            g_ActGas = 0;
            Enter(kDone, frame);
            g_Quit = 1;
        }
        if (frame - s.phaseFrame > 600)
            g_Quit = 1;
        return;
    }
    case kDone: return;
    }
}

void PlayTaxi(After after)
{
    WholeGameRun run("Game menu=0\nDebug out=0\nDebug log=1\n");
    // No keys but the test's own; the splash skipped, the window closed if the ride never ends.
    std::ofstream("keys.txt") << "1 WM_KEYDOWN VK_SPACE\n2 WM_KEYUP VK_SPACE\n3 WM_KEYDOWN VK_SPACE\n"
                                 "4 WM_KEYUP VK_SPACE\n"
                              << kLastFrame + 100 << " WM_CLOSE\n";
    g_Play = TaxiPlay();
    g_Play.after = after;
    run.Play("keys.txt", &PlayedClock<&Play>);
    g_ActGas = 0;
}

// Money the passenger paid, however it came: an empty-handed drop-off must leave it as it was.
std::int32_t MoneyGained() { return g_PlayerStats.money - g_Play.moneyBefore; }

void DumpLogOnFailure()
{
    if (::testing::Test::HasFailure()) {
        std::ifstream log("debug.txt");
        std::cerr << log.rdbuf();
    }
}

TEST(TaxiGame, TheCarStoppedAtTheDestinationDropsThePassengerAndTheFareFellOnTheWay)
{
    PlayTaxi(After::Ride);
    const TaxiPlay& s = g_Play;
    ASSERT_EQ(s.phase, kDone) << "stopped at phase " << s.phase << " from frame " << s.phaseFrame;
    EXPECT_EQ(s.leaveSeen, 1) << "the car at the destination started the drop-off";
    EXPECT_EQ(s.deliveredShown, 1);
    EXPECT_EQ(s.jobLeftActive, 0);
    // The fare fell by 3.5 a second of game time from the boarding to the drop-off.
    const double seconds = (s.lastClock - s.activeClock) * 0.001;
    EXPECT_GT(seconds, 5.0) << "a ride of some seconds";
    EXPECT_NEAR(s.fareAtStart - s.lastFare, 3.5 * seconds, 0.1);
    EXPECT_GT(s.lastFare, 0.0f);
    // Paid as the message showed: the fare of that frame, a little below the last one seen.
    EXPECT_LE(s.paid, static_cast<std::int32_t>(s.lastFare));
    EXPECT_GE(s.paid, static_cast<std::int32_t>(s.lastFare) - 1);
    DumpLogOnFailure();
}

TEST(TaxiGame, GetOutPassengerOnThePauseBarLetsThePassengerOutUnpaid)
{
    PlayTaxi(After::GetOut);
    const TaxiPlay& s = g_Play;
    ASSERT_EQ(s.phase, kDone) << "stopped at phase " << s.phase << " from frame " << s.phaseFrame;
    EXPECT_EQ(s.leaveSeen, 1) << "the pause bar started the drop-off";
    EXPECT_EQ(s.deliveredShown, 0);
    EXPECT_EQ(s.jobLeftActive, 0);
    EXPECT_EQ(MoneyGained(), 0);
    DumpLogOnFailure();
}

TEST(TaxiGame, TheCarDrivenIntoTheWaterEndsTheBoardingSequence)
{
    PlayTaxi(After::Water);
    const TaxiPlay& s = g_Play;
    ASSERT_EQ(s.phase, kDone) << "stopped at phase " << s.phase << " from frame " << s.phaseFrame;
    EXPECT_EQ(s.sequenceBeforeWater, EVENT_TAXI_BOARD) << "the boarding still ran as the car reached the water";
    EXPECT_EQ(s.sequenceInWater, EVENT_NONE) << "sinking ended it";
    EXPECT_EQ(s.cameraCircles, 1) << "and the camera circles the sinking car";
    DumpLogOnFailure();
}

} // namespace
