/*
 * Checks a day-and-night sky on a null device: the arithmetic from clock to colours, the layers
 * drawn and the sun glare. The tests work on globals such as g_Sky, g_GameTimer and the pass
 * flags, so the fixtures save and restore state around each test. A drawing test sets the clock,
 * calls Update to derive directions and colours, clears the recorded calls, draws, then reads the
 * record. Later fixtures extend the drawing one with mounted sample files or a camera. Sun and
 * moon directions point the way the light travels, so each body stands at minus its direction.
 */
#include "world/Sky.h"

#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/FileManager.h"
#include "engine/LightManager.h"
#include "engine/MeshContainer.h"
#include "engine/PassFlags.h"
#include "engine/WorldCamera.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "tests/SceneTestDevice.h"
#include "world/EffectSections.h"
#include "world/StaticObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The expected figures are rounded, some to four decimals, so a closer tolerance would fail on the
// rounding alone.
constexpr float kTol = 1e-4f;
// Colour keys are counted in 260ths: 30 * k260 is 0.11538, or 29.4 as a colour byte, which is cut
// to the 29 the night drawing test expects.
constexpr float k260 = 1.0f / 260.0f;

struct Vec {
    float x, y, z;
};
struct Rgb {
    float r, g, b;
};

// One instant of the day and what ComputeTimeOfDay must leave in g_Sky. The clock is in
// milliseconds; a nonzero editor replaces it with noon.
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
        // A newly constructed sky, so that no direction, colour or glare state carries over from
        // the test before.
        g_Sky = CSky();
        g_Sky.Init();
    }
    void TearDown() override
    {
        g_Sky.Release();
        g_MeshContainer.Release(); // the cache remembers the meshes it found missing here
        g_EditorMode = savedEditor_;
        g_GameTimer.gameClock = savedClock_;
    }
    int savedEditor_ = 0;
    double savedClock_ = 0.0;
};

TEST_F(SkyTimeOfDay, MatchesTheWorkedValuesThroughTheDay)
{
    // c is (clock + 500,000) mod 2,000,000, and c / 2,000,000 is the sun's share of a full turn. c
    // = 1,400,000 gives 252 degrees: x is -sin = 0.95106, y is 0.70711 * cos = -0.21851 and z is
    // -y. The moon has x and y negated and the same z. Near the horizon the factors follow y: at c
    // = 460,000 ambientFactor is 5 * 0.08862, about 0.4431, sunFactor is the rest up to 1, and
    // nightFactor is 0.5 + 0.08862.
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

// Clock 0 is already a quarter into the 2,000,000 ms day, and c returns to 0 at 1,500,000. The
// fraction is cut, not rounded: 1499999.999 gives 1999999, where rounding would give 0. In the
// last check, 2^32 + 1,500,000 would give 967,296 without the cut to 32 bits.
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

// One millisecond before the wrap, the colours must already be those of c = 0: a black sun and a
// sky blue of 60 / 260. A lookup that ran past its last key would show here as a jump.
TEST_F(SkyTimeOfDay, TheLastStretchOfTheDayStaysBetweenTheLastTwoKeys)
{
    g_EditorMode = 0;
    g_GameTimer.gameClock = 1499999.0; // c = 1,999,999
    g_Sky.ComputeTimeOfDay();
    EXPECT_NEAR(g_Sky.sunColor.r, 0.0f, 1e-4f);
    EXPECT_NEAR(g_Sky.ambientColor.b, 60 * k260, 1e-4f);
}

// ---- Drawing on the null device ----

class SkyDraw : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedEditor_ = g_EditorMode;
        // The whole timer is saved, not just its clock, because a derived fixture also changes
        // realFrameTime.
        savedTimer_ = g_GameTimer;
        g_EditorMode = 0;
        g_Render.fillMode = D3DFILL_SOLID;
        g_LightManager.Init();
        g_Sky = CSky();
        g_Sky.Init();
        NullD3D9().recordUserDraws = true;
        NullD3D9().recordCalls = true;
    }
    void TearDown() override
    {
        g_Sky.Release();
        g_MeshContainer.Release(); // the cache remembers the meshes it found missing here
        g_LightManager.Release();
        g_EditorMode = savedEditor_;
        g_GameTimer = savedTimer_;
        g_Render.fillMode = D3DFILL_SOLID;
    }
    // Moves the sky to a clock value and then empties the record, so that calls made by Update are
    // not counted. Tests that overwrite sky fields do so after this call, since Update derives
    // them again.
    void At(double clock)
    {
        g_GameTimer.gameClock = clock;
        g_Sky.Update();
        NullD3D9().calls.clear();
        NullD3D9().userDraws.clear();
    }
    static std::vector<std::string> Draws()
    {
        std::vector<std::string> out;
        for (const std::string& c : NullD3D9().calls)
            if (c.rfind("Draw", 0) == 0 || c == "Clear")
                out.push_back(c);
        return out;
    }
    // Copies one corner out of the recorded bytes. It steps by the size of SkyBillboardVertex, so
    // that size has to agree with the stride of the recorded draw.
    static SkyBillboardVertex Vertex(const NullUserDraw& d, int i)
    {
        SkyBillboardVertex v;
        std::memcpy(&v, d.vertices.data() + static_cast<std::size_t>(i) * sizeof v, sizeof v);
        return v;
    }
    static D3DXVECTOR3 Centre(const NullUserDraw& d)
    {
        D3DXVECTOR3 c(0, 0, 0);
        for (int i = 0; i < 4; ++i) {
            const SkyBillboardVertex v = Vertex(d, i);
            c += D3DXVECTOR3(v.x, v.y, v.z);
        }
        return c * 0.25f;
    }

    // As a member the device exists before SetUp and outlives TearDown, so the sky can create and
    // release its buffers in between.
    SceneTestDevice dev_;
    int savedEditor_ = 0;
    CGameTimer savedTimer_;
};

