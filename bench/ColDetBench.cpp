// Ray tests against a collision model of about 10,000 triangles, the size of a large building's pick mesh.

#include "platform/coldet/ColDet.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

// A 71 x 71 cell height field (10,082 triangles), 2 units a cell, in a model moved away from the origin.
std::unique_ptr<CollisionModel3D> MakeTerrainModel()
{
    constexpr int kCells = 71;
    constexpr float kCell = 2.0f;
    // Height depends only on the grid corner, so neighbouring cells compute identical shared
    // corners and the surface has no gaps. It stays within -7..7.
    const auto height = [](int i, int j) { return std::sin(i * 0.3f) * 4.0f + std::cos(j * 0.21f) * 3.0f; };
    std::unique_ptr<CollisionModel3D> model(newCollisionModel3D());
    model->setTriangleNumber(kCells * kCells * 2);
    for (int i = 0; i < kCells; ++i)
        for (int j = 0; j < kCells; ++j) {
            const float a[3] = {i * kCell, height(i, j), j * kCell};
            const float b[3] = {(i + 1) * kCell, height(i + 1, j), j * kCell};
            const float c[3] = {i * kCell, height(i, j + 1), (j + 1) * kCell};
            const float d[3] = {(i + 1) * kCell, height(i + 1, j + 1), (j + 1) * kCell};
            // Both triangles share the diagonal from b to c and wind the same way, so they face
            // the same side.
            model->addTriangle(a, b, c);
            model->addTriangle(c, b, d);
        }
    // Builds the search structure from the triangles, so it must follow the last addTriangle and
    // precede any ray test.
    model->finalize();
    // The translation sits in the last row, which puts the 142-unit field at x 400..542 and z
    // -900..-758.
    const float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 400, 0, -900, 1};
    model->setTransform(world);
    return model;
}

struct Ray {
    float origin[3], dir[3];
};

// Rays from above the field towards random points on it, and a share that passes beside it.
std::vector<Ray> MakeRays(int count)
{
    // The fixed seed gives both ray benchmarks the same rays, so their times can be compared.
    std::mt19937 rng(99);
    // The range reaches 20 units past the field on both sides, which is what lets some rays miss.
    std::uniform_real_distribution<float> across(-20.0f, 162.0f);
    std::vector<Ray> rays(static_cast<std::size_t>(count));
    for (Ray& r : rays) {
        const float from[3] = {400 + across(rng), 60.0f, -900 + across(rng)};
        const float to[3] = {400 + across(rng), -10.0f, -900 + across(rng)};
        float len = 0.0f;
        for (int k = 0; k < 3; ++k) {
            r.origin[k] = from[k];
            r.dir[k] = to[k] - from[k];
            len += r.dir[k] * r.dir[k];
        }
        // Never zero, since each ray drops 70 units from y 60 to -10.
        len = std::sqrt(len);
        for (float& v : r.dir)
            v /= len;
    }
    return rays;
}

void BM_RayClosest(benchmark::State& state)
{
    const auto model = MakeTerrainModel();
    const auto rays = MakeRays(1024);
    std::size_t i = 0;
    for (auto _ : state) {
        // The mask wraps the index only because the ray count is 1024, a power of two; change both
        // together.
        const Ray& r = rays[i++ & 1023];
        benchmark::DoNotOptimize(model->rayCollision(r.origin, r.dir, true));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RayClosest);

void BM_RayFirstHit(benchmark::State& state)
{
    const auto model = MakeTerrainModel();
    const auto rays = MakeRays(1024);
    std::size_t i = 0;
    for (auto _ : state) {
        const Ray& r = rays[i++ & 1023];
        // The false argument accepts the first hit found instead of searching on for the nearest.
        benchmark::DoNotOptimize(model->rayCollision(r.origin, r.dir, false));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RayFirstHit);

void BM_Finalize(benchmark::State& state)
{
    for (auto _ : state) {
        // The time covers computing and adding the triangles and destroying the model, as well as
        // finalize.
        auto model = MakeTerrainModel();
        benchmark::DoNotOptimize(model.get());
    }
}
BENCHMARK(BM_Finalize)->Unit(benchmark::kMillisecond);

} // namespace
