// A taxi fare through the director on the sample city: the waiting passenger gets in (and leaves the street),
// the destination is marked on the ground, and at the drop-off the fare is paid and the marker goes.

#include "actors/Human.h"
#include "actors/HumanManager.h"
#include "actors/Vehicle.h"
#include "actors/VehicleManager.h"
#include "engine/Config.h"
#include "game/EventDirector.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "game/PlayerStats.h"
#include "interface/HUD.h"
#include "tests/SampleData.h"
#include "world/Landscape.h"
#include "world/SceneObject.h"
#include "world/SceneObjectManager.h"

#include <gtest/gtest.h>

namespace {

void RunDirector(float seconds)
{
    for (float t = 0.0f; t < seconds && g_Director.event != EVENT_NONE; t += 0.016f) {
        g_GameTimer.frameTime = g_GameTimer.realFrameTime = 0.016f;
        g_GameTimer.gameClock += 16.0;
        g_GameTimer.realClock += 16.0;
        g_Director.Update();
    }
}

TEST(TaxiRide, PassengerBoardsTheMarkerStandsAndTheDropOffPays)
{
    ScopedSampleDataOnNullDevice sample;
    g_EditorMode = 0;
    ASSERT_EQ(g_Game.InitPhysics(), 1);
    ASSERT_EQ(g_Landscape.Init(), 1);
    ASSERT_EQ(g_VehicleManager.Init(), 1);
    ASSERT_EQ(g_HumanManager.Init(), 1);
    g_SceneObjectManager.Init();
    g_Game.NewGame();
    g_VehicleManager.SpawnPlayerCar(nullptr, nullptr, nullptr);
    ASSERT_NE(g_PlayerCar, nullptr);
    g_Director.Reset();
    g_PlayerStats = PlayerStats{};
    g_HUD.messageVisible = 0;

    // A passenger waiting at the kerb beside the car, with a fare to a point down the road.
    CHuman* passenger = g_HumanManager.AddHuman(g_HumanModelPaths[0], 0);
    ASSERT_NE(passenger, nullptr);
    const D3DXVECTOR3 kerb(g_PlayerCar->world._41 + 6.0f, 0.0f, g_PlayerCar->world._43);
    passenger->PlaceAt(&kerb, nullptr);
    passenger->action = ACTION_WAITCAR; // as its set-up left it, counted once
    g_HumanManager.passengerCount = 1;
    g_TaxiJob = TaxiJob{};
    g_TaxiJob.passenger = passenger;
    g_TaxiJob.fareCountdown = g_TaxiJob.offeredFare = 240.0f;
    const float destination[3] = {226.0f, 0.0f, -500.0f};
    std::copy(destination, destination + 3, g_TaxiJob.destination);
    const std::uint32_t objectsBefore = g_SceneObjectManager.count;

    g_Director.StartEvent(EVENT_TAXI_BOARD, g_PlayerCar, nullptr);
    RunDirector(10.0f);
    EXPECT_EQ(g_Director.event, EVENT_NONE);
    EXPECT_LT(g_HumanManager.IndexOf(passenger), 0) << "the passenger left the street";
    EXPECT_EQ(g_TaxiJob.passenger, nullptr);
    EXPECT_EQ(g_TaxiJob.active, 1);
    EXPECT_EQ(g_HumanManager.passengerCount, 1) << "still the one passenger, riding along";
    EXPECT_EQ(g_PlayerCar->controller, CONTROL_PLAYER);
    ASSERT_NE(g_TaxiMarker, nullptr);
    EXPECT_EQ(g_SceneObjectManager.count, objectsBefore + 1);
    EXPECT_NEAR(g_TaxiMarker->world._41, destination[0], 0.01f);
    EXPECT_NEAR(g_TaxiMarker->world._43, destination[2], 0.01f);
    EXPECT_GT(g_TaxiMarker->world._33, 0.99f) << "facing along +z";

    g_HUD.ShowMessage(MSG_HIDE, 0.0f, nullptr, 0.0f); // the player closes the hint
    g_Director.StartEvent(EVENT_TAXI_LEAVE, g_PlayerCar, nullptr);
    RunDirector(5.0f);
    EXPECT_EQ(g_Director.event, EVENT_NONE);
    EXPECT_EQ(g_PlayerStats.money, 240) << "the fare was paid";
    EXPECT_EQ(g_TaxiJob.active, 0);
    EXPECT_EQ(g_HumanManager.passengerCount, 0);
    EXPECT_EQ(g_TaxiMarker, nullptr);
    EXPECT_EQ(g_SceneObjectManager.count, objectsBefore);
    EXPECT_EQ(g_PlayerCar->controller, CONTROL_PLAYER);

    g_Game.UnloadWorld();
    g_HumanManager.Release();
    g_VehicleManager.Release();
    g_SceneObjectManager.DeleteAll();
    g_Landscape.Release();
    g_Game.ReleasePhysics();
    g_TaxiJob = TaxiJob{};
    g_PlayerStats = PlayerStats{};
}

} // namespace
