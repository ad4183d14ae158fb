// A stunt in the real program on the null backends and the sample city ("Game menu" 0): the player's car is
// put on a side street just past a crossing, some 80 m before one of the city's jump ramps and facing it,
// and the throttle held from the script drives it over the ramp. Flying off the ramp starts the director's
// stunt: slow motion while it lasts, the trick bonus booked, and the flying car kept in the physics world
// however far it gets from the stunt's fixed camera. The test's clock gives every frame 16 ms and watches
// between frames.

#include "actors/Vehicle.h"
#include "engine/App.h"
#include "game/EventDirector.h"
#include "game/GameTimer.h"
#include "game/PlayerStats.h"
#include "interface/HUD.h"
#include "tests/WholeGame.h"
#include "tests/game/PlayedGame.h"
#include "tools/sample_city/CityObjects.h"
#include "tools/sample_city/SampleCity.h"
#include "world/Landscape.h"
#include "world/SceneObject.h"
#include "world/SceneObjectManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iostream>

namespace {

constexpr unsigned kPlaceFrame = 60, kLastFrame = 4000;
constexpr float kRunUp = 82.0f;   // from the ramp's centre back to just past the crossing behind it
constexpr float kKerbSide = 3.6f; // right of the lane line, clear of the cars in the lane
constexpr int kAttempts = 5;      // traffic in the way spoils a run; the car is put back for another

struct StuntWatch {
    D3DXVECTOR3 ramp{0, 0, 0}, along{0, 0, 0};
    const CSceneObject* rampObject = nullptr;
    int attempts = 0;
    unsigned runFrames = 0;
    float runTop = 0.0f; // km/h
    int passedOver = 0;  // the car got past the ramp without a stunt
    std::int32_t moneyBefore = 0, moneyAfter = 0;
    unsigned stuntFrames = 0, stuntEnded = 0;
    float approachKmh = 0.0f, takeOffClimb = 0.0f;
    float slowest = 1.0f, fastest = 0.0f; // time scale while the stunt ran
    int stayedInPhysics = 1, bonusShown = 0;
} g_Watch;

D3DXVECTOR3 Position(const CVehicle* car) { return D3DXVECTOR3(car->world._41, car->world._42, car->world._43); }

void PlaceForRunUp(CVehicle* car)
{
    StuntWatch& w = g_Watch;
    const D3DXVECTOR3 right(w.along.z, 0.0f, -w.along.x);
    D3DXVECTOR3 p = w.ramp - w.along * kRunUp + right * kKerbSide;
    const float ground[3] = {p.x, 0.0f, p.z};
    p.y = g_Landscape.GetExactAltitude(ground) + 1.0f;
    D3DXVECTOR3 t = p + w.along * 50.0f;
    car->Respawn(&p, &t);
    ++w.attempts;
    w.runFrames = 0;
    w.runTop = 0.0f;
}

void Watch(unsigned frame)
{
    CVehicle* car = g_PlayerCar;
    StuntWatch& w = g_Watch;
    if (frame > kLastFrame)
        g_Quit = 1;
    if (!car || !g_InGame)
        return;
    if (frame == kPlaceFrame) {
        const datagen::CityRampPlace& r = datagen::kCityJumpRamps[1];
        w.ramp = D3DXVECTOR3(datagen::SampleCity::CellCentreX(r.column), 0.0f, datagen::SampleCity::CellCentreZ(r.row));
        w.along = D3DXVECTOR3(r.fx, 0.0f, r.fz);
        w.moneyBefore = g_PlayerStats.money;
        PlaceForRunUp(car);
    }
    if (!w.attempts)
        return;
    if (!w.rampObject) {
        const float at[3] = {w.ramp.x, 0.0f, w.ramp.z};
        const CSceneObject* o = g_SceneObjectManager.FindNearest(GCLASS_LANDSCAPE, GTYPE_DECORS, at, 1000.0f);
        if (o && std::hypot(o->centre[0] - w.ramp.x, o->centre[2] - w.ramp.z) < 1.0f)
            w.rampObject = o;
    }

    if (g_Director.event == EVENT_STUNT) {
        if (w.stuntFrames++ == 0) {
            w.approachKmh = w.runTop;
            w.takeOffClimb = car->linearVelocity[1];
        } else { // the director's step 0 has run
            w.slowest = std::min(w.slowest, g_GameTimer.timeScale);
            w.fastest = std::max(w.fastest, g_GameTimer.timeScale);
        }
        w.stayedInPhysics &= car->physicsEnabled;
        w.bonusShown |= g_HUD.messageVisible && g_HUD.messageId == MSG_TRICK_BONUS;
        return;
    }
    if (w.stuntFrames) {
        if (!w.stuntEnded) {
            w.stuntEnded = frame;
            w.moneyAfter = g_PlayerStats.money;
        }
        g_Quit = 1;
        return;
    }

    // The run-up: a car knocked off its line or slowed down by the traffic gets another go.
    const D3DXVECTOR3 d = Position(car) - w.ramp;
    const float along = d.x * w.along.x + d.z * w.along.z, across = d.x * w.along.z - d.z * w.along.x;
    ++w.runFrames;
    w.runTop = std::max(w.runTop, car->speedKmh);
    const bool knocked = std::fabs(across - kKerbSide) > 1.2f ||
                         (along < -datagen::kCityJumpRamp.halfDepth && car->speedKmh < w.runTop - 10.0f);
    w.passedOver |= along > 20.0f;
    if (knocked || along > 20.0f || w.runFrames > 900) {
        if (w.attempts < kAttempts)
            PlaceForRunUp(car);
        else
            g_Quit = 1;
    }
}

TEST(StuntGame, FlyingOffAJumpRampAtSpeedRunsTheStuntInSlowMotionAndPaysTheBonus)
{
    WholeGameRun run("Game menu=0\nDebug out=0\nDebug log=1\n");
    std::ofstream("keys.txt") << "1 WM_KEYDOWN VK_SPACE\n2 WM_KEYUP VK_SPACE\n3 WM_KEYDOWN VK_SPACE\n"
                                 "4 WM_KEYUP VK_SPACE\n20 WM_KEYDOWN VK_UP\n"
                              << kLastFrame + 100 << " WM_CLOSE\n";
    g_Watch = StuntWatch();
    run.Play("keys.txt", &PlayedClock<&Watch>);
    g_KeyUp = 0; // the throttle's key is still down when the test ends the game

    const StuntWatch& w = g_Watch;
    ASSERT_NE(w.rampObject, nullptr) << "the sample city has its jump ramp there";
    ASSERT_GT(w.stuntFrames, 0u) << "flying off the ramp started the stunt (" << w.attempts << " runs, "
                                 << (w.passedOver ? "one over the ramp without it)" : "none over the ramp)");
    EXPECT_GT(w.approachKmh, 60.0f);
    EXPECT_GT(w.takeOffClimb, 5.0f) << "off the ramp fast and upward";
    EXPECT_FLOAT_EQ(w.slowest, 0.4f) << "slow motion while the stunt lasts";
    EXPECT_FLOAT_EQ(w.fastest, 0.4f);
    EXPECT_GT(w.stuntEnded, 0u) << "the car landed and the stunt ended";
    EXPECT_EQ(w.stayedInPhysics, 1) << "the flying car stays in the physics world, however far from the camera";
    EXPECT_EQ(w.bonusShown, 1);
    EXPECT_EQ(w.moneyAfter, w.moneyBefore + 500) << "the trick bonus was booked";
    if (::testing::Test::HasFailure()) {
        std::ifstream log("debug.txt");
        std::cerr << log.rdbuf();
    }
}

} // namespace
