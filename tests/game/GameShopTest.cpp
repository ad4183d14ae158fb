// The work shop and the auto trader in the whole game on the null backends and the sample data: the test puts
// the player's car at each shop's entrance, where the scene objects' shop check starts the director's shop
// event, which opens the panel; the scripted keys then repair, upgrade and repaint the car and change it for a
// display car. The test's clock gives every frame 50 ms and watches each panel open and close.

#include "actors/Vehicle.h"
#include "actors/VehicleManager.h"
#include "game/PlayerStats.h"
#include "game/Profile.h"
#include "interface/HUD.h"
#include "tests/WholeGame.h"
#include "world/SceneObject.h"
#include "world/SceneObjectManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace {

// Each test plays a key script through PlayShops, whose clock hands every frame to a watcher
// function. At a fixed frame the watcher sets the money, the car's state and its place; otherwise
// it only observes, copying values into a global record when the panel opens, while it is open and
// when it is first seen closed. The test checks that record once the run is over, so the record
// must be reset before PlayShops. A 0 in opened or closed means the event has not been seen.
constexpr unsigned kWorkShopFrame = 60, kTraderFrame = 400;
// Both sums must cover what the script buys, because the checks subtract full prices from what the
// player had.
constexpr std::int32_t kWorkShopMoney = 20000, kTraderMoney = 100000;

// newProfile starts at 1 because the test expects 0, so a match can only come from bytes really
// read.
struct SavedGame {
    bool exists = false;
    std::int32_t newProfile = 1, money = 0;
    std::string bytes;
};

// The watchers choose profile 0, and its save is looked for at ProfilePath(1). A missing file
// yields no bytes and so ends as exists false.
SavedGame ReadSave()
{
    SavedGame s;
    std::ifstream in(ProfilePath(1), std::ios::binary);
    s.bytes.assign(std::istreambuf_iterator<char>(in), {});
    // Must come before the copies below, which read at fixed offsets without checking the length.
    if (s.bytes.size() < kProfileFixedSize)
        return s;
    s.exists = true;
    // Copied out with memcpy because reading an int32 through a cast char pointer would break the
    // aliasing rules.
    std::memcpy(&s.newProfile, s.bytes.data() + 16, 4);
    std::memcpy(&s.money, s.bytes.data() + kProfileHeaderSize, 4); // money leads the statistics
    return s;
}

struct WorkShopVisit {
    unsigned opened = 0, closed = 0;
    float damage = 0.0f;
    std::int32_t repairCost = 0, enginePrice = 0;
    float colour[4] = {};
    bool repairShown = false, paintShown = false, damageWhileRepairShown = false;
    // When the panel closed.
    std::int32_t money = 0, engineLevel = 0;
    // wanted starts at 1 because the test expects 0 after the repaint.
    float damageAfter = 1.0f, wanted = 1.0f, colourAfter[4] = {};
    SavedGame save;
};

// Cars and dealer are kept as pointers only to be compared for identity after the run. The model
// name is copied into a string because its text is searched for in the save.
struct TraderVisit {
    unsigned opened = 0, closed = 0;
    CSceneObject* dealer = nullptr;
    CVehicle* ownCar = nullptr;
    CVehicle* firstDisplayCar = nullptr;
    std::int32_t budget = 0, price = 0;
    std::string boughtModel;
    // When the panel closed.
    CVehicle* playerCar = nullptr;
    CVehicle* firstListed = nullptr;
    CVehicle* displayedAtBoughtPlace = nullptr;
    CSceneObject* oldCarOwner = nullptr;
    CSceneObject* newCarOwner = nullptr;
    int boughtStillDisplayed = 0;
    std::int32_t money = 0;
    float wanted = 1.0f;
    SavedGame save;
} g_Trader;

WorkShopVisit g_Shop;
unsigned g_LastFrame = ~0u;

// Puts the player's car, standing still and driven by the player, on a shop entrance point.
void PlaceAt(const float* point)
{
    // No null check is needed here: the watchers run through WatchWithCar, which skips frames
    // without a player's car.
    CVehicle* car = g_PlayerCar;
    // One unit above the entrance, so the car drops onto its wheels instead of starting in the
    // ground.
    D3DXVECTOR3 p(point[0], point[1] + 1.0f, point[2]);
    // The look-at point is level with the car and 50 units towards negative x: an entrance at (10,
    // 0, 5) gives p (10, 1, 5) and at (-40, 1, 5).
    D3DXVECTOR3 at = p + D3DXVECTOR3(-50.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f);
    car->Spawn(&p, &at, &up, CONTROL_PLAYER, ROLE_PLAYER, 1);
}

