// One frame of the vehicle manager with a full list of 64 cars on the sample city (null backend): the
// physics step, the manager's update of 63 cars, the visibility update and the submission of the four draw
// passes. The camera stands behind the junction south of the start, looking up the street the cars fill.
// Variants: 64 traffic cars packed on the lanes (near each other, so every one stays simulated), 64 police
// cars (always simulated), and traffic spread out under a camera high above (kinematic, as many as fit).

#include "actors/VehicleManager.h"
#include "engine/Config.h"
#include "engine/MeshContainer.h"
#include "engine/PassFlags.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "game/PlayerStats.h"
#include "tests/SampleData.h"
#include "world/Landscape.h"
#include "world/RouteGrid.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

enum Mix { kDenseTraffic = 0, kAllSimulated = 1, kAllKinematic = 2 };

struct Placement {
    D3DXVECTOR3 position, lookAt;
    std::vector<D3DXVECTOR3> route;
};

constexpr float kCentreX = 226.0f, kCentreZ = -760.0f, kReach = 52.0f; // the junction south of the start

// Lane cells near the junction, spaced apart, each with a route onward along its lane, on the lane's right
// side and (both) also on its left facing back: inside the traffic centre's reach for the second between
// two resets.
std::vector<Placement> PlaceCars(int count, float spacing, bool both)
{
    std::vector<Placement> out;
    std::vector<D3DXVECTOR3> points(kMaxRoutePoints);
    const RouteCell* cells = g_Landscape.routeCells.get();
    for (int side = 0; side < (both ? 2 : 1); ++side)
        for (int i = 0; i < kLandscapeGridCells && static_cast<int>(out.size()) < count; ++i) {
            const RouteCell& cell = cells[i];
            const D3DXVECTOR3 middle(cell.waypoint);
            if (cell.kind != kRouteLane || cell.linkCount == 0 ||
                std::hypot(middle.x - kCentreX, middle.z - kCentreZ) > kReach)
                continue;
            D3DXVECTOR3 along = D3DXVECTOR3(cells[cell.links[0]].waypoint) - middle;
            along.y = 0.0f;
            D3DXVec3Normalize(&along, &along);
            const D3DXVECTOR3 right(along.z, 0.0f, -along.x);
            const D3DXVECTOR3 start = middle + right * (side ? -2.0f : 2.0f);
            bool free = true;
            for (const Placement& p : out) {
                const D3DXVECTOR3 d = p.position - start;
                free = free && d.x * d.x + d.z * d.z > spacing * spacing;
            }
            const D3DXVECTOR3 toward = start + along * (side ? -100.0f : 100.0f);
            std::uint32_t n = 0;
            if (!free || !CRouteGrid::MakeCarRoute(points.data(), n, start, toward, kRouteLane, kRouteLane, 20) || n < 2)
                continue;
            const D3DXVECTOR3 lift(0.0f, 1.0f, 0.0f);
            out.push_back({start + lift, start + along * (side ? -4.0f : 4.0f) + lift,
                           std::vector<D3DXVECTOR3>(points.begin(), points.begin() + n)});
        }
    return out;
}

void Respawn(const std::vector<Placement>& places, Mix mix)
{
    const int wanted = std::min<int>(kMaxCars, static_cast<int>(places.size()) + 1);
    while (g_VehicleManager.carCount < wanted)
        if (!g_VehicleManager.AddCar(GetVehicleModelPath(g_VehicleManager.carCount % 8)))
            break;
    for (int i = 1; i < g_VehicleManager.carCount; ++i) {
        CVehicle* car = g_VehicleManager.cars[i];
        const Placement& p = places[static_cast<std::size_t>(i - 1)];
        D3DXVECTOR3 at = p.position, look = p.lookAt, up(0.0f, 1.0f, 0.0f);
        car->enabled = 1;
        car->Spawn(&at, &look, &up, CONTROL_NONE, mix == kAllSimulated ? ROLE_POLICE : ROLE_TRAFFIC, 1);
        car->SetAIMode(AI_TRAFFIC);
        car->routeCount = static_cast<std::uint32_t>(p.route.size());
        std::copy(p.route.begin(), p.route.end(), car->route);
        car->speedKmh = 22.5f;
        car->engineForce = 375.0f;
    }
}

