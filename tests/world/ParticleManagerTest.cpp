#include "world/ParticleManager.h"

#include "engine/D3DRender.h"
#include "engine/NameTables.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "tests/SceneTestDevice.h"
#include "world/EffectSections.h"
#include "world/StaticObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Particles in front of a camera at the origin looking down +z, on a null device, with a fake clock.
class ParticleTest : public ::testing::Test {
protected:
    SceneTestDevice device;
    CWorldCamera camera;
    CWorldCamera* savedCamera = nullptr;
    CParticleManager& pm = g_ParticleManager;

    void SetUp() override
    {
        // The draws are counted from the null device's record, which it keeps only when asked.
        NullD3D9().recordCalls = true;
        std::srand(1);
        savedCamera = g_Game.currentCamera;
        camera.SetProjection(1.2f, 4.0f / 3.0f, 0.5f, 1000.0f);
        camera.SetEyeAtUp(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1), D3DXVECTOR3(0, 1, 0));
        g_Game.currentCamera = &camera;
        g_Render.shaderVS11 = 1;
        ASSERT_EQ(pm.Init(), 1);
    }
    void TearDown() override
    {
        NullD3D9().recordCalls = false;
        pm.Release();
        g_Game.currentCamera = savedCamera;
    }
    void Step(float dt, int frames = 1)
    {
        g_GameTimer.frameTime = dt;
        for (int i = 0; i < frames; ++i)
            pm.Update();
    }
    void AddDustAt(float x, float y, float z, float size = 1.0f, float life = 10.0f, float alpha = 0.6f)
    {
        const float p[3] = {x, y, z}, v[3] = {0, 0, 0}, c[4] = {0.5f, 0.5f, 0.5f, alpha};
        pm.AddDust(p, v, size, life, 0.0f, c);
    }
    std::vector<LightVertex> Quads(IDirect3DVertexBuffer9* buffer, int count)
    {
        void* data = nullptr;
        std::vector<LightVertex> out;
        if (buffer->Lock(0, 0, &data, D3DLOCK_READONLY) == D3D_OK) {
            auto* v = static_cast<LightVertex*>(data);
            out.assign(v, v + 4 * count);
            buffer->Unlock();
        }
        return out;
    }
};

TEST_F(ParticleTest, SparkLifeSizeAndColour)
{
    const float p[3] = {0, 0, 10}, v[3] = {0, 0, 0}, c[4] = {1.0f, 0.3f, 0.0f, 1.0f};
    pm.AddSpark(p, v, 0.05f, c, nullptr); // too small: dies at its first update
    pm.AddSpark(p, v, 0.2f, c, nullptr);
    ASSERT_EQ(pm.sparkCount, 2);
    EXPECT_GE(pm.sparks[1].life, 0.4f);
    EXPECT_LE(pm.sparks[1].life, 0.6f);
    EXPECT_NEAR(std::hypot(pm.sparks[1].axis[0], pm.sparks[1].axis[1]), 1.0f, 1e-4f);
    EXPECT_EQ(pm.sparks[1].axis[2], 0.0f);

    Step(0.01f);
    ASSERT_EQ(pm.sparkCount, 1);
    ASSERT_EQ(pm.sparkQuadCount, 1);
    // White-hot when born.
    const std::vector<LightVertex> young = Quads(pm.sparkBuffer, 1);
    for (int shift : {0, 8, 16, 24})
        EXPECT_GE((young[0].diffuse >> shift) & 0xFF, 0xF0u) << shift;
    EXPECT_FLOAT_EQ(young[0].centre[2], 10.0f);

    // Late in its life it has cooled through its colour towards black.
    const float life = pm.sparks[0].life;
    while (pm.sparks[0].age + 0.01f < life * 0.9f)
        Step(0.01f);
    ASSERT_EQ(pm.sparkCount, 1);
    const std::uint32_t late = Quads(pm.sparkBuffer, 1)[0].diffuse;
    EXPECT_GT((late >> 16) & 0xFF, (late >> 8) & 0xFF); // red above green: its own colour, not white
    EXPECT_LT((late >> 16) & 0xFF, 0x60u);               // and dim
    Step(0.01f, 20);
    EXPECT_EQ(pm.sparkCount, 0); // gone within 0.6 s
}