// The steps run in the order of a visit. The opening is noted before the repair is watched,
// because that step compares against the damage recorded at opening.
void WatchWorkShop(unsigned frame)
{
    CVehicle* car = g_PlayerCar;
    WorkShopVisit& v = g_Shop;
    if (frame == kWorkShopFrame && g_SceneObjectManager.workShopPointCount > 0) {
        g_CurrentProfile = 0; // the game started without the menu, which would have chosen a profile
        g_PlayerStats.money = kWorkShopMoney;
        g_PlayerStats.wantedLevel = 0.8f;
        car->AddRandomDamage(20, 1.0f);
        // Dents alone cost nothing, so the engine is damaged too, giving the repair the price
        // above 0 that the test requires.
        car->engineDamage = 0.5f;
        PlaceAt(g_SceneObjectManager.workShopPoints[0]);
    }
    if (!v.opened && g_HUD.workShopOpen) {
        v.opened = frame;
        v.damage = car->GetDamage();
        // Both prices are taken at opening, before the scripted keys change the car, since the
        // final money is checked against them.
        v.repairCost = car->GetRepairCost();
        v.enginePrice = UpgradePrice(car->GetPrice(0), 0, 1);
        std::memcpy(v.colour, car->paintColour1, sizeof v.colour);
    }
    if (v.opened && !v.closed) {
        if (car->aiMode == AI_REPAIR && car->repairFraction > 0.0f) {
            v.repairShown = true;
            // One frame with exactly the opening damage is enough: the flag is never cleared, so
            // the drop at the end of the repair does not undo it.
            v.damageWhileRepairShown |= car->GetDamage() == v.damage;
        }
        v.paintShown |= car->aiMode == AI_PAINT;
    }
    // Once closed is set this block never runs again, so a later reopening cannot overwrite the
    // first visit's results.
    if (v.opened && !v.closed && !g_HUD.workShopOpen) {
        v.closed = frame;
        v.money = g_PlayerStats.money;
        v.engineLevel = car->upgradeLevels[0];
        v.damageAfter = car->GetDamage();
        v.wanted = g_PlayerStats.wantedLevel;
        std::memcpy(v.colourAfter, car->paintColour1, sizeof v.colourAfter);
        // Read at once, because the trader visit later in the same run saves to this file again
        // with different money.
        v.save = ReadSave();
    }
}

void WatchTrader(unsigned frame)
{
    TraderVisit& v = g_Trader;
    // At 50 ms a frame this is 340 frames, or 17 s, after the work shop visit was set up, which
    // leaves that visit time to finish.
    if (frame == kTraderFrame && g_SceneObjectManager.traderPointCount > 0) {
        g_PlayerStats.money = kTraderMoney;
        // Raised again because the repaint in the work shop has brought it to 0, and the trader
        // must be seen to clear it as well.
        g_PlayerStats.wantedLevel = 0.8f;
        PlaceAt(g_SceneObjectManager.traderPoints[0]);
    }
    if (!v.opened && g_HUD.avtoShopOpen) {
        v.opened = frame;
        v.dealer = g_HUD.avtoShopDealer;
        // Noted now, because after the exchange g_PlayerCar points to the bought car.
        v.ownCar = g_PlayerCar;
        v.firstDisplayCar = v.dealer && v.dealer->displayCarCount ? v.dealer->displayCars[0] : nullptr;
        if (v.firstDisplayCar)
            v.boughtModel = v.firstDisplayCar->modelPath;
    }
    // Overwritten on each frame spent on page 1, so the last budget and price seen there are the
    // ones that remain.
    if (v.opened && !v.closed && g_HUD.avtoShopPage == 1) {
        v.budget = g_TraderState.budget;
        v.price = g_TraderState.price;
    }
    if (v.opened && !v.closed && !g_HUD.avtoShopOpen) {
        v.closed = frame;
        v.playerCar = g_PlayerCar;
        v.firstListed = g_VehicleManager.carCount ? g_VehicleManager.cars[0] : nullptr;
        if (v.dealer) {
            v.displayedAtBoughtPlace = v.dealer->displayCarCount ? v.dealer->displayCars[0] : nullptr;
            // Searches the whole display, since the bought car could have left place 0 and still
            // be listed elsewhere.
            for (std::uint32_t i = 0; i < v.dealer->displayCarCount; ++i)
                v.boughtStillDisplayed += v.dealer->displayCars[i] == v.firstDisplayCar;
        }
        // Ownership should swap: the old car now belongs to the dealer and the new one to no shop.
        v.oldCarOwner = v.ownCar ? v.ownCar->shopOwner : nullptr;
        v.newCarOwner = g_PlayerCar ? g_PlayerCar->shopOwner : nullptr;
        v.money = g_PlayerStats.money;
        v.wanted = g_PlayerStats.wantedLevel;
        v.save = ReadSave();
    }
}