void BM_VehicleManagerFrame(benchmark::State& state)
{
    const Mix mix = static_cast<Mix>(state.range(0));
    ScopedSampleDataOnNullDevice data;
    g_EditorMode = 0;
    g_Shadows = 2;
    g_Reflect = 1;
    g_Game.InitPhysics();
    g_Landscape.Reset();
    if (g_Landscape.Init() != 1) {
        state.SkipWithError("the sample landscape did not load");
        return;
    }
    CWorldCamera camera;
    const D3DXVECTOR3 eye(kCentreX, mix == kAllKinematic ? 400.0f : 18.0f, mix == kAllKinematic ? kCentreZ : -784.0f);
    const D3DXVECTOR3 at(kCentreX, 0.0f, -700.0f);
    camera.Init(&eye, &at, 1.5707963f, 1.3f, 1.0f, 900.0f, 0);
    g_Game.currentCamera = &camera;
    g_VehicleManager.Init();
    g_PlayerStats = PlayerStats{};
    std::srand(19);
    // Kinematic cars need room: a car within reach of another stays simulated.
    const std::vector<Placement> places =
        mix == kAllKinematic ? PlaceCars(kMaxCars - 1, 7.0f, true) : PlaceCars(kMaxCars - 1, 3.9f, true);
    if (places.size() < 20) {
        state.SkipWithError("no road lanes near the start");
        return;
    }
    const float ground[3] = {kCentreX, 0.0f, kCentreZ};
    D3DXVECTOR3 start(kCentreX, g_Landscape.GetExactAltitude(ground) + 1.0f, kCentreZ);
    D3DXVECTOR3 ahead = start + D3DXVECTOR3(0.0f, 0.0f, 10.0f);
    g_VehicleManager.SpawnPlayerCar(&start, &ahead, nullptr);
    // Where the manager's first update puts the traffic centre for this camera; until then a fresh manager has
    // it at the origin, and the cars placed here would leave at once as out of its reach.
    g_VehicleManager.trafficCentre = start;
    Respawn(places, mix);
    g_GameTimer.frameTime = g_GameTimer.realFrameTime = 1.0f / 60.0f;

    const auto frame = [&] {
        g_Game.StepPhysics();
        g_VehicleManager.Update();
        g_VehicleManager.UpdateVisibility();
        g_VehicleManager.DrawBodies();
        g_VehicleManager.DrawGlass();
        g_VehicleManager.DrawLights();
        g_ShadowPass = 1;
        g_VehicleManager.DrawShadowCasters();
        g_ShadowPass = 0;
    };
    for (int i = 0; i < 30; ++i)
        frame();
    int simulated = 0, least = kMaxCars;
    std::int64_t frames = 0;
    for (auto _ : state) {
        frame();
        least = std::min(least, g_VehicleManager.carCount);
        if (++frames % 60 == 0) { // cars drive off their routes; put them back outside the timing
            state.PauseTiming();
            Respawn(places, mix);
            state.ResumeTiming();
        }
    }
    for (int i = 0; i < g_VehicleManager.carCount; ++i)
        simulated += g_VehicleManager.cars[i]->physicsEnabled;
    state.counters["cars"] = least;
    state.counters["simulated"] = simulated;
    state.counters["per car"] = benchmark::Counter(static_cast<double>(state.iterations()) * g_VehicleManager.carCount,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);

    g_VehicleManager.Release();
    g_Landscape.Release();
    g_Game.currentCamera = nullptr;
    g_Game.ReleasePhysics();
    g_MeshContainer.Release();
}
BENCHMARK(BM_VehicleManagerFrame)->Arg(kDenseTraffic)->Arg(kAllSimulated)->Arg(kAllKinematic)->Unit(benchmark::kMicrosecond);

} // namespace
