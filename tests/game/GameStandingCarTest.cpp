// Where the game leaves the player's car standing, in the whole program on the null backends and the sample
// city. With no key pressed the game holds no brake, so the car stays where it stood only if the ground there is
// level. A player who waits 18000 frames (nearly five minutes at 16 ms a frame) at the start, at the garage where
// the new game's intro hands the car over, and where CONTINUE GAME puts it down finds it within 3 m of where it
// stood; one who leaves a shop finds it standing still at the entrance until the shop check takes it back in.
// Traffic comes by as it does for any player, and must not shove the waiting car either. One who drives onto a
// shop's forecourt and stops there is taken in. At the frame steps of a fast and of a slow machine.

#include "actors/Vehicle.h"
#include "actors/VehicleManager.h"
#include "engine/App.h"
#include "game/EventDirector.h"
#include "game/PlayerStats.h"
#include "game/Profile.h"
#include "interface/GameMenu.h"
#include "interface/HUD.h"
#include "tests/interface/MenuScript.h"
#include "tests/WholeGame.h"
#include "world/SceneObjectManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr unsigned kWaitFrames = 18000;
constexpr float kWaitAllowance = 3.0f; // metres over the whole wait
constexpr float kStill = 0.05f;        // metres: standing, not rolling

// A stretch of frames with the car in the player's hands, in the city, no sequence running and no shop open.
struct Spell {
    unsigned first = 0, last = 0;
    float x = 0.0f, z = 0.0f; // where the car stood as it began
    float farthest = 0.0f;    // along the ground from there
    float topSpeedKmh = 0.0f;
    int endedBy = EVENT_NONE; // the sequence that took the car out of the player's hands
};

struct StandWatch {
    std::vector<Spell> spells;
    bool inSpell = false;
    unsigned from = 0;         // frames before it are the test's setting up
    unsigned shopOpened = ~0u; // the first frame with a shop's panel open
} g_Stand;

unsigned g_StepMs = 16;
unsigned g_LastFrame = ~0u;
void (*g_SetUp)(unsigned frame) = nullptr;

void WatchStanding(unsigned frame)
{
    if (g_SetUp)
        g_SetUp(frame);
    StandWatch& w = g_Stand;
    const CVehicle* car = g_PlayerCar;
    if (frame >= w.from && (g_HUD.workShopOpen || g_HUD.avtoShopOpen) && w.shopOpened == ~0u)
        w.shopOpened = frame;
    const bool holding = frame >= w.from && g_InGame && !g_Menu.shown && car && car->controller == CONTROL_PLAYER &&
                         g_Director.event == EVENT_NONE && !g_HUD.workShopOpen && !g_HUD.avtoShopOpen;
    if (!holding) {
        if (w.inSpell)
            w.spells.back().endedBy = g_Director.event;
        w.inSpell = false;
        return;
    }
    const float x = car->world._41, z = car->world._43;
    if (!w.inSpell) {
        w.inSpell = true;
        Spell s;
        s.first = frame;
        s.x = x;
        s.z = z;
        w.spells.push_back(s);
    }
    Spell& s = w.spells.back();
    s.last = frame;
    s.farthest = std::max(s.farthest, std::hypot(x - s.x, z - s.z));
    s.topSpeedKmh = std::max(s.topSpeedKmh, std::hypot(car->linearVelocity[0], car->linearVelocity[2]) * 3.6f);
}

std::uint32_t StandClock() { return LookOncePerFrame(&g_LastFrame, &WatchStanding, g_StepMs); }

std::string Describe(const Spell& s)
{
    char text[160];
    std::snprintf(text, sizeof text, "stood at (%.1f, %.1f), moved up to %.3f m in %u frames, top speed %.2f km/h", s.x,
                  s.z, s.farthest, s.last - s.first, s.topSpeedKmh);
    return text;
}