// No sky files are mounted in this fixture, so the indexed draw is the stars and not the dome. The
// moon stands 20 units out at minus its direction: 20 * 0.70711 = 14.142 in y and z.
TEST_F(SkyDraw, NightShowsStarsAndMoonButNoSun)
{
    At(1500000.0); // c = 0
    g_Sky.Draw();
    const std::vector<std::string> expected = {"Clear", "DrawIndexedPrimitive", "DrawPrimitiveUP"};
    EXPECT_EQ(Draws(), expected);
    ASSERT_EQ(NullD3D9().userDraws.size(), 1u);
    const NullUserDraw& moon = NullD3D9().userDraws[0];
    EXPECT_EQ(moon.type, D3DPT_TRIANGLESTRIP);
    EXPECT_EQ(moon.primitiveCount, 2u);
    EXPECT_EQ(moon.stride, 24u);
    // 20 units out, where the moon stands above the horizon.
    const D3DXVECTOR3 c = Centre(moon);
    EXPECT_NEAR(c.x, 0.0f, 1e-3f);
    EXPECT_NEAR(c.y, 14.142f, 1e-2f);
    EXPECT_NEAR(c.z, 14.142f, 1e-2f);
    // Fully opaque, tinted with the sky colour.
    EXPECT_EQ(Vertex(moon, 0).color, D3DCOLOR_ARGB(255, 29, 29, 58));
    // With ZENABLE off Direct3D writes no depth either, so a quad only 20 units out cannot hide
    // scenery farther away that is drawn later.
    EXPECT_EQ(dev_.state().renderStates[D3DRS_ZENABLE], 0u);
    EXPECT_EQ(dev_.state().renderStates[D3DRS_FOGENABLE], 0u);
}

