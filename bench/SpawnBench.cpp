// One traffic car and one pedestrian spawned into the running game (null backend, the new game's start view
// streamed in), the way the spawners put them on the street: the car loaded from its description, placed on
// a lane with its physics, then removed; the pedestrian loaded, placed on a sidewalk route and set walking,
// then removed. No other traffic or pedestrian is about, so nothing the spawn needs is held by another one:
// the spawner's case when the street around the camera has just emptied. The removal is timed apart.

#include "actors/HumanManager.h"
#include "actors/Vehicle.h"
#include "actors/VehicleManager.h"
#include "bench/StartedGame.h"
#include "platform/Backend.h"
#include "world/RouteGrid.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kTrafficModels = 8;
const D3DXVECTOR3 kStart(226.0f, 0.0f, -730.0f); // where the new game puts the player

void ClearTraffic()
{
    while (g_VehicleManager.carCount > (g_PlayerCar ? 1 : 0))
        g_VehicleManager.DeleteCar(g_VehicleManager.cars[g_VehicleManager.carCount - 1]);
}

class Stopwatch {
public:
    void Start() { start_ = std::chrono::steady_clock::now(); }
    void Stop()
    {
        total_ += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start_).count();
        ++count_;
    }
    double Mean() const { return count_ ? total_ / static_cast<double>(count_) : 0.0; }

private:
    std::chrono::steady_clock::time_point start_;
    double total_ = 0.0;
    long count_ = 0;
};

void BM_SpawnCar(benchmark::State& state)
{
    SetVideoBackendForTesting(VideoBackend::Null);
    StartedGame game;
    if (!game.ok()) {
        state.SkipWithError("the game did not start");
        return;
    }
    ClearTraffic();
    std::srand(23);
    const D3DXVECTOR3 near = kStart;
    const RouteCell* cell = CRouteGrid::FindNearestCell(kRouteLane, near + D3DXVECTOR3(0.0f, 0.0f, 30.0f), 20);
    std::vector<D3DXVECTOR3> route(kMaxRoutePoints);
    std::uint32_t count = 0;
    if (!cell || !CRouteGrid::MakeCarRoute(route.data(), count, D3DXVECTOR3(cell->waypoint),
                                           D3DXVECTOR3(cell->waypoint) + D3DXVECTOR3(100.0f, 0.0f, 0.0f), kRouteLane,
                                           kRouteLane, 20) ||
        count < 2) {
        state.SkipWithError("no lane near the start");
        return;
    }
    Stopwatch removal;
    int model = 0;
    for (auto _ : state) {
        CVehicle* car = g_VehicleManager.AddCar(GetVehicleModelPath(model));
        if (!car) {
            state.SkipWithError("the car did not load");
            break;
        }
        model = (model + 1) % kTrafficModels;
        car->SetAIMode(AI_TRAFFIC);
        std::copy(route.begin(), route.begin() + count, car->route);
        const float lift = std::fabs(car->mesh->boxes[kMeshGroupCollision][0][1]) + 0.25f;
        D3DXVECTOR3 position = route[0] + D3DXVECTOR3(0.0f, lift, 0.0f);
        D3DXVECTOR3 lookAt = route[1] + D3DXVECTOR3(0.0f, lift, 0.0f);
        D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
        car->Spawn(&position, &lookAt, &up, CONTROL_NONE, ROLE_TRAFFIC, 1);
        car->routeCount = count;
        benchmark::DoNotOptimize(car->body);
        state.PauseTiming();
        removal.Start();
        g_VehicleManager.DeleteCar(car);
        removal.Stop();
        state.ResumeTiming();
    }
    state.counters["delete_us"] = removal.Mean();
}
BENCHMARK(BM_SpawnCar)->Unit(benchmark::kMicrosecond);

void BM_SpawnPedestrian(benchmark::State& state)
{
    SetVideoBackendForTesting(VideoBackend::Null);
    StartedGame game;
    if (!game.ok()) {
        state.SkipWithError("the game did not start");
        return;
    }
    g_HumanManager.RemoveAll();
    std::srand(29);
    const D3DXVECTOR3 near = kStart;
    D3DXVECTOR3 start;
    if (!CRouteGrid::RandomPointOnCircle(near, &start, 30.0f, kRouteSidewalk, kRouteSidewalk)) {
        state.SkipWithError("no sidewalk near the start");
        return;
    }
    CRouteGrid::MakeWalkRoute(g_RoutePoints, g_RoutePointCount, start, start + D3DXVECTOR3(1000.0f, 0.0f, 300.0f),
                              20, 0.6f);
    const std::vector<D3DXVECTOR3> route(g_RoutePoints, g_RoutePoints + g_RoutePointCount);
    if (route.size() < 2) {
        state.SkipWithError("no walk route near the start");
        return;
    }
    const std::uint32_t n = std::min<std::uint32_t>(static_cast<std::uint32_t>(route.size()), kHumanRouteCapacity);
    Stopwatch removal;
    int sex = 0;
    for (auto _ : state) {
        CHuman* h = g_HumanManager.AddHuman(g_HumanModelPaths[sex], sex);
        if (!h) {
            state.SkipWithError("the pedestrian list is full");
            break;
        }
        sex = 1 - sex;
        std::copy(route.begin(), route.begin() + n, h->route);
        h->routeCount = static_cast<std::int32_t>(n);
        h->routeIndex = 0;
        h->PlaceAt(&route[0], &route[1]);
        h->SetAction(ACTION_WALK);
        state.PauseTiming();
        removal.Start();
        g_HumanManager.RemoveHuman(h);
        removal.Stop();
        state.ResumeTiming();
    }
    state.counters["delete_us"] = removal.Mean();
}
BENCHMARK(BM_SpawnPedestrian)->Unit(benchmark::kMicrosecond);

} // namespace
