/*
 * Checks how the light manager turns the sky, the game clock and added point lights into device
 * lights and shader constants, with expected values worked out by hand. The fixture saves the
 * global timer and sky, sets a plain daylight sky and initialises the manager; a test then changes
 * the sky or adds lights, calls Tick to get past the update throttle, and reads the result back
 * from the test device. Slots 0 and 1 hold the directional lights, 7 the spot, and 2 to 6 are for
 * point lights. A point light has both a place in pointLights and a slot, and its colour depends
 * on how many updates have run.
 */
#include "engine/LightManager.h"

#include "actors/Vehicle.h"
#include "tests/SceneTestDevice.h"
#include "game/GameTimer.h"
#include "world/Sky.h"

#include <gtest/gtest.h>

namespace {

constexpr float kTol = 1e-5f;

void ExpectColor(const D3DCOLORVALUE& c, float r, float g, float b, float a)
{
    EXPECT_NEAR(c.r, r, kTol);
    EXPECT_NEAR(c.g, g, kTol);
    EXPECT_NEAR(c.b, b, kTol);
    EXPECT_NEAR(c.a, a, kTol);
}

void ExpectVector(const D3DXVECTOR4& v, float x, float y, float z, float w)
{
    EXPECT_NEAR(v.x, x, 1e-3f);
    EXPECT_NEAR(v.y, y, 1e-3f);
    EXPECT_NEAR(v.z, z, 1e-3f);
    EXPECT_NEAR(v.w, w, 1e-3f);
}

class LightManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The timer and sky are globals shared with other tests, so whole copies are kept and put
        // back in TearDown.
        savedTimer_ = g_GameTimer;
        savedSky_ = g_Sky;
        // The clock counts milliseconds while frameTime is in seconds. The throttle looks at the
        // clock; the ages of point lights grow by frameTime.
        g_GameTimer.gameClock = 100000.0;
        g_GameTimer.frameTime = 0.05f;
        // A plain daylight sky; tests change what they look at.
        g_Sky.sunFactor = 1.0f;
        g_Sky.sunColor = {1.0f, 0.8f, 0.6f, 1.0f};
        g_Sky.sunDirection = {0.0f, -0.7071f, 0.7071f};
        g_Sky.ambientFactor = 0.5f;
        g_Sky.ambientColor = {0.3f, 0.3f, 0.4f, 1.0f};
        g_Sky.moonDirection = {0.0f, 0.7071f, 0.7071f};
        g_Sky.nightFactor = 0.0f;
        lights_ = CLightManager();
        ASSERT_EQ(lights_.Init(), 1);
    }
    void TearDown() override
    {
        lights_.Release();
        g_GameTimer = savedTimer_;
        g_Sky = savedSky_;
    }
    // One update past the throttle.
    void Tick()
    {
        // 60 ms is more than the 50 ms the throttle holds back. frameTime stays as it was, so each
        // Tick ages point lights by 0.05 s, not 0.06.
        g_GameTimer.gameClock += 60.0;
        lights_.Update();
    }
    const DeviceState& State() const { return dev_.state(); }

    // Declared before the manager so that it is destroyed after it.
    SceneTestDevice dev_;
    CLightManager lights_;
    CGameTimer savedTimer_;
    CSky savedSky_;
};