// 50 ms a frame; Watch looks at the game once a frame while it has a player's car.
template <void (*Watch)(unsigned)>
void WatchWithCar(unsigned frame)
{
    // A skipped frame is not made up for. The watchers compare the frame with ==, so if the car
    // were absent on the set-up frame, the visit would not be staged at all.
    if (g_PlayerCar)
        Watch(frame);
}
// The clock is passed on as a bare function without parameters, so the watcher is bound as a
// template argument.
template <void (*Watch)(unsigned)>
std::uint32_t ShopClock()
{
    return LookOncePerFrame(&g_LastFrame, &WatchWithCar<Watch>, 50u);
}

// The whole game with the script on that clock; the profile the watchers chose for its saves is put back.
template <void (*Watch)(unsigned)>
void PlayShops(WholeGameRun& run, const char* script)
{
    // Otherwise the last frame of an earlier run would carry over into this one.
    g_LastFrame = ~0u;
    const std::int32_t profile = g_CurrentProfile;
    run.Play(WholeGameRun::Script(script), &ShopClock<Watch>);
    g_CurrentProfile = profile;
}

// One run serves both visits, so the trader gets the car as the work shop left it, and WatchTrader
// relies on the profile WatchWorkShop chose.
void WatchBothShops(unsigned frame)
{
    WatchWorkShop(frame);
    WatchTrader(frame);
}

// A car dented by scrapes, its engine and wheels whole: nothing to pay, and the repair still takes the dents.
struct DentedVisit {
    unsigned opened = 0, closed = 0;
    float dents = 0.0f;
    // Starts at -1 because 0 is the expected cost.
    std::int32_t repairCost = -1;
    bool repairShown = false;
    float dentsAfter = 1.0f;
    std::int32_t money = 0;
} g_Dented;
constexpr std::int32_t kDentedMoney = 938;

void WatchDentedCar(unsigned frame)
{
    CVehicle* car = g_PlayerCar;
    DentedVisit& v = g_Dented;
    if (frame == kWorkShopFrame && g_SceneObjectManager.workShopPointCount > 0) {
        g_CurrentProfile = 0;
        g_PlayerStats.money = kDentedMoney;
        car->AddRandomDamage(20, 1.0f);
        // Engine and wheels are reset after the random damage, not before, so that nothing it did
        // to them can put a price on the repair.
        car->engineDamage = 0.0f;
        std::fill(std::begin(car->wheelDamage), std::end(car->wheelDamage), 0.0f);
        PlaceAt(g_SceneObjectManager.workShopPoints[0]);
    }
    if (!v.opened && g_HUD.workShopOpen) {
        v.opened = frame;
        v.dents = car->GetDeformation();
        v.repairCost = car->GetRepairCost();
    }
    // Stricter than the work shop watcher, which accepts any fraction above 0: here the repair
    // must be seen at its very end.
    if (v.opened && !v.closed)
        v.repairShown |= car->aiMode == AI_REPAIR && car->repairFraction == 1.0f;
    if (v.opened && !v.closed && !g_HUD.workShopOpen) {
        v.closed = frame;
        v.dentsAfter = car->GetDeformation();
        v.money = g_PlayerStats.money;
    }
}

TEST(GameShops, ADentedCarIsRepairedForNothing)
{
    WholeGameRun run("Game menu=0\nDebug out=0\n");
    g_Dented = DentedVisit();
    PlayShops<&WatchDentedCar>(run, "headless_shop_repair.txt");

    const DentedVisit& v = g_Dented;
    ASSERT_GT(v.opened, kWorkShopFrame) << "stopping at the entrance opened the work shop";
    ASSERT_GT(v.closed, v.opened);
    // Without real dents at the start, the check for 0 afterwards would prove nothing.
    ASSERT_GT(v.dents, 0.05f) << "the car came in dented";
    EXPECT_EQ(v.repairCost, 0) << "dents alone cost nothing";
    EXPECT_TRUE(v.repairShown) << "the whole repair played";
    EXPECT_EQ(v.dentsAfter, 0.0f) << "the dents are gone";
    EXPECT_EQ(v.money, kDentedMoney);
}

