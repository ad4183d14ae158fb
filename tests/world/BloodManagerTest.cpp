/*
 * Drives the blood manager frame by frame over flat ground and follows a splash through flight,
 * landing, growth, fading and end, along with the vertex counts built for drawing. The fixture
 * sets up the globals involved: ground height, camera, sun factor and frame time. A test adds a
 * splash, keeps the returned pointer and advances time through Run. That pointer is still read
 * after the splash has ended, so the tests rely on splash records staying in place.
 */
#include "world/BloodManager.h"

#include "engine/LightManager.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "world/Landscape.h"
#include "world/Sky.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

// A flat landscape 3 m up, the camera close by.
class BloodTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(g_Landscape.SetGrid(LandscapeGrid{10, 1, 10, 10.0f, 10.0f}), 1);
        // The whole grid is raised, so a splash finds the ground at 3 wherever it drifts.
        std::fill(g_Landscape.altitude.get(), g_Landscape.altitude.get() + kLandscapeGridCells, 3.0f);
        // A fixed seed makes anything drawn from rand repeat from run to run.
        std::srand(11);
        const D3DXVECTOR3 eye(0.0f, 6.0f, -10.0f), at(0.0f, 3.0f, 0.0f);
        CWorldCamera& camera = g_Game.cameras[CGame::kMainCamera];
        camera.Init(&eye, &at, 1.5707963f, 4.0f / 3.0f, 0.5f, 1000.0f, 0);
        g_Game.currentCamera = &camera;
        g_Sky.sunFactor = 1.0f;
        blood = std::make_unique<CBloodManager>();
    }
    void TearDown() override
    {
        // The heights go back to zero while the grid is still held, before Release.
        std::fill(g_Landscape.altitude.get(), g_Landscape.altitude.get() + kLandscapeGridCells, 0.0f);
        g_Landscape.Release();
        g_Game.cameras[CGame::kMainCamera].ReleaseFont();
        // The pointer was set to the main camera in SetUp; clearing it leaves later tests without
        // a current camera.
        g_Game.currentCamera = nullptr;
    }

    // Time moves in whole steps and the last one may overshoot: 0.05 s at the default step makes
    // two updates, about 0.067 s in all.
    void Run(float seconds, float step = 1.0f / 30.0f)
    {
        g_GameTimer.frameTime = step;
        for (float t = 0.0f; t < seconds; t += step)
            blood->Update();
    }

    std::unique_ptr<CBloodManager> blood;
};

TEST_F(BloodTest, SplashFallsLandsOnTheGroundAndStays)
{
    const float p[3] = {0.0f, 3.0f, 0.0f}, still[3] = {0, 0, 0}, red[4] = {0.5f, 0, 0, 1};
    BloodSplash* s = blood->AddSplash(p, still, red);
    ASSERT_NE(s, nullptr);
    // A splash starts half a metre above the point it is given.
    EXPECT_FLOAT_EQ(s->position[1], 3.5f);
    EXPECT_FLOAT_EQ(s->size, 0.25f);
    EXPECT_GE(s->life, 10.0f);
    EXPECT_LE(s->life, 20.0f);
    Run(0.05f);
    EXPECT_FALSE(s->landed);
    EXPECT_GT(blood->flyingVertexCount, 0) << "an airborne splash is drawn as a quad";
    Run(3.0f);
    ASSERT_TRUE(s->landed);
    // A landed splash rests 0.05 above the ground height of 3.
    EXPECT_FLOAT_EQ(s->position[1], 3.05f);
    EXPECT_EQ(blood->flyingVertexCount, 0);
    // The one splash has moved from the flying vertices to the ground vertices, as a single quad
    // of four.
    EXPECT_EQ(blood->groundVertexCount, 4);
    const float x = s->position[0], z = s->position[2];
    Run(1.0f);
    EXPECT_FLOAT_EQ(s->position[0], x);
    EXPECT_FLOAT_EQ(s->position[2], z);
    EXPECT_FLOAT_EQ(s->position[1], 3.05f);
}

