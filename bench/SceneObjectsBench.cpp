// The scene objects' periodic visibility step (frustum, distance and occlusion) and their draw submission on
// the null device, for the densest street-level view of the sample city. Reads the generated data of the
// build's game folder.

#include "engine/App.h"
#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/FileManager.h"
#include "engine/MeshContainer.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "platform/Backend.h"
#include "tests/TestDevice.h"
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

constexpr int kHeadings = 8;

struct City {
    bool ready = false;
    ScopedNullDevice device;
    std::deque<CLandscapeSector> sectors; // sectors own device buffers: they stay where they are made
    D3DXVECTOR3 eye, at;
    int listed = 0, visible = 0;

    void ListAround(const D3DXVECTOR3& point)
    {
        g_SceneObjectManager.count = 0;
        const int side = g_Landscape.sectorsPerSide;
        const float size = g_Landscape.cellsPerSector * g_Landscape.cellSize;
        const float radius = size * 0.7072f;
        for (int row = 0; row < side; ++row)
            for (int column = 0; column < side; ++column) {
                const float cx = (column + 0.5f) * size - g_Landscape.worldSize / 2;
                const float cz = g_Landscape.worldSize / 2 - (row + 0.5f) * size;
                if (std::hypot(cx - point.x, cz - point.z) - radius < static_cast<float>(g_Distance))
                    sectors[static_cast<std::size_t>(column + row * side)].RegisterObjects(1);
            }
    }

    int Evaluate(const D3DXVECTOR3& from, const D3DXVECTOR3& towards)
    {
        CWorldCamera& camera = g_Game.cameras[CGame::kMainCamera];
        camera.SetEyeAtUp(from, towards, D3DXVECTOR3(0, 1, 0));
        camera.ApplyView();
        ListAround(from);
        g_GameTimer.frameTime = 0.0f;
        g_SceneObjectManager.sortTimer = CSceneObjectManager::kSortAtOnce;
        g_SceneObjectManager.Update();
        g_SceneObjectManager.UpdateVisibility();
        g_SceneObjectManager.CullOccluded();
        int n = 0;
        for (std::uint32_t i = 0; i < g_SceneObjectManager.count; ++i)
            n += g_SceneObjectManager.objects[i]->visible;
        return n;
    }

    bool Load()
    {
        namespace fs = std::filesystem;
        const fs::path game = fs::read_symlink("/proc/self/exe").parent_path() / "game";
        if (!fs::exists(game / "Data"))
            return false;
        fs::current_path(game);
        SetVideoBackendForTesting(VideoBackend::Null);
        SetAudioBackendForTesting(AudioBackend::Null);
        g_FileManager = 1;
        g_Details = 1;
        g_Distance = 400;
        g_DrawStaticObjects = 1;
        g_Files.Init();
        if (!device.get())
            return false;
        g_Render.device = device.get();
        g_Game.InitPhysics();
        g_SceneObjectManager.Init();

        LandscapeGrid grid;
        if (ReadLandscapeData(kLandscapeFolder, &grid) != LandscapeFile::Ok || !g_Landscape.SetGrid(grid) ||
            ReadAltitudeMap(kLandscapeFolder, g_Landscape.altitude.get()) != LandscapeFile::Ok)
            return false;
        const int side = g_Landscape.sectorsPerSide;
        sectors.resize(static_cast<std::size_t>(side * side));
        for (int row = 0; row < side; ++row)
            for (int column = 0; column < side; ++column) {
                char folder[kLandscapePathSize];
                MakeSectorFolder(folder, sizeof folder, kLandscapeFolder, column, row);
                sectors[static_cast<std::size_t>(column + row * side)].LoadObjects(folder, column + row * side, 1);
            }

        CWorldCamera& camera = g_Game.cameras[CGame::kMainCamera];
        const D3DXVECTOR3 start(225, 20, -740), ahead(225, 20, -700);
        camera.Init(&start, &ahead, 1.5707963f, 4.0f / 3.0f, g_CameraNear, g_CameraFar, 0);
        g_Game.currentCamera = &camera;

        // The densest view: a street-level eye at every sector centre, in eight headings.
        const float size = g_Landscape.cellsPerSector * g_Landscape.cellSize;
        for (int row = 0; row < side; ++row)
            for (int column = 0; column < side; ++column)
                for (int h = 0; h < kHeadings; ++h) {
                    D3DXVECTOR3 p((column + 0.5f) * size - g_Landscape.worldSize / 2, 0.0f,
                                  g_Landscape.worldSize / 2 - (row + 0.5f) * size);
                    p.y = g_Landscape.GetExactAltitude(p) + 2.0f;
                    const float a = 6.2831853f * h / kHeadings;
                    const D3DXVECTOR3 q = p + D3DXVECTOR3(std::sin(a), 0.0f, std::cos(a)) * 40.0f;
                    const int n = Evaluate(p, q);
                    if (n > visible) {
                        visible = n;
                        eye = p;
                        at = q;
                    }
                }
        Evaluate(eye, at);
        listed = static_cast<int>(g_SceneObjectManager.count);
        return true;
    }
};

City& TheCity()
{
    static City city;
    if (!city.ready)
        city.ready = city.Load();
    return city;
}

void BM_SceneVisibility(benchmark::State& state)
{
    City& city = TheCity();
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
    City& city = TheCity();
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

} // namespace
