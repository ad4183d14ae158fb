// Generation cost of the sample city: the plan and every landscape file written from it.

#include "tools/sample_city/SampleCity.h"
#include "tools/writers/LandscapeWriter.h"

#include <benchmark/benchmark.h>

namespace {

// Times building the city plan alone, then the plan together with the landscape data derived from
// it. Both construct a new city in every pass, so the difference between the two results
// approximates the cost of the data.
void BM_SampleCityPlan(benchmark::State& state)
{
    for (auto _ : state) {
        const datagen::SampleCity city;
        benchmark::DoNotOptimize(city.altitude.data());
    }
}
BENCHMARK(BM_SampleCityPlan)->Unit(benchmark::kMillisecond);

void BM_SampleCityFiles(benchmark::State& state)
{
    for (auto _ : state) {
        const datagen::SampleCity city;
        // The results stay in memory; their summed sizes keep the work observable.
        std::size_t bytes = datagen::AltitudeMapBytes(city.altitude).size();
        bytes += datagen::GlobalRouteBytes(datagen::CityRouteRecords(city)).size();
        bytes += datagen::CityPlaceColors(city).size();
        bytes += datagen::CityWorldMap(city, 512).size();
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_SampleCityFiles)->Unit(benchmark::kMillisecond);

} // namespace