// Puts back what the runs leave behind: the player's name, the chosen profile, the game's flag, the shops'
// panels (a run may end with a shop open, and the HUD's start leaves the work shop's flag)
// and the watcher's setting up.
class StandingFixture {
protected:
    StandingFixture()
        : profile_(g_CurrentProfile), inGame_(g_InGame), workShopOpen_(g_HUD.workShopOpen),
          avtoShopOpen_(g_HUD.avtoShopOpen)
    {
        std::memcpy(name_, g_PlayerName, sizeof name_);
        std::snprintf(g_PlayerName, sizeof g_PlayerName, "Player");
        g_InGame = 0;
        g_Stand = StandWatch();
        g_LastFrame = ~0u;
    }
    ~StandingFixture()
    {
        std::memcpy(g_PlayerName, name_, sizeof name_);
        g_CurrentProfile = profile_;
        g_InGame = inGame_;
        g_HUD.workShopOpen = workShopOpen_;
        g_HUD.avtoShopOpen = avtoShopOpen_;
        g_SetUp = nullptr;
    }

private:
    std::int32_t profile_;
    int inGame_;
    decltype(g_HUD.workShopOpen) workShopOpen_;
    decltype(g_HUD.avtoShopOpen) avtoShopOpen_;
    char name_[sizeof g_PlayerName] = {};
};

void PrintDebugLogOnFailure()
{
    if (::testing::Test::HasFailure()) {
        std::ifstream log("debug.txt");
        std::cerr << log.rdbuf();
    }
}

// ---- Waiting where the game puts the car down --------------------------------------------------------------

// A place the game puts the car down, and how near it: the intro's drive stops within 4 m of its route's end.
struct Place {
    const char* what;
    float x, z, within;
};

struct Wait {
    const char* name;
    const char* misc; // the [Misc] lines
    std::string (*script)();
    std::vector<Place> places; // a wait at each, in this order
};

void PrintTo(const Wait& wait, std::ostream* out) { *out << wait.name; }

// "Game menu" 0 starts straight on the start street; the player waits, then closes the window.
std::string WaitAtTheStart()
{
    MenuScript s;
    return s.Line(std::to_string(kWaitFrames + 1000) + " WM_CLOSE").Text();
}

// From the menu: DONE on the name screen, a new game and its intro with each box closed by Enter (the last at
// frame 4601), and the wait. Save and exit, CONTINUE GAME (focused on the main screen), and the wait again.
std::string WaitAtTheGarageThenContinue()
{
    constexpr unsigned kLastEnter = 4601, kSave = kLastEnter + kWaitFrames + 100, kContinue = kSave + 200;
    MenuScript s;
    s.SkipSplash().Tap(60, "VK_RETURN").StartNewGame(90).CloseTheIntroBoxes().SaveAndExit(kSave);
    s.Tap(kContinue, "VK_RETURN").Line(std::to_string(kContinue + 600 + kWaitFrames) + " WM_CLOSE");
    return s.Text();
}

const Wait kWaits[] = {
    {"Start", "Game menu=0\n", &WaitAtTheStart, {{"the start", 226.0f, -730.0f, 0.5f}}},
    {"GarageThenContinue",
     "Game menu=1\n",
     &WaitAtTheGarageThenContinue,
     {{"the garage", -86.0f, -442.0f, 4.0f}, {"the continued game's start", 461.0f, -1054.0f, 0.5f}}},
};

class StandingCar : public StandingFixture, public ::testing::TestWithParam<std::tuple<Wait, unsigned>> {};

TEST_P(StandingCar, StaysWhereTheGameLeftIt)
{
    const Wait& wait = std::get<0>(GetParam());
    WholeGameRun run(std::string(wait.misc) + "Debug out=0\nDebug log=1\n");
    std::ofstream("keys.txt") << wait.script();
    g_StepMs = std::get<1>(GetParam());
    run.Play("keys.txt", &StandClock);

    const std::vector<Spell>& spells = g_Stand.spells;
    ASSERT_EQ(spells.size(), wait.places.size()) << "the car came into the player's hands once at each place";
    for (std::size_t i = 0; i < spells.size(); ++i) {
        const Spell& s = spells[i];
        const Place& p = wait.places[i];
        EXPECT_LT(std::hypot(s.x - p.x, s.z - p.z), p.within) << p.what << " " << Describe(s);
        EXPECT_GE(s.last - s.first, kWaitFrames) << p.what;
        EXPECT_LT(s.farthest, kWaitAllowance) << p.what << " " << Describe(s);
    }
    PrintDebugLogOnFailure();
}

