// The work shop and the auto trader: prices, partial repair, the upgrade levels, the paint palette and
// what leaving keeps or clears; the dealer's cars, the budget and the exchange.

#include "tests/interface/HudFixture.h"

#include "actors/VehicleManager.h"
#include "engine/MeshContainer.h"
#include "world/SceneObject.h"

#include <algorithm>
#include <climits>

namespace {

// Checks the shops in two layers: the price, row, repair and colour functions on their own, then
// whole visits to the work shop and the auto trader played with key presses. A press sets a key
// flag and renders one short frame, and the result is read from the page, the shop state, the
// money and the jobs the fixture's HUD records. The tests supply the car prices, damage and repair
// cost through that HUD. TraderTest builds on WorkShopTest and adds a dealer with three cars.
// Presses start from the row the previous one left selected, so their order matters.
struct UpgradeCase {
    std::int32_t carPrice;
    int part, level;
    std::int32_t expected;
};

TEST(ShopMaths, UpgradePricesOfTheNextLevel)
{
    // Each level costs its number times a share of the car's price: 35% for part 0, 30% for part
    // 1, 20% for part 2 and 15% for part 3, so part 2 at level 2 is 20000 * 0.2 * 2 = 8000. An
    // unknown part, or a level outside 1 to 3, costs 0. INT32_MAX * 1.05 does not fit and is held
    // at INT32_MAX.
    const UpgradeCase cases[] = {
        {20000, 0, 1, 7000},  {20000, 0, 2, 14000}, {20000, 0, 3, 21000}, {20000, 1, 1, 6000},
        {20000, 2, 2, 8000},  {20000, 3, 1, 3000},  {20000, 3, 3, 9000},  {0, 0, 1, 0},
        {20000, 4, 1, 0},     {20000, 0, 0, 0},     {20000, 0, 4, 0},
        // The dearest car the game can price must not wrap round to a gift.
        {INT32_MAX, 0, 3, INT32_MAX}, {INT32_MAX, 3, 1, static_cast<std::int32_t>(INT32_MAX * 0.15)},
    };
    for (const UpgradeCase& c : cases)
        EXPECT_EQ(UpgradePrice(c.carPrice, c.part, c.level), c.expected)
            << c.carPrice << " part " << c.part << " level " << c.level;
}

// Rows 1 to 3 are the levels and row 4 is BACK. Only the level after the installed one can be
// chosen, so at most two rows are reachable and both directions lead to the same one. At level 3
// only BACK is left.
TEST(ShopMaths, LevelPageArrowsReachOnlyTheNextLevelAndBack)
{
    struct Case {
        int partLevel, from, dir, expected;
    } const cases[] = {
        {0, 4, 1, 1}, {0, 4, -1, 1}, {0, 1, 1, 4}, {0, 1, -1, 4}, //
        {1, 2, 1, 4}, {1, 2, -1, 4}, {1, 4, 1, 2}, {1, 4, -1, 2}, //
        {2, 3, 1, 4}, {2, 3, -1, 4}, {2, 4, 1, 3}, {2, 4, -1, 3}, //
        {3, 4, 1, 4}, {3, 4, -1, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LevelPageRow(c.partLevel, c.from, c.dir), c.expected)
            << "level " << c.partLevel << " from row " << c.from << " moving " << c.dir;
}

// The charge is the smaller of cost and money, never below 0, and the fraction is the share of the
// cost it pays: 250 of 1000 repairs 0.25. A cost of 0 gives the whole repair, where a plain
// division would have no answer.
TEST(ShopMaths, RepairTakesWhatTheMoneyCovers)
{
    struct Case {
        std::int32_t cost, money, charge;
        float fraction;
    } cases[] = {
        {1000, 250, 250, 0.25f}, {1000, 1000, 1000, 1.0f}, {1000, 5000, 1000, 1.0f}, {1000, 0, 0, 0.0f},
        {1000, -300, 0, 0.0f},   {INT32_MAX, INT32_MAX - 1, INT32_MAX - 1, 1.0f},
        // Dents alone cost nothing: repaired whole and free, whatever the purse holds.
        {0, 500, 0, 1.0f},       {0, 0, 0, 1.0f},          {0, -300, 0, 1.0f},
    };
    for (const Case& c : cases) {
        // No valid fraction is negative, so a call that fails to write its result is caught.
        float f = -1.0f;
        EXPECT_EQ(RepairCharge(c.cost, c.money, &f), c.charge) << c.cost << " / " << c.money;
        EXPECT_NEAR(f, c.fraction, 1e-6f) << c.cost << " / " << c.money;
    }
}

// Shade runs from black at 0 to white at 19, with the pure hue at 9 and 10. Hues 0 and 100 are
// both red, and -5 is held at 0.
TEST(ShopMaths, PaletteHuesAndShades)
{
    struct Case {
        int hue, shade;
        float r, g, b;
    } cases[] = {
        {0, 10, 1, 0, 0},  {100, 10, 1, 0, 0}, {0, 9, 1, 0, 0}, {0, 0, 0, 0, 0}, {0, 19, 1, 1, 1},
        {50, 0, 0, 0, 0},  {100, 19, 1, 1, 1}, {-5, 10, 1, 0, 0},
    };
    for (const Case& c : cases) {
        float out[4];
        ShopPaintColour(c.hue, c.shade, out);
        EXPECT_NEAR(out[0], c.r, 0.02f) << c.hue << "/" << c.shade;
        EXPECT_NEAR(out[1], c.g, 0.02f) << c.hue << "/" << c.shade;
        EXPECT_NEAR(out[2], c.b, 0.02f) << c.hue << "/" << c.shade;
        EXPECT_EQ(out[3], 1.0f);
    }
}

// The car here has no real price or damage: both come from fields of the fixture's HUD, and shop
// jobs are only recorded in hud->work, not carried out.
class WorkShopTest : public HudTest {
protected:
    void SetUp() override
    {
        HudTest::SetUp();
        g_ShopState = ShopState{};
        car_.paintColour1[0] = 0.2f, car_.paintColour1[1] = 0.4f, car_.paintColour1[2] = 0.6f;
        g_PlayerCar = &car_;
        // Gives the round upgrade prices used below, such as 7000 for the first engine level.
        hud->price = 20000;
        hud->directorEvent = 40; // the shop sequence runs
    }
    // The one-second frame gives the panel time to appear before the first key.
    void Open()
    {
        hud->SetWorkShop(1);
        Frame(1.0f);
    }
    // Nothing here sets the flag back. The panel has to use the key up, or the next frame would
    // act on it again.
    void Press(int& key)
    {
        key = 1;
        Frame(0.02f);
    }
    // Compares whole strings, so a text that merely contains the wanted words does not count.
    bool Shows(const std::string& text) const
    {
        const auto t = TextStrings();
        return std::find(t.begin(), t.end(), text) != t.end();
    }

    CVehicle car_;
};

TEST_F(WorkShopTest, AShortPurseRepairsItsShareOfTheDamage)
{
    hud->overallDamage = 0.4f;
    hud->repairCost = 1000;
    g_PlayerStats.money = 250;
    Open();
    Press(g_KeyEnter); // REPAIR
    ASSERT_EQ(hud->workShopPage, 1);
    EXPECT_STREQ(g_ShopState.texts[0], "40.0%");
    // 250 of 1000 pays for a quarter, and a quarter of 40% damage is the 10.0% shown as covered.
    EXPECT_STREQ(g_ShopState.texts[3], "10.0%");
    Press(g_KeyEnter); // TO REPAIR:
    EXPECT_EQ(g_PlayerStats.money, 0);
    ASSERT_EQ(hud->work.size(), 1u);
    EXPECT_EQ(hud->work[0].mode, AI_REPAIR);
    EXPECT_NEAR(hud->work[0].fraction, 0.25f, 1e-6f);
    EXPECT_EQ(hud->workShopPage, 0);

    // Nothing left to pay with: refused.
    Press(g_KeyEnter);
    // The first Enter opens the repair page again and the second asks for the repair. With no
    // money the error sound plays and no second job is added.
    Press(g_KeyEnter);
    EXPECT_EQ(hud->work.size(), 1u);
    EXPECT_EQ(hud->playedSounds.back(), "Data/Audio/Bt/Err.wav");
}

// A car that is only dented costs nothing to repair, and is repaired for nothing; one without damage is not.
struct FreeRepairCase {
    float damage;
    std::int32_t money;
    // The text expected for the share of damage the purse covers; with a cost of 0 that is all of
    // it.
    const char* covered;
    bool repaired;
    const char* sound;
};
// GoogleTest finds this function by its name and prints a failing case with it, instead of the raw
// bytes of the struct.
void PrintTo(const FreeRepairCase& c, std::ostream* out) { *out << c.covered << " damage, " << c.money << "$"; }
class FreeRepairTest : public WorkShopTest, public ::testing::WithParamInterface<FreeRepairCase> {};

TEST_P(FreeRepairTest, DentsAloneAreRepairedForNothing)
{
    const FreeRepairCase& c = GetParam();
    hud->overallDamage = c.damage;
    hud->repairCost = 0;
    g_PlayerStats.money = c.money;
    Open();
    Press(g_KeyEnter); // REPAIR
    ASSERT_EQ(hud->workShopPage, 1);
    EXPECT_STREQ(g_ShopState.texts[1], "0$");
    EXPECT_STREQ(g_ShopState.texts[3], c.covered);
    Press(g_KeyEnter); // TO REPAIR:
    EXPECT_EQ(g_PlayerStats.money, c.money);
    EXPECT_EQ(hud->playedSounds.back(), c.sound);
    // RepairCharge gives a fraction of 1 whenever the cost is 0, so the cost cannot tell a dented
    // car from an undamaged one. The damage has to decide whether a job is ordered.
    ASSERT_EQ(hud->work.size(), c.repaired ? 1u : 0u);
    if (c.repaired) {
        EXPECT_EQ(hud->work[0].mode, AI_REPAIR);
        EXPECT_EQ(hud->work[0].fraction, 1.0f);
    }
}
INSTANTIATE_TEST_SUITE_P(Purses, FreeRepairTest,
                         ::testing::Values(FreeRepairCase{0.312f, 938, "31.2%", true, "Data/Audio/Bt/Rpr.wav"},
                                           FreeRepairCase{0.312f, 0, "31.2%", true, "Data/Audio/Bt/Rpr.wav"},
                                           FreeRepairCase{0.0f, 938, "0.0%", false, "Data/Audio/Bt/Err.wav"}));

// Follows part 0 through its first two levels with the car priced at 20000: 7000 is paid, then
// 14000 is refused.
TEST_F(WorkShopTest, UpgradeLevelsOfferOnlyTheNextOne)
{
    g_PlayerStats.money = 100000;
    Open();
    Press(g_KeyDown);  // UPGRADE
    Press(g_KeyEnter);
    ASSERT_EQ(hud->workShopPage, 2);
    Press(g_KeyEnter); // ENGINE
    ASSERT_EQ(hud->workShopPage, 3);
    EXPECT_STREQ(g_ShopState.texts[1], "7000$");
    EXPECT_STREQ(g_ShopState.texts[2], "----");
    // The page opens on BACK, so an Enter too many buys nothing.
    EXPECT_EQ(g_ShopState.selection, 4);
    Press(g_KeyDown); // wraps past BACK onto the first level row: the next level
    EXPECT_EQ(g_ShopState.selection, 1);
    Press(g_KeyDown); // past levels 2 and 3, not for sale yet, to BACK
    EXPECT_EQ(g_ShopState.selection, 4);
    Press(g_KeyUp);
    EXPECT_EQ(g_ShopState.selection, 1);
    Press(g_KeyEnter);
    EXPECT_EQ(car_.upgradeLevels[0], 1);
    EXPECT_EQ(g_PlayerStats.money, 93000);
    // Buying returns to the list of parts with the same part still selected, which is why a single
    // Enter below opens the engine page again.
    EXPECT_EQ(hud->workShopPage, 2);

    // Too little money for the second level: refused, nothing taken.
    g_PlayerStats.money = 13999;
    // 13999 is one short of the 14000 asked for the second level.
    Press(g_KeyEnter);
    EXPECT_STREQ(g_ShopState.texts[2], "14000$");
    Press(g_KeyUp);
    EXPECT_EQ(g_ShopState.selection, 2);
    // The middle level is no trap: either arrow leads on to BACK and back.
    Press(g_KeyDown);
    EXPECT_EQ(g_ShopState.selection, 4);
    Press(g_KeyDown);
    EXPECT_EQ(g_ShopState.selection, 2);
    Press(g_KeyUp);
    EXPECT_EQ(g_ShopState.selection, 4);
    Press(g_KeyUp);
    EXPECT_EQ(g_ShopState.selection, 2);
    // The refusal leaves both the level and the money as they were.
    Press(g_KeyEnter);
    EXPECT_EQ(car_.upgradeLevels[0], 1);
    EXPECT_EQ(g_PlayerStats.money, 13999);
}

// With all three levels fitted no row is for sale, so either arrow stays on BACK and Enter can
// only leave the page.
TEST_F(WorkShopTest, AFinishedPartLeavesOnlyBack)
{
    car_.upgradeLevels[3] = 3;
    g_PlayerStats.money = 100000;
    Open();
    Press(g_KeyDown);
    Press(g_KeyEnter);
    for (int i = 0; i < 3; ++i)
        Press(g_KeyDown); // TIRES
    Press(g_KeyEnter);
    ASSERT_EQ(hud->workShopPage, 3);
    for (int L = 1; L <= 3; ++L)
        EXPECT_STREQ(g_ShopState.texts[L], "INSTALLED");
    for (int* key : {&g_KeyDown, &g_KeyUp, &g_KeyDown}) {
        Press(*key);
        EXPECT_EQ(g_ShopState.selection, 4);
    }
    Press(g_KeyEnter); // BACK
    EXPECT_EQ(hud->workShopPage, 2);
    EXPECT_EQ(g_PlayerStats.money, 100000);
}

TEST_F(WorkShopTest, LookingAtThePaletteChangesNothing)
{
    // A level above 0 shows whether leaving clears it; it may be cleared only when the first
    // colour has really been changed.
    g_PlayerStats.wantedLevel = 0.7f;
    float colour1[4], colour2[4];
    std::memcpy(colour1, car_.paintColour1, sizeof colour1);
    std::memcpy(colour2, car_.paintColour2, sizeof colour2);
    Open();
    Press(g_KeyDown);
    Press(g_KeyDown); // PAINT
    Press(g_KeyEnter);
    Press(g_KeyEnter); // FIRST COLOR
    ASSERT_EQ(hud->workShopPage, 5);
    // Draws the palette once with no key pressed, so a page that wrote its own colour to the car
    // just by being shown would be noticed.
    Frame(0.02f);
    Press(g_KeyEscape);
    EXPECT_EQ(hud->workShopPage, 4);
    EXPECT_EQ(std::memcmp(colour1, car_.paintColour1, sizeof colour1), 0);
    EXPECT_EQ(std::memcmp(colour2, car_.paintColour2, sizeof colour2), 0);
    EXPECT_TRUE(hud->work.empty());
    // One Escape goes from the paint page to the main page and the next leaves the shop. Leaving
    // saves even when nothing was bought.
    Press(g_KeyEscape);
    Press(g_KeyEscape); // leave
    EXPECT_EQ(hud->workShopOpen, 0);
    EXPECT_FLOAT_EQ(g_PlayerStats.wantedLevel, 0.7f);
    EXPECT_EQ(hud->saves, 1);
    EXPECT_EQ(hud->shopHolds, 1);
}

TEST_F(WorkShopTest, RepaintingTheFirstColourClearsTheWantedLevel)
{
    struct Case {
        int slot;
        bool clears;
    } cases[] = {{0, true}, {1, false}};
    for (const Case& c : cases) {
        // Both passes share one test, so the palette position and the recorded jobs of the first
        // colour must not carry over to the second.
        g_ShopState = ShopState{};
        g_PlayerStats.wantedLevel = 0.7f;
        hud->work.clear();
        const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        hud->ShowMessage(MSG_HIDE, 0.0f, white, 1.0f); // the legend of the last visit
        Frame(1.0f);
        Open();
        Press(g_KeyDown);
        Press(g_KeyDown);
        Press(g_KeyEnter);
        if (c.slot == 1)
            Press(g_KeyDown);
        Press(g_KeyEnter);
        ASSERT_EQ(hud->workShopPage, 5);
        if (c.slot == 1) {
            EXPECT_EQ(g_ShopState.selection, 1) << "the second colour opens on its shade row";
        }
        // Five steps change the hue for the first colour but the shade for the second, since each
        // page opens on a different row. Either way the paint counts as changed.
        for (int i = 0; i < 5; ++i)
            Press(g_KeyRight);
        // The number of presses to DONE depends on the starting row, so the loop goes by the
        // selection.
        while (g_ShopState.selection != 3)
            Press(g_KeyDown); // DONE
        Press(g_KeyEnter);
        EXPECT_EQ(hud->workShopPage, 4);
        ASSERT_EQ(hud->work.size(), 1u);
        EXPECT_EQ(hud->work[0].mode, AI_PAINT);
        EXPECT_EQ(hud->work[0].slot, c.slot);
        float expected[4];
        // Works out the colour from the hue and shade the page ended on. The bytes must match
        // exactly, so the page has to store the function's result unaltered.
        ShopPaintColour(g_ShopState.hue[c.slot], g_ShopState.shade[c.slot], expected);
        const float* paint = c.slot == 0 ? car_.paintColour1 : car_.paintColour2;
        EXPECT_EQ(std::memcmp(paint, expected, sizeof expected), 0) << "slot " << c.slot;
        Press(g_KeyEscape);
        Press(g_KeyEscape);
        EXPECT_EQ(hud->workShopOpen, 0);
        EXPECT_EQ(g_PlayerStats.wantedLevel == 0.0f, c.clears) << "slot " << c.slot;
        // Lets a second pass after leaving, before the next case opens the shop again.
        Frame(1.0f);
    }
}

// The finish is kept on the car as 48 + 56 * index: 104 is index 1 and 160 is index 2, the last
// one. Right at index 2 changes nothing, and neither does Left at hue 0, which must not mark the
// paint as changed.
TEST_F(WorkShopTest, FinishAndLimits)
{
    car_.paintFinish = 48 + 56;
    Open();
    Press(g_KeyDown);
    Press(g_KeyDown);
    Press(g_KeyEnter);
    Press(g_KeyEnter);
    EXPECT_EQ(g_ShopState.finish, 1);
    Press(g_KeyLeft); // hue 0: at its limit
    EXPECT_EQ(g_ShopState.hue[0], 0);
    EXPECT_EQ(g_ShopState.paintChanged, 0);
    // Two presses go from the hue row past the shade row to the finish row.
    Press(g_KeyDown);
    Press(g_KeyDown);
    Press(g_KeyRight);
    EXPECT_EQ(car_.paintFinish, 48 + 112);
    Press(g_KeyRight);
    EXPECT_EQ(g_ShopState.finish, 2);
}

// ---- Auto trader ----

class TraderTest : public WorkShopTest {
protected:
    void SetUp() override
    {
        WorkShopTest::SetUp();
        g_TraderState = TraderState{};
        // The cars cost 10000, 10001 and 10002 and stand at x = 10, 20 and 30, matching the
        // display places set below. Each car and the dealer point at one another, as the exchange
        // expects.
        for (int k = 0; k < 3; ++k) {
            dealer_.displayCars[k] = &cars_[k];
            cars_[k].shopOwner = &dealer_;
            cars_[k].world._41 = 10.0f * static_cast<float>(k + 1);
            hud->prices.push_back({&cars_[k], 10000 + k});
        }
        dealer_.displayCarCount = 3;
        // The entrance ahead of the dealer (it faces +z) and the three display places.
        places_.points[9] = {{0.0f, 0.0f, 5.0f}, {10.0f, 0.0f, 0.0f}, {20.0f, 0.0f, 0.0f}, {30.0f, 0.0f, 0.0f}};
        // One entrance, which comes first, and three display places.
        places_.pointCount[9] = 4;
        dealer_.mesh = &places_;
        // The player's car counts towards the budget: 8000 + 2000 in cash is exactly the price of
        // the first car and one short of the second.
        hud->prices.push_back({&car_, 8000});
        g_PlayerStats.money = 2000;
        g_PlayerStats.wantedLevel = 0.5f;
    }
    void TearDown() override
    {
        // The dealer, its mesh and the cars are all members of the fixture, and the cars are
        // destroyed before the dealer that lists them. The links between them are cut here, while
        // every one still exists.
        for (auto& car : dealer_.displayCars)
            car = nullptr;
        dealer_.displayCarCount = 0;
        dealer_.mesh = nullptr;
        // An exchange lists the cars with the vehicle manager; they are the fixture's and go with it.
        for (CVehicle& car : cars_)
            g_VehicleManager.RemoveCar(&car);
        g_VehicleManager.RemoveCar(&car_);
        // The exchange spawned two of them on the forecourt, which gave each a paint texture.
        for (CVehicle* car : {&car_, &cars_[0], &cars_[1], &cars_[2]})
            car->Release();
        // After an exchange this points at one of the fixture's cars, which is about to be
        // destroyed.
        g_PlayerCar = nullptr;
        WorkShopTest::TearDown();
    }
    // Takes the dealer as a parameter because some tests bring their own: one without cars, and
    // one that is deleted during the test.
    void OpenTrader(CSceneObject* dealer)
    {
        hud->SetAvtoShop(dealer);
        Frame(1.0f);
    }

    MeshRecord places_;
    CSceneObject dealer_;
    CVehicle cars_[3];
};

TEST_F(TraderTest, ABudgetEqualToThePriceBuys)
{
    OpenTrader(&dealer_);
    Press(g_KeyEnter); // CHANGE AUTO
    ASSERT_EQ(hud->avtoShopPage, 1);
    ASSERT_GE(hud->playedSounds.size(), 2u);
    EXPECT_EQ(hud->playedSounds.end()[-2], "Data/Audio/Bt/Bt_Pr.wav");
    EXPECT_EQ(hud->playedSounds.back(), "Data/Audio/Bt/Bt_In.wav") << "the first car comes as by a Left press";
    // 8000 for the old car plus 2000 in cash.
    EXPECT_EQ(g_TraderState.budget, 10000);
    EXPECT_EQ(g_TraderState.carIndex, 0);
    // Row 6 offers the exchange when the budget reaches the price, equality included. Otherwise it
    // holds the short-money notice and the selection moves to row 7.
    EXPECT_STREQ(g_TraderPages[1][6], "CHANGE");
    EXPECT_EQ(g_TraderState.selection, 6);
    Frame(0.02f);
    EXPECT_TRUE(Shows("YOUR AUTO"));
    EXPECT_TRUE(Shows("NEW AUTO"));

    Press(g_KeyRight); // 10,001
    EXPECT_EQ(g_TraderState.carIndex, 1);
    EXPECT_STREQ(g_TraderPages[1][6], "COMES SHORT MONEY!");
    EXPECT_EQ(g_TraderState.selection, 7);
    Frame(0.02f);
    EXPECT_TRUE(Shows("COMES SHORT MONEY!"));
    Press(g_KeyUp);
    EXPECT_EQ(g_TraderState.selection, 7) << "the short-money row is not selectable";
    Press(g_KeyRight);
    Press(g_KeyRight); // past the last car: nothing
    EXPECT_EQ(g_TraderState.carIndex, 2);
    // The last car is index 2, so two presses reach the first car and the third must do nothing.
    for (int i = 0; i < 3; ++i)
        Press(g_KeyLeft);
    EXPECT_EQ(g_TraderState.carIndex, 0);
    EXPECT_EQ(g_TraderState.selection, 6);

    Press(g_KeyEnter); // CHANGE
    // The price less the old car's value is taken: 10000 - 8000 uses up all 2000.
    EXPECT_EQ(g_PlayerStats.money, 0);
    EXPECT_EQ(g_PlayerStats.wantedLevel, 0.0f);
    EXPECT_EQ(g_PlayerCar, &cars_[0]);
    EXPECT_EQ(hud->avtoShopPage, 0);
}

// The two cars trade places: the old one takes the bought one's slot in the dealer's list, its
// owner link and its place on the forecourt. The dealer therefore still has three cars.
TEST_F(TraderTest, AfterTheExchangeEveryCarHasOneOwner)
{
    OpenTrader(&dealer_);
    Press(g_KeyEnter);
    Press(g_KeyEnter);
    ASSERT_EQ(g_PlayerCar, &cars_[0]);
    EXPECT_EQ(dealer_.displayCarCount, 3u);
    int old = 0, bought = 0;
    for (std::uint32_t k = 0; k < dealer_.displayCarCount; ++k) {
        old += dealer_.displayCars[k] == &car_;
        bought += dealer_.displayCars[k] == &cars_[0];
    }
    EXPECT_EQ(old, 1) << "the old car stands on the display spot";
    EXPECT_EQ(bought, 0) << "the bought car left the dealer";
    EXPECT_EQ(car_.shopOwner, &dealer_);
    EXPECT_EQ(cars_[0].shopOwner, nullptr);
    // Both stand driverless as the player's kind of car: the bought one at the entrance facing out, the old
    // one on the display place facing in.
    for (const CVehicle* car : {&cars_[0], &car_}) {
        EXPECT_EQ(car->role, ROLE_PLAYER);
        EXPECT_EQ(car->controller, CONTROL_NONE);
    }
    // (0, 5) is the entrance and x = 10 the first display place. A _33 of 1 faces +z, away from
    // the dealer, and -1 faces towards it.
    EXPECT_FLOAT_EQ(cars_[0].world._41, 0.0f);
    EXPECT_FLOAT_EQ(cars_[0].world._43, 5.0f);
    EXPECT_NEAR(cars_[0].world._33, 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(car_.world._41, 10.0f) << "the old car took the display place";
    EXPECT_NEAR(car_.world._33, -1.0f, 1e-5f);

    // Leaving after an exchange keeps the wanted level at 0, shows the legend and saves.
    g_PlayerStats.wantedLevel = 0.3f;
    Press(g_KeyDown);
    Press(g_KeyEnter); // COMPLETE
    EXPECT_EQ(hud->avtoShopOpen, 0);
    EXPECT_EQ(g_PlayerStats.wantedLevel, 0.0f);
    EXPECT_EQ(hud->saves, 1);
    EXPECT_EQ(hud->messageId, MSG_MAP_LEGEND);
    g_PlayerCar = &car_;
}

// Looking at the cars is not an exchange: the level of 0.5 stays and the player keeps the old car,
// but leaving still saves once.
TEST_F(TraderTest, LeavingWithoutAnExchangeKeepsTheWantedLevel)
{
    OpenTrader(&dealer_);
    Press(g_KeyEnter);
    Press(g_KeyEscape); // back to page 0
    EXPECT_EQ(hud->avtoShopPage, 0);
    Press(g_KeyEscape);
    EXPECT_EQ(hud->avtoShopOpen, 0);
    EXPECT_FLOAT_EQ(g_PlayerStats.wantedLevel, 0.5f);
    EXPECT_EQ(hud->saves, 1);
    EXPECT_EQ(hud->shopHolds, 1);
    EXPECT_EQ(g_PlayerCar, &car_);
}

// With no cars to show, Enter stays on page 0 and Left and Right have nothing to step through. The
// panel must still reach COMPLETE and close, with the money untouched.
TEST_F(TraderTest, ADealerWithoutCarsOffersNoChange)
{
    CSceneObject empty;
    OpenTrader(&empty);
    Press(g_KeyEnter);
    EXPECT_EQ(hud->avtoShopPage, 0);
    EXPECT_EQ(g_PlayerCar, &car_);
    Press(g_KeyLeft);
    Press(g_KeyRight);
    Press(g_KeyDown);
    Press(g_KeyEnter); // COMPLETE
    EXPECT_EQ(hud->avtoShopOpen, 0);
    EXPECT_EQ(g_PlayerStats.money, 2000);
}

// The world unloads while the panel is open: the dealer's release closes it, and later panels and leaving never
// reach the freed dealer.
TEST_F(TraderTest, AnUnloadedDealerLeavesNothingBehind)
{
    // Made with new so that it can be deleted while the HUD is still in use.
    auto* dealer = new CSceneObject();
    OpenTrader(dealer);
    ASSERT_EQ(hud->avtoShopDealer, dealer);
    // Must come before the delete. It drops the dealer, closes the panel and forgets the player's
    // car held in the trader state.
    hud->ForgetObject(dealer); // as the dealer's release tells the HUD
    delete dealer;
    EXPECT_EQ(hud->avtoShopDealer, nullptr);
    EXPECT_EQ(hud->avtoShopOpen, 0);
    EXPECT_EQ(g_TraderState.ownCar, nullptr);
    // The frame and the call to leave both run after the dealer is gone, so a pointer kept by the
    // HUD would be used here.
    Frame(0.02f);
    hud->SetAvtoShop(nullptr);
    EXPECT_EQ(hud->saves, 0) << "no panel was left to leave";
    EXPECT_NE(hud->messageId, MSG_MAP_LEGEND);

    OpenTrader(&dealer_); // the next dealer opens as usual
    EXPECT_EQ(hud->avtoShopOpen, 1);
    Press(g_KeyEnter);
    EXPECT_EQ(hud->avtoShopPage, 1);
}

// Releasing a dealer informs the global g_HUD, not a fixture's HUD, so this test needs no fixture.
// It sets only the two fields that a dealer's release must clear.
TEST(TraderUnload, ReleasingTheDealerTellsTheHud)
{
    CSceneObject dealer;
    dealer.isAutoTrader = 1;
    g_HUD.avtoShopDealer = &dealer;
    g_HUD.avtoShopOpen = 1;
    dealer.Release();
    EXPECT_EQ(g_HUD.avtoShopDealer, nullptr);
    EXPECT_EQ(g_HUD.avtoShopOpen, 0);
}

} // namespace
