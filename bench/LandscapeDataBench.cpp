// Load-time cost of the landscape's grids: the route grid read and linked from the sample city's files.

#include "world/LandscapeData.h"
#include "world/RouteGrid.h"

#include "engine/Config.h"
#include "engine/FileManager.h"
#include "tests/TestSupport.h"
#include "tools/datagen/ArchiveWriter.h"
#include "tools/datagen/LandscapeWriter.h"
#include "tools/datagen/SampleCity.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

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
    std::unique_ptr<std::uint8_t[]> waypoints(new std::uint8_t[kWaypointMapBytes]);
    std::unique_ptr<RouteCell[]> cells(new RouteCell[kLandscapeGridCells]);
    std::int32_t roads = 0, sidewalks = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(CRouteGrid::Load(kLandscapeFolder, datagen::SampleCity::kCells, waypoints.get(),
                                                  cells.get(), &roads, &sidewalks));
    g_Files.Shutdown();
}
BENCHMARK(BM_RouteGridLoad)->Unit(benchmark::kMillisecond);

} // namespace
