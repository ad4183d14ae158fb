/*
 * Drives the global g_SurfaceMarkManager on a test device and checks its skid tracks and water
 * ripples. Time passes when Step writes g_GameTimer.frameTime and calls Update, and results are
 * read straight from the marks' vertices or from the draw calls recorded by NullD3D9(). The
 * manager, the current camera and the sky's night factor are globals, so SetUp and TearDown
 * bracket each test and a test that builds several scenes calls Clear in between.
 */
#include "world/SurfaceMarkManager.h"

#include "engine/D3DRender.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "tests/SceneTestDevice.h"
#include "world/Landscape.h"
#include "world/Sky.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

// Marks on the empty landscape (flat at its base height) seen by a camera above the origin.
class SurfaceMarkTest : public ::testing::Test {
protected:
    SceneTestDevice device{false};
    CWorldCamera camera;
    CWorldCamera* savedCamera = nullptr;
    CSurfaceMarkManager& sm = g_SurfaceMarkManager;
    float ground = 0.0f;

    void SetUp() override
    {
        // A fixed seed makes anything drawn from std::rand repeat from run to run.
        std::srand(3);
        savedCamera = g_Game.currentCamera;
        camera.SetProjection(1.2f, 4.0f / 3.0f, 0.5f, 1000.0f);
        camera.SetEyeAtUp(D3DXVECTOR3(0, 5, -10), D3DXVECTOR3(0, 0, 10), D3DXVECTOR3(0, 1, 0));
        g_Game.currentCamera = &camera;
        ASSERT_EQ(sm.Init(), 1);
        const float origin[3] = {0, 0, 0};
        ground = g_Landscape.GetExactAltitude(origin);
        // Recording starts after Init with an emptied list, so a test counts just its own draws.
        NullD3D9().recordUserDraws = true;
        NullD3D9().userDraws.clear();
    }
    void TearDown() override
    {
        NullD3D9().recordUserDraws = false;
        NullD3D9().userDraws.clear();
        sm.Release();
        // The camera is a member of the fixture, so the global pointer must let go of it before
        // the fixture is destroyed.
        g_Game.currentCamera = savedCamera;
        g_Sky.nightFactor = 0.0f;
    }
    // Each Update sees the same dt, so dt * frames seconds pass in total; one large dt ages the
    // marks in a single Update.
    void Step(float dt, int frames = 1)
    {
        g_GameTimer.frameTime = dt;
        for (int i = 0; i < frames; ++i)
            sm.Update();
    }
    static unsigned Alpha(const GroundVertex& v) { return v.diffuse >> 24; }
    // A straight track along +z with n segments of the given intensity.
    SkidTrack* Track(int n, float intensity = 1.0f)
    {
        SkidTrack* t = sm.NewSkidTrack();
        for (int i = 0; i < n && t; ++i) {
            // The height of 7 is deliberately off the ground, so the check below can pass only if
            // AddSegment rewrites p.
            float p[3] = {0.0f, 7.0f, static_cast<float>(i)};
            t->AddSegment(p, intensity);
            if (i < SkidTrack::kMaxSegments) {
                EXPECT_FLOAT_EQ(p[1], ground + 0.1f); // the caller's point is put on the ground
            }
        }
        return t;
    }
};

TEST_F(SurfaceMarkTest, TrackIsAStripAcrossItsPathThatFadesInFromItsStart)
{
    SkidTrack* t = Track(3);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->segmentCount, 3);
    // The first segment was rebuilt across the path, transparent.
    EXPECT_EQ(Alpha(t->vertices[0]), 0u);
    EXPECT_EQ(Alpha(t->vertices[1]), 0u);
    for (int s = 0; s < 3; ++s) {
        const GroundVertex& l = t->vertices[2 * s];
        const GroundVertex& r = t->vertices[2 * s + 1];
        EXPECT_NEAR(std::fabs(l.position[0] - r.position[0]), 0.2f, 1e-4f) << s; // 0.2 wide, across z
        EXPECT_NEAR(l.position[2], r.position[2], 1e-4f) << s;
    }
    // Vertices come in pairs per segment, so vertex 4 opens the third one: 0.25 * 255 = 63.75, cut
    // to 63.
    EXPECT_EQ(Alpha(t->vertices[4]), static_cast<unsigned>(0.25f * 255.0f));
}

TEST_F(SurfaceMarkTest, TrackTakesAtMostSixtyFourSegments)
{
    SkidTrack* t = Track(SkidTrack::kMaxSegments + 1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->segmentCount, SkidTrack::kMaxSegments);
}

