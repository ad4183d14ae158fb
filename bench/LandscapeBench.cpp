// The landscape: generating every sector's meshes and collision mesh of the sample city, loading and enabling
// one sector of it, and a streaming frame while the camera drives through the city.

#include "engine/ComRelease.h"
#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/FileManager.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "tests/SampleData.h"
#include "tools/sample_city/CityObjects.h"
#include "tools/sample_city/SampleCity.h"
#include "tools/sample_city/SampleCitySectors.h"
#include "tools/writers/LandscapeWriter.h"
#include "world/Landscape.h"
#include "world/LandscapeSector.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

// The sample city's sector folders as the generator writes them: meshes, collision meshes and object lists.
void BM_SampleCitySectors(benchmark::State& state)
{
    const datagen::SampleCity city;
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (int row = 0; row < datagen::SampleCity::kSectorsPerSide; ++row)
            for (int column = 0; column < datagen::SampleCity::kSectorsPerSide; ++column) {
                const datagen::CitySector s = datagen::BuildCitySector(city, column, row);
                bytes += datagen::SectorMeshBytes(s.roads.vertices, s.roads.indices).size();
                bytes += datagen::SectorMeshBytes(s.roadsSectoring.vertices, s.roadsSectoring.indices).size();
                bytes += datagen::SectorMeshBytes(s.sideWalks.vertices, s.sideWalks.indices).size();
                if (!s.collisionIndices.empty())
                    bytes += datagen::MeshShapeBytes(s.collisionVertices, s.collisionIndices).size();
            }
        for (const auto& objects : datagen::PlaceCityObjects(city))
            bytes += datagen::StaticObjectsText(objects).size();
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_SampleCitySectors)->Unit(benchmark::kMillisecond);

// The generated city from the build's game folder, on the null device, with the physics world.
class CityWorld {
public:
    CityWorld()
    {
        g_Distance = 600;
        g_Game.InitPhysics();
        camera_.eye = D3DXVECTOR3(225.0f, 20.0f, -740.0f);
        g_Game.currentCamera = &camera_;
        ok_ = g_Landscape.Init() == 1;
        g_Landscape.CreateSectors();
    }
    ~CityWorld()
    {
        g_Landscape.Release();
        g_Game.currentCamera = nullptr;
        g_Game.ReleasePhysics();
        g_Render.ReleaseAllTextures();
    }
    bool Ok() const { return ok_ && g_Landscape.sectors[0]; }
    CWorldCamera camera_;

private:
    ScopedSampleDataOnNullDevice sample_;
    bool ok_ = false;
};

// Loading a city sector from the archives and enabling it: meshes on the device, water, field placement.
void BM_SectorLoadAndEnable(benchmark::State& state)
{
    CityWorld world;
    if (!world.Ok()) {
        state.SkipWithError("no sample city in the game folder");
        return;
    }
    for (auto _ : state) {
        CLandscapeSector sector;
        sector.Load(11, 16); // the start camera's sector
        sector.Enable(1);
        benchmark::DoNotOptimize(sector.roads.vertexBuffer);
        sector.Enable(0);
        sector.Release();
    }
}
BENCHMARK(BM_SectorLoadAndEnable)->Unit(benchmark::kMillisecond);

// The three meshes of one sector put on the device, as its first activation does on a drive frame.
void BM_SectorMeshUpload(benchmark::State& state)
{
    CityWorld world;
    CLandscapeSector sector;
    if (world.Ok())
        sector.Load(11, 16); // the start camera's sector
    if (!world.Ok() || !sector.roads.file.vertexCount) {
        state.SkipWithError("no sample city in the game folder");
        return;
    }
    std::uint32_t faces = 0;
    for (auto _ : state) {
        faces = 0;
        for (SectorMeshSlot* slot : sector.MeshSlots()) {
            IDirect3DVertexBuffer9* vertices = nullptr;
            IDirect3DIndexBuffer9* indices = nullptr;
            if (slot->file.vertexCount &&
                CLandscapeSector::UploadMesh(slot->file.vertices.get(), slot->file.vertexCount,
                                             slot->file.indices.get(), slot->file.triangleCount * 3, &vertices,
                                             &indices))
                faces += slot->file.triangleCount;
            ReleaseCom(vertices);
            ReleaseCom(indices);
        }
    }
    state.counters["faces"] = faces;
    sector.Release();
}
BENCHMARK(BM_SectorMeshUpload)->Unit(benchmark::kMicrosecond);