// An exchange and its reverse at the auto trader: the old car waits on display as the player's kind of car,
// at its own price, so buying it straight back returns the money the exchange left.
struct ExchangeBack {
    unsigned opened = 0, closed = 0;
    CVehicle* ownCar = nullptr;
    CVehicle* bought = nullptr;
    std::int32_t ownPrice = 0, boughtPrice = 0;
    D3DXVECTOR3 displayPlace{0, 0, 0};
    // Once the first exchange was made.
    bool exchanged = false;
    // The starting values here and below are ones the checks reject: a wrong role, distances far
    // over the limit, and -1 for a list not yet looked at.
    VehicleRole oldRole = ROLE_TRAFFIC;
    std::int32_t oldPriceOnDisplay = 0, moneyAfterExchange = 0;
    float oldFromPlace = 1e9f, boughtFromEntrance = 1e9f;
    int playerCarListed = -1;
    // When the panel closed.
    CVehicle* playerCar = nullptr;
    CVehicle* firstListed = nullptr;
    std::int32_t money = 0;
} g_Back;
constexpr std::int32_t kBackMoney = 30000;

// Distance over the ground, ignoring height: offsets of 3 in x and 4 in z give 5.
float Along(const D3DXVECTOR3& a, const float* b) { return std::hypot(a.x - b[0], a.z - b[2]); }
// The matrix keeps its translation in the fourth row.
D3DXVECTOR3 At(const CVehicle* car) { return {car->world._41, car->world._42, car->world._43}; }

void WatchExchangeBack(unsigned frame)
{
    ExchangeBack& v = g_Back;
    if (frame == kWorkShopFrame && g_SceneObjectManager.traderPointCount > 0) {
        g_CurrentProfile = 0;
        g_PlayerStats.money = kBackMoney;
        PlaceAt(g_SceneObjectManager.traderPoints[0]);
    }
    CSceneObject* dealer = g_HUD.avtoShopDealer;
    // Opening counts only once the dealer has a car on display, because displayCars[0] is read
    // straight away.
    if (!v.opened && g_HUD.avtoShopOpen && dealer && dealer->displayCarCount) {
        v.opened = frame;
        v.ownCar = g_PlayerCar;
        v.ownPrice = g_PlayerCar->GetPrice(1);
        v.bought = dealer->displayCars[0];
        v.boughtPrice = v.bought->GetPrice(1);
        // Kept by value, since the car itself moves to the entrance when it is bought.
        v.displayPlace = At(v.bought);
    }
    // The exchange shows as the player's car becoming the noted display car. It is recorded once,
    // before the script buys the old car back and changes these values again.
    if (v.opened && !v.exchanged && g_PlayerCar == v.bought) {
        v.exchanged = true;
        v.oldRole = v.ownCar->role;
        v.oldPriceOnDisplay = v.ownCar->GetPrice(1);
        v.moneyAfterExchange = g_PlayerStats.money;
        v.oldFromPlace = Along(v.displayPlace, v.ownCar->centre);
        v.boughtFromEntrance = Along(At(v.bought), g_SceneObjectManager.traderPoints[0]);
        v.playerCarListed = g_VehicleManager.carCount && g_VehicleManager.cars[0] == g_PlayerCar;
    }
    if (v.opened && !v.closed && !g_HUD.avtoShopOpen) {
        v.closed = frame;
        v.playerCar = g_PlayerCar;
        v.firstListed = g_VehicleManager.carCount ? g_VehicleManager.cars[0] : nullptr;
        v.money = g_PlayerStats.money;
    }
}