// A case's name: its place and its frame step.
template <class Where>
std::string NameAtStep(const ::testing::TestParamInfo<std::tuple<Where, unsigned>>& info)
{
    return std::string(std::get<0>(info.param).name) + "At" + std::to_string(std::get<1>(info.param)) + "ms";
}

INSTANTIATE_TEST_SUITE_P(Places, StandingCar,
                         ::testing::Combine(::testing::ValuesIn(kWaits), ::testing::Values(16u, 50u)),
                         NameAtStep<Wait>);

// ---- Leaving a shop ----------------------------------------------------------------------------------------

// The shop entrance nearest a point: the test puts the car there, the shop opens, the player leaves it with Esc
// and waits. The shop check looks again 4.5 s later and, the car still standing there, takes it back in.
struct Shop {
    const char* name;
    bool trader;
    float x, z;
    float fx, fz; // the shop's front faces the street this way
};

void PrintTo(const Shop& shop, std::ostream* out) { *out << shop.name; }

const Shop kShops[] = {
    {"GarageWorkShop", false, -72.0f, -372.0f, -1.0f, 0.0f},
    {"AutoTrader", true, 174.0f, -656.0f, 0.0f, 1.0f},
    {"SecondWorkShop", false, 404.0f, -976.0f, 0.0f, 1.0f},
};

constexpr unsigned kPlaceFrame = 60;
const Shop* g_Shop = nullptr;
bool g_ShopFound = false;

// The chosen shop's entrance among those the loaded sectors announced; null when it is not among them.
const float* ChosenEntrance()
{
    const CSceneObjectManager& m = g_SceneObjectManager;
    const float(*points)[3] = g_Shop->trader ? m.traderPoints : m.workShopPoints;
    const std::uint32_t count = g_Shop->trader ? m.traderPointCount : m.workShopPointCount;
    for (std::uint32_t i = 0; i < count; ++i)
        if (std::hypot(points[i][0] - g_Shop->x, points[i][2] - g_Shop->z) < 2.0f)
            return points[i];
    return nullptr;
}

// Puts the player's car, driven by the player and standing still, on the chosen shop's entrance.
void PlaceAtTheShop(unsigned frame)
{
    CVehicle* car = g_PlayerCar;
    if (frame != kPlaceFrame || !car || !g_InGame)
        return;
    if (const float* point = ChosenEntrance()) {
        D3DXVECTOR3 p(point[0], point[1] + 1.0f, point[2]);
        D3DXVECTOR3 at = p + D3DXVECTOR3(-50.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f);
        car->Spawn(&p, &at, &up, CONTROL_PLAYER, ROLE_PLAYER, 1);
        g_ShopFound = true;
    }
}

// The splash skipped; the shop opens within two seconds of the car's coming to its entrance (frame 60), and the
// player leaves it (Esc on its first page) at 7.5 s, frame 150 at 50 ms a frame; the window closes 18 s later.
std::string LeaveTheShop(unsigned stepMs)
{
    const unsigned leave = 150 * 50 / stepMs, close = leave + 18000 / stepMs;
    MenuScript s;
    s.SkipSplash("VK_SPACE").Tap(leave, "VK_ESCAPE").Line(std::to_string(close) + " WM_CLOSE");
    return s.Text();
}

class LeavingAShop : public StandingFixture, public ::testing::TestWithParam<std::tuple<Shop, unsigned>> {};

TEST_P(LeavingAShop, TheCarStandsStillAtTheEntranceUntilTheShopTakesItBackIn)
{
    WholeGameRun run("Game menu=0\nDebug out=0\nDebug log=1\n");
    g_Shop = &std::get<0>(GetParam());
    g_ShopFound = false;
    g_StepMs = std::get<1>(GetParam());
    g_SetUp = &PlaceAtTheShop;
    g_Stand.from = kPlaceFrame + 1;
    std::ofstream("keys.txt") << LeaveTheShop(g_StepMs);
    g_CurrentProfile = 0; // the game started without the menu, which would have chosen a profile for its saves
    run.Play("keys.txt", &StandClock);

    ASSERT_TRUE(g_ShopFound) << "a shop entrance at (" << g_Shop->x << ", " << g_Shop->z << ")";
    std::vector<Spell> left;
    for (const Spell& s : g_Stand.spells)
        if (s.first > g_Stand.shopOpened)
            left.push_back(s);
    ASSERT_EQ(left.size(), 1u) << "the player left the shop once";
    const Spell& s = left[0];
    EXPECT_LT(std::hypot(s.x - g_Shop->x, s.z - g_Shop->z), 0.5f) << Describe(s);
    EXPECT_EQ(s.endedBy, EVENT_SHOP) << "the shop took the car back in";
    EXPECT_LT(s.farthest, kStill) << Describe(s);
    PrintDebugLogOnFailure();
}