TEST_F(BloodTest, StainGrowsEarlyFadesLateAndEnds)
{
    // Starting at 2.6 + 0.5 = 3.1, the splash is just above its resting height and lands almost at
    // once, so nearly its whole life is spent as a stain.
    const float p[3] = {0.0f, 2.6f, 0.0f}, still[3] = {0, 0, 0}, red[4] = {0.5f, 0, 0, 1};
    BloodSplash* s = blood->AddSplash(p, still, red);
    ASSERT_NE(s, nullptr);
    const float life = s->life;
    // The runs add up to about 0.1, 0.27, 0.37, 0.82 and 1.02 of the life: within the first
    // quarter, just past it, in the steady middle, in the last quarter and past the end.
    Run(0.1f * life);
    const float early = s->size;
    EXPECT_GT(early, 0.25f);
    Run(0.17f * life);
    const float grown = s->size;
    EXPECT_GT(grown, early);
    Run(0.1f * life);
    EXPECT_FLOAT_EQ(s->size, grown) << "no growth after the first quarter";
    // 0.375 alpha until the last quarter, then falling.
    const std::uint32_t held = s->groundQuad[0].diffuse >> 24;
    EXPECT_NEAR(static_cast<int>(held), static_cast<int>(0.375f * 255.0f), 1);
    Run(0.45f * life);
    const std::uint32_t fading = s->groundQuad[0].diffuse >> 24;
    EXPECT_LT(fading, held);
    Run(0.2f * life);
    EXPECT_FALSE(s->active);
    EXPECT_FALSE(s->groundQuadBuilt);
    EXPECT_EQ(blood->groundVertexCount, 0);
}

TEST_F(BloodTest, StainShapeFollowsTheLandingSpeed)
{
    struct Case {
        const char* what;
        float speed; // sideways at landing
        float stretch;
    };
    const Case cases[] = {{"slow: square", 0.0f, 0.0f}, {"fast: stretched to the cap", 40.0f, 2.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        blood->Clear();
        // 2.5 + 0.5 puts the start at ground height, so the first update already lands the splash
        // and the speed set below is still its landing speed.
        const float p[3] = {0.0f, 2.5f, 0.0f}, v[3] = {0, 0, 0}, red[4] = {0.5f, 0, 0, 1};
        BloodSplash* s = blood->AddSplash(p, v, red);
        ASSERT_NE(s, nullptr);
        // The velocity is written after AddSplash, so the landing speed is exactly this one
        // whatever AddSplash made of its argument.
        s->velocity[0] = c.speed;
        s->velocity[1] = -20.0f;
        s->velocity[2] = 0.0f;
        Run(1.0f / 30.0f);
        ASSERT_TRUE(s->landed);
        // Adding the two differences gives the edge's true length only because the edge runs along
        // one axis, as it does for motion along x.
        const float width = std::fabs(s->groundQuad[2].position[2] - s->groundQuad[0].position[2]) +
                            std::fabs(s->groundQuad[2].position[0] - s->groundQuad[0].position[0]);
        const float length = std::hypot(s->groundQuad[1].position[0] - s->groundQuad[0].position[0],
                                        s->groundQuad[1].position[2] - s->groundQuad[0].position[2]);
        // The size is half the width of the stain; speed lengthens it along the other edge only,
        // here by no more than 2.
        EXPECT_NEAR(width, 2.0f * s->size, 1e-3f);
        EXPECT_NEAR(length, 2.0f * s->size + c.stretch, 1e-3f);
    }
}

TEST_F(BloodTest, FarSplashIsSimulatedButNotDrawn)
{
    // The splash is about 110 m from the camera, which stands at z = -10.
    const float p[3] = {0.0f, 3.0f, 100.0f}, still[3] = {0, 0, 0}, red[4] = {0.5f, 0, 0, 1};
    BloodSplash* s = blood->AddSplash(p, still, red);
    ASSERT_NE(s, nullptr);
    Run(3.0f);
    EXPECT_TRUE(s->landed);
    EXPECT_EQ(blood->flyingVertexCount + blood->groundVertexCount, 0);
}

TEST_F(BloodTest, AtMost512SplashesAndBufferRoom)
{
    const float p[3] = {0.0f, 3.0f, 0.0f}, still[3] = {0, 0, 0}, red[4] = {0.5f, 0, 0, 1};
    for (int i = 0; i < kMaxBloodSplashes; ++i)
        ASSERT_NE(blood->AddSplash(p, still, red), nullptr) << i;
    // A full manager turns the new splash away and does not recycle an old one.
    EXPECT_EQ(blood->AddSplash(p, still, red), nullptr);
    Run(3.0f);
    EXPECT_LT(blood->groundVertexCount, kBloodVertexCapacity);
    EXPECT_EQ(blood->groundVertexCount % 4, 0);
    // Clearing frees the places at once, without waiting for the stains to run out.
    blood->Clear();
    EXPECT_NE(blood->AddSplash(p, still, red), nullptr);
}

} // namespace
