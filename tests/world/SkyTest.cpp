#include "world/Sky.h"

#include "engine/Config.h"
#include "game/GameTimer.h"

#include <gtest/gtest.h>

namespace {

constexpr float kTol = 1e-4f;
constexpr float k260 = 1.0f / 260.0f;

struct Vec {
    float x, y, z;
};
struct Rgb {
    float r, g, b;
};

struct TimeOfDayCase {
    const char* name;
    double clock;
    int editor;
    Vec sun, moon, light;
    float sunFactor, ambientFactor, lightIntensity, nightFactor;
    Rgb sunColor, ambient;
};

void ExpectVec(const char* what, const D3DXVECTOR3& v, const Vec& e)
{
    EXPECT_NEAR(v.x, e.x, kTol) << what;
    EXPECT_NEAR(v.y, e.y, kTol) << what;
    EXPECT_NEAR(v.z, e.z, kTol) << what;
}

void ExpectRgb(const char* what, const D3DXCOLOR& c, const Rgb& e)
{
    EXPECT_NEAR(c.r, e.r, kTol) << what;
    EXPECT_NEAR(c.g, e.g, kTol) << what;
    EXPECT_NEAR(c.b, e.b, kTol) << what;
    EXPECT_FLOAT_EQ(c.a, 1.0f) << what;
}

class SkyTimeOfDay : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedEditor_ = g_EditorMode;
        savedClock_ = g_GameTimer.gameClock;
        g_Sky = CSky();
        g_Sky.Init();
    }
    void TearDown() override
    {
        g_Sky.Release();
        g_EditorMode = savedEditor_;
        g_GameTimer.gameClock = savedClock_;
    }
    int savedEditor_ = 0;
    double savedClock_ = 0.0;
};

TEST_F(SkyTimeOfDay, MatchesTheWorkedValuesThroughTheDay)
{
    const TimeOfDayCase cases[] = {
        // Half a day after sunrise plus the offset: the sun lowest.
        {"c=0", 1500000.0, 0, {0, 0.70711f, -0.70711f}, {0, -0.70711f, -0.70711f}, {0, 0.7533f, 0.6576f}, 0, 1,
         0.8f, 1, {0, 0, 0}, {30 * k260, 30 * k260, 60 * k260}},
        {"c=1000000", 500000.0, 0, {0, -0.70711f, 0.70711f}, {0, 0.70711f, 0.70711f}, {0, 0.7533f, -0.6576f}, 1, 0,
         1, 0, {1, 1, 1}, {90 * k260, 90 * k260, 120 * k260}},
        {"editor holds noon", 1500000.0, 1, {0, -0.70711f, 0.70711f}, {0, 0.70711f, 0.70711f},
         {0, 0.7533f, -0.6576f}, 1, 0, 1, 0, {1, 1, 1}, {90 * k260, 90 * k260, 120 * k260}},
        {"c=250000", 1750000.0, 0, {-0.70711f, 0.5f, -0.5f}, {0.70711f, -0.5f, -0.5f}, {-0.59632f, 0.68309f, 0.42166f},
         0, 1, 0.8f, 1, {1, 0, 0}, {60 * k260, 60 * k260, 30 * k260}},
        // Just before sunrise: sun and moon light both partial.
        {"c=460000", 1960000.0, 0, {-0.99211f, 0.08862f, -0.08862f}, {0.99211f, -0.08862f, -0.08862f},
         {-0.77277f, 0.63092f, 0.06903f}, 0.55688f, 0.44312f, 0.35450f, 0.58862f, {1, 0.42f, 0},
         {60 * k260, 60 * k260, 30 * k260}},
        // A new timer's clock: shortly after sunrise.
        {"start clock", 60000.0, 0, {-0.98229f, -0.13250f, 0.13250f}, {0.98229f, 0.13250f, 0.13250f},
         {0.76738f, 0.63278f, -0.10351f}, 1, 0, 0.66249f, 0.36750f, {1, 0.62f, 0.12f},
         {60 * k260, 60 * k260, 44.4f * k260}},
        {"c=1400000", 900000.0, 0, {0.95106f, -0.21851f, 0.21851f}, {-0.95106f, 0.21851f, 0.21851f},
         {-0.74992f, 0.63870f, -0.17230f}, 1, 0, 1, 0.28149f, {0.7f, 0.33846f, 0.33846f},
         {72 * k260, 72 * k260, 72 * k260}},
        // The clock in whole milliseconds.
        {"fraction dropped", 1500000.9, 0, {0, 0.70711f, -0.70711f}, {0, -0.70711f, -0.70711f}, {0, 0.7533f, 0.6576f},
         0, 1, 0.8f, 1, {0, 0, 0}, {30 * k260, 30 * k260, 60 * k260}},
    };
    for (const TimeOfDayCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        g_GameTimer.gameClock = tc.clock;
        g_EditorMode = tc.editor;
        g_Sky.ComputeTimeOfDay();
        ExpectVec("sun", g_Sky.sunDirection, tc.sun);
        ExpectVec("moon", g_Sky.moonDirection, tc.moon);
        ExpectVec("light", g_Sky.lightDirection, tc.light);
        EXPECT_NEAR(g_Sky.sunFactor, tc.sunFactor, kTol);
        EXPECT_NEAR(g_Sky.ambientFactor, tc.ambientFactor, kTol);
        EXPECT_NEAR(g_Sky.lightIntensity, tc.lightIntensity, kTol);
        EXPECT_NEAR(g_Sky.nightFactor, tc.nightFactor, kTol);
        ExpectRgb("sun colour", g_Sky.sunColor, tc.sunColor);
        ExpectRgb("sky colour", g_Sky.ambientColor, tc.ambient);
    }
}

TEST(SkyClock, TimeOfDayWrapsWithTheDayAndTheCounter)
{
    EXPECT_EQ(CSky::TimeOfDay(0.0, 0), 500000u);
    EXPECT_EQ(CSky::TimeOfDay(1500000.0, 0), 0u);
    EXPECT_EQ(CSky::TimeOfDay(1499999.999, 0), 1999999u);
    EXPECT_EQ(CSky::TimeOfDay(3500000.0, 0), 0u);
    EXPECT_EQ(CSky::TimeOfDay(123456.0, 1), 1000000u);
    // Past the 32-bit millisecond count the clock wraps as the counter does.
    EXPECT_EQ(CSky::TimeOfDay(4294967296.0 + 1500000.0, 0), 0u);
}

TEST_F(SkyTimeOfDay, TheLastStretchOfTheDayStaysBetweenTheLastTwoKeys)
{
    g_EditorMode = 0;
    g_GameTimer.gameClock = 1499999.0; // c = 1,999,999
    g_Sky.ComputeTimeOfDay();
    EXPECT_NEAR(g_Sky.sunColor.r, 0.0f, 1e-4f);
    EXPECT_NEAR(g_Sky.ambientColor.b, 60 * k260, 1e-4f);
}

} // namespace
