// The scripted drive: the whole driving model on the raycast vehicle over flat ground, frame by frame as
// the game runs it.

#include "engine/MathHelpers.h"
#include "tests/actors/VehicleFixture.h"

#include <cstdio>

namespace {

class VehicleDriveTest : public VehicleFixture {
protected:
    float minHeight = 1e9f;
    float minUp = 1.0f;

    void Track(float seconds)
    {
        for (int i = 0, n = static_cast<int>(std::lround(seconds / kFrame)); i < n; ++i) {
            Frame();
            minHeight = std::min(minHeight, Position().y);
            minUp = std::min(minUp, UpY());
        }
    }
};

TEST_F(VehicleDriveTest, AcceleratesBrakesReversesAndTurnsOnFlatGround)
{
    MakeCar();
    g_PlayerCar = car;
    Track(2.0f);
    ASSERT_EQ(car->physicsEnabled, 1);
    EXPECT_EQ(car->wheelsOnGround, 4);
    const float restHeight = Position().y;
    EXPECT_NEAR(car->speedKmh, 0.0f, 0.5f);

    // Full throttle, straight on.
    g_ActGas = 1;
    const D3DXVECTOR3 start = Position();
    Track(5.0f);
    const float speedAt5 = car->speedKmh;
    Track(35.0f);
    const float topSpeed = car->speedKmh;
    Track(1.0f);
    const float topSpeedLater = car->speedKmh;
    const D3DXVECTOR3 end = Position();
    g_ActGas = 0;

    // Brake to a stop.
    g_ActBrake = 1;
    int framesToStop = 0;
    while (car->speedKmh > 1.0f && framesToStop < 60 * 30) {
        Frame();
        ++framesToStop;
    }
    const D3DXVECTOR3 stoppedAt = Position();
    // Held on, the brake becomes reverse.
    Track(3.0f);
    const float reverseSpeed = car->speedKmh;
    g_ActBrake = 0;
    Track(4.0f);
    const float rolledOut = car->speedKmh;

    // Throttle and right turn.
    const float headingBefore = Heading();
    g_ActGas = 1;
    g_ActTurnRight = 1;
    Track(6.0f);
    const float turned = std::remainder(Heading() - headingBefore, 2.0f * static_cast<float>(M_PI));
    g_ActGas = g_ActTurnRight = 0;

    std::printf("rest %.3f  5 s %.1f km/h  top %.1f/%.1f km/h  straight %.1f m  drift %.2f m\n", restHeight,
                speedAt5, topSpeed, topSpeedLater, end.z - start.z, end.x - start.x);
    std::printf("stop %d frames over %.1f m  reverse %.1f km/h  rolled out %.1f km/h  turned %.2f rad\n",
                framesToStop, stoppedAt.z - end.z, reverseSpeed, rolledOut, turned);
    std::printf("lowest %.3f  least up %.3f\n", minHeight, minUp);

    // Reference values of this car, with room for the solver's small differences.
    EXPECT_NEAR(restHeight, 0.79f, 0.03f);
    EXPECT_NEAR(speedAt5, 47.0f, 5.0f);
    EXPECT_NEAR(topSpeed, 167.0f, 10.0f);
    EXPECT_NEAR(topSpeedLater, topSpeed, 1.0f); // settled
    EXPECT_GT(end.z - start.z, 1000.0f);
    EXPECT_LT(std::fabs(end.x - start.x), 5.0f); // straight on
    EXPECT_NEAR(framesToStop / 60.0f, 4.1f, 1.0f);
    EXPECT_NEAR(stoppedAt.z - end.z, 91.0f, 20.0f);
    EXPECT_NEAR(reverseSpeed, -34.0f, 8.0f);
    EXPECT_GT(rolledOut, reverseSpeed); // the reverse force decays once released
    EXPECT_GT(turned, 1.5f);            // right is toward +x
    EXPECT_GT(minHeight, 0.3f);         // never through the ground
    EXPECT_GT(minUp, 0.9f);             // never on its side
}

TEST_F(VehicleDriveTest, HandBrakeHoldsTheCarAndNothingDrives)
{
    MakeCar();
    g_PlayerCar = car;
    Track(1.0f);
    const D3DXVECTOR3 before = Position();
    g_ActHandBrake = 1;
    g_ActGas = 1;
    Track(3.0f);
    EXPECT_NEAR(car->engineForce, 0.0f, 1e-3f);
    const D3DXVECTOR3 after = Position();
    EXPECT_LT(GetDistance(&before, &after), 0.3f);
}

TEST_F(VehicleDriveTest, FarCarLeavesTheWorldAndDrivesOnKinematically)
{
    MakeCar({}, ROLE_TRAFFIC);
    Run(1.0f);
    ASSERT_EQ(car->physicsEnabled, 1);
    surroundings.hasEye = 1;
    surroundings.eye = D3DXVECTOR3(0.0f, 0.0f, -200.0f);
    car->engineForce = 1000.0f; // a kinematic cruise of 60 km/h
    g_Game.StepPhysics();
    car->hit = 0; // the ground's manifold marks it in every step; here no one touched it
    car->Update();
    ASSERT_EQ(car->physicsEnabled, 0);
    car->speedKmh = 60.0f;
    const D3DXVECTOR3 before = Position();
    for (int i = 0; i < 60; ++i) {
        car->throttle = 2000.0f;
        Frame();
    }
    // 60 km/h and a little more as the throttle raises the engine force and with it the target speed.
    EXPECT_GT(Position().z - before.z, 60.0f / 3.6f);
    EXPECT_LT(Position().z - before.z, 18.5f);
    EXPECT_NEAR(UpY(), 1.0f, 1e-3f);
    // Fitted to the ground: wheel centres a radius above it.
    EXPECT_NEAR(Position().y, 0.35f + 0.35f, 0.01f);

    // Back near the camera it rejoins the physics world where it stands and keeps going.
    surroundings.eye = Position();
    Frame();
    EXPECT_EQ(car->physicsEnabled, 1);
    Run(1.0f);
    EXPECT_GT(Position().y, 0.3f);
    EXPECT_GT(UpY(), 0.9f);
}

TEST_F(VehicleDriveTest, PoliceCarStaysSimulatedFarFromTheCamera)
{
    MakeCar({}, ROLE_POLICE);
    surroundings.hasEye = 1;
    surroundings.eye = D3DXVECTOR3(0.0f, 0.0f, -500.0f);
    Run(0.5f);
    EXPECT_EQ(car->physicsEnabled, 1);
}

} // namespace