TEST_F(SurfaceMarkTest, TrackFadesFromSixToTenSeconds)
{
    struct Case {
        float age;
        bool active;
        float share; // of the segments' own alpha
    };
    const Case cases[] = {{5.9f, true, 1.0f}, {7.0f, true, 0.75f}, {9.0f, true, 0.25f}, {10.05f, false, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.age);
        sm.Clear();
        SkidTrack* t = Track(4, 0.8f);
        Step(c.age);
        EXPECT_EQ(t->active != 0, c.active);
        if (!c.active) {
            EXPECT_EQ(t->segmentCount, 0);
            continue;
        }
        // Vertex 6 opens the fourth segment, whose own alpha is 0.8 * 0.25 * 255 = 51. The share
        // falls linearly from 6 s to 10 s, so at 7 s it is 3/4 and the result 38.
        const int expected = static_cast<int>(0.8f * 0.25f * 255.0f * c.share);
        EXPECT_NEAR(static_cast<int>(Alpha(t->vertices[6])), expected, 1);
    }
}

TEST_F(SurfaceMarkTest, EndedTrackTakesNoSegmentsFromTheCarStillHoldingIt)
{
    SkidTrack* t = Track(2);
    // Past the ten second life the slot is inactive, yet t still points to it, as a car's pointer
    // would.
    Step(10.5f);
    float p[3] = {0, 0, 5};
    t->AddSegment(p, 1.0f);
    EXPECT_EQ(t->segmentCount, 0);
}

TEST_F(SurfaceMarkTest, OnlyTracksOfTwoSegmentsOrMoreAreDrawn)
{
    Track(1);
    Track(2);
    Track(5);
    sm.DrawSkidMarks();
    const auto& draws = NullD3D9().userDraws;
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].type, D3DPT_TRIANGLESTRIP);
    // A strip of n segments has 2n vertices and 2n - 2 triangles: 2 for two segments, 8 for five.
    EXPECT_EQ(draws[0].primitiveCount, 2u);
    EXPECT_EQ(draws[1].primitiveCount, 8u);
    EXPECT_EQ(draws[1].stride, 24u);
}

TEST_F(SurfaceMarkTest, PoolsOfSixtyFourRefuseTheNext)
{
    const float p[3] = {0, 0, 5};
    for (int i = 0; i < CSurfaceMarkManager::kMaxTracks; ++i)
        ASSERT_NE(sm.NewSkidTrack(), nullptr);
    EXPECT_EQ(sm.NewSkidTrack(), nullptr);
    // The circles have a pool of their own: all of them still fit while the tracks are used up.
    for (int i = 0; i < CSurfaceMarkManager::kMaxCircles; ++i)
        ASSERT_NE(sm.AddWaterCircle(p), nullptr);
    EXPECT_EQ(sm.AddWaterCircle(p), nullptr);
    sm.Clear();
    EXPECT_NE(sm.NewSkidTrack(), nullptr);
}

TEST_F(SurfaceMarkTest, RippleGrowsFastThenSlowAndIsDimmerAtNight)
{
    const float p[3] = {0, -3, 5};
    WaterCircle* c = sm.AddWaterCircle(p);
    ASSERT_NE(c, nullptr);
    EXPECT_FLOAT_EQ(c->position[1], g_Landscape.WaterLevel());
    EXPECT_GE(c->radius, 0.1f);
    EXPECT_LE(c->radius, 0.6f);
    float r = c->radius;
    Step(0.1f);
    const float early = c->radius - r;
    // These steps bring the age to 3.7 s, so the last growth is measured just before the 4 s end.
    Step(0.1f, 36);
    r = c->radius;
    Step(0.1f);
    EXPECT_GT(early, 5.0f * (c->radius - r));

    sm.Clear();
    g_Sky.nightFactor = 0.0f;
    c = sm.AddWaterCircle(p);
    Step(0.5f);
    const unsigned dayBlue = c->vertices[0].diffuse & 0xFF;
    sm.Clear();
    g_Sky.nightFactor = 1.0f;
    c = sm.AddWaterCircle(p);
    Step(0.5f);
    const unsigned nightBlue = c->vertices[0].diffuse & 0xFF;
    EXPECT_NEAR(static_cast<float>(nightBlue), 0.4f * static_cast<float>(dayBlue), 1.0f);
    Step(3.6f);
    EXPECT_EQ(c->active, 0); // 4 s
}

} // namespace
