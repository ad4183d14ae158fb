// The work shop on the sample data's own car: a repair, an engine upgrade and a new first colour, priced by
// the car itself, and leaving, which clears the wanted level and saves.

#include "tests/actors/SampleCarFixture.h"

#include "engine/App.h"
#include "game/PlayerStats.h"
#include "interface/HUD.h"

namespace {

class SavingHud : public CHUD {
public:
    int saves = 0;

protected:
    int DirectorEvent() override { return 40; }
    void SaveGame() override { ++saves; }
};

class WorkShopCarTest : public SampleCarTest {
protected:
    void SetUp() override
    {
        SampleCarTest::SetUp();
        g_PlayerStats = PlayerStats{};
        g_ShopState = ShopState{};
        g_PlayerCar = car;
        ASSERT_EQ(hud.Init(), 1);
    }
    void TearDown() override
    {
        hud.Release();
        g_PlayerCar = nullptr;
        g_KeyEnter = g_KeyEscape = g_KeyUp = g_KeyDown = g_KeyLeft = g_KeyRight = 0;
        SampleCarTest::TearDown();
    }
    void Press(int& key)
    {
        key = 1;
        Frame(0.02f);
    }
    void Frame(float seconds)
    {
        g_GameTimer.realFrameTime = g_GameTimer.frameTime = seconds;
        hud.Render();
    }
    // Plays the car's shop work a tenth of a second a frame; the bursts played until it ended.
    int PlayWork()
    {
        int bursts = 0;
        while ((car->aiMode == AI_REPAIR || car->aiMode == AI_PAINT) && bursts < 100) {
            g_GameTimer.frameTime = 0.1f;
            g_GameTimer.gameClock += 100.0;
            const std::int32_t step = car->aiStep;
            car->UpdateControl();
            bursts += car->aiMode == AI_REPAIR || car->aiMode == AI_PAINT ? car->aiStep - step : 1;
        }
        return bursts;
    }

    SavingHud hud;
};

TEST_F(WorkShopCarTest, RepairUpgradeRepaintAndLeave)
{
    car->AddRandomDamage(40, 1.0f);
    car->engineDamage = 0.5f;
    const float damage = car->GetDamage();
    const std::int32_t cost = car->GetRepairCost();
    ASSERT_GT(cost, 0) << "engine wear costs money";
    const std::int32_t start = 1000000;
    g_PlayerStats.money = start;
    g_PlayerStats.wantedLevel = 0.8f;

    hud.SetWorkShop(1);
    Frame(1.0f);
    Press(g_KeyEnter); // REPAIR
    Press(g_KeyEnter); // TO REPAIR:
    EXPECT_EQ(g_PlayerStats.money, start - cost);
    EXPECT_EQ(car->aiMode, AI_REPAIR) << "the work is shown first";
    EXPECT_EQ(car->GetDamage(), damage);

    // Bought while the repair still runs: the upgrade's work does not cancel the repair that was paid for.
    const std::int32_t price = car->GetPrice(0);
    Press(g_KeyDown);
    Press(g_KeyEnter); // UPGRADE
    Press(g_KeyEnter); // ENGINE
    Press(g_KeyDown);  // the first level
    Press(g_KeyEnter);
    EXPECT_EQ(car->upgradeLevels[0], 1);
    EXPECT_EQ(g_PlayerStats.money, start - cost - UpgradePrice(price, 0, 1));
    EXPECT_GT(car->GetPrice(0), price) << "the upgraded engine raises the car's value";
    EXPECT_EQ(PlayWork(), 12) << "a repair lasts twelve bursts";
    EXPECT_EQ(car->aiMode, AI_WAIT);
    EXPECT_LT(car->GetDamage(), damage) << "then applied";
    EXPECT_EQ(car->engineDamage, 0.0f);

    Press(g_KeyEscape); // back to the main page
    Press(g_KeyDown);
    Press(g_KeyDown);
    Press(g_KeyEnter); // PAINT
    Press(g_KeyEnter); // FIRST COLOR
    const float before[4] = {car->paintColour1[0], car->paintColour1[1], car->paintColour1[2], car->paintColour1[3]};
    for (int i = 0; i < 30; ++i)
        Press(g_KeyRight);
    Press(g_KeyEscape); // applies the paint
    EXPECT_NE(std::memcmp(before, car->paintColour1, sizeof before), 0);
    EXPECT_EQ(car->aiMode, AI_PAINT);
    EXPECT_EQ(car->stuckTimer, 0.0f) << "the first colour's clouds";
    EXPECT_EQ(PlayWork(), 22);
    Press(g_KeyEscape);
    Press(g_KeyEscape); // leave
    EXPECT_EQ(hud.workShopOpen, 0);
    EXPECT_EQ(g_PlayerStats.wantedLevel, 0.0f);
    EXPECT_EQ(hud.saves, 1);
    EXPECT_EQ(car->controller, CONTROL_PLAYER);
}

// A paint job ordered while the repair still runs takes over the car, and the repair paid for is done first.
TEST_F(WorkShopCarTest, PaintingDuringARepairKeepsTheRepair)
{
    car->AddRandomDamage(40, 1.0f);
    const float damage = car->GetDamage();
    g_PlayerStats.money = 1000000;
    hud.SetWorkShop(1);
    Frame(1.0f);
    Press(g_KeyEnter); // REPAIR
    Press(g_KeyEnter); // TO REPAIR:
    ASSERT_EQ(car->aiMode, AI_REPAIR);
    Press(g_KeyDown);
    Press(g_KeyDown);
    Press(g_KeyEnter); // PAINT
    Press(g_KeyDown);
    Press(g_KeyEnter); // SECOND COLOR
    Press(g_KeyRight);
    Press(g_KeyEnter); // the shade row applies it
    EXPECT_EQ(car->aiMode, AI_PAINT);
    EXPECT_EQ(car->stuckTimer, 1.0f) << "the second colour's clouds";
    EXPECT_LT(car->GetDamage(), damage);
}

} // namespace
