// Street races on the sample city (null backend): laying out a race near the start (route, numbers,
// mini-map band and start marker), and one frame of a running race of eight cars (physics step, the
// manager's update with the racers' AI, markers and places).

#include "actors/RaceInfo.h"
#include "actors/VehicleManager.h"
#include "engine/Config.h"
#include "engine/MeshContainer.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "game/PlayerStats.h"
#include "tests/SampleData.h"
#include "world/Landscape.h"
#include "world/SceneObjectManager.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// Each benchmark constructs a RaceCity, which brings up physics, landscape, camera and the
// player's car in the global managers, and must check its ok flag before going on. Race generation
// is timed alone, with the clearing left out. The frame benchmark instead takes one generated race
// through grid and start, then times physics followed by the manager's update.
constexpr float kStartX = 226.0f, kStartZ = -730.0f;

// The data member comes first, so it is ready before the constructor's body and outlives the
// destructor's. A failed landscape leaves ok false, and the destructor still runs.
struct RaceCity {
    ScopedSampleDataOnNullDevice data;
    CWorldCamera camera;
    bool ok = false;
    RaceCity()
    {
        g_EditorMode = 0;
        g_Game.InitPhysics();
        g_Landscape.Reset();
        if (g_Landscape.Init() != 1)
            return;
        const D3DXVECTOR3 eye(kStartX, 20.0f, kStartZ - 10.0f), at(kStartX, 15.0f, kStartZ + 30.0f);
        camera.Init(&eye, &at, 1.5707963f, 1.3f, 1.0f, 900.0f, 0);
        camera.mode = CWorldCamera::kModeFarChase;
        g_Game.currentCamera = &camera;
        g_VehicleManager.Init();
        g_PlayerStats = PlayerStats{};
        const float ground[3] = {kStartX, 0.0f, kStartZ};
        // The height comes from the loaded landscape, so this has to follow its Init; the car
        // starts one unit above the ground.
        D3DXVECTOR3 start(kStartX, g_Landscape.GetExactAltitude(ground) + 1.0f, kStartZ);
        D3DXVECTOR3 ahead = start + D3DXVECTOR3(0.0f, 0.0f, 10.0f);
        g_VehicleManager.SpawnPlayerCar(&start, &ahead, nullptr);
        ok = g_PlayerCar != nullptr;
    }
    ~RaceCity()
    {
        g_VehicleManager.Release();
        g_SceneObjectManager.DeleteAll();
        g_Landscape.Release();
        // The camera is a member of this struct, so the global pointer must not outlast it.
        g_Game.currentCamera = nullptr;
        g_Game.ReleasePhysics();
        g_MeshContainer.Release();
    }
};

void BM_GenerateRace(benchmark::State& state)
{
    RaceCity city;
    if (!city.ok) {
        state.SkipWithError("the sample city did not load");
        return;
    }
    // A fixed seed gives every run the same sequence of race attempts.
    std::srand(22);
    std::int64_t offered = 0, points = 0;
    for (auto _ : state) {
        if (g_VehicleManager.GenerateRace()) {
            ++offered;
            points += g_VehicleManager.raceRouteCount;
        }
        state.PauseTiming();
        g_VehicleManager.ClearRace();
        state.ResumeTiming();
    }
    // Share of attempts that gave a race: 8 out of 10 reads 0.8. Points are averaged over those
    // races only, with zero when there were none.
    state.counters["offered"] = static_cast<double>(offered) / static_cast<double>(state.iterations());
    state.counters["points"] = offered ? static_cast<double>(points) / static_cast<double>(offered) : 0.0;
}
BENCHMARK(BM_GenerateRace)->Unit(benchmark::kMicrosecond);

void BM_RaceFrame(benchmark::State& state)
{
    RaceCity city;
    if (!city.ok) {
        state.SkipWithError("the sample city did not load");
        return;
    }
    std::srand(22);
    int tries = 0;
    // Stops at the first success or after 200 failed calls; the route count below tells which.
    while (!g_VehicleManager.GenerateRace() && ++tries < 200) {
    }
    if (g_VehicleManager.raceRouteCount == 0) {
        state.SkipWithError("no race near the start");
        return;
    }
    g_RaceInfo.timed = 0;
    g_RaceInfo.participantCount = g_RaceInfo.racerCount = kMaxRaceParticipants;
    g_VehicleManager.SetupRaceGrid();
    g_VehicleManager.StartRace();
    g_GameTimer.frameTime = g_GameTimer.realFrameTime = 1.0f / 60.0f;
    const auto frame = [] {
        g_Game.StepPhysics();
        g_VehicleManager.Update();
    };
    // Half a simulated second passes untimed. The timed frames then continue the same race,
    // without a restart.
    for (int i = 0; i < 30; ++i)
        frame();
    for (auto _ : state)
        frame();
    state.counters["cars"] = g_VehicleManager.carCount;
    state.counters["racing"] = g_RaceInfo.participantCount;
}
BENCHMARK(BM_RaceFrame)->Unit(benchmark::kMicrosecond);

} // namespace