TEST(GameShops, BuyingTheOldCarStraightBackReturnsTheMoney)
{
    WholeGameRun run("Game menu=0\nDebug out=0\n");
    g_Back = ExchangeBack();
    PlayShops<&WatchExchangeBack>(run, "headless_trader_back.txt");

    const ExchangeBack& v = g_Back;
    ASSERT_GT(v.opened, kWorkShopFrame) << "stopping at the entrance opened the auto trader";
    ASSERT_TRUE(v.exchanged) << "the first display car was bought";
    // With an own car at 10000 and a display car at 25000, 30000 becomes 15000; the reverse
    // exchange adds 25000 and takes 10000, ending at 30000 again.
    EXPECT_EQ(v.moneyAfterExchange, kBackMoney + v.ownPrice - v.boughtPrice);
    EXPECT_EQ(v.playerCarListed, 1) << "the bought car leads the car list";
    EXPECT_LT(v.boughtFromEntrance, 2.0f) << "the bought car stands at the entrance";
    EXPECT_LT(v.oldFromPlace, 2.0f) << "the old car on the bought one's display place";
    EXPECT_EQ(v.oldRole, ROLE_PLAYER);
    EXPECT_EQ(v.oldPriceOnDisplay, v.ownPrice) << "on display the old car keeps its price";
    ASSERT_GT(v.closed, v.opened);
    EXPECT_EQ(v.playerCar, v.ownCar) << "and was bought back";
    EXPECT_EQ(v.firstListed, v.ownCar);
    EXPECT_EQ(v.money, kBackMoney) << "for what the exchange gave";
}

TEST(GameShops, WorkShopAndAutoTraderServeTheCarStoppedAtTheirEntrances)
{
    WholeGameRun run("Game menu=0\nDebug out=0\nDebug log=1\n");
    g_Shop = WorkShopVisit();
    g_Trader = TraderVisit();
    PlayShops<&WatchBothShops>(run, "headless_shops.txt");

    const WorkShopVisit& w = g_Shop;
    ASSERT_GT(w.opened, kWorkShopFrame) << "stopping at the entrance opened the work shop";
    ASSERT_GT(w.closed, w.opened) << "and leaving closed it";
    ASSERT_GT(w.repairCost, 0);
    EXPECT_TRUE(w.repairShown) << "the car played its repair";
    EXPECT_TRUE(w.damageWhileRepairShown) << "the damage stays until the repair has played";
    EXPECT_TRUE(w.paintShown) << "and its paint job";
    EXPECT_LT(w.damageAfter, w.damage * 0.5f) << "repaired";
    EXPECT_EQ(w.engineLevel, 1);
    // The repaint adds nothing to the bill: a repair at 1500 and an engine at 2000 would leave
    // 16500 of the 20000.
    EXPECT_EQ(w.money, kWorkShopMoney - w.repairCost - w.enginePrice);
    EXPECT_NE(std::memcmp(w.colour, w.colourAfter, sizeof w.colour), 0) << "repainted";
    EXPECT_EQ(w.wanted, 0.0f) << "a new first colour clears the wanted level";
    EXPECT_TRUE(w.save.exists) << "leaving saved the game";
    EXPECT_EQ(w.save.newProfile, 0);
    EXPECT_EQ(w.save.money, w.money);

    const TraderVisit& t = g_Trader;
    ASSERT_GT(t.opened, kTraderFrame) << "stopping at the entrance opened the auto trader";
    ASSERT_GT(t.closed, t.opened);
    ASSERT_NE(t.dealer, nullptr);
    ASSERT_NE(t.firstDisplayCar, nullptr) << "the trader shows cars";
    ASSERT_GE(t.budget, t.price) << "the test's money buys any display car";
    EXPECT_EQ(t.playerCar, t.firstDisplayCar) << "the car was changed";
    EXPECT_EQ(t.firstListed, t.playerCar) << "the player's car leads the car list";
    EXPECT_EQ(t.displayedAtBoughtPlace, t.ownCar) << "the old car took the bought one's place";
    EXPECT_EQ(t.boughtStillDisplayed, 0);
    EXPECT_EQ(t.oldCarOwner, t.dealer);
    EXPECT_EQ(t.newCarOwner, nullptr);
    // Reckoned from the trader's budget, not from kTraderMoney, because the old car's price counts
    // towards the new one.
    EXPECT_EQ(t.money, t.budget - t.price);
    EXPECT_EQ(t.wanted, 0.0f);
    EXPECT_EQ(t.save.money, t.money);
    // The search covers the whole binary file, since std::string does not stop at zero bytes.
    EXPECT_NE(t.save.bytes.find(t.boughtModel), std::string::npos) << "the bought car was saved";
    if (::testing::Test::HasFailure()) {
        std::ifstream log("debug.txt");
        std::cerr << log.rdbuf();
    }
}

} // namespace
