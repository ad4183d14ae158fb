// Load-time costs of the landscape's files: the route grid read and linked from the sample city's files,
// and a sector's collision mesh.

#include "world/LandscapeData.h"
#include "world/RouteGrid.h"
#include "world/SectorCollisionMesh.h"

#include "engine/Config.h"
#include "engine/FileManager.h"
#include "tests/TestSupport.h"
#include "tools/sample_city/SampleCity.h"
#include "tools/writers/ArchiveWriter.h"
#include "tools/writers/LandscapeWriter.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

// Both benchmarks write their input into a private temporary directory, start the file manager,
// and then time nothing but repeated loads of the same files. The sample city and the mesh bytes
// are built before the timed loop, so their cost stays out of the figures. They share the global
// file manager, which each one initialises after its files are written and shuts down at the end.
void BM_RouteGridLoad(benchmark::State& state)
{
    ScopedTempDir dir;
    const datagen::SampleCity city;
    std::string error;
    datagen::WriteFileBytes("Data/Landscape/WayPointsMap.dat", city.routeKind, &error);
    datagen::WriteFileBytes("Data/Landscape/GlobalRoute.dat",
                            datagen::GlobalRouteBytes(datagen::CityRouteRecords(city)), &error);
    g_FileManager = 0;
    g_Files.Init();
    // Allocated once and reused by every pass, so the timing holds no allocation of these two
    // buffers.
    std::unique_ptr<std::uint8_t[]> waypoints(new std::uint8_t[kWaypointMapBytes]);
    std::unique_ptr<RouteCell[]> cells(new RouteCell[kLandscapeGridCells]);
    std::int32_t roads = 0, sidewalks = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(CRouteGrid::Load(kLandscapeFolder, datagen::SampleCity::kCells, waypoints.get(),
                                                  cells.get(), &roads, &sidewalks));
    g_Files.Shutdown();
}
BENCHMARK(BM_RouteGridLoad)->Unit(benchmark::kMillisecond);

// A sector's collision mesh of 3,200 triangles: with its stored tree, and when the tree has to be rebuilt.
void BM_SectorCollisionMeshLoad(benchmark::State& state)
{
    ScopedTempDir dir;
    std::vector<std::array<float, 3>> vertices;
    std::vector<std::uint32_t> indices;
    constexpr int side = 40;
    for (int r = 0; r <= side; ++r)
        for (int c = 0; c <= side; ++c)
            vertices.push_back({c * 3.0f, 0.1f * static_cast<float>((r * 7 + c * 3) % 5), r * 3.0f});
    for (std::uint32_t r = 0; r < side; ++r)
        for (std::uint32_t c = 0; c < side; ++c) {
            // Rows hold side + 1 = 41 vertices, so b is the vertex one row on from a. For r = 1, c
            // = 2: a = 43, b = 84, giving triangles (43, 84, 44) and (44, 84, 85).
            const std::uint32_t a = r * (side + 1) + c, b = a + side + 1;
            indices.insert(indices.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
    // Argument 1 stores a tree with the mesh; argument 0 passes an empty one, which makes the load
    // build it.
    const std::vector<std::uint8_t> bytes = state.range(0) ? datagen::MeshShapeBytes(vertices, indices)
                                                           : datagen::MeshShapeBytesWithTree({}, vertices, indices);
    std::string error;
    datagen::WriteFileBytes("Data/Landscape/00_00/MeshShape.dat", bytes, &error);
    g_FileManager = 0;
    g_Files.Init();
    CSectorCollisionMesh mesh;
    for (auto _ : state)
        benchmark::DoNotOptimize(mesh.Load("Data/Landscape/00_00"));
    mesh.Release();
    g_Files.Shutdown();
}
BENCHMARK(BM_SectorCollisionMeshLoad)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

} // namespace
