/*
 * Checks CGameTimer against a fake clock. The fixture installs that clock before Init, and each
 * Frame moves it on and calls Update, so a frame is exactly as long as the test says. The expected
 * values show the rules: both clocks run in milliseconds from 60000, frame times are in seconds, a
 * frame counts for at most 50 ms, and game time is real time multiplied by timeScale. The car,
 * stats, debug and key globals outlive a test, so they have to be reset.
 */
#include "game/GameTimer.h"

#include "actors/Vehicle.h"
#include "engine/App.h"
#include "engine/Config.h"
#include "game/PlayerStats.h"
#include "platform/timer/Timer.h"

#include <gtest/gtest.h>

namespace {

std::uint32_t g_FakeNow = 0;
std::uint32_t FakeClock() { return g_FakeNow; }

class GameTimerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetTimeSourceForTesting(FakeClock);
        g_FakeNow = 1000;
        timer.Init();
    }
    void TearDown() override
    {
        SetTimeSourceForTesting(nullptr);
        g_DebugOut = 0;
    }
    void Frame(std::uint32_t ms)
    {
        g_FakeNow += ms;
        timer.Update();
    }
    CGameTimer timer;
};

} // namespace

TEST_F(GameTimerTest, PlayTimeAndCarAgeGrowWithGameTime)
{
    CVehicle car;
    g_PlayerCar = &car;
    g_PlayerStats.playTime = 10.0f;
    timer.timeScale = 0.5f;
    // 40 ms at scale 0.5 make 20 ms of game time, so 10.0 s become 10.02 s.
    Frame(40);
    EXPECT_FLOAT_EQ(g_PlayerStats.playTime, 10.02f);
    EXPECT_FLOAT_EQ(car.info.ownedTime, 0.02f);
    timer.Pause();
    Frame(40);
    EXPECT_FLOAT_EQ(g_PlayerStats.playTime, 10.02f) << "the pause stops the play time";
    // The car is a local, so the global pointer must be cleared before the test returns.
    g_PlayerCar = nullptr;
    g_PlayerStats = PlayerStats{};
}

TEST_F(GameTimerTest, LongFrameIsClampedTo50ms)
{
    Frame(200);
    EXPECT_DOUBLE_EQ(timer.realClock, 60050.0);
    EXPECT_DOUBLE_EQ(timer.gameClock, 60050.0);
    EXPECT_FLOAT_EQ(timer.realFrameTime, 0.05f);
    timer.timeScale = 0.4f;
    Frame(30);
    EXPECT_FLOAT_EQ(timer.frameTime, 0.4f * 0.03f);
    EXPECT_NEAR(timer.gameClock, 60050.0 + 12.0, 1e-4);
}

TEST_F(GameTimerTest, CounterWrap)
{
    g_FakeNow = 0xFFFFFFF0u;
    timer.Init();
    // The unsigned difference survives the wrap: 0x10 - 0xFFFFFFF0 is 0x20, so 32 ms are added to
    // 60000.
    g_FakeNow = 0x10;
    timer.Update();
    EXPECT_DOUBLE_EQ(timer.realClock, 60032.0);
}

TEST_F(GameTimerTest, PauseAndResume)
{
    Frame(20);
    timer.Pause();
    Frame(40);
    EXPECT_DOUBLE_EQ(timer.gameClock, 60020.0) << "a paused clock stands";
    EXPECT_FLOAT_EQ(timer.frameTime, 0.0f);
    g_FakeNow += 10000; // ten seconds away
    timer.Resume();
    EXPECT_DOUBLE_EQ(timer.gameClock, 60020.0);
    // Resume has to take a fresh time reading. Otherwise this frame would span 10016 ms, be
    // clamped to 50 and end at 60070.
    Frame(16);
    EXPECT_DOUBLE_EQ(timer.gameClock, 60036.0) << "the time paused is not a frame";

    // Pause twice, resume once: runs again; slow motion ends with a resume.
    timer.timeScale = 0.4f;
    timer.Pause();
    timer.Pause();
    timer.Resume();
    EXPECT_FLOAT_EQ(timer.timeScale, 1.0f);
    Frame(10);
    EXPECT_DOUBLE_EQ(timer.gameClock, 60046.0);
}

TEST_F(GameTimerTest, ResumeWithoutPauseKeepsTheClock)
{
    timer.Pause();
    timer.Resume();
    Frame(50);
    Frame(50);
    const double before = timer.gameClock;
    // If this Resume put back a clock saved at the earlier Pause, the 100 ms of the two frames
    // would be lost.
    timer.Resume(); // focus gained again without a loss in between
    EXPECT_DOUBLE_EQ(timer.gameClock, before);
}

TEST_F(GameTimerTest, ClocksStayExactOverLongRuns)
{
    // A float clock stops advancing by 1 ms steps near 2^24 ms (4.6 hours); ours must not.
    timer.gameClock = 16777216.0;
    Frame(1);
    EXPECT_DOUBLE_EQ(timer.gameClock, 16777217.0);
}

TEST_F(GameTimerTest, DeveloperTimeScaleKeys)
{
    g_DebugOut = 1;
    // Each press doubles the scale, starting from 1; the repeated 32 is the upper limit. Update
    // clears the key flag, so every round has to set it again.
    const float up[] = {2, 4, 8, 16, 32, 32};
    for (float expected : up) {
        g_KeyPageUp = 1;
        Frame(1);
        EXPECT_FLOAT_EQ(timer.timeScale, expected);
        EXPECT_EQ(g_KeyPageUp, 0);
    }
    timer.timeScale = 0.25f;
    g_KeyPageDown = 1;
    Frame(1);
    EXPECT_FLOAT_EQ(timer.timeScale, 0.125f);
    g_KeyPageDown = 1;
    Frame(1);
    EXPECT_FLOAT_EQ(timer.timeScale, 0.125f);

    g_DebugOut = 0;
    g_KeyPageUp = 1;
    Frame(1);
    EXPECT_FLOAT_EQ(timer.timeScale, 0.125f);
    EXPECT_EQ(g_KeyPageUp, 1) << "without Debug out the key is left alone";
    g_KeyPageUp = 0;
}

TEST_F(GameTimerTest, SecondsSinceMarks)
{
    const std::uint32_t mark = timer.GameMark();
    Frame(40);
    Frame(40);
    EXPECT_FLOAT_EQ(timer.GetGameSecondsSince(mark), 0.08f);
    EXPECT_FLOAT_EQ(timer.GetRealSecondsSince(timer.RealMark()), 0.0f);
}