TEST_F(ParticleTest, OwnedSparksRideOnTheirCarAndGoWithIt)
{
    CStaticObject car;
    D3DXMatrixTranslation(&car.world, 0, 0, 20);
    const float local[3] = {1, 0, 0}, c[4] = {1, 1, 0, 1};
    pm.AddSpark(local, local, 0.5f, c, &car);
    pm.AddSpark(local, local, 0.5f, c, nullptr);
    pm.AddSpark(local, local, 0.5f, c, &car);
    Step(0.01f);
    EXPECT_FLOAT_EQ(pm.sparks[0].position[0], 1.0f);
    EXPECT_FLOAT_EQ(pm.sparks[0].position[2], 20.0f);
    pm.RemoveSparksOf(&car);
    ASSERT_EQ(pm.sparkCount, 1);
    EXPECT_EQ(pm.sparks[0].owner, nullptr);
    car.Release();
}

TEST_F(ParticleTest, DustFadesWithDistanceAndDiesBeyondSixty)
{
    struct Case {
        float z;
        int alive;
        float alphaShare; // of the base alpha, when alive
    };
    const Case cases[] = {
        {10.0f, 1, 1.0f},
        {50.0f + 0.5f, 1, 2.0f / 3.0f}, // 50 from the eye after half its size
        {61.0f + 0.5f, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z);
        pm.Clear();
        AddDustAt(0, 0, c.z);
        const float base = pm.dusts[0].baseColour[3];
        Step(0.001f);
        ASSERT_EQ(pm.dustCount, c.alive);
        if (!c.alive)
            continue;
        ASSERT_EQ(pm.dustDrawCount, 1);
        EXPECT_NEAR(pm.dusts[0].colour[3], base * c.alphaShare, 0.01f);
        // A draw list of one is written at the particle's own place.
        const std::vector<LightVertex> q = Quads(pm.dustBuffer, 1);
        EXPECT_FLOAT_EQ(q[0].centre[2], pm.dusts[0].position[2]);
    }
}

TEST_F(ParticleTest, DustOutOfViewLivesUndrawn)
{
    AddDustAt(0, 0, -10); // behind the camera
    Step(0.05f);
    EXPECT_EQ(pm.dustCount, 1);
    EXPECT_EQ(pm.dustDrawCount, 0);
}

TEST_F(ParticleTest, DustAndFlamesAreDrawnFarthestFirst)
{
    for (float z : {12.0f, 40.0f, 5.0f, 25.0f, 40.5f})
        AddDustAt(0, 0, z, 0.5f);
    Step(0.01f);
    ASSERT_EQ(pm.dustDrawCount, 5);
    for (int i = 1; i < pm.dustDrawCount; ++i)
        EXPECT_GE(pm.dustDrawList[i - 1]->cameraDistance, pm.dustDrawList[i]->cameraDistance);
    const std::vector<LightVertex> q = Quads(pm.dustBuffer, 5);
    EXPECT_FLOAT_EQ(q[0].centre[2], 40.5f);
    EXPECT_FLOAT_EQ(q[16].centre[2], 5.0f);
}

TEST_F(ParticleTest, DeadParticlesAreReplacedByTheLastAndUpdatedInPlace)
{
    AddDustAt(0, 0, 10, 0.5f, 0.05f); // dies first
    AddDustAt(0, 0, 11, 0.5f, 10.0f);
    AddDustAt(0, 0, 12, 0.5f, 10.0f);
    Step(0.1f);
    ASSERT_EQ(pm.dustCount, 2);
    EXPECT_FLOAT_EQ(pm.dusts[0].position[2], 12.0f); // the last moved into the hole
    EXPECT_FLOAT_EQ(pm.dusts[0].age, 0.1f);          // and was updated once, in its new place
    EXPECT_FLOAT_EQ(pm.dusts[1].age, 0.1f);
    EXPECT_EQ(pm.dustDrawCount, 2);
}

TEST_F(ParticleTest, FlameOnACarTrailsBackTowardsItsStart)
{
    CStaticObject car, post;
    car.typeCode = GTYPE_VEHICLE;
    post.typeCode = GTYPE_LAMPPOST;
    D3DXMatrixTranslation(&car.world, 0, 0, 10);
    D3DXMatrixTranslation(&post.world, 0, 0, 10);
    const float start[3] = {0, 0, 10}, local[3] = {0, 0, 0}, rising[3] = {0, 1, 0}, c[4] = {0.2f, 0.2f, 0.2f, 0.5f};
    pm.AddFlame(start, local, 0.5f, 1.0f, 0.0f, c, 0, &car);
    pm.AddFlame(start, rising, 0.5f, 1.0f, 0.0f, c, 0, &post); // not a car: moves by its velocity
    D3DXMatrixTranslation(&car.world, 0, 0, 20);
    Step(0.0999f, 10); // age just under its life
    ASSERT_EQ(pm.flameCount, 2);
    // Halfway back from the car (z 20) to the start (z 10) by the end of its life.
    EXPECT_NEAR(pm.flames[0].position[2], 15.0f, 0.1f);
    EXPECT_NEAR(pm.flames[1].position[1], 1.0f, 0.01f);
    Step(0.01f);
    EXPECT_EQ(pm.flameCount, 0);
    car.Release();
    post.Release();
}