// The sun stands 15 units out against the direction of its light: 15 * 0.70711 = 10.607 up and
// -10.607 in z.
TEST_F(SkyDraw, NoonShowsOnlyTheSun)
{
    At(500000.0); // c = 1,000,000
    g_Sky.Draw();
    const std::vector<std::string> expected = {"Clear", "DrawPrimitiveUP"};
    EXPECT_EQ(Draws(), expected);
    ASSERT_EQ(NullD3D9().userDraws.size(), 1u);
    const NullUserDraw& sun = NullD3D9().userDraws[0];
    const D3DXVECTOR3 c = Centre(sun);
    EXPECT_NEAR(c.y, 10.607f, 1e-2f);
    EXPECT_NEAR(c.z, -10.607f, 1e-2f);
    EXPECT_EQ(Vertex(sun, 3).color, D3DCOLOR_ARGB(255, 255, 255, 255));
    // ONE and ONE add the sun's colour to what is already on the screen, so black texels leave the
    // sky unchanged.
    EXPECT_EQ(dev_.state().renderStates[D3DRS_SRCBLEND], static_cast<DWORD>(D3DBLEND_ONE));
    EXPECT_EQ(dev_.state().renderStates[D3DRS_DESTBLEND], static_cast<DWORD>(D3DBLEND_ONE));
    EXPECT_EQ(dev_.state().renderStates[D3DRS_LIGHTING], 0u);
}

// Both bodies fade in between 0.2 and 0.4, the sun by its factor and the moon by its height, which
// is -moonDirection.y. At 0.3 that is half way: 0.5 * 255 = 127.5, cut to 127. The sun fades
// through its colour bytes and the moon through its alpha.
TEST_F(SkyDraw, SunAndMoonFadeNearTheHorizon)
{
    struct Case {
        float sunFactor;
        float moonY;
        int sunDraws;
        unsigned sunByte;
        int moonDraws;
        unsigned moonAlpha;
    } cases[] = {
        {0.19f, -0.19f, 0, 0, 0, 0},      // sun just too low to show, moon not yet up
        {0.3f, -0.3f, 1, 127, 1, 127},    // both half way
        {0.4f, -0.45f, 1, 255, 1, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sunFactor);
        // Repeated for each case, because it empties the record and resets the fields that are
        // overwritten next.
        At(500000.0);
        g_Sky.sunFactor = c.sunFactor;
        g_Sky.sunColor = {1.0f, 0.5f, 0.25f, 1.0f};
        g_Sky.moonDirection = {0.0f, c.moonY, 0.0f};
        g_Sky.Draw();
        const auto& draws = NullD3D9().userDraws;
        ASSERT_EQ(static_cast<int>(draws.size()), c.sunDraws + c.moonDraws);
        if (c.moonDraws) {
            EXPECT_EQ(Vertex(draws[0], 0).color >> 24, c.moonAlpha);
        }
        if (c.sunDraws) {
            const std::uint32_t sun = Vertex(draws.back(), 0).color;
            EXPECT_EQ((sun >> 16) & 0xFF, c.sunByte); // the normalised colour's red
            EXPECT_EQ((sun >> 8) & 0xFF, c.sunByte / 2);
        }
    }
}

// The record is not cleared before the glare call, so finding the same single Clear proves that
// the glare added no draw.
TEST_F(SkyDraw, WireframeOnlyClears)
{
    At(1500000.0);
    g_Render.fillMode = D3DFILL_WIREFRAME;
    g_Sky.Draw();
    const std::vector<std::string> expected = {"Clear"};
    EXPECT_EQ(Draws(), expected);
    g_Sky.DrawSunGlare();
    EXPECT_EQ(Draws(), expected);
}

TEST_F(SkyDraw, TheHeadlightAndPointLightsAreOffForTheSky)
{
    g_LightManager.lights[g_LightManager.spotLight].Enable(1);
    const D3DXVECTOR3 pos(0, 0, 0);
    const float colour[4] = {1, 1, 1, 1};
    int owner = 0;
    const int i = g_LightManager.AddPointLight(&pos, colour, 10.0f, &owner);
    At(1500000.0);
    g_Sky.Draw();
    EXPECT_FALSE(dev_.state().lightEnabled[g_LightManager.spotLight]);
    // AddPointLight returns a slot in pointLights, and the slot holds the index of the light on
    // the device, hence the double lookup.
    EXPECT_FALSE(dev_.state().lightEnabled[g_LightManager.pointLights[i]]);
}

