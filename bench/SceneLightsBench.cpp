// The per-object light work of a frame: gathering the point lights near an object and switching them on
// for its draw, on the null device; and the sky's time of day, computed once a frame.

#include "engine/D3DRender.h"
#include "engine/LightManager.h"
#include "game/GameTimer.h"
#include "tests/TestDevice.h"
#include "world/Sky.h"

#include <benchmark/benchmark.h>

namespace {

class NullSceneDevice {
public:
    NullSceneDevice() { g_Render.device = device_.get(); }
    ~NullSceneDevice() { g_Render.device = nullptr; }

private:
    ScopedNullDevice device_;
};

// Five street lamps along a road; objects along it pick up two or three of them.
void BM_NearbyLightsForAnObject(benchmark::State& state)
{
    NullSceneDevice device;
    CLightManager lights;
    lights.Init();
    int owner = 0;
    const float colour[4] = {1.0f, 0.9f, 0.7f, 1.0f};
    for (int i = 0; i < kMaxPointLights; ++i) {
        const D3DXVECTOR3 at(static_cast<float>(i) * 20.0f, 6.0f, 0.0f);
        lights.AddPointLight(&at, colour, 15.0f, &owner);
    }
    LightSet set;
    float x = 0.0f;
    for (auto _ : state) {
        const D3DXVECTOR3 centre(x, 1.0f, 3.0f);
        lights.GetNearbyLights(&centre, 4.0f, &set);
        lights.ApplyLightSet(&set);
        benchmark::DoNotOptimize(set.pointCount);
        x = x > 80.0f ? 0.0f : x + 1.7f;
    }
    lights.Release();
}
BENCHMARK(BM_NearbyLightsForAnObject);

void BM_TimeOfDay(benchmark::State& state)
{
    CSky sky;
    g_GameTimer.gameClock = 60000.0;
    for (auto _ : state) {
        g_GameTimer.gameClock += 16.7;
        sky.ComputeTimeOfDay();
        benchmark::DoNotOptimize(sky.sunColor);
    }
}
BENCHMARK(BM_TimeOfDay);

} // namespace