// The landscape's frames while driving north and back at 72 km/h, 60 frames a second: most frames only count
// down, every eighth of a second the sectors update, now and then the list is re-sorted or streamed, and the
// streaming work waiting goes on. The same drive (two there and back, 24000 frames) is driven three times,
// each in a fresh city, and each frame's fastest time is kept: what stands out then is the landscape's own
// work, not the machine's. The counters give the median and the slowest frames and the frames over twice the
// median.
std::vector<double> DriveThroughTheCity(CityWorld& world)
{
    constexpr int kFrames = 24000;
    constexpr float kFrame = 1.0f / 60.0f, kSpeed = 20.0f;
    g_GameTimer.realFrameTime = kFrame;
    float z = -1000.0f, direction = 1.0f;
    world.camera_.eye = D3DXVECTOR3(225.0f, 20.0f, z);
    // The first second stands still: its first step enables the whole view at once, which no drive frame does.
    for (int frame = 0; frame < 60; ++frame)
        g_Landscape.Update();
    std::vector<double> frames;
    frames.reserve(kFrames);
    for (int frame = 0; frame < kFrames; ++frame) {
        const auto start = std::chrono::steady_clock::now();
        // Back and forth along the street: every frame is a drive frame, none a jump.
        z += direction * kSpeed * kFrame;
        if (z > 1000.0f || z < -1000.0f)
            direction = -direction;
        world.camera_.eye = D3DXVECTOR3(225.0f, 20.0f, z);
        g_Landscape.Update();
        frames.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    return frames;
}

void BM_StreamingWhileDriving(benchmark::State& state)
{
    constexpr int kDrives = 3;
    std::vector<double> fastest;
    int active = 0;
    for (auto _ : state)
        for (int drive = 0; drive < kDrives; ++drive) {
            CityWorld world;
            if (!world.Ok()) {
                state.SkipWithError("no sample city in the game folder");
                return;
            }
            const std::vector<double> frames = DriveThroughTheCity(world);
            if (fastest.empty())
                fastest = frames;
            for (std::size_t i = 0; i < frames.size(); ++i)
                fastest[i] = std::min(fastest[i], frames[i]);
            active = g_Landscape.activeCount;
        }
    state.counters["active"] = active;
    // The slowest frame against the usual one: streaming must not stall a frame.
    if (!fastest.empty()) {
        std::sort(fastest.begin(), fastest.end());
        const double median = fastest[fastest.size() / 2];
        state.counters["median_us"] = median;
        state.counters["p999_us"] = fastest[fastest.size() * 999 / 1000];
        state.counters["max_us"] = fastest.back();
        state.counters["over_twice_median"] =
            static_cast<double>(fastest.end() - std::upper_bound(fastest.begin(), fastest.end(), 2.0 * median));
    }
}
BENCHMARK(BM_StreamingWhileDriving)->Unit(benchmark::kMillisecond)->Iterations(1);

// One streaming pass on its own: the camera a quarter of the view distance on, the sectors switched and the
// list re-sorted.
void BM_StreamStep(benchmark::State& state)
{
    CityWorld world;
    if (!world.Ok()) {
        state.SkipWithError("no sample city in the game folder");
        return;
    }
    float z = -1000.0f;
    for (auto _ : state) {
        z += g_Landscape.viewDistance * 0.25f;
        if (z > 1000.0f)
            z = -1000.0f;
        world.camera_.eye = D3DXVECTOR3(225.0f, 20.0f, z);
        g_Landscape.StreamSectors(g_Landscape.viewDistance);
    }
    state.counters["active"] = g_Landscape.activeCount;
}
BENCHMARK(BM_StreamStep)->Unit(benchmark::kMicrosecond);

} // namespace
