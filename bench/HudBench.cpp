// One HUD frame with every panel it can show at once open, on the null device with the sample data's
// pictures and font: the speed bar, the map with shops, racers and police, the timed-race and taxi panels,
// the wanted, pursuit and arrest bars, the car systems, the direction arrow, the driver information, the
// racers rating, the map legend and a conversation bubble.

#include "actors/Vehicle.h"
#include "engine/App.h"
#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/FileManager.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "game/PlayerStats.h"
#include "interface/HUD.h"
#include "platform/d3d9/null/NullD3D9.h"
#include "tests/SampleData.h"
#include "tests/TestDevice.h"
#include "world/Landscape.h"
#include "world/SceneObject.h"
#include "world/SceneObjectManager.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Times CHUD::Render with its panels opened by hand. The derived HUD answers the race, racer and
// police queries from fixed values and two pointer lists, so no race or traffic has to run. The
// benchmark function first sets up the renderer, the HUD, the cars, the camera and the global game
// state, then loops over Render alone, and at the end takes its pointers back out of the globals,
// which outlive it. The null device has to live until those releases are done.
class BusyHud : public CHUD {
public:
    std::vector<CVehicle*> racers, police;

protected:
    bool ReadRace(RaceView* out) override
    {
        out->running = 1;
        out->timed = 1;
        // Between the first target time, 40, and the second, 50: one target is already missed and
        // two are still open.
        out->elapsed = 42.5f;
        out->targetTimes[0] = 40.0f;
        out->targetTimes[1] = 50.0f;
        out->targetTimes[2] = 60.0f;
        out->routeLength = 2000.0f;
        out->racerCount = 8;
        out->finish = D3DXVECTOR3(150.0f, 0.0f, 80.0f);
        return true;
    }
    int RaceParticipants(CVehicle** out, int capacity) override { return Copy(racers, out, capacity); }
    int PoliceCars(CVehicle** out, int capacity) override { return Copy(police, out, capacity); }

private:
    // Copies in list order and drops the cars past capacity, so the result is the number written:
    // seven cars with a capacity of 4 give the first four and return 4. The cars stay owned by the
    // caller.
    static int Copy(const std::vector<CVehicle*>& cars, CVehicle** out, int capacity)
    {
        int n = 0;
        for (CVehicle* car : cars)
            if (n < capacity)
                out[n++] = car;
        return n;
    }
};

void Place(CVehicle* car, float x, float z)
{
    // Clears the rotation and position left from an earlier run; the translation is in the fourth
    // row, and the height stays 0.
    D3DXMatrixIdentity(&car->world);
    car->world._41 = x;
    car->world._43 = z;
}

