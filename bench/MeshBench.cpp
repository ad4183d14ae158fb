// Loading a 10,000-triangle mesh file with and without the vertex-cache reordering, and culling spheres
// against the camera's frustum, as a sector full of objects does every frame.

#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/FileManager.h"
#include "engine/MeshContainer.h"
#include "engine/WorldCamera.h"
#include "tests/TestDevice.h"
#include "tests/TestSupport.h"
#include "tools/writers/ArchiveWriter.h"
#include "tools/writers/MeshWriter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// A null device as the renderer's and a sphere mesh file in a private directory, for one benchmark.
struct MeshBenchWorld {
    ScopedTempDir dir; // loose files are opened relative to it
    ScopedNullDevice device;
    std::string file;

    ~MeshBenchWorld()
    {
        g_MeshContainer.Release();
        g_Render.device = nullptr;
        g_Files.Shutdown();
    }
    MeshBenchWorld()
    {
        g_Render.device = device.get();
        g_FileManager = 0;
        g_Files.Init();
        file = "Sphere.msh";
        datagen::MeshFile mesh;
        datagen::MeshPart sphere;
        const float centre[3] = {0, 0, 0};
        sphere.AddSphere(centre, 5.0f, 71, 71); // 9,940 triangles
        datagen::SetGroupPart(&mesh, 0, sphere);
        datagen::SetGroupPart(&mesh, 12, sphere);
        std::vector<std::uint8_t> bytes;
        std::string error;
        datagen::WriteMesh(mesh, &bytes, &error);
        datagen::WriteFileBytes(file, bytes, &error);
    }
};

void BM_LoadMesh(benchmark::State& state)
{
    MeshBenchWorld world;
    const int optimise = static_cast<int>(state.range(0));
    if (MeshRecord* probe = g_MeshContainer.LoadMesh(world.file.c_str(), 0, D3DXMESH_MANAGED, 0); !probe)
        state.SkipWithError("the mesh file did not load");
    else
        g_MeshContainer.ReleaseMesh(probe);
    for (auto _ : state) {
        MeshRecord* r = g_MeshContainer.LoadMesh(world.file.c_str(), 0, D3DXMESH_MANAGED, optimise);
        benchmark::DoNotOptimize(r);
        g_MeshContainer.ReleaseMesh(r);
    }
}
BENCHMARK(BM_LoadMesh)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SphereCulling(benchmark::State& state)
{
    CWorldCamera camera;
    const D3DXVECTOR3 eye(0, 20, 0), at(100, 10, 100);
    camera.SetProjection(1.5707963f, 1.33f, 0.2f, 600.0f);
    camera.SetEyeAtUp(eye, at, D3DXVECTOR3(0, 1, 0));
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> across(-600.0f, 600.0f);
    std::vector<D3DXVECTOR3> centres(10000);
    for (D3DXVECTOR3& c : centres)
        c = {across(rng), across(rng) * 0.05f, across(rng)};
    for (auto _ : state) {
        int visible = 0;
        for (const D3DXVECTOR3& c : centres)
            visible += camera.IsSphereVisible(&c, 4.0f);
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(centres.size()));
}
BENCHMARK(BM_SphereCulling);

} // namespace
