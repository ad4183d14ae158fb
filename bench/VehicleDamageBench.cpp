// A damaging contact's dent pass over the largest sample car's deformable body, and one car's body drawing
// (the five damage groups and the wheels) submitted to the null device.

#include "actors/Vehicle.h"
#include "engine/D3DRender.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "tests/SampleData.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// The sample car with the most deformable vertices, spawned in the physics world.
CVehicle* LoadLargestSampleCar()
{
    CVehicle* best = nullptr;
    const char* paths[] = {"Data/Vehicles/01/Main.obj", "Data/Vehicles/02/Main.obj", "Data/Vehicles/03/Main.obj",
                           "Data/Vehicles/04/Main.obj", "Data/Vehicles/05/Main.obj", "Data/Vehicles/06/Main.obj",
                           "Data/Vehicles/07/Main.obj", "Data/Vehicles/08/Main.obj", "Data/Vehicles/01/Police.obj",
                           "Data/Vehicles/03/Police.obj"};
    for (const char* path : paths) {
        auto* car = new CVehicle();
        if (!car->Load(path) || (best && best->deformVertexCount >= car->deformVertexCount)) {
            car->Release();
            delete car;
            continue;
        }
        if (best) {
            best->Release();
            delete best;
        }
        best = car;
    }
    if (best) {
        D3DXVECTOR3 p(0, 1.5f, 0), t(0, 1.5f, 10), up(0, 1, 0);
        best->Spawn(&p, &t, &up, CONTROL_NONE, ROLE_TRAFFIC, 1);
    }
    return best;
}

void BM_DentPass(benchmark::State& state)
{
    ScopedSampleDataOnNullDevice data;
    g_Game.InitPhysics();
    CVehicle* car = LoadLargestSampleCar();
    if (!car || !car->HasDeformMesh()) {
        state.SkipWithError("no sample car with a deformable body");
        return;
    }
    const std::vector<DeformVertex> undamaged(car->deformRecords.get(), car->deformRecords.get() + car->deformVertexCount);
    // A hard hit on the front corner: severity 0.8 after the halving for no object, radius 1.3.
    const D3DXVECTOR3 point(car->mesh->boundMin[0], 0.0f, car->mesh->boundMax[2]), normal(1.0f, 0.0f, -1.0f);
    for (auto _ : state) {
        car->ApplyImpact(&point, &normal, nullptr, 1.0f);
        state.PauseTiming(); // every pass dents a fresh body
        std::memcpy(car->deformRecords.get(), undamaged.data(), undamaged.size() * sizeof(DeformVertex));
        car->engineDamage = 0.0f;
        state.ResumeTiming();
    }
    state.counters["vertices"] = car->deformVertexCount;
    car->Release();
    delete car;
    g_Game.ReleasePhysics();
}
BENCHMARK(BM_DentPass);

void BM_CarBodySubmission(benchmark::State& state)
{
    ScopedSampleDataOnNullDevice data;
    g_Game.InitPhysics();
    CVehicle* car = LoadLargestSampleCar();
    if (!car) {
        state.SkipWithError("no sample car");
        return;
    }
    car->visible = 1;
    car->cameraDistance = 10.0f;
    car->groupMaterials[0].Diffuse.a = 1.0f;
    for (D3DXMATRIX& m : car->wheelMatrices)
        D3DXMatrixIdentity(&m);
    for (auto _ : state) {
        car->DrawBody();
        car->DrawPlainParts();
        car->DrawWheels();
        car->DrawTrim();
        car->DrawWindows();
        car->DrawWheelChrome();
        car->DrawLamps();
    }
    car->Release();
    delete car;
    g_Game.ReleasePhysics();
}
BENCHMARK(BM_CarBodySubmission);

} // namespace