// Each star is a quad of four vertices with five floats each, the position first. The quad touches
// the sphere of radius 500 at its centre, so corners lie farther out: with a half size of at most
// 7.03 that is sqrt(250000 + 2 * 49.4), about 500.1. The centre is left as a sum of four corners,
// since only the sign of its y is tested.
TEST_F(SkyDraw, StarsFillTheUpperHalfOfTheSkyAtTheirRadius)
{
    ASSERT_NE(g_Sky.stars.vertexBuffer, nullptr);
    ASSERT_NE(g_Sky.stars.indexBuffer, nullptr);
    EXPECT_EQ(g_Sky.stars.count, 100);
    void* data = nullptr;
    ASSERT_EQ(g_Sky.stars.vertexBuffer->Lock(0, 0, &data, 0), D3D_OK);
    const float* v = static_cast<const float*>(data);
    const float maxHalf = 100 * 0.030303031f + 4.0f;
    for (int j = 0; j < 100; ++j) {
        D3DXVECTOR3 centre(0, 0, 0);
        for (int k = 0; k < 4; ++k) {
            const float* p = v + (4 * j + k) * 5;
            const float len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
            EXPECT_GE(len, 499.99f);
            EXPECT_LE(len, std::sqrt(500.0f * 500.0f + 2 * maxHalf * maxHalf) + 0.01f);
            centre += D3DXVECTOR3(p[0], p[1], p[2]);
        }
        EXPECT_GE(centre.y, -1e-3f) << j;
    }
    g_Sky.stars.vertexBuffer->Unlock();
    ASSERT_EQ(g_Sky.stars.indexBuffer->Lock(0, 0, &data, 0), D3D_OK);
    const auto* idx = static_cast<const std::uint16_t*>(data);
    // Two triangles share the edge between corners 1 and 2. The last star's final index is 399,
    // well within 16 bits.
    const std::uint16_t firstQuad[6] = {0, 1, 2, 2, 1, 3};
    EXPECT_TRUE(std::equal(firstQuad, firstQuad + 6, idx));
    EXPECT_EQ(idx[6 * 99 + 5], 4 * 99 + 3);
    g_Sky.stars.indexBuffer->Unlock();
    // Released here, once more below and again in TearDown, so Release has to accept a sky that is
    // already empty.
    g_Sky.Release();
    EXPECT_EQ(g_Sky.stars.vertexBuffer, nullptr);
    g_Sky.Release(); // twice is harmless
}

TEST_F(SkyDraw, UpdateSetsTheFogRangeFromTheViewDistance)
{
    const int saved = g_Distance;
    g_Distance = 300;
    At(500000.0);
    EXPECT_FLOAT_EQ(g_Render.fogStart, 150.0f);
    EXPECT_FLOAT_EQ(g_Render.fogEnd, 300.0f);
    g_Distance = saved;
}

