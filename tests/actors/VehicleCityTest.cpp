// Traffic on the generated sample city with the real route grid and fake time: the spawner places cars on
// road lanes around the start, and a traffic car drives its lanes for a minute of game time, away from the
// camera (the kinematic mode), without leaving the road. A right turn takes the inner wheels over the kerb's
// corner for a moment: the route keeps 3 m right of the lane and smooths the corner it turns; that, and no
// drive along a sidewalk, is allowed.

#include "actors/VehicleManager.h"

#include "engine/Config.h"
#include "engine/MathHelpers.h"
#include "engine/MeshContainer.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "game/PlayerStats.h"
#include "tests/SampleData.h"
#include "world/Landscape.h"
#include "world/RouteGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

class VehicleCity : public testing::Test {
protected:
    void SetUp() override
    {
        g_EditorMode = 0;
        g_Traffic = 2;
        ASSERT_EQ(g_Game.InitPhysics(), 1);
        g_Landscape.Reset();
        ASSERT_EQ(g_Landscape.Init(), 1);
        g_PlayerStats = PlayerStats{};
        // High above the start: the cars stay out of the physics world.
        const D3DXVECTOR3 eye(226.0f, 200.0f, -740.0f), at(226.0f, 0.0f, -700.0f);
        camera_.Init(&eye, &at, 1.5f, 1.3f, 1.0f, 900.0f, 0);
        g_Game.currentCamera = &camera_;
        ASSERT_EQ(g_VehicleManager.Init(), 1);
    }
    void TearDown() override
    {
        g_VehicleManager.Release();
        g_Landscape.Release();
        camera_.ReleaseFont();
        g_Game.currentCamera = nullptr;
        g_Game.ReleasePhysics();
        g_MeshContainer.Release();
    }
    ScopedSampleDataOnNullDevice data_;
    CWorldCamera camera_;
};

int KindUnder(const CVehicle& car, int wheel)
{
    const MeshPoint& p = car.mesh->points[kWheelPointList][static_cast<std::size_t>(wheel)];
    D3DXVECTOR3 local(p[0], p[1], p[2]), world;
    D3DXVec3TransformCoord(&world, &local, &car.world);
    return CRouteGrid::GetCellKind(world);
}

TEST_F(VehicleCity, TrafficSpawnsOnLanesAndFollowsThemForAMinute)
{
    EXPECT_GT(g_VehicleManager.GetTrafficDensity(D3DXVECTOR3(226.0f, 0.0f, -730.0f)), 0.0f)
        << "the start street has traffic";
    std::srand(1);
    g_GameTimer.frameTime = g_GameTimer.realFrameTime = 0.1f;
    for (int i = 0; i < 40 && g_VehicleManager.carCount < 4; ++i)
        g_VehicleManager.UpdateTraffic();
    ASSERT_GE(g_VehicleManager.carCount, 4);
    for (int k = 0; k < g_VehicleManager.carCount; ++k)
        for (int w = 0; w < kWheelCount; ++w)
            EXPECT_GE(KindUnder(*g_VehicleManager.cars[k], w), 2) << "car " << k << " wheel " << w;

    // One car on its own for a minute: the camera rides high above it.
    CVehicle* car = g_VehicleManager.cars[0];
    for (int k = g_VehicleManager.carCount - 1; k > 0; --k)
        g_VehicleManager.DeleteCar(g_VehicleManager.cars[k]);
    constexpr int kFrameRate = 30;
    constexpr int kLongestOnKerb = kFrameRate; // frames: the corner of a turn, not a drive along a sidewalk
    g_GameTimer.frameTime = g_GameTimer.realFrameTime = 1.0f / kFrameRate;
    int offStreet = 0, onKerb = 0, longestOnKerb = 0;
    float travelled = 0.0f;
    D3DXVECTOR3 last(car->centre);
    for (int i = 0; i < 60 * kFrameRate; ++i) {
        const D3DXVECTOR3 c(car->centre);
        camera_.SetEyeAtUp(c + D3DXVECTOR3(0.0f, 200.0f, -10.0f), c, D3DXVECTOR3(0.0f, 1.0f, 0.0f));
        g_VehicleManager.trafficCentre = c;
        car->Update();
        ASSERT_EQ(car->enabled, 1);
        ASSERT_EQ(car->physicsEnabled, 0);
        int kerbWheels = 0;
        for (int w = 0; w < kWheelCount; ++w) {
            const int kind = KindUnder(*car, w);
            offStreet += kind < kRouteRoadLike || kind > kRouteSidewalk;
            kerbWheels += kind == kRouteSidewalk;
        }
        onKerb = kerbWheels ? onKerb + 1 : 0;
        longestOnKerb = std::max(longestOnKerb, onKerb);
        const D3DXVECTOR3 now(car->centre);
        travelled += GetDistance(&now, &last);
        last = now;
    }
    EXPECT_EQ(offStreet, 0) << "wheel frames off the street";
    EXPECT_LE(longestOnKerb, kLongestOnKerb) << "frames in a row with a wheel on a sidewalk";
    EXPECT_GT(travelled, 300.0f) << "it kept driving";
    EXPECT_LT(travelled, 60.0f * 45.0f / 3.6f + 1.0f) << "no faster than 45 km/h";
}

} // namespace
