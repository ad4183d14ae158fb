// Particles, surface marks and advert screens on the null device: one frame's update and draw submission
// with every particle pool full, and the screens' render of a view with four of them.

#include "engine/D3DRender.h"
#include "engine/MeshContainer.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "tests/SceneTestDevice.h"
#include "world/InfoScreen.h"
#include "world/ParticleManager.h"
#include "world/StaticObject.h"
#include "world/SurfaceMarkManager.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Puts its own camera into g_Game.currentCamera for as long as the object lives; the destructor
// restores the earlier pointer, so the game is not left pointing at a dead local. It has to be a
// named local that outlives the timed loop.
class CameraAtOrigin {
public:
    CameraAtOrigin()
    {
        saved_ = g_Game.currentCamera;
        camera_.SetProjection(1.2f, 4.0f / 3.0f, 0.5f, 1000.0f);
        // The eye is 2 up and looks level along +z, so whatever the benchmarks place at positive z
        // lies ahead of it.
        camera_.SetEyeAtUp(D3DXVECTOR3(0, 2, 0), D3DXVECTOR3(0, 2, 1), D3DXVECTOR3(0, 1, 0));
        g_Game.currentCamera = &camera_;
    }
    ~CameraAtOrigin() { g_Game.currentCamera = saved_; }

private:
    CWorldCamera camera_;
    CWorldCamera* saved_ = nullptr;
};

// Every pool refilled to its limit in front of the camera, then one frame's update and draw.
void BM_ParticlesFullPools(benchmark::State& state)
{
    SceneTestDevice device;
    CameraAtOrigin camera;
    g_Render.shaderVS11 = 1;
    CParticleManager& pm = g_ParticleManager;
    pm.Init();
    // With a fixed seed, whatever is drawn from std::rand repeats from run to run.
    std::srand(1);
    g_GameTimer.frameTime = 0.016f;
    const float v[3] = {0.0f, 0.5f, 0.0f}, c[4] = {0.6f, 0.5f, 0.4f, 0.5f};
    for (auto _ : state) {
        state.PauseTiming();
        // Refilling starts at the live count, so a pass adds only as many sparks as have gone
        // since the pool was last full, and the paused timer leaves this out. The index spreads
        // them over x -8 to 7 and z 5 to 44: spark 45 gets x = 45 % 16 - 8 = 5 and z = 5 + 45 % 40
        // = 10.
        for (int i = pm.sparkCount; i < CParticleManager::kMaxSparks; ++i) {
            const float p[3] = {static_cast<float>(i % 16) - 8.0f, 1.0f, 5.0f + static_cast<float>(i % 40)};
            pm.AddSpark(p, v, 0.3f, c, nullptr);
        }
        for (int i = pm.dustCount; i < CParticleManager::kMaxDusts; ++i) {
            const float p[3] = {static_cast<float>(i % 16) - 8.0f, 0.5f, 5.0f + static_cast<float>(i % 50)};
            pm.AddDust(p, v, 0.6f, 2.0f, 0.3f, c);
        }
        for (int i = pm.flameCount; i < CParticleManager::kMaxFlames; ++i) {
            const float p[3] = {static_cast<float>(i % 16) - 8.0f, 1.5f, 5.0f + static_cast<float>(i % 50)};
            pm.AddFlame(p, v, 0.5f, 1.5f, 0.5f, c, i % 2, nullptr);
        }
        state.ResumeTiming();
        pm.Update();
        pm.Draw();
        benchmark::DoNotOptimize(pm.dustDrawCount);
    }
    pm.Release();
}
BENCHMARK(BM_ParticlesFullPools);

// Sixty-four skid tracks of sixty-four segments aging and drawn.
void BM_SkidTracksFull(benchmark::State& state)
{
    SceneTestDevice device(false);
    CameraAtOrigin camera;
    CSurfaceMarkManager& sm = g_SurfaceMarkManager;
    sm.Init();
    for (int t = 0; t < CSurfaceMarkManager::kMaxTracks; ++t) {
        SkidTrack* track = sm.NewSkidTrack();
        for (int s = 0; s < SkidTrack::kMaxSegments; ++s) {
            // Tracks lie in eight columns, x -4 to 3, so tracks 0 and 8 cover the same ground.
            // Segments advance 0.5 along z: segment 63 is at 3 + 63 * 0.5 = 34.5.
            float p[3] = {static_cast<float>(t % 8) - 4.0f, 0.0f, 3.0f + static_cast<float>(s) * 0.5f};
            track->AddSegment(p, 0.8f);
        }
    }
    g_GameTimer.frameTime = 0.0f; // they stay at their age
    for (auto _ : state) {
        sm.Update();
        sm.DrawSkidMarks();
    }
    sm.Release();
}
BENCHMARK(BM_SkidTracksFull);

// Four advert screens in view redrawn into their targets, the frame's render.
void BM_InfoScreensFourInView(benchmark::State& state)
{
    SceneTestDevice device(false);
    CameraAtOrigin camera;
    g_Render.screenWidth = 800.0f;
    g_Render.screenHeight = 600.0f;
    g_Render.scaleX = g_Render.scaleY = 1.0f;
    g_InfoScreenManager.Init();
    MeshRecord facing;
    facing.points[0] = {{0, 0, 1}, {0, 0, -1}};
    std::vector<std::unique_ptr<CStaticObject>> owners;
    std::vector<std::unique_ptr<CInfoScreen>> screens;
    for (int k = 0; k < 4; ++k) {
        owners.push_back(std::make_unique<CStaticObject>());
        CStaticObject& o = *owners.back();
        // The four centres come out at x -15, -5, 5 and 15, a row 40 ahead of the camera.
        D3DXMatrixTranslation(&o.world, static_cast<float>(k) * 10.0f - 15.0f, 5.0f, 40.0f);
        // Distance and visibility are filled in by hand, since the benchmark runs no visibility
        // update to work them out.
        o.cameraDistance = 40.0f;
        o.visible = 1;
        o.mesh = &facing;
        screens.push_back(std::make_unique<CInfoScreen>(k, &o));
    }
    g_GameTimer.frameTime = 0.016f;
    for (auto _ : state)
        g_InfoScreenManager.Render();
    // The screens go first, while the objects they were built on still exist. The objects then
    // drop their pointer to facing, a local they only borrowed, before their own destructors run.
    screens.clear();
    for (auto& o : owners)
        o->mesh = nullptr;
    g_InfoScreenManager.Release();
}
BENCHMARK(BM_InfoScreensFourInView);

} // namespace
