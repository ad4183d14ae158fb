// Route searches on the sample city: a searched lane route across the whole street grid, as the fly-through
// camera asks for one, and the longest race route the race generator builds.

#include "tests/world/RouteFixture.h"
#include "world/RouteGrid.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// The city's lanes run from column 40 to 562 and row 40 to 566.
D3DXVECTOR3 CellPoint(int row, int column)
{
    return {(column + 0.5f) * 4.0f - 1200.0f, 15.0f, 1200.0f - (row + 0.5f) * 4.0f};
}

void BM_FindPathCornerToCorner(benchmark::State& state)
{
    ScopedSampleRouteGrid grid;
    if (!grid.loaded()) {
        state.SkipWithError("no sample route grid");
        return;
    }
    D3DXVECTOR3 from, to;
    // Lanes only (the fly-through camera, traffic), or every passable kind (the police).
    const int low = static_cast<int>(state.range(0)), high = low == 3 ? 3 : 4;
    CRouteGrid::FindNearestWaypoint(CellPoint(40, 40), CellPoint(40, 40), &from, low, high, 20);
    CRouteGrid::FindNearestWaypoint(CellPoint(566, 562), CellPoint(566, 562), &to, low, high, 20);
    static D3DXVECTOR3 points[kRoutePointCapacity];
    std::uint32_t count = 0;
    for (auto _ : state) {
        if (!CRouteGrid::FindPath(points, count, from, to, low, high, /*straightenPasses=*/0, /*halve=*/0,
                                  /*smoothPasses=*/2, /*laneOffset=*/0.0f, /*openLimit=*/2048)) {
            state.SkipWithError("no route corner to corner");
            return;
        }
        benchmark::DoNotOptimize(points[count - 1]);
    }
    state.counters["points"] = count;
}
BENCHMARK(BM_FindPathCornerToCorner)->Arg(3)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LongRaceRoute(benchmark::State& state)
{
    ScopedSampleRouteGrid grid;
    if (!grid.loaded()) {
        state.SkipWithError("no sample route grid");
        return;
    }
    D3DXVECTOR3 start;
    CRouteGrid::FindNearestWaypoint(CellPoint(300, 300), CellPoint(300, 300), &start, 3, 3, 20);
    static D3DXVECTOR3 points[kRoutePointCapacity];
    std::uint32_t count = 0;
    int made = 0, runs = 0;
    for (auto _ : state) {
        std::srand(static_cast<unsigned>(runs++));
        made += CRouteGrid::MakeLongCarRoute(points, count, start, 4300 / 4); // the longest race
        benchmark::DoNotOptimize(points[0]);
    }
    state.counters["made"] = benchmark::Counter(made, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LongRaceRoute)->Unit(benchmark::kMillisecond);

} // namespace