TEST_F(LightManagerTest, InitSetsUpTheFixedSlots)
{
    EXPECT_EQ(lights_.lights[0].kind, CLight::kDirectional);
    EXPECT_EQ(lights_.lights[1].kind, CLight::kDirectional);
    EXPECT_EQ(lights_.lights[7].kind, CLight::kSpot);
    // These five slots stay free for point lights, which is why a sixth is refused.
    for (int j = 2; j < 7; ++j)
        EXPECT_FALSE(lights_.lights[j].InUse()) << j;
    EXPECT_EQ(State().lights[0].Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_FLOAT_EQ(State().lights[0].Direction.y, -1.0f);
    EXPECT_TRUE(State().lightEnabled[0]);
    EXPECT_EQ(State().lights[7].Type, D3DLIGHT_SPOT);
    EXPECT_FLOAT_EQ(State().lights[7].Range, 100.0f);
    EXPECT_FLOAT_EQ(State().lights[7].Attenuation2, 0.05f);
    // The spot light is set up but left off, both on the device and in the manager's own record.
    EXPECT_FALSE(State().lightEnabled[7]);
    EXPECT_EQ(lights_.lights[7].enabled, 0);
}

TEST_F(LightManagerTest, UpdateDrivesTheSunAndSkyLightsFromTheSky)
{
    g_Sky.sunDirection = {0.3f, 0.2f, 0.9f}; // above the horizon line the light may take
    g_Sky.sunFactor = 0.5f;
    Tick();
    // The sun colour times the factor 0.5, alpha included: (1, 0.8, 0.6, 1) becomes (0.5, 0.4,
    // 0.3, 0.5).
    ExpectColor(State().lights[0].Diffuse, 0.5f, 0.4f, 0.3f, 0.5f);
    ExpectColor(State().lights[0].Specular, 0.5f, 0.4f, 0.3f, 0.5f);
    EXPECT_FLOAT_EQ(State().lights[0].Direction.x, 0.3f);
    // A light direction may not rise above y = -0.1, so 0.2 is lowered to that. x and z stay as
    // they are; the vector is not normalised again.
    EXPECT_FLOAT_EQ(State().lights[0].Direction.y, -0.1f);
    EXPECT_FLOAT_EQ(State().lights[0].Direction.z, 0.9f);
    ExpectVector(dev_.Vector("DirLight1_Diff"), 0.5f, 0.4f, 0.3f, 0.5f);
    ExpectVector(dev_.Vector("DirLight1_Dir"), 0.3f, -0.1f, 0.9f, 1.0f);
    const D3DXVECTOR4 far = dev_.Vector("DirLight1_Pos"); // far out against the light
    // The position is the limited direction times -100000. Near 90000 neighbouring floats are
    // about 0.008 apart, hence the tolerance of 0.01 here.
    EXPECT_NEAR(far.x, -30000.0f, 0.01f);
    EXPECT_NEAR(far.y, 10000.0f, 0.01f);
    EXPECT_NEAR(far.z, -90000.0f, 0.01f);
    EXPECT_FLOAT_EQ(far.w, 1.0f);
    // Sky light: the ambient colour times the ambient factor; the moon direction lowered likewise.
    ExpectColor(State().lights[1].Diffuse, 0.15f, 0.15f, 0.2f, 0.5f);
    EXPECT_FLOAT_EQ(State().lights[1].Direction.y, -0.1f);
    ExpectVector(dev_.Vector("DirLight2_Spec"), 0.15f, 0.15f, 0.2f, 0.5f);
    // The global ambient takes the sky's colour without the ambient factor, unlike the light in
    // slot 1. Packing drops the fraction: 0.3 * 255 = 76.5 gives 76.
    EXPECT_EQ(State().renderStates[D3DRS_AMBIENT], D3DCOLOR_ARGB(255, 76, 76, 102));
    ExpectVector(dev_.Vector("GlobalAmbient"), 0.3f, 0.3f, 0.4f, 1.0f);
    // The first integer constant counts the directional lights that are on, the second the point
    // lights.
    EXPECT_EQ(State().vsConstantsI[0][0], 2);
    EXPECT_EQ(State().vsConstantsI[1][0], 0);
}

TEST_F(LightManagerTest, LightsOutCountOnlyTheLightsLeftOn)
{
    // A factor of 0 switches the light off rather than leaving it on in black, so the shader's
    // count drops too.
    g_Sky.sunFactor = 0.0f;
    Tick();
    EXPECT_FALSE(State().lightEnabled[0]);
    EXPECT_TRUE(State().lightEnabled[1]);
    EXPECT_EQ(State().vsConstantsI[0][0], 1);
    g_Sky.ambientFactor = 0.0f;
    Tick();
    EXPECT_FALSE(State().lightEnabled[1]);
    EXPECT_EQ(State().vsConstantsI[0][0], 0);
}

TEST_F(LightManagerTest, SkyLightIsLimitedToFullBrightness)
{
    g_Sky.ambientColor = {1.0f, 2.0f, 0.5f, 1.0f};
    g_Sky.ambientFactor = 1.0f;
    Tick();
    // The largest component is 2, so all four are divided by it, alpha included. The hue is kept,
    // where capping each one alone would shift it.
    ExpectColor(State().lights[1].Diffuse, 0.5f, 1.0f, 0.25f, 0.5f);
}

// The ambient colour is multiplied by 2 * min(1, moonY / 2 + 1). A moon at -1 gives 1, at 0 gives
// 2, and at 0.5 the inner 1.25 is cut to 1, so it is again 2. The shader's alpha carries this
// factor; the packed colour has alpha 255 in each case.
TEST_F(LightManagerTest, FogColourFollowsTheMoonHeight)
{
    struct Case {
        float moonY;
        float r, g, b;
        D3DCOLOR packed;
    } cases[] = {
        {-1.0f, 0.3f, 0.3f, 0.4f, D3DCOLOR_ARGB(255, 76, 76, 102)},
        {0.0f, 0.6f, 0.6f, 0.8f, D3DCOLOR_ARGB(255, 153, 153, 204)},
        {0.5f, 0.6f, 0.6f, 0.8f, D3DCOLOR_ARGB(255, 153, 153, 204)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moonY);
        g_Sky.moonDirection = {0.0f, c.moonY, 0.0f};
        Tick();
        ExpectVector(dev_.Vector("FogColor"), c.r, c.g, c.b, 2.0f * std::min(1.0f, c.moonY * 0.5f + 1.0f));
        EXPECT_EQ(State().renderStates[D3DRS_FOGCOLOR], c.packed);
    }
    // A bright sky caps r, g and b, not alpha.
    g_Sky.ambientColor = {0.8f, 0.4f, 0.2f, 1.0f};
    g_Sky.moonDirection = {0.0f, 0.0f, 0.0f};
    Tick();
    // Here each component is capped alone: 0.8 * 2 = 1.6 becomes 1, while 0.4 and 0.2 simply
    // double.
    ExpectVector(dev_.Vector("FogColor"), 1.0f, 0.8f, 0.4f, 2.0f);
    const float black[4] = {0, 0, 0, 1};
    lights_.SetFogColor(black);
    EXPECT_EQ(State().renderStates[D3DRS_FOGCOLOR], D3DCOLOR_ARGB(255, 0, 0, 0));
    // No update runs in between, so the manager must have kept the last colour worked out from the
    // sky; SetFogColor does not overwrite it.
    lights_.RestoreFogColor();
    ExpectVector(dev_.Vector("FogColor"), 1.0f, 0.8f, 0.4f, 2.0f);
}

TEST_F(LightManagerTest, UpdatesAreThrottledButNotFrozenByAClockSetBack)
{
    Tick();
    g_Sky.sunFactor = 0.25f;
    g_GameTimer.gameClock += 50.0; // 0.05 s: not yet
    lights_.Update();
    EXPECT_NEAR(State().lights[0].Diffuse.r, 1.0f, kTol);
    // Now 51 ms have passed since the last update that ran. The refused call at 50 ms did not
    // restart the wait.
    g_GameTimer.gameClock += 1.0;
    lights_.Update();
    EXPECT_NEAR(State().lights[0].Diffuse.r, 0.25f, kTol);

    // A profile with an earlier clock is loaded: the next frame updates at once.
    g_Sky.sunFactor = 0.75f;
    // This is before the stored stamp of the last update. Simply waiting for stamp + 50 would
    // freeze the lights for some 30 seconds of play; instead the update runs and the stamp takes
    // the earlier clock.
    g_GameTimer.gameClock = 70000.0;
    lights_.Update();
    EXPECT_NEAR(State().lights[0].Diffuse.r, 0.75f, kTol);
    EXPECT_EQ(lights_.stamp, 70000u);
}

TEST_F(LightManagerTest, PointLightsFadeInAndOutOverATenthOfASecond)
{
    const D3DXVECTOR3 pos(1.0f, 2.0f, 3.0f);
    const float colour[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    int owner = 0;
    const int i = lights_.AddPointLight(&pos, colour, 10.0f, &owner);
    ASSERT_EQ(i, 0);
    // The returned index is a place in pointLights, and that entry holds the light slot. The
    // remove call takes the place, the device the slot.
    const int slot = lights_.pointLights[i];
    EXPECT_EQ(slot, 2); // the lowest slot the fixed lights leave free
    EXPECT_EQ(State().lights[slot].Type, D3DLIGHT_POINT);
    EXPECT_TRUE(State().lightEnabled[slot]);
    // Until its first update a new light is black with alpha 1; the update at age 0 then brings
    // alpha to 0 as well.
    ExpectColor(State().lights[slot].Diffuse, 0, 0, 0, 1);

    struct Step {
        float age;          // age when the update runs
        float r, g, b, a;   // colour it leaves
    };
    // An update colours by the current age and only then adds frameTime, so the first one still
    // leaves black. The share is age / 0.1, limited to 1: age 0.05 gives half of (1, 0.5, 0, 1).
    const Step fadeIn[] = {{0.0f, 0, 0, 0, 0}, {0.05f, 0.5f, 0.25f, 0, 0.5f}, {0.1f, 1, 0.5f, 0, 1},
                           {0.15f, 1, 0.5f, 0, 1}};
    for (const Step& s : fadeIn) {
        SCOPED_TRACE(s.age);
        EXPECT_NEAR(lights_.pointAges[i], s.age, kTol);
        Tick();
        ExpectColor(State().lights[slot].Diffuse, s.r, s.g, s.b, s.a);
        ExpectColor(State().lights[slot].Specular, s.r, s.g, s.b, s.a);
    }

    // Removal only starts the fade-out: the age restarts at 0 and the share becomes 1 - age / 0.1.
    // The light keeps its place and slot until an update finds the age at 0.1.
    EXPECT_EQ(lights_.RemovePointLight(i), i);
    EXPECT_EQ(lights_.pointAges[i], 0.0f);
    const Step fadeOut[] = {{0.0f, 1, 0.5f, 0, 1}, {0.05f, 0.5f, 0.25f, 0, 0.5f}};
    for (const Step& s : fadeOut) {
        SCOPED_TRACE(s.age);
        Tick();
        ExpectColor(State().lights[slot].Diffuse, s.r, s.g, s.b, s.a);
    }
    EXPECT_EQ(lights_.pointCount, 1);
    Tick(); // its age has reached 0.1
    EXPECT_EQ(lights_.pointCount, 0);
    EXPECT_EQ(lights_.pointLights[i], -1);
    EXPECT_FALSE(lights_.lights[slot].InUse());
    EXPECT_FALSE(State().lightEnabled[slot]);
}

TEST_F(LightManagerTest, PointLightAgesAdvanceOnlyWithGameTime)
{
    const D3DXVECTOR3 pos(0, 0, 0);
    const float colour[4] = {1, 1, 1, 1};
    int owner = 0;
    const int i = lights_.AddPointLight(&pos, colour, 10.0f, &owner);
    // The clock still moves, so both updates run; with no frame time the age stays 0. Alpha 0
    // below shows that they ran, since a newly added light has alpha 1.
    g_GameTimer.frameTime = 0.0f; // paused
    Tick();
    Tick();
    EXPECT_EQ(lights_.pointAges[i], 0.0f);
    ExpectColor(State().lights[lights_.pointLights[i]].Diffuse, 0, 0, 0, 0);
}

TEST_F(LightManagerTest, ASixthPointLightIsRefusedAndFreedPlacesAreReused)
{
    const D3DXVECTOR3 pos(0, 0, 0);
    const float colour[4] = {1, 1, 1, 1};
    int owner = 0;
    for (int k = 0; k < kMaxPointLights; ++k)
        EXPECT_EQ(lights_.AddPointLight(&pos, colour, 5.0f, &owner), k);
    EXPECT_EQ(lights_.AddPointLight(&pos, colour, 5.0f, &owner), -1);
    EXPECT_EQ(lights_.pointCount, kMaxPointLights);
    // The fixed slots are untouched.
    EXPECT_EQ(lights_.lights[7].kind, CLight::kSpot);

    lights_.RemovePointLight(2);
    lights_.RemovePointLight(2); // again: nothing more happens
    // 7 is a light slot but not a place in pointLights, so the spot light can't be removed this
    // way.
    lights_.RemovePointLight(7); // out of range: nothing
    lights_.RemovePointLight(-1);
    // Three updates see the ages 0, 0.05 and 0.1; the third frees the place.
    Tick();
    Tick();
    Tick();
    EXPECT_EQ(lights_.pointCount, 4);
    EXPECT_EQ(lights_.AddPointLight(&pos, colour, 5.0f, &owner), 2);
    // Place 2 gets slot 4 again, the lowest one free while the other four lights hold 2, 3, 5 and
    // 6.
    EXPECT_EQ(lights_.pointLights[2], 4);
}

TEST_F(LightManagerTest, NearbyLightsReachTheObjectsBounds)
{
    const float colour[4] = {1, 0.5f, 0.25f, 1};
    int owner = 0;
    // A light counts when its distance is within its range plus the object's radius. With range
    // 10, a radius of 4.5 reaches 14.5 and takes in both; a radius of 3 reaches 13, so only the
    // light at 12 is left.
    const D3DXVECTOR3 near(12.0f, 0.0f, 0.0f), far(0.0f, 0.0f, 14.0f);
    lights_.AddPointLight(&far, colour, 10.0f, &owner);
    lights_.AddPointLight(&near, colour, 10.0f, &owner);
    // Three updates bring the lights to full colour, so the entries below hold the colours as
    // given.
    Tick();
    Tick();
    Tick();
    const D3DXVECTOR3 centre(0, 0, 0);
    LightSet set{};
    // A larger object reaches the far one too, in light order.
    lights_.GetNearbyLights(&centre, 4.5f, &set);
    EXPECT_EQ(set.directionalCount, 2);
    ASSERT_EQ(set.pointCount, 2);
    // Point lights start at entry 2. The first two places stay blank even though directionalCount
    // is 2.
    EXPECT_EQ(set.entries[2].light, lights_.pointLights[0]);
    EXPECT_EQ(set.entries[3].light, lights_.pointLights[1]);
    // Filled again for a smaller one: what the last fill left behind is gone, as from a cleared set.
    lights_.GetNearbyLights(&centre, 3.0f, &set);
    EXPECT_EQ(set.directionalCount, 2);
    ASSERT_EQ(set.pointCount, 1);
    const LightSetEntry& e = set.entries[2];
    EXPECT_EQ(e.light, lights_.pointLights[1]);
    EXPECT_FLOAT_EQ(e.position[0], 12.0f);
    // The fourth component of the position carries the light's range.
    EXPECT_FLOAT_EQ(e.position[3], 10.0f);
    EXPECT_FLOAT_EQ(e.diffuse[1], 0.5f);
    EXPECT_FLOAT_EQ(e.diffuse[3], 0.0f); // attenuation 1 of a point light
    EXPECT_FLOAT_EQ(e.specular[2], 0.25f);
    const LightSetEntry none{};
    // Entry 3 held the far light after the first fill; the byte comparison shows that it was
    // cleared and not just left outside the count.
    for (int k : {0, 1, 3, 4})
        EXPECT_EQ(std::memcmp(&set.entries[k], &none, sizeof none), 0) << "entry " << k;
}

TEST_F(LightManagerTest, ApplyLightSetSwitchesOnlyTheSetsLights)
{
    const float colour[4] = {1, 1, 1, 1};
    int owner = 0;
    const D3DXVECTOR3 a(0, 0, 0), b(100, 0, 0);
    lights_.AddPointLight(&a, colour, 10.0f, &owner);
    lights_.AddPointLight(&b, colour, 10.0f, &owner);
    const int slotA = lights_.pointLights[0], slotB = lights_.pointLights[1];
    // Two updates leave the lights at age 0.05 when coloured, half bright, which is why the
    // diffuse constant below is 0.5.
    Tick();
    Tick();
    LightSet set;
    lights_.GetNearbyLights(&a, 1.0f, &set);
    lights_.ApplyLightSet(&set);
    EXPECT_TRUE(State().lightEnabled[slotA]);
    EXPECT_FALSE(State().lightEnabled[slotB]);
    EXPECT_EQ(State().vsConstantsI[0][0], 2);
    EXPECT_EQ(State().vsConstantsI[1][0], 1);
    ExpectVector(dev_.Vector("PntLight_Pos[0]"), 0, 0, 0, 10);
    ExpectVector(dev_.Vector("PntLight_Diff[0]"), 0.5f, 0.5f, 0.5f, 0);

    // A set with a slot that was freed since it was gathered enables nothing there.
    set.entries[2].light = 5;
    // Slot 5 was never taken, so it stays off. The light of slotA goes off as well, because the
    // set no longer names it.
    lights_.ApplyLightSet(&set);
    EXPECT_FALSE(State().lightEnabled[5]);
    EXPECT_FALSE(State().lightEnabled[slotA]);

    // A null set counts as an empty one: the point lights are switched off.
    lights_.ApplyLightSet(nullptr);
    EXPECT_FALSE(State().lightEnabled[slotA]);
    EXPECT_FALSE(State().lightEnabled[slotB]);
}

TEST_F(LightManagerTest, LightColourAtAPointFallsOffWithDistance)
{
    const float colour[4] = {1, 0.5f, 0, 1};
    int owner = 0;
    const D3DXVECTOR3 pos(0, 0, 0);
    lights_.AddPointLight(&pos, colour, 10.0f, &owner);
    Tick();
    Tick();
    Tick();
    float out[4];
    const D3DXVECTOR3 at(5, 0, 0), outside(10, 0, 0);
    lights_.GetLightColorAt(out, &at);
    // At 5 of a range of 10 half the colour arrives. Alpha starts from 1 and the light's share is
    // added, giving 1.5; at the full range the colour is 0 and alpha just 1. The sun and sky
    // lights are not part of the sum.
    EXPECT_NEAR(out[0], 0.5f, kTol);
    EXPECT_NEAR(out[1], 0.25f, kTol);
    EXPECT_NEAR(out[2], 0.0f, kTol);
    EXPECT_NEAR(out[3], 1.5f, kTol);
    lights_.GetLightColorAt(out, &outside);
    EXPECT_FLOAT_EQ(out[0], 0.0f);
    EXPECT_FLOAT_EQ(out[3], 1.0f);
    lights_.GetLightColorAt(out, &pos);
    EXPECT_NEAR(out[0], 1.0f, kTol);
}

TEST_F(LightManagerTest, SavedDirectionalLightsComeBack)
{
    Tick();
    // Saved after an update, so the copies hold the sky's values and not those set by Init.
    lights_.SaveDirLight1();
    lights_.SaveDirLight2();
    const float red[4] = {1, 0, 0, 1};
    const D3DXVECTOR3 down(0, -1, 0);
    lights_.SetDirLight1Color(red);
    lights_.SetDirLight1Direction(&down);
    lights_.SetDirLight1Enabled(0);
    lights_.SetDirLight2Color(red);
    EXPECT_FALSE(State().lightEnabled[0]);
    lights_.RestoreDirLight1();
    lights_.RestoreDirLight2();
    ExpectColor(State().lights[0].Diffuse, 1.0f, 0.8f, 0.6f, 1.0f);
    // Restoring brings back the direction and the on state as well as the colour, and writes the
    // shader constant again.
    EXPECT_NEAR(State().lights[0].Direction.z, 0.7071f, kTol);
    EXPECT_TRUE(State().lightEnabled[0]);
    ExpectColor(State().lights[1].Diffuse, 0.15f, 0.15f, 0.2f, 0.5f);
    ExpectVector(dev_.Vector("DirLight1_Diff"), 1.0f, 0.8f, 0.6f, 1.0f);
}

TEST_F(LightManagerTest, TheHeadlightNeedsAPlayerCarWithItsLampAtNight)
{
    CVehicle car;
    struct Case {
        const char* what;
        bool hasCar;
        int lightIndex; // -1: the car's lamps hold no scene light
        float night;
        bool on;
    };
    const Case cases[] = {
        {"no player car", false, 0, 1.0f, false},
        {"a player car without its lamp's light", true, -1, 1.0f, false},
        {"the player car's lamp at night", true, 7, 1.0f, true},
        {"the player car's lamp at dusk", true, 7, 0.5f, false},
        {"the player car's lamp by day", true, 7, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 7 is the spot light's slot. Night at 0.5 is not enough and 1 is; the factor is read when
        // EnableSpotLight is called, so no update is needed.
        car.lightIndex = c.lightIndex;
        g_PlayerCar = c.hasCar ? &car : nullptr;
        g_Sky.nightFactor = c.night;
        lights_.EnableSpotLight();
        EXPECT_EQ(State().lightEnabled[7], c.on);
        lights_.DisableSpotLight();
        EXPECT_FALSE(State().lightEnabled[7]);
    }
    // The global points at a local car, so it is cleared before the car goes out of scope.
    g_PlayerCar = nullptr;
}

TEST_F(LightManagerTest, AResetSwitchesEveryUsedSlotOffAndOnAndReleaseFreesThem)
{
    const float colour[4] = {1, 1, 1, 1};
    int owner = 0;
    const D3DXVECTOR3 pos(0, 0, 0);
    lights_.AddPointLight(&pos, colour, 10.0f, &owner);
    lights_.DisableAll();
    for (int j = 0; j < kLightSlotCount; ++j)
        EXPECT_FALSE(State().lightEnabled[j]) << j;
    // DisableAll switches the device lights off but keeps the slots in use, and that is how
    // EnableAll knows which to switch on. It includes the spot light in slot 7, which Init had
    // left off.
    lights_.EnableAll();
    for (int j : {0, 1, 2, 7})
        EXPECT_TRUE(State().lightEnabled[j]) << j;
    EXPECT_FALSE(State().lightEnabled[3]);
    // TearDown releases again, so Release has to work on slots that are already free.
    lights_.Release();
    for (int j = 0; j < kLightSlotCount; ++j) {
        EXPECT_FALSE(State().lightEnabled[j]) << j;
        EXPECT_FALSE(lights_.lights[j].InUse()) << j;
    }
    EXPECT_EQ(lights_.pointCount, 0);
}

TEST(LightManagerWithoutDevice, WorksHeadlessAndStartsWithWhiteColours)
{
    // With no test device set up, each call has to do its bookkeeping without one: the point light
    // still gets place 0. A null owner is accepted.
    CLightManager lights;
    EXPECT_FLOAT_EQ(lights.savedColor1[0], 1.0f);
    EXPECT_FLOAT_EQ(lights.pointColors[4][3], 1.0f);
    EXPECT_EQ(lights.Init(), 1);
    lights.Update();
    const D3DXVECTOR3 pos(0, 0, 0);
    const float colour[4] = {1, 1, 1, 1};
    EXPECT_EQ(lights.AddPointLight(&pos, colour, 10.0f, nullptr), 0);
    lights.ApplyLightSet(nullptr);
    lights.Release();
}

} // namespace