void BM_HudFrameEveryPanelOpen(benchmark::State& state)
{
    const ScopedSampleData data;
    const ScopedNullDevice device;
    g_Render.InitMembers();
    g_Render.device = device.get();
    g_Render.scaleX = g_Render.scaleY = 1.0f;
    g_Render.CreateBaseResources();
    g_Render.SetDefaultStates();

    auto hud = std::make_unique<BusyHud>();
    hud->Init();
    // Static, so the cars keep their state when the library calls this function again to settle
    // the iteration count.
    static CVehicle car, racers[7], police[8];
    Place(&car, 100.0f, 50.0f);
    car.speedKmh = 96.0f;
    car.engineForce = 3000.0f;
    car.maxEngineForce = 4000.0f;
    car.routeCount = 400;
    for (std::uint32_t i = 0; i < car.routeCount; ++i)
        car.route[i] = D3DXVECTOR3(100.0f + static_cast<float>(i), 0.0f, 50.0f);
    for (int i = 0; i < 7; ++i) {
        Place(&racers[i], 100.0f + 20.0f * static_cast<float>(i), 60.0f);
        hud->racers.push_back(&racers[i]);
    }
    for (int i = 0; i < 8; ++i) {
        Place(&police[i], 60.0f + 15.0f * static_cast<float>(i), 20.0f);
        // Odd cars chase and even ones drive in traffic, four of each, so both kinds are on the
        // map.
        police[i].aiMode = i % 2 ? AI_CHASE : AI_TRAFFIC;
        hud->police.push_back(&police[i]);
    }
    g_PlayerCar = &car;
    CWorldCamera camera;
    // Eight units behind the player's car, looking at it.
    const D3DXVECTOR3 eye(100.0f, 3.0f, 42.0f), at(100.0f, 1.0f, 50.0f);
    camera.Init(&eye, &at, 1.5707963f, 4.0f / 3.0f, 0.2f, 600.0f, 0);
    camera.mode = CWorldCamera::kModeNearChase;
    g_Game.currentCamera = &camera;
    g_Landscape.worldSize = 2400.0f;
    for (int i = 0; i < 4; ++i) {
        const float shop[3] = {40.0f * static_cast<float>(i), 0.0f, 30.0f};
        g_SceneObjectManager.AddWorkShopPoint(shop);
        g_SceneObjectManager.AddTraderPoint(shop);
    }
    g_TaxiJob.active = 1;
    g_TaxiJob.offeredFare = 400.0f;
    g_TaxiJob.fareCountdown = 250.0f;
    g_TaxiJob.destination[0] = 300.0f;
    g_TaxiJob.destination[2] = 400.0f;
    g_PlayerStats.wantedLevel = 0.6f;
    g_PlayerStats.pursuitCount = 3;
    g_PlayerStats.bustedTimer = 2.0f;
    g_PlayerStats.reputation = 80;
    hud->driverInfoOpen = hud->ratingOpen = 1;
    // Set directly, because the loop calls only Render.
    hud->driverInfoAlpha = hud->ratingAlpha = 1.0f;
    hud->ShowMessage(MSG_MAP_LEGEND, 1e9f, nullptr, 0.0f);
    hud->messageAlpha = 1.0f;
    hud->ShowDialog(4, &racers[0], "Mechanic", 1e9f);
    hud->dialogAlpha = 1.0f;
    // Both shops open: the work shop's palette repaints the car, the trader compares it with a display car.
    CSceneObject dealer;
    dealer.displayCars[0] = &racers[0];
    dealer.displayCarCount = 1;
    hud->workShopOpen = hud->avtoShopOpen = 1;
    hud->workShopAlpha = hud->avtoShopAlpha = 1.0f;
    hud->workShopPage = 5;
    hud->avtoShopPage = 1;
    hud->avtoShopDealer = &dealer;
    g_ShopState = ShopState{};
    g_ShopState.paintChanged = 1;
    g_TraderState = TraderState{};
    g_GameTimer.realFrameTime = g_GameTimer.frameTime = 0.016f;

    for (auto _ : state) {
        // The device records its calls; without this they would pile up over the iterations.
        NullD3D9().calls.clear();
        hud->Render();
        g_GameTimer.gameClock += 16.0;
        // Put back after each pass, so that no time adds up and each pass starts alike.
        hud->ratingTime = 0.0f;
    }

    // The display car is only borrowed from the static racers, so it is taken out before dealer is
    // destroyed.
    dealer.displayCars[0] = nullptr;
    dealer.displayCarCount = 0;
    // The static car would otherwise carry a texture of this run's device into the next run.
    if (car.paintTexture) {
        car.paintTexture->Release();
        car.paintTexture = nullptr;
    }
    g_Game.currentCamera = nullptr;
    g_PlayerCar = nullptr;
    camera.ReleaseFont();
    hud->Release();
    // Done by hand because hud was declared before camera and dealer: left to the scope, it would
    // outlive both while still pointing at dealer.
    hud.reset();
    g_SceneObjectManager.DeleteAll();
    g_TaxiJob = TaxiJob{};
    g_PlayerStats = PlayerStats{};
    g_Render.ReleaseBaseResources();
    g_Render.ReleaseAllTextures();
    // Cleared last, since the releases above come while the device is still set.
    g_Render.device = nullptr;
}
BENCHMARK(BM_HudFrameEveryPanelOpen)->Unit(benchmark::kMicrosecond);

} // namespace
