// The effect sections' draws at night and the nature fields' update and draws, on the null backend, in the
// densest view of each: the start street at night (lamps, lit windows, the car's lights) and a park seen from
// its edge (grass, trees, stones). The game is the one started for the benchmarks; the counters say how much
// each view holds. Run with CORVANTA_VIDEO=null for the submission cost alone.

#include "engine/App.h"
#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/FileManager.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "platform/Backend.h"
#include "platform/win32/Win32.h"
#include "tools/sample_city/SampleCity.h"
#include "world/Landscape.h"
#include "world/NatureManager.h"
#include "world/SceneObjectManager.h"
#include "actors/Vehicle.h"
#include "world/Sky.h"

#include "bench/StartedGame.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>

namespace {

// The camera held at a place while the landscape streams in around it.
void StandAt(const D3DXVECTOR3& eye, const D3DXVECTOR3& at)
{
    CWorldCamera& camera = g_Game.cameras[CGame::kMainCamera];
    camera.SetMode(CWorldCamera::kModeFree, nullptr);
    for (int frame = 0; frame < 60; ++frame) {
        camera.SetEyeAtUp(eye, at, D3DXVECTOR3(0, 1, 0));
        camera.ApplyView();
        g_Game.RunFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    camera.SetEyeAtUp(eye, at, D3DXVECTOR3(0, 1, 0));
    camera.ApplyView();
    g_Game.currentCamera = &camera;
    g_Game.UpdatePeriodic(1);
}

// Back behind the player's car, where the other benchmarks of the running game expect the camera.
void BackToTheCar()
{
    g_Game.cameras[CGame::kMainCamera].SetMode(CWorldCamera::kModeFarChase, g_PlayerCar);
    g_Sky.nightFactor = 0.0f;
    for (int frame = 0; frame < 60; ++frame) {
        g_Game.RunFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
}

void BM_EffectSectionsAtNight(benchmark::State& state)
{
    StartedGame game;
    if (!game.ok()) {
        state.SkipWithError("the game did not start");
        return;
    }
    StandAt(D3DXVECTOR3(225.0f, 20.0f, -740.0f), D3DXVECTOR3(225.0f, 20.0f, -700.0f));
    g_Sky.nightFactor = 1.0f;
    int sprites = 0, patches = 0;
    for (auto _ : state) {
        g_Render.BeginBatches();
        g_SceneObjectManager.DrawReflections(GTYPE_BRIDGE | GTYPE_BUILDING);
        g_SceneObjectManager.DrawReflections(GTYPE_DECORS | GTYPE_LAMPPOST);
        g_SceneObjectManager.DrawSections(GTYPE_BRIDGE | GTYPE_BUILDING | GTYPE_DECORS | GTYPE_LAMPPOST);
        sprites = g_Render.lightSpriteBatch.vertexCount;
        patches = g_Render.groundLightBatch.vertexCount / 49;
        g_Render.EndBatches();
    }
    state.counters["sprite_vertices"] = sprites;
    state.counters["ground_patches"] = patches;
    state.counters["objects"] = static_cast<double>(g_SceneObjectManager.count);
    BackToTheCar();
}
BENCHMARK(BM_EffectSectionsAtNight)->Unit(benchmark::kMicrosecond);

// From 10 m before the edge of the park at the end of the start street, looking into it.
void StandAtThePark()
{
    const datagen::SampleCity city;
    const datagen::CityBlock* park = nullptr;
    float best = 1e9f;
    for (const datagen::CityBlock& b : city.blocks) {
        const float x = datagen::SampleCity::CellCentreX((b.cells.col0 + b.cells.col1) / 2);
        const float z = datagen::SampleCity::CellCentreZ(b.cells.row1);
        if (b.use == datagen::BlockUse::Park && z >= -740.0f && std::fabs(x - 225.0f) <= 150.0f && z + 740.0f < best) {
            best = z + 740.0f;
            park = &b;
        }
    }
    if (!park)
        return;
    const float x = datagen::SampleCity::CellCentreX((park->cells.col0 + park->cells.col1) / 2);
    const float edge = datagen::SampleCity::CellCentreZ(park->cells.row1) - 2.0f;
    const float middle = datagen::SampleCity::CellCentreZ((park->cells.row0 + park->cells.row1) / 2);
    const float ground = city.GroundHeight(x, edge - 10.0f);
    StandAt(D3DXVECTOR3(x, ground + 2.5f, edge - 10.0f), D3DXVECTOR3(x, ground + 1.0f, middle));
}

void BM_NatureUpdate(benchmark::State& state)
{
    StartedGame game;
    if (!game.ok()) {
        state.SkipWithError("the game did not start");
        return;
    }
    StandAtThePark();
    for (auto _ : state) {
        g_GameTimer.frameTime = CNatureManager::kUpdatePeriod; // every call runs the update
        g_NatureManager.Update();
        g_NatureManager.UpdateVisibility();
    }
    g_GameTimer.frameTime = 0.0f;
    int trees = 0;
    for (int i = 0; i < g_NatureManager.treeFieldCount[0]; ++i)
        trees += g_NatureManager.treeFields[0][i]->treeCount;
    state.counters["tree_fields"] = g_NatureManager.treeFieldCount[0];
    state.counters["trees"] = trees;
    BackToTheCar();
}
BENCHMARK(BM_NatureUpdate)->Unit(benchmark::kMicrosecond);

void BM_NatureDraw(benchmark::State& state)
{
    StartedGame game;
    if (!game.ok()) {
        state.SkipWithError("the game did not start");
        return;
    }
    StandAtThePark();
    long long triangles = 0;
    for (auto _ : state) {
        g_Render.triangleCount[0] = 0;
        g_NatureManager.DrawStones();
        g_NatureManager.DrawTrees();
        g_NatureManager.DrawGrass();
        g_NatureManager.DrawFoliage();
        triangles = g_Render.triangleCount[0];
    }
    state.counters["grass_fields"] = g_NatureManager.drawnGrassFields;
    state.counters["leaf_fields"] = g_NatureManager.drawnTreeFields;
    state.counters["triangles"] = static_cast<double>(triangles);
    BackToTheCar();
}
BENCHMARK(BM_NatureDraw)->Unit(benchmark::kMicrosecond);

} // namespace