namespace {

using VehicleWorldTest = VehicleFixture;

TEST_F(VehicleWorldTest, PhysicsSwitchAddsOnceAndRemovesCleanly)
{
    MakeCar({}, ROLE_TRAFFIC);
    const int before = g_Game.dynamicsWorld->getNumCollisionObjects();
    car->SetPhysics(1);
    car->SetPhysics(1);
    EXPECT_EQ(g_Game.dynamicsWorld->getNumCollisionObjects(), before + 1);
    EXPECT_TRUE(car->body->isInWorld());
    car->SetPhysics(0);
    car->SetPhysics(0);
    EXPECT_EQ(g_Game.dynamicsWorld->getNumCollisionObjects(), before);
    EXPECT_FALSE(car->body->isInWorld());
}

TEST_F(VehicleWorldTest, WheelsInWaterKeepTheCarSimulatedAndAfloat)
{
    MakeCar({}, ROLE_TRAFFIC);
    surroundings.waterLevel = 1.0f; // over the wheels and the car's centre
    surroundings.hasEye = 1;
    surroundings.eye = D3DXVECTOR3(0.0f, 0.0f, -300.0f);
    for (int i = 0; i < 120; ++i) {
        g_Game.StepPhysics();
        car->hit = 0; // only the water may keep it in the world
        car->Update();
    }
    EXPECT_EQ(car->wheelsInWater, 4);
    EXPECT_EQ(car->physicsEnabled, 1);
    EXPECT_GT(Position().y, 0.5f);
    EXPECT_LT(Position().y, 5.0f);
    EXPECT_GT(UpY(), 0.9f);
}

TEST_F(VehicleWorldTest, PlayerTrailHoldsTenPointsFourApart)
{
    MakeCar();
    g_PlayerCar = car;
    g_ActGas = 1;
    int most = 0;
    for (int i = 0; i < 60 * 12; ++i) {
        Frame();
        most = std::max(most, car->trailCount);
        for (int k = 1; k < car->trailCount; ++k) {
            const float gap = GetDistance(&car->trail[k - 1], &car->trail[k]);
            ASSERT_GE(gap, 4.0f);
            ASSERT_LT(gap, 5.0f);
        }
    }
    EXPECT_EQ(most, kTrailLength);
    EXPECT_GT(car->trail[0].z, car->trail[kTrailLength - 1].z); // newest first
}

TEST_F(VehicleWorldTest, PoliceCarFarFromThePlayerIsDisabled)
{
    CVehicle player;
    player.centre[2] = 0.0f;
    g_PlayerCar = &player;
    MakeCar({}, ROLE_POLICE, 0.0f, 59.0f);
    car->Update();
    EXPECT_EQ(car->enabled, 1);
    D3DXVECTOR3 p(0.0f, 1.5f, 70.0f), t(0.0f, 1.5f, 80.0f);
    car->Spawn(&p, &t, nullptr, CONTROL_NONE, ROLE_POLICE, 1);
    car->aiMode = AI_CHASE; // chasing, it may stray to 90
    car->Update();
    EXPECT_EQ(car->enabled, 1);
    car->aiMode = AI_NONE;
    car->Update();
    EXPECT_EQ(car->enabled, 0);
    g_PlayerCar = nullptr;
}

} // namespace

