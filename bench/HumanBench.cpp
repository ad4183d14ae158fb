// One frame of the pedestrians on the sample city with the null device: 64 pedestrians, 8 of them lying
// as ragdolls, and all 512 blood splashes alive; the update of both managers and their draw submission.

#include "actors/HumanManager.h"
#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/MeshContainer.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "platform/d3d9/null/NullD3D9.h"
#include "tests/SampleData.h"
#include "tests/world/RouteFixture.h"
#include "world/BloodManager.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// The crowd around a fixed sidewalk point, without a spawner of its own.
class BenchCrowd : public CHumanManager {
public:
    // Stays at the origin when no sidewalk cell is found.
    D3DXVECTOR3 centre{0, 0, 0};
    float TrafficDensity(const D3DXVECTOR3&) override { return 0.0f; }
    D3DXVECTOR3 TrafficCentre() override { return centre; }
    // No car is reported near, whatever the position and radius.
    CVehicle* FindNearestCar(const D3DXVECTOR3&, float) override { return nullptr; }
    void PlayCry(int, CHuman*) override {}
    void ReleaseCrySounds(int, CHuman*) override {}
};

void BM_PedestrianFrame(benchmark::State& state)
{
    // A fixed seed gives each call of the benchmark the same std::rand sequence.
    std::srand(99);
    // Declared before the crowd and the camera, so the data, device and routes are destroyed after
    // them.
    ScopedSampleDataOnNullDevice data;
    ScopedSampleRouteGrid routes;
    g_EditorMode = 0;
    g_Render.perStageConstant = 1;
    g_Game.InitPhysics();
    BenchCrowd crowd;
    const RouteCell* cell = CRouteGrid::FindNearestCell(kRouteSidewalk, D3DXVECTOR3(226.0f, 0.0f, -730.0f), 20);
    if (cell)
        crowd.centre = D3DXVECTOR3(cell->waypoint);
    // Six units above the crowd's centre and fifteen back along z, looking at the centre.
    const D3DXVECTOR3 eye = crowd.centre + D3DXVECTOR3(0.0f, 6.0f, -15.0f);
    CWorldCamera camera;
    camera.Init(&eye, &crowd.centre, 1.5707963f, 4.0f / 3.0f, 0.5f, 1000.0f, 0);
    g_Game.currentCamera = &camera;
    crowd.Init();
    g_BloodManager.Init();

    // Counts every pedestrian added over the whole run, not those alive now; the sex and the
    // ragdoll choice follow from it.
    int added = 0;
    // Adds pedestrians until the crowd is full, both before the loop and during it; it ends
    // because AddHuman raises crowd.count.
    const auto refill = [&] {
        while (crowd.count < kMaxHumans) {
            const int sex = added % 2;
            CHuman* h = crowd.AddHuman(g_HumanModelPaths[sex], sex);
            D3DXVECTOR3 start;
            if (!CRouteGrid::RandomPointOnCircle(crowd.centre, &start, 20.0f, kRouteSidewalk, kRouteSidewalk))
                start = crowd.centre;
            // The route lands in the shared g_RoutePoints, so it is copied into the pedestrian
            // before the next one overwrites it.
            CRouteGrid::MakeWalkRoute(g_RoutePoints, g_RoutePointCount, start, start + D3DXVECTOR3(1000, 0, 300),
                                      20, 0.6f);
            for (std::uint32_t k = 0; k < g_RoutePointCount; ++k)
                h->route[k] = g_RoutePoints[k];
            h->routeCount = static_cast<std::int32_t>(g_RoutePointCount);
            // A point one unit along z from the start, handed to PlaceAt with it.
            const D3DXVECTOR3 ahead = start + D3DXVECTOR3(0, 0, 1);
            h->PlaceAt(&start, &ahead);
            h->SetAction(ACTION_WALK);
            h->visible = 1;
            // With 64 pedestrians, 0, 8, 16 and so on to 56 pass, all even and so all of sex 0.
            // Later replacements have added at 64 or more and keep walking.
            if (added < kMaxHumans && added % 8 == 0) // the first fill's eight ragdolls stay where they fell
                h->SetRagDoll(1);
            ++added;
        }
    };
    refill();
    const float colour[4] = {0.5f, 0.0f, 0.0f, 1.0f}, still[3] = {0, 0, 0};
    for (int i = 0; i < kMaxBloodSplashes; ++i) {
        // 23 and 17 share no factor, so the positions repeat only after 391 splashes: number 391
        // lies on number 0 again.
        const float p[3] = {crowd.centre.x + static_cast<float>(i % 23), crowd.centre.y,
                            crowd.centre.z + static_cast<float>(i % 17)};
        g_BloodManager.AddSplash(p, still, colour);
    }
    g_GameTimer.frameTime = g_GameTimer.realFrameTime = 1.0f / 60.0f;

    for (auto _ : state) {
        NullD3D9().calls.clear();
        crowd.Update();
        g_BloodManager.Update();
        crowd.UpdateVisibility();
        crowd.Draw();
        g_BloodManager.Draw();
        // Walkers that leave and splashes that end are replaced, so both lists stay full.
        if (crowd.count < kMaxHumans) {
            // Building routes and pedestrians is not part of a frame, so it is kept out of the
            // time; the check around it avoids pausing on passes that lost nobody.
            state.PauseTiming();
            refill();
            state.ResumeTiming();
        }
        // Unlike the pedestrians' refill, this scan is timed with the frame; a new splash takes
        // the position of the ended one.
        for (BloodSplash& s : g_BloodManager.splashes)
            if (!s.active)
                g_BloodManager.AddSplash(s.position, still, colour);
    }
    // Read before Release, while the crowd is still there.
    state.counters["pedestrians"] = crowd.count;

    // The crowd and the blood go first, while the physics world and the meshes still exist.
    crowd.Release();
    g_BloodManager.Release();
    camera.ReleaseFont();
    g_Game.currentCamera = nullptr;
    g_Game.ReleasePhysics();
    g_MeshContainer.Release();
}
BENCHMARK(BM_PedestrianFrame)->Unit(benchmark::kMicrosecond);

} // namespace