TEST_F(ParticleTest, HotFlameStartsYellowWhiteAndFadesIn)
{
    const float p[3] = {0, 0, 10}, v[3] = {0, 0, 0}, c[4] = {0.1f, 0.1f, 0.1f, 0.8f};
    pm.AddFlame(p, v, 1.0f, 2.0f, 0.0f, c, 1, nullptr);
    Step(0.2f); // age 0.2 of 2.0: h 0.8, fade-in half done
    ASSERT_EQ(pm.flameDrawCount, 1);
    const Flame& f = pm.flames[0];
    EXPECT_GT(f.colour[0], f.colour[2]); // yellow: blue lags behind
    EXPECT_NEAR(f.colour[3], f.baseColour[3] * 0.5f, 0.02f);
}

TEST_F(ParticleTest, EmittersThrowSparksWhileInViewAndStopFarAway)
{
    const float near[3] = {0, 0, 20}, behind[3] = {0, 0, -20}, far[3] = {0, 0, 121}, v[3] = {0, 1, 0},
                c[4] = {1, 0.5f, 0, 1};
    const int a = pm.StartEmitter(near, v, 0.3f, c);
    const int b = pm.StartEmitter(behind, v, 0.3f, c);
    const int f = pm.StartEmitter(far, v, 0.3f, c);
    ASSERT_EQ(a, 0);
    ASSERT_EQ(b, 1);
    Step(0.06f, 4);
    EXPECT_EQ(pm.sparkCount, 2); // one every 0.1 s from the one in view
    EXPECT_EQ(pm.emitters[b].active, 1);
    EXPECT_EQ(pm.emitters[f].active, 0);
    pm.StopEmitter(a);
    pm.StopEmitter(-1);
    pm.StopEmitter(128);
    EXPECT_EQ(pm.emitters[a].active, 0);
}

TEST_F(ParticleTest, FullPoolsRefuseWithoutWritingPastTheirEnds)
{
    const float p[3] = {0, 0, 10}, v[3] = {0, 0, 0}, c[4] = {1, 1, 1, 0.5f};
    for (int i = 0; i < CParticleManager::kMaxSparks + 5; ++i)
        pm.AddSpark(p, v, 0.5f, c, nullptr);
    for (int i = 0; i < CParticleManager::kMaxDusts + 5; ++i)
        pm.AddDust(p, v, 0.5f, 5.0f, 0.0f, c);
    for (int i = 0; i < CParticleManager::kMaxFlames + 5; ++i)
        pm.AddFlame(p, v, 0.5f, 5.0f, 0.0f, c, 0, nullptr);
    int started = 0;
    while (pm.StartEmitter(p, v, 0.5f, c) >= 0)
        ++started;
    EXPECT_EQ(pm.sparkCount, CParticleManager::kMaxSparks);
    EXPECT_EQ(pm.dustCount, CParticleManager::kMaxDusts);
    EXPECT_EQ(pm.flameCount, CParticleManager::kMaxFlames);
    EXPECT_EQ(started, CParticleManager::kMaxEmitters);
    Step(0.1f); // a full emitter pool with a full spark list
    EXPECT_EQ(pm.sparkCount, CParticleManager::kMaxSparks);
    EXPECT_EQ(pm.sparkQuadCount, CParticleManager::kMaxSparks);

    NullD3D9().recordCalls = true; // the null device records only when asked
    NullD3D9().calls.clear();
    pm.Draw();
    EXPECT_EQ(CountNullCalls("DrawIndexedPrimitive"), 3);
    NullD3D9().recordCalls = false;
    pm.Clear();
    EXPECT_EQ(pm.sparkCount + pm.dustCount + pm.flameCount, 0);
}

TEST_F(ParticleTest, NothingIsDrawnWithoutVertexShaders)
{
    AddDustAt(0, 0, 10);
    Step(0.01f);
    g_Render.shaderVS11 = 0;
    NullD3D9().recordCalls = true;
    NullD3D9().calls.clear();
    pm.Draw();
    EXPECT_EQ(CountNullCalls("DrawIndexedPrimitive"), 0);
    EXPECT_EQ(pm.dustCount, 1);
}

} // namespace