namespace {

using VehicleChassisTest = VehicleFixture;

// A chassis upgrade lowers the body: the lift and the wheels' connection points follow the new level, and
// the rebuilt car is back in the world and drives on.
TEST_F(VehicleChassisTest, RebuildFollowsTheLowering)
{
    MakeCar();
    g_PlayerCar = car;
    Run(1.0f);
    ASSERT_EQ(car->physicsEnabled, 1);
    const float connectionBefore = car->raycastVehicle->getWheelInfo(0).m_chassisConnectionPointCS.y();
    EXPECT_NEAR(car->centroidOffset[1], 0.5f * 0.45f, 1e-5f);
    car->upgradeLevels[2] = 2;
    car->UpdatePerformance(1);
    car->RebuildChassis();
    EXPECT_NEAR(car->centroidOffset[1], (0.5f + 0.5f) * 0.45f, 1e-5f);
    EXPECT_NEAR(car->raycastVehicle->getWheelInfo(0).m_chassisConnectionPointCS.y() - connectionBefore, 0.225f, 1e-5f);
    EXPECT_EQ(car->physicsEnabled, 1);
    EXPECT_TRUE(car->body->isInWorld());
    g_ActGas = 1;
    Run(3.0f);
    EXPECT_GT(car->speedKmh, 20.0f);
    EXPECT_EQ(car->wheelsOnGround, 4);
    EXPECT_GT(UpY(), 0.95f);
}

} // namespace

namespace {

// At a high frame rate most frames run no physics substep; the wheels still stand on the ground then.
TEST_F(VehicleDriveTest, WheelsKeepTheirGroundContactInFramesWithoutASubstep)
{
    MakeCar();
    g_PlayerCar = car;
    Track(2.0f);
    ASSERT_EQ(car->wheelsOnGround, 4);
    g_GameTimer.frameTime = g_GameTimer.realFrameTime = kFrame / 8.0f;
    for (int i = 0; i < 16; ++i) {
        Frame();
        EXPECT_EQ(car->wheelsOnGround, 4) << i;
    }
}

} // namespace