// On an 800 by 600 screen the radius is 400 minus 0.8 times the distance from the centre, but at
// least 50: 100 away gives 320, and 437.5 away gives exactly 50. It drops to 0 more than 100
// beyond an edge, so x = 900 still counts and 901 does not.
TEST(SkyGlare, TargetRadiusFollowsTheSunsScreenPosition)
{
    struct Case {
        float sx, sy, depth, radius;
    } cases[] = {
        {400, 300, 1, 400},          // on the centre
        {400 + 437.5f, 300, 1, 50},  // the smallest radius from here on
        {900, 300, 1, 50},
        {901, 300, 1, 0},            // more than 100 beyond the edge
        {400, -101, 1, 0},
        {400, 300, -1, 0},           // behind the eye
        {500, 300, 1, 320},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(CSky::GlareTargetRadius(c.sx, c.sy, c.depth), c.radius, 1e-3f) << c.sx << "," << c.sy;
}

bool g_Blocked = false;
int g_PickCount = 0;
// Stands in for the line pick. A plain function has no state of its own, so its answer and its
// call count are globals.
bool BlockedLine(const D3DXVECTOR3&, const D3DXVECTOR3&)
{
    ++g_PickCount;
    return g_Blocked;
}

// A frame of 0.05 s moves the radius by at most 100. The pick at 10,000 finds the line blocked. At
// 10,200 the gap is exactly 200 and no new pick is made; at 10,201 one is, it finds the line
// clear, and the radius goes 0, 100, 200 towards 400.
TEST(SkyGlare, OcclusionIsTestedEveryFifthOfASecondAndTheRadiusEases)
{
    const CGameTimer saved = g_GameTimer;
    CSky sky;
    sky.glareOccluded = 1;
    const D3DXVECTOR3 eye(0, 0, 0), sun(0, 100000, 0);
    g_GameTimer.gameClock = 10000.0;
    g_GameTimer.realFrameTime = 0.05f; // 100 units a frame
    g_Blocked = true;
    g_PickCount = 0;

    EXPECT_EQ(sky.UpdateGlare(400, 300, 1, BlockedLine, eye, sun), 0.0f);
    EXPECT_EQ(g_PickCount, 1);
    EXPECT_EQ(sky.glareOccluded, 1);
    // The line clears, but the verdict stands until the next test.
    g_Blocked = false;
    g_GameTimer.gameClock += 200.0;
    EXPECT_EQ(sky.UpdateGlare(400, 300, 1, BlockedLine, eye, sun), 0.0f);
    EXPECT_EQ(g_PickCount, 1);
    g_GameTimer.gameClock += 1.0;
    EXPECT_FLOAT_EQ(sky.UpdateGlare(400, 300, 1, BlockedLine, eye, sun), 100.0f);
    EXPECT_EQ(g_PickCount, 2);
    EXPECT_FLOAT_EQ(sky.UpdateGlare(400, 300, 1, BlockedLine, eye, sun), 200.0f);
    // It shrinks towards a smaller target without overshooting.
    EXPECT_FLOAT_EQ(sky.UpdateGlare(500, 300, 1, BlockedLine, eye, sun), 300.0f);
    // Only 20 are left to the target of 320, so the step stops there instead of adding a full 100.
    EXPECT_FLOAT_EQ(sky.UpdateGlare(500, 300, 1, BlockedLine, eye, sun), 320.0f);
    // Off screen: no pick is made, the radius falls.
    g_GameTimer.gameClock += 500.0;
    EXPECT_FLOAT_EQ(sky.UpdateGlare(2000, 300, 1, BlockedLine, eye, sun), 220.0f);
    EXPECT_EQ(g_PickCount, 2);

    // A clock set back (a loaded profile) tests again at once instead of waiting for the old mark.
    g_Blocked = true;
    // The last pick was stamped 10,201, ahead of this clock. Waiting for the clock to pass that
    // mark would keep a stale verdict for more than five seconds.
    g_GameTimer.gameClock = 5000.0;
    EXPECT_FLOAT_EQ(sky.UpdateGlare(400, 300, 1, BlockedLine, eye, sun), 120.0f);
    EXPECT_EQ(g_PickCount, 3);
    EXPECT_EQ(sky.glareOccluded, 1);
    EXPECT_EQ(sky.glareStamp, 5000u);
    g_GameTimer = saved;
}

// ---- The sample data's sky ----

// The generated game folder, mounted for the test and left again afterwards.
class SampleSky : public SkyDraw {
protected:
    // The order matters: relative paths need the game folder first, g_Files.Init follows the
    // setting of g_FileManager, and the base SetUp comes last because g_Sky.Init loads from the
    // mounted files.
    void SetUp() override
    {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(std::string(CORVANTA_BUILD_DIR) + "/game");
        savedFileManager_ = g_FileManager;
        savedBmpToJpg_ = g_BmpToJpg;
        savedGlow_ = g_Glow;
        g_FileManager = 1;
        g_BmpToJpg = 0;
        g_Glow = 0;
        g_Files.Init();
        SkyDraw::SetUp();
    }
    // Releases the sky while the files are still mounted, and leaves the folder last. The pass
    // flags are cleared here because a test may end with one set, as the glow test does with
    // g_CubeMapPass.
    void TearDown() override
    {
        SkyDraw::TearDown();
        g_MeshContainer.Release();
        g_Render.ReleaseAllTextures();
        g_Files.Shutdown();
        g_FileManager = savedFileManager_;
        g_BmpToJpg = savedBmpToJpg_;
        g_Glow = savedGlow_;
        g_WaterPass = g_CubeMapPass = 0;
        std::filesystem::current_path(previous_);
    }
    std::filesystem::path previous_;
    int savedFileManager_ = 0, savedBmpToJpg_ = 0, savedGlow_ = 0;
};

// Texture ids are compared with -1, the value for no texture, so a file that is not found fails
// here and not as a blank layer later.
TEST_F(SampleSky, LoadsEveryPieceOfTheSky)
{
    ASSERT_NE(g_Sky.dome, nullptr);
    ASSERT_NE(g_Sky.dome->mesh, nullptr);
    EXPECT_EQ(g_Sky.dome->mesh->partCount[0], 1);
    EXPECT_EQ(g_Sky.dome->mesh->partCount[2], 1);
    ASSERT_NE(g_Sky.dome->selfIllum, nullptr);
    EXPECT_NE(g_Sky.dome->selfIllum->textureIds[0], -1);
    EXPECT_NE(g_Sky.dome->textureIds[0], -1);
    ASSERT_NE(g_Sky.clouds, nullptr);
    EXPECT_EQ(g_Sky.clouds->partCount[0], 1);
    EXPECT_NE(g_Sky.sunTexture, -1);
    EXPECT_NE(g_Sky.moonTexture, -1);
    EXPECT_NE(g_Sky.cloudTexture, -1);
    EXPECT_NE(g_Sky.stars.texture, -1);
    // The dome's own material is black until a draw sets it.
    EXPECT_EQ(g_Sky.dome->material.Diffuse.r, 0.0f);
}

// The main pass draws everything due at noon, the water reflection leaves out the haze at the end
// of the list, and the cube map leaves out the sun. The record grows across draws, so it is
// emptied before each pass.
TEST_F(SampleSky, DrawsItsLayersInOrderAndEachPassLeavesOutItsPart)
{
    At(500000.0); // noon: no stars, no moon
    g_Sky.Draw();
    const std::vector<std::string> all = {"Clear", "DrawIndexedPrimitive" /* dome */, "DrawPrimitiveUP" /* sun */,
                                          "DrawIndexedPrimitive" /* clouds */, "DrawIndexedPrimitive" /* haze */};
    EXPECT_EQ(Draws(), all);

    NullD3D9().calls.clear();
    g_WaterPass = 1;
    g_Sky.Draw();
    EXPECT_EQ(Draws(), std::vector<std::string>(all.begin(), all.end() - 1)) << "no haze in the reflection";
    g_WaterPass = 0;

    NullD3D9().calls.clear();
    g_CubeMapPass = 1;
    g_Sky.Draw();
    const std::vector<std::string> noSun = {"Clear", "DrawIndexedPrimitive", "DrawIndexedPrimitive",
                                            "DrawIndexedPrimitive"};
    EXPECT_EQ(Draws(), noSun);
    g_CubeMapPass = 0;
}

TEST_F(SampleSky, TheDomeDrawsWithItsOwnLightsAndGivesTheSceneItsOwnBack)
{
    At(500000.0);
    g_GameTimer.gameClock += 100.0;
    g_LightManager.Update();
    // The scene's light and ambient as the light manager left them, taken before Draw changes them
    // for the dome.
    const D3DLIGHT9 sunBefore = dev_.state().lights[0];
    const DWORD ambientBefore = dev_.state().renderStates[D3DRS_AMBIENT];

    NullD3D9().recordStates = true;
    NullD3D9().stateCalls.clear();
    g_Sky.Draw();
    NullD3D9().recordStates = false;

    // During the dome: the sun light at full sun colour, the ambient scaled by k = 0.8 and the moon height.
    bool sawDomeAmbient = false;
    // At noon the moon's y is 0.7071, so min(1, 1.7071) * 0.8 gives g = 0.8. Red and green are 90
    // / 260 * 0.8 * 255 = 70.6, cut to 70, and blue is 94. The recorded state calls are searched
    // because Draw has replaced the value again by the time it returns.
    const D3DXCOLOR a = g_Sky.ambientColor;
    const float g = std::min(1.0f, g_Sky.moonDirection.y + 1.0f) * 0.8f;
    const D3DCOLOR domeAmbient = D3DCOLOR_ARGB(255, static_cast<unsigned>(a.r * g * 255),
                                               static_cast<unsigned>(a.g * g * 255),
                                               static_cast<unsigned>(a.b * g * 255));
    for (const NullStateCall& c : NullD3D9().stateCalls)
        if (c.kind == NullStateCall::RenderState && c.type == D3DRS_AMBIENT && c.value == domeAmbient)
            sawDomeAmbient = true;
    EXPECT_TRUE(sawDomeAmbient);
    // Afterwards everything is as the lights left it.
    EXPECT_EQ(std::memcmp(&dev_.state().lights[0], &sunBefore, sizeof sunBefore), 0);
    EXPECT_EQ(dev_.state().renderStates[D3DRS_AMBIENT], ambientBefore);
    EXPECT_EQ(dev_.state().renderStates[D3DRS_CULLMODE], static_cast<DWORD>(D3DCULL_CW));
}

// k is 0.6 with glow in the main pass and 0.8 in the other three cases. The diffuse is 0.29289 *
// k: 0.2343 at 0.8 and 0.1757 at 0.6.
TEST_F(SampleSky, TheDomeIsDimmerUnderGlowInTheMainPassOnly)
{
    At(500000.0);
    // Without the haze the dome's material is the last one set.
    CSelfIllumSection* haze = g_Sky.dome->selfIllum;
    g_Sky.dome->selfIllum = nullptr;
    struct Case {
        int glow, water, cube;
        float k;
    } cases[] = {{0, 0, 0, 0.8f}, {1, 0, 0, 0.6f}, {1, 1, 0, 0.8f}, {1, 0, 1, 0.8f}};
    for (const Case& c : cases) {
        g_Glow = c.glow;
        g_WaterPass = c.water;
        g_CubeMapPass = c.cube;
        g_Sky.Draw();
        EXPECT_FLOAT_EQ(g_Sky.dome->material.Ambient.r, c.k) << c.glow << c.water << c.cube;
        // Noon: the sun at y -0.7071 lights the dome with (1 - 0.7071) k.
        EXPECT_NEAR(g_Sky.dome->material.Diffuse.r, 0.29289f * c.k, 1e-4f);
    }
    // Put back so that the sky's Release can reach the section. The checks above are EXPECTs, so a
    // failed one does not skip this line.
    g_Sky.dome->selfIllum = haze;
}

// ---- The glare through the current camera ----

class SkyGlareDraw : public SkyDraw {
protected:
    void SetUp() override
    {
        SkyDraw::SetUp();
        savedCamera_ = g_Game.currentCamera;
        g_Render.screenWidth = 800.0f;
        g_Render.screenHeight = 600.0f;
        g_Render.scaleX = g_Render.scaleY = 1.0f;
        camera_.SetProjection(1.0f, 800.0f / 600.0f, 1.0f, 600.0f);
        // The global now points at a member of the fixture, so TearDown has to restore the old
        // camera before the fixture is destroyed.
        g_Game.currentCamera = &camera_;
        g_GameTimer.gameClock = 500000.0; // noon: the sun at (0, 0.7071, -0.7071) from the eye
        g_GameTimer.realFrameTime = 0.05f;
        // Derives the noon sun for the tests, which call DrawSunGlare without another Update
        // unless they move the clock.
        g_Sky.Update();
    }
    void TearDown() override
    {
        g_Game.currentCamera = savedCamera_;
        g_WaterPass = 0;
        SkyDraw::TearDown();
    }
    void LookAt(const D3DXVECTOR3& direction)
    {
        // An eye away from the origin shows that the sun is placed relative to the camera: looking
        // along its direction centres it.
        const D3DXVECTOR3 eye(10, 2, 30);
        camera_.SetEyeAtUp(eye, eye + direction, D3DXVECTOR3(0, 1, 0));
        NullD3D9().calls.clear();
    }
    static int UserDraws() { return CountNullCalls("DrawPrimitiveUP"); }

    CWorldCamera camera_;
    CWorldCamera* savedCamera_ = nullptr;
};

// A frame of 0.05 s grows the radius by 100, so the first call gives 100, the fourth reaches 400
// and the rest hold it. Turned round, the sun is behind the eye and the target is 0, so four calls
// bring it back down. The glare is still drawn while it shrinks, which is why the record is
// emptied before the last call.
TEST_F(SkyGlareDraw, GlareAndFlaresGrowWhileTheSunIsInView)
{
    LookAt(D3DXVECTOR3(0, 0.7071f, -0.7071f)); // straight at the sun
    g_Sky.glareOccluded = 1;
    g_Sky.DrawSunGlare(); // the first test finds the line clear; the radius starts to grow
    EXPECT_EQ(g_Sky.glareOccluded, 0);
    EXPECT_FLOAT_EQ(g_Sky.glareRadius, 100.0f);
    EXPECT_EQ(UserDraws(), 1 + 8) << "the glare and eight flares";
    for (int i = 0; i < 10; ++i)
        g_Sky.DrawSunGlare();
    EXPECT_NEAR(g_Sky.glareRadius, 400.0f, 0.5f) << "the sun on the screen centre";

    // Looking away: it shrinks to nothing and draws nothing more.
    LookAt(D3DXVECTOR3(0, -0.7071f, 0.7071f));
    for (int i = 0; i < 4; ++i)
        g_Sky.DrawSunGlare();
    EXPECT_EQ(g_Sky.glareRadius, 0.0f);
    NullD3D9().calls.clear();
    g_Sky.DrawSunGlare();
    EXPECT_EQ(UserDraws(), 0);
}

// With g_Water at 2 the reflection draws its glare although glareRadius is 0 and the camera faces
// away from the sun. Culling is CCW there, as a mirrored view reverses the winding of triangles.
TEST_F(SkyGlareDraw, TheReflectionGetsAFixedGlareWithoutFlares)
{
    LookAt(D3DXVECTOR3(0, -0.7071f, 0.7071f)); // the radius stays 0 in the main pass
    g_WaterPass = 1;
    const int savedWater = g_Water;
    g_Water = 2;
    g_Sky.DrawSunGlare();
    EXPECT_EQ(UserDraws(), 1);
    EXPECT_EQ(g_Sky.glareRadius, 0.0f) << "only the main pass eases the radius";
    EXPECT_EQ(dev_.state().renderStates[D3DRS_CULLMODE], static_cast<DWORD>(D3DCULL_CCW));
    g_Water = 1;
    NullD3D9().calls.clear();
    g_Sky.DrawSunGlare();
    EXPECT_EQ(UserDraws(), 0) << "no glare in a plain reflection";
    g_Water = savedWater;
}

// The view is centred on the sun, so one call would give a radius of 100 and nine draws if the
// sun's height were not considered.
TEST_F(SkyGlareDraw, NoGlareOnceTheSunIsDown)
{
    g_GameTimer.gameClock = 1500000.0;
    g_Sky.Update();
    LookAt(D3DXVECTOR3(0, -0.7071f, 0.7071f)); // where the sun is, under the ground
    g_Sky.DrawSunGlare();
    EXPECT_EQ(UserDraws(), 0);
}

} // namespace