INSTANTIATE_TEST_SUITE_P(Shops, LeavingAShop,
                         ::testing::Combine(::testing::ValuesIn(kShops), ::testing::Values(16u, 50u)),
                         NameAtStep<Shop>);

// ---- Driving in --------------------------------------------------------------------------------------------

// The test puts the car on the street's near side, facing the shop across the sidewalk; the player drives onto
// the forecourt, lets go of the throttle and holds the hand brake, and the shop check takes the car in.
constexpr float kRunUp = 12.0f;       // metres from where the car is put down to the entrance
float g_StopX = 0.0f, g_StopZ = 0.0f; // where the car was when the shop opened

void PlaceBeforeTheShop(unsigned frame)
{
    CVehicle* car = g_PlayerCar;
    if (!car || !g_InGame)
        return;
    const float* point = frame == kPlaceFrame ? ChosenEntrance() : nullptr;
    if (point) {
        const D3DXVECTOR3 away(g_Shop->fx * kRunUp, 1.0f, g_Shop->fz * kRunUp);
        D3DXVECTOR3 p = D3DXVECTOR3(point[0], point[1], point[2]) + away;
        D3DXVECTOR3 at = p - D3DXVECTOR3(g_Shop->fx, 0.0f, g_Shop->fz) * 50.0f, up(0.0f, 1.0f, 0.0f);
        car->Spawn(&p, &at, &up, CONTROL_PLAYER, ROLE_PLAYER, 1);
        g_ShopFound = true;
    }
    if (frame > kPlaceFrame && !g_HUD.workShopOpen && !g_HUD.avtoShopOpen) {
        g_StopX = car->world._41;
        g_StopZ = car->world._43;
    }
}

// A second after the car is put down the player holds Up for 2.6 s, then the hand brake.
std::string DriveIn(unsigned stepMs)
{
    const unsigned up = kPlaceFrame + 1000 / stepMs, brake = up + 2600 / stepMs, close = brake + 8000 / stepMs;
    MenuScript s;
    s.SkipSplash("VK_SPACE").Line(std::to_string(up) + " WM_KEYDOWN VK_UP");
    s.Line(std::to_string(brake) + " WM_KEYUP VK_UP").Line(std::to_string(brake) + " WM_KEYDOWN VK_SPACE");
    s.Line(std::to_string(close) + " WM_CLOSE");
    return s.Text();
}

class DrivingIn : public StandingFixture, public ::testing::TestWithParam<std::tuple<Shop, unsigned>> {};

TEST_P(DrivingIn, ACarDrivenOntoTheForecourtIsTakenIn)
{
    WholeGameRun run("Game menu=0\nDebug out=0\nDebug log=1\n");
    g_Shop = &std::get<0>(GetParam());
    g_ShopFound = false;
    g_StepMs = std::get<1>(GetParam());
    g_SetUp = &PlaceBeforeTheShop;
    g_Stand.from = kPlaceFrame + 1;
    std::ofstream("keys.txt") << DriveIn(g_StepMs);
    g_CurrentProfile = 0; // the game started without the menu, which would have chosen a profile for its saves
    run.Play("keys.txt", &StandClock);

    ASSERT_TRUE(g_ShopFound) << "a shop entrance at (" << g_Shop->x << ", " << g_Shop->z << ")";
    EXPECT_NE(g_Stand.shopOpened, ~0u) << "stopped at (" << g_StopX << ", " << g_StopZ << "), "
                                       << std::hypot(g_StopX - g_Shop->x, g_StopZ - g_Shop->z)
                                       << " m from the entrance";
    PrintDebugLogOnFailure();
}

INSTANTIATE_TEST_SUITE_P(Shops, DrivingIn, ::testing::Combine(::testing::ValuesIn(kShops), ::testing::Values(16u, 50u)),
                         NameAtStep<Shop>);

} // namespace
