// One frame of the player's car: the physics step with its contact pass, then the car's update (controls,
// engine, physics switch, pose and wheels), driving circles on flat ground at full throttle.

#include "actors/Vehicle.h"
#include "engine/App.h"
#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/FileManager.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "tests/FlatGround.h"
#include "tests/TestDevice.h"
#include "tests/TestSupport.h"
#include "tools/writers/DataDirectoryWriter.h"
#include "tools/writers/VehicleModelWriter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

// Loads a car written to a temporary folder, runs it in untimed, then times single frames in which
// the physics step comes before the car's own update.
void BM_PlayerCarFrame(benchmark::State& state)
{
    const ScopedTempDir dir;
    {
        datagen::DataDirectoryWriter data(dir.path());
        datagen::VehicleModelSpec spec;
        spec.folder = "Data/Vehicles/02/";
        spec.skins = {"Skin1.dds"};
        if (!datagen::AddVehicleModel(data, spec) || !data.Finish()) {
            state.SkipWithError("sample car not written");
            return;
        }
    }
    ScopedNullDevice device;
    g_Render.device = device.get();
    g_FileManager = 1;
    g_Files.Init();
    g_Game.InitPhysics();
    FlatGround ground;
    ground.Add();
    // The step is fixed: each pass advances the simulation by 1/60 s, however long it takes to
    // compute.
    g_GameTimer.frameTime = g_GameTimer.realFrameTime = 1.0f / 60.0f;

    auto* car = new CVehicle();
    if (!car->Load("Data/Vehicles/02/Main.obj")) {
        state.SkipWithError("sample car did not load");
        return;
    }
    // The car starts 1.5 up, facing +z, and has to drop onto the ground. The 120 untimed frames
    // below, 2 simulated seconds, keep that drop and the first acceleration out of the
    // measurement.
    D3DXVECTOR3 p(0, 1.5f, 0), t(0, 1.5f, 10), up(0, 1, 0);
    g_PlayerCar = car;
    car->Spawn(&p, &t, &up, CONTROL_PLAYER, ROLE_PLAYER, 1);
    g_ActGas = 1;
    g_ActTurnRight = 1;
    for (int i = 0; i < 120; ++i) { // settled and rolling
        g_Game.StepPhysics();
        car->Update();
    }

    for (auto _ : state) {
        g_Game.StepPhysics();
        car->Update();
        benchmark::DoNotOptimize(car->world);
    }
    state.counters["km/h"] = car->speedKmh;

    // The controls and pointers are globals that outlast this function, so they are reset here.
    // The car is released before the physics it was spawned into, and g_Render lets go of the
    // device before the local that owns it is destroyed.
    g_ActGas = g_ActTurnRight = 0;
    car->Release();
    delete car;
    g_PlayerCar = nullptr;
    g_Game.ReleasePhysics();
    g_Files.Shutdown();
    g_Render.device = nullptr;
}
BENCHMARK(BM_PlayerCarFrame);

} // namespace
