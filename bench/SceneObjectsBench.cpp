// The scene objects' periodic visibility step (frustum, distance and occlusion) and their draw submission on
// the null device, for the densest street-level view of the sample city. Reads the generated data of the
// build's game folder, through a copy of it.

#include "bench/DensestView.h"
#include "engine/App.h"
#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/FileManager.h"
#include "engine/MeshContainer.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "platform/Backend.h"
#include "tests/SampleData.h"
#include "world/Landscape.h"
#include "world/LandscapeData.h"
#include "world/LandscapeSector.h"
#include "world/SceneObjectManager.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <deque>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

// Set up for one benchmark and released at its end, so that no benchmark starts from another one's leftovers.
class City {
public:
    SampleCityViews views;
    D3DXVECTOR3 eye, at;
    int listed = 0, visible = 0;
    bool ready = false;

    City() { ready = Load(); }
    ~City()
    {
        views.ReleaseSectors();
        g_SceneObjectManager.Release();
        g_Landscape.Release();
        g_Game.currentCamera = nullptr;
        g_Game.ReleasePhysics();
        g_MeshContainer.Release();
    }
    City(const City&) = delete;
    City& operator=(const City&) = delete;

private:
    ScopedSampleDataOnNullDevice data_;

    bool Load()
    {
        if (!std::filesystem::exists("Data"))
            return false;
        SetVideoBackendForTesting(VideoBackend::Null);
        SetAudioBackendForTesting(AudioBackend::Null);
        g_Details = 1;
        g_Distance = 400;
        g_DrawStaticObjects = 1;
        g_Game.InitPhysics();
        g_SceneObjectManager.Init();

        LandscapeGrid grid;
        if (ReadLandscapeData(kLandscapeFolder, &grid) != LandscapeFile::Ok || !g_Landscape.SetGrid(grid) ||
            ReadAltitudeMap(kLandscapeFolder, g_Landscape.altitude.get()) != LandscapeFile::Ok)
            return false;
        views.LoadSectors();

        CWorldCamera& camera = g_Game.cameras[CGame::kMainCamera];
        const D3DXVECTOR3 start(225, 20, -740), ahead(225, 20, -700);
        camera.Init(&start, &ahead, 1.5707963f, 4.0f / 3.0f, g_CameraNear, g_CameraFar, 0);
        g_Game.currentCamera = &camera;

        views.FindDensest();
        eye = views.eye;
        at = views.at;
        visible = views.visible;
        listed = static_cast<int>(g_SceneObjectManager.count);
        return true;
    }
};

void BM_SceneVisibility(benchmark::State& state)
{
    City city;
    if (!city.ready) {
        state.SkipWithError("no generated data next to the benchmark program");
        return;
    }
    for (auto _ : state) {
        g_SceneObjectManager.UpdateVisibility();
        g_SceneObjectManager.CullOccluded();
    }
    int visible = 0;
    for (std::uint32_t i = 0; i < g_SceneObjectManager.count; ++i)
        visible += g_SceneObjectManager.objects[i]->visible;
    char label[64];
    std::snprintf(label, sizeof label, "eye %.0f,%.0f,%.0f", city.eye.x, city.eye.y, city.eye.z);
    state.SetLabel(label);
    state.counters["listed"] = city.listed;
    state.counters["visible"] = visible;
}
BENCHMARK(BM_SceneVisibility)->Unit(benchmark::kMicrosecond);

void BM_SceneDrawSubmission(benchmark::State& state)
{
    City city;
    if (!city.ready) {
        state.SkipWithError("no generated data next to the benchmark program");
        return;
    }
    g_SceneObjectManager.UpdateVisibility();
    g_SceneObjectManager.CullOccluded();
    long long triangles = 0;
    for (auto _ : state) {
        g_Render.triangleCount[0] = 0;
        g_SceneObjectManager.DrawObjects(GTYPE_BRIDGE | GTYPE_BUILDING);
        g_SceneObjectManager.DrawObjects(GTYPE_DECORS | GTYPE_LAMPPOST);
        triangles = g_Render.triangleCount[0];
    }
    int drawn = 0;
    for (std::uint32_t i = 0; i < g_SceneObjectManager.count; ++i)
        drawn += g_SceneObjectManager.objects[i]->visible;
    state.counters["objects"] = drawn;
    state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_SceneDrawSubmission)->Unit(benchmark::kMicrosecond);

// The distance sort at the densest view: 0, the list as streaming registers it, sector by sector (the first
// sort after a new game or a jump); 1, the list the last sort left (every tenth of a second while driving).
void BM_DistanceSort(benchmark::State& state)
{
    City city;
    if (!city.ready) {
        state.SkipWithError("no generated data next to the benchmark program");
        return;
    }
    city.views.ListAround(city.eye);
    std::vector<CSceneObject*> start(g_SceneObjectManager.objects,
                                     g_SceneObjectManager.objects + g_SceneObjectManager.count);
    if (state.range(0) == 1) {
        ExchangeNearLargeFirst(start.data(), static_cast<std::uint32_t>(start.size()));
    }
    std::vector<CSceneObject*> list;
    for (auto _ : state) {
        list = start;
        ExchangeNearLargeFirst(list.data(), static_cast<std::uint32_t>(list.size()));
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["listed"] = static_cast<double>(start.size());
}
BENCHMARK(BM_DistanceSort)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
