// The control law step by step: one frame of engine and brakes, steering, the kinematic speed and turn,
// the player's keys, grip, the upgrade formulas and the return to the road.

#include "tests/actors/VehicleFixture.h"
#include "engine/MathHelpers.h"

#include "interface/HUD.h"

#include <functional>
#include <ostream>

namespace {

constexpr float kT = 0.1f; // one long frame makes the rates easy to read

struct EngineCase {
    const char* what;
    std::function<void(CVehicle&)> set;
    float engineForce;
    float brake;
    float rearDriveForce; // what reaches wheels 2 and 3
    float rearBrake;
    float brakeInputAfter;
};
void PrintTo(const EngineCase& c, std::ostream* os) { *os << c.what; }

class VehicleEngineTest : public VehicleFixture, public testing::WithParamInterface<EngineCase> {};

// Car of the fixture: maxEngineForce 3000, acceleration 1, rear drive; not in the physics world, so its
// speed is the one set here.
TEST_P(VehicleEngineTest, OneFrame)
{
    const EngineCase& c = GetParam();
    MakeCar();
    g_GameTimer.frameTime = kT;
    c.set(*car);
    car->UpdateEngine();
    EXPECT_NEAR(car->engineForce, c.engineForce, 0.01f);
    EXPECT_NEAR(car->brake, c.brake, 0.01f);
    EXPECT_NEAR(car->raycastVehicle->getWheelInfo(2).m_engineForce, c.rearDriveForce, 0.01f);
    EXPECT_NEAR(car->raycastVehicle->getWheelInfo(3).m_engineForce, c.rearDriveForce, 0.01f);
    EXPECT_NEAR(car->raycastVehicle->getWheelInfo(0).m_engineForce, 0.0f, 0.01f); // front not driven
    EXPECT_NEAR(car->raycastVehicle->getWheelInfo(2).m_brake, c.rearBrake, 0.01f);
    EXPECT_NEAR(car->raycastVehicle->getWheelInfo(0).m_brake, 0.0f, 0.01f); // rear brakes only
    EXPECT_EQ(car->throttle, 0.0f);
    EXPECT_EQ(car->brakeInput, c.brakeInputAfter);
}

const EngineCase kEngineCases[] = {
    // Build-up: throttle x t x acceleration / (force x 0.004 + 1); extra pull of (50 - speed) / 40 below 50 km/h.
    {"build-up from rest", [](CVehicle& v) { v.throttle = 2000; }, 200.0f, 0.0f, 200.0f * (1 + 50.0f / 40), 0, 0},
    {"build-up slows with force", [](CVehicle& v) { v.throttle = 2000; v.engineForce = 1000; v.speedKmh = 60; },
     1040.0f, 0.0f, 1040.0f, 0, 0},
    {"build-up stops at the limit", [](CVehicle& v) { v.throttle = 2000; v.engineForce = 2990; v.speedKmh = 30; },
     3000.0f, 0.0f, 3000.0f * (1 + 20.0f / 40), 0, 0},
    {"over the limit the throttle is dropped", [](CVehicle& v) { v.throttle = 2000; v.engineForce = 3100; v.speedKmh = 90; },
     3060.0f, 0.0f, 0.0f, 0, 0},
    // Decay at 400 x acceleration per second, not below 0; no drive without throttle.
    {"decay", [](CVehicle& v) { v.engineForce = 1000; }, 960.0f, 0.0f, 0.0f, 0, 0},
    {"decay stops at zero", [](CVehicle& v) { v.engineForce = 10; }, 0.0f, 0.0f, 0.0f, 0, 0},
    // Brake ramps: up at brakeInput x 7.5 per second to 100, down at 200 per second.
    {"brake ramps up", [](CVehicle& v) { v.brakeInput = 100; v.speedKmh = 50; }, 0.0f, 75.0f, 0.0f, 75.0f, 0},
    {"chase brake ramps faster, capped", [](CVehicle& v) { v.brakeInput = 200; v.speedKmh = 50; v.engineForce = 500; },
     500.0f - 40.0f - 400.0f, 100.0f, 0.0f, 100.0f, 0},
    {"brake released ramps down", [](CVehicle& v) { v.brake = 100; }, 0.0f, 80.0f, 0.0f, 80.0f, 0},
    {"brake and throttle: the brake wins above 1 km/h",
     [](CVehicle& v) { v.throttle = 2000; v.brakeInput = 100; v.brake = 100; v.engineForce = 1000; v.speedKmh = 30; },
     1040.0f - 400.0f, 100.0f, 0.0f, 100.0f, 0},
    // Full brake at a standstill pulls the force negative (reverse), released from the rear brakes.
    {"standstill brake turns into reverse", [](CVehicle& v) { v.brakeInput = 100; v.brake = 100; },
     -400.0f, 100.0f, -400.0f, 0.0f, 0},
    {"reverse limited to the force limit", [](CVehicle& v) { v.brakeInput = 100; v.brake = 100; v.engineForce = -2900; },
     -3000.0f, 100.0f, -3000.0f, 0.0f, 0},
    // Rolling backwards the reverse force fades out linearly, gone at 80 km/h.
    {"reverse force at 40 km/h backwards", [](CVehicle& v) { v.brakeInput = 100; v.brake = 100; v.speedKmh = -40; },
     -1500.0f, 100.0f, -1500.0f, 0.0f, 0},
    // Without reverse pull the rear brakes hold again.
    {"reverse force gone at 80 km/h backwards", [](CVehicle& v) { v.brakeInput = 100; v.brake = 100; v.speedKmh = -80; },
     0.0f, 100.0f, 0.0f, 100.0f, 0},
    {"reverse force gone beyond 80 km/h", [](CVehicle& v) { v.brakeInput = 100; v.brake = 100; v.speedKmh = -120; },
     0.0f, 100.0f, 0.0f, 100.0f, 0},
    // Released, the reverse force returns toward 0 at 1000 x acceleration per second; throttle brakes it away.
    {"reverse force released", [](CVehicle& v) { v.engineForce = -1000; v.speedKmh = -10; }, -900.0f, 0.0f, -900.0f, 0, 0},
    {"throttle while reversing brakes first", [](CVehicle& v) { v.throttle = 2000; v.engineForce = -1000; v.speedKmh = -10; },
     -1000.0f + 200.0f + 100.0f, 0.0f, -700.0f, 0.0f, 0},
    // The hand brake holds: no force at full brake, and its brake input stays for the next frame.
    {"hand brake", [](CVehicle& v) { v.brakeInput = 100; v.handbrake = 1; v.brake = 100; v.engineForce = 800; },
     0.0f, 100.0f, 0.0f, 100.0f, 100.0f},
    {"blocked car does not push", [](CVehicle& v) { v.throttle = 2000; v.blocked = 1; v.engineForce = 1000; },
     1040.0f, 0.0f, 0.0f, 0.0f, 0},
};
INSTANTIATE_TEST_SUITE_P(ControlLaw, VehicleEngineTest, testing::ValuesIn(kEngineCases));

struct SteeringCase {
    const char* what;
    float steering;
    float input;
    float speedKmh;
    float expected;
};
void PrintTo(const SteeringCase& c, std::ostream* os) { *os << c.what; }

class VehicleSteeringTest : public VehicleFixture, public testing::WithParamInterface<SteeringCase> {};

// steeringSpeed 1.5: the front wheels turn by input x 1.5 per second at rest, half that at 40 km/h, and
// return to the centre at 0.68 x 1.5 per second.
TEST_P(VehicleSteeringTest, OneFrame)
{
    const SteeringCase& c = GetParam();
    MakeCar();
    g_GameTimer.frameTime = kT;
    car->steering = c.steering;
    car->steeringInput = c.input;
    car->speedKmh = c.speedKmh;
    car->UpdateSteering();
    EXPECT_NEAR(car->steering, c.expected, 1e-4f);
    EXPECT_EQ(car->steeringInput, 0.0f);
    EXPECT_NEAR(car->raycastVehicle->getSteeringValue(0), c.expected, 1e-4f);
    EXPECT_NEAR(car->raycastVehicle->getSteeringValue(1), c.expected, 1e-4f);
}

const SteeringCase kSteeringCases[] = {
    {"right at rest", 0.0f, 0.8f, 0.0f, 0.12f},
    {"right at 40 km/h is half as fast", 0.0f, 0.8f, 40.0f, 0.06f},
    {"backwards counts as speed too", 0.0f, -0.8f, -40.0f, -0.06f},
    {"released returns toward the centre", 0.5f, 0.0f, 0.0f, 0.5f - 0.102f},
    {"released does not pass the centre", -0.05f, 0.0f, 0.0f, 0.0f},
    {"change of direction returns faster", 0.5f, -0.8f, 0.0f, 0.5f - 0.102f - 0.12f},
    {"held at the limit", 0.75f, 0.8f, 0.0f, 0.8f},
};
INSTANTIATE_TEST_SUITE_P(ControlLaw, VehicleSteeringTest, testing::ValuesIn(kSteeringCases));

void DriveTraffic(CVehicle& v)
{
    v.controller = CONTROL_NONE;
    v.aiMode = AI_TRAFFIC;
}

struct KinematicCase {
    const char* what;
    std::function<void(CVehicle&)> set;
    float speedKmh;
};
void PrintTo(const KinematicCase& c, std::ostream* os) { *os << c.what; }

class VehicleKinematicTest : public VehicleFixture, public testing::WithParamInterface<KinematicCase> {};

// Target speed engineForce x 0.06; up at throttle x 0.025 x acceleration / (force x 0.005 + 1) per second,
// down at 10 x acceleration per second, and braking takes 10 x acceleration per second more: past a standstill
// only while the brake is held, which backs the car off; a brake let go fades out no further than a standstill.
TEST_P(VehicleKinematicTest, OneFrame)
{
    const KinematicCase& c = GetParam();
    MakeCar();
    g_GameTimer.frameTime = kT;
    c.set(*car);
    car->UpdateKinematic();
    EXPECT_NEAR(car->speedKmh, c.speedKmh, 1e-3f);
}

const KinematicCase kKinematicCases[] = {
    {"speeds up toward the target", [](CVehicle& v) { v.engineForce = 1000; v.throttle = 2000; }, 5.0f / 6.0f},
    {"not past the target", [](CVehicle& v) { v.engineForce = 1000; v.throttle = 2000; v.speedKmh = 59.9f; }, 60.0f},
    {"slows toward the target", [](CVehicle& v) { v.engineForce = 1000; v.speedKmh = 70; }, 69.0f},
    {"brake", [](CVehicle& v) { v.engineForce = 1000; v.speedKmh = 60; v.brake = 50; }, 59.0f},
    {"hand brake stops a crawling car", [](CVehicle& v) { v.speedKmh = 0.5f; v.brake = 100; v.handbrake = 1; }, 0.0f},
    {"hand brake target is 0", [](CVehicle& v) { v.engineForce = 1000; v.speedKmh = 30; v.handbrake = 1; v.brake = 100; }, 28.0f},
    {"blocked car is held", [](CVehicle& v) { v.engineForce = 1000; v.speedKmh = 0.5f; v.blocked = 1; v.brake = 100; }, 0.0f},
    {"held brake backs a standing car off", [](CVehicle& v) { v.brake = 100; v.brakeInput = 100; }, -1.0f},
    {"brake let go leaves a standing car standing", [](CVehicle& v) { v.brake = 90; }, 0.0f},
    {"brake let go slows a car rolling back", [](CVehicle& v) { v.speedKmh = -5; v.brake = 90; }, -4.0f},
    // A driverless car drives backwards only while it backs out of a jam.
    {"traffic: a reverse force left over pulls no further back than a standstill",
     [](CVehicle& v) { DriveTraffic(v); v.engineForce = -1000; }, 0.0f},
    {"traffic: the brake stops it at a standstill",
     [](CVehicle& v) { DriveTraffic(v); v.speedKmh = 0.5f; v.brake = 100; v.brakeInput = 100; }, 0.0f},
    {"traffic: still backing, it is brought to a stop at 50 x acceleration a second",
     [](CVehicle& v) { DriveTraffic(v); v.speedKmh = -20; }, -15.0f},
    {"reversing: the held brake backs it off", [](CVehicle& v) {
         DriveTraffic(v);
         v.aiMode = AI_REVERSE;
         v.engineForce = -1000;
         v.brake = v.brakeInput = 100;
     }, -2.0f},
};
INSTANTIATE_TEST_SUITE_P(ControlLaw, VehicleKinematicTest, testing::ValuesIn(kKinematicCases));

using VehicleKinematicTurnTest = VehicleFixture;

// Out of the world the car moves along its forward axis at its speed and turns by steering x 0.1 x speed
// radians per second, the same way backwards; the ground fit keeps it on the ground.
TEST_F(VehicleKinematicTurnTest, MovesAndTurnsAlongTheGround)
{
    struct Case {
        float speedKmh, steering, distance, turn;
    };
    const Case cases[] = {{36.0f, 0.0f, 1.0f, 0.0f}, {36.0f, 0.5f, 1.0f, 0.18f}, {-36.0f, 0.5f, -1.0f, 0.18f}};
    for (const Case& c : cases) {
        MakeCar();
        g_GameTimer.frameTime = kT;
        car->speedKmh = c.speedKmh;
        car->steering = c.steering;
        const float z = Position().z;
        car->SyncTransform();
        EXPECT_NEAR(Position().z - z, c.distance, 0.02f) << c.speedKmh << " " << c.steering;
        EXPECT_NEAR(Heading(), c.turn, 1e-3f) << c.speedKmh << " " << c.steering;
        EXPECT_NEAR(Position().y, 0.7f, 1e-3f); // wheel centres (-0.35 in the car) a radius above the ground
        EXPECT_NEAR(car->linearVelocity[2], c.speedKmh / 3.6f * std::cos(c.turn), 0.01f);
        car->Release();
        delete car;
        car = nullptr;
    }
}

using VehicleInputTest = VehicleFixture;

TEST_F(VehicleInputTest, ActionFlagsBecomeTheInputs)
{
    MakeCar();
    struct Case {
        int gas, brake, hand, left, right;
        float throttle, brakeInput, steeringInput;
        int handbrake;
    };
    const Case cases[] = {
        {1, 0, 0, 0, 0, 2000, 0, 0, 0},    {0, 1, 0, 0, 0, 0, 100, 0, 0},     {0, 0, 1, 0, 0, 0, 100, 0, 1},
        {0, 0, 0, 1, 0, 0, 0, -0.8f, 0},   {0, 0, 0, 0, 1, 0, 0, 0.8f, 0},    {0, 0, 0, 1, 1, 0, 0, 0.8f, 0},
        {1, 1, 0, 0, 0, 2000, 100, 0, 0},
    };
    for (const Case& c : cases) {
        g_ActGas = c.gas;
        g_ActBrake = c.brake;
        g_ActHandBrake = c.hand;
        g_ActTurnLeft = c.left;
        g_ActTurnRight = c.right;
        car->ReadPlayerInput();
        EXPECT_EQ(car->throttle, c.throttle);
        EXPECT_EQ(car->brakeInput, c.brakeInput);
        EXPECT_EQ(car->steeringInput, c.steeringInput);
        EXPECT_EQ(car->handbrake, c.handbrake);
    }
    // Nobody at the wheel: the keys do nothing.
    car->ResetControls();
    g_ActGas = 1;
    car->ReadPlayerInput();
    EXPECT_EQ(car->throttle, 0.0f);
    g_ActGas = 0;
}

TEST_F(VehicleInputTest, F1AsksTheHudForTheControlsHelp)
{
    MakeCar();
    g_HUD.ShowMessage(MSG_HIDE, 0.0f, nullptr, 0.0f);
    g_KeyF1 = 1;
    car->ReadPlayerInput();
    EXPECT_EQ(g_KeyF1, 0);
    EXPECT_EQ(g_HUD.messageId, MSG_CONTROLS_HELP);
    EXPECT_EQ(g_HUD.messageVisible, 1);
    EXPECT_FLOAT_EQ(g_HUD.messageLineScales[0], 0.35f);
    g_HUD.ShowMessage(MSG_HIDE, 0.0f, nullptr, 0.0f);
    g_HUD.messageShownCount[MSG_CONTROLS_HELP] = 0;
}

using VehicleGripTest = VehicleFixture;

// Half the grip off the road, full grip on it or in dense traffic areas, in between near the road's edge.
TEST_F(VehicleGripTest, FrictionSlipFollowsRoadAndDensity)
{
    MakeCar();
    struct Case {
        float road, density, factor;
    };
    const Case cases[] = {{1.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.5f}, {0.1f, 0.0f, 0.75f}, {0.0f, 0.7f, 1.0f},
                          {0.0f, 0.55f, 0.625f}};
    for (const Case& c : cases) {
        surroundings.density = c.density;
        car->roadFactor = c.road;
        car->UpdateWheels();
        EXPECT_NEAR(car->raycastVehicle->getWheelInfo(0).m_frictionSlip, 1.6f * c.factor, 1e-4f);
        EXPECT_NEAR(car->raycastVehicle->getWheelInfo(3).m_frictionSlip, 1.5f * c.factor, 1e-4f);
    }
}

TEST_F(VehicleGripTest, TrafficCarHasHalfTheGripAndABoxChassis)
{
    MakeCar({}, ROLE_TRAFFIC);
    EXPECT_FLOAT_EQ(car->frontGrip, 0.8f);
    EXPECT_FLOAT_EQ(car->rearGrip, 0.75f);
    ASSERT_EQ(car->chassisShape->getNumChildShapes(), 1);
    EXPECT_EQ(car->chassisShape->getChildShape(0)->getShapeType(), BOX_SHAPE_PROXYTYPE);
    EXPECT_NEAR(car->centroidOffset[1], 0.25f * 0.45f, 1e-5f);
}

struct PerformanceCase {
    const char* what;
    int levels[4];
    float engineDamage;
    float wheelDamage[4];
    int applyDamage;
    float maxEngineForce, power, acceleration, steeringSpeed, frontGrip, rearGrip, lowering;
};
void PrintTo(const PerformanceCase& c, std::ostream* os) { *os << c.what; }

class VehiclePerformanceTest : public testing::TestWithParam<PerformanceCase> {};

// Bases: force 3000, acceleration 1, steering 1.5, grips 1.6 and 1.5, rear drive.
TEST_P(VehiclePerformanceTest, WorkingValues)
{
    const PerformanceCase& c = GetParam();
    CVehicle car;
    car.role = ROLE_PLAYER; // traffic drives on half grip
    ApplyCarSpec(&car, CarSpec{});
    std::copy(std::begin(c.levels), std::end(c.levels), car.upgradeLevels);
    car.engineDamage = c.engineDamage;
    std::copy(std::begin(c.wheelDamage), std::end(c.wheelDamage), car.wheelDamage);
    car.UpdatePerformance(c.applyDamage);
    EXPECT_NEAR(car.maxEngineForce, c.maxEngineForce, 1e-3f);
    EXPECT_NEAR(car.power, c.power, 1e-3f);
    EXPECT_NEAR(car.acceleration, c.acceleration, 1e-5f);
    EXPECT_NEAR(car.steeringSpeed, c.steeringSpeed, 1e-5f);
    EXPECT_NEAR(car.frontGrip, c.frontGrip, 1e-5f);
    EXPECT_NEAR(car.rearGrip, c.rearGrip, 1e-5f);
    EXPECT_NEAR(car.lowering, c.lowering, 1e-5f);
}

const PerformanceCase kPerformanceCases[] = {
    {"new car", {0, 0, 0, 0}, 0, {0, 0, 0, 0}, 1, 3000, 180, 1.0f, 1.5f, 1.6f, 1.5f, 0},
    {"engine level", {2, 0, 0, 0}, 0, {0, 0, 0, 0}, 1, 3400, 204, 1.0f, 1.5f, 1.6f, 1.5f, 0},
    {"transmission level", {0, 3, 0, 0}, 0, {0, 0, 0, 0}, 1, 3000, 180, 1.6f, 1.5f, 1.6f, 1.5f, 0},
    {"chassis level", {0, 0, 1, 0}, 0, {0, 0, 0, 0}, 1, 3000, 180, 1.0f, 1.6f, 1.6f, 1.5f, 0.25f},
    {"tyre level", {0, 0, 0, 1}, 0, {0, 0, 0, 0}, 1, 3000, 180, 1.0f, 1.6f, 1.8f, 1.7f, 0},
    {"engine wrecked", {0, 0, 0, 0}, 1, {0, 0, 0, 0}, 1, 1500, 90, 0.7f, 1.5f, 1.6f, 1.5f, 0},
    {"driven axle wrecked", {0, 0, 0, 0}, 0, {0, 0, 1, 1}, 1, 3000, 180, 0.8f, 1.5f, 1.6f, 0.75f, 0},
    {"front wheels wrecked", {0, 0, 0, 0}, 0, {1, 1, 0, 0}, 1, 3000, 180, 1.0f, 0.75f, 0.8f, 1.5f, 0},
    {"damage ignored", {0, 0, 0, 0}, 1, {1, 1, 1, 1}, 0, 3000, 180, 1.0f, 1.5f, 1.6f, 1.5f, 0},
};
INSTANTIATE_TEST_SUITE_P(Upgrades, VehiclePerformanceTest, testing::ValuesIn(kPerformanceCases));

using VehicleRespawnTest = VehicleFixture;

TEST_F(VehicleRespawnTest, ReturnsToTheNearestRoadFacingALinkedCell)
{
    MakeCar();
    g_PlayerCar = car;
    surroundings.hasRoad = 1;
    surroundings.waypoint = D3DXVECTOR3(10.0f, 0.0f, 20.0f);
    surroundings.links = {D3DXVECTOR3(20.0f, 0.0f, 20.0f)};
    g_ActReturnToRoad = 1;
    car->ReadPlayerInput();
    EXPECT_EQ(g_ActReturnToRoad, 0);
    EXPECT_EQ(surroundings.roadQueries, 1);
    EXPECT_NEAR(Position().x, 10.0f, 1e-4f);
    EXPECT_NEAR(Position().y, 2.0f, 1e-4f);
    EXPECT_NEAR(Position().z, 20.0f, 1e-4f);
    EXPECT_NEAR(Forward().x, 1.0f, 1e-4f); // toward the linked cell
    EXPECT_EQ(car->controller, CONTROL_PLAYER);
    EXPECT_EQ(car->role, ROLE_PLAYER);
}

TEST_F(VehicleRespawnTest, RefusedAndGuardedCases)
{
    MakeCar();
    g_PlayerCar = car;
    surroundings.hasRoad = 1;
    surroundings.waypoint = D3DXVECTOR3(10.0f, 0.0f, 20.0f);
    const D3DXVECTOR3 start = Position();

    car->linearVelocity[2] = 2.0f; // moving
    car->Respawn(nullptr, nullptr);
    EXPECT_EQ(surroundings.roadQueries, 0);
    car->linearVelocity[2] = 0.0f;

    surroundings.chased = 1;
    car->Respawn(nullptr, nullptr);
    EXPECT_EQ(surroundings.roadQueries, 0);
    surroundings.chased = 0;

    car->controller = CONTROL_NONE;
    car->Respawn(nullptr, nullptr);
    EXPECT_EQ(surroundings.roadQueries, 0);
    car->controller = CONTROL_PLAYER;
    EXPECT_NEAR(Position().z, start.z, 1e-4f);

    surroundings.hasRoad = 0;
    car->Respawn(nullptr, nullptr);
    EXPECT_EQ(surroundings.roadQueries, 1);
    EXPECT_NEAR(Position().z, start.z, 1e-4f);

    // A road cell without links keeps the car's heading instead of drawing from an empty list.
    surroundings.hasRoad = 1;
    car->Respawn(nullptr, nullptr);
    EXPECT_NEAR(Position().z, 20.0f, 1e-4f);
    EXPECT_NEAR(Forward().z, 1.0f, 1e-4f);
}

TEST_F(VehicleRespawnTest, DuringARaceTheCarReturnsToItsRoute)
{
    MakeCar();
    g_PlayerCar = car;
    surroundings.racing = 1;
    surroundings.hasRoad = 1;
    car->routeCount = 3;
    car->route[0] = D3DXVECTOR3(0.0f, 0.0f, 50.0f);
    car->route[1] = D3DXVECTOR3(10.0f, 0.0f, 50.0f);
    car->route[2] = D3DXVECTOR3(10.0f, 0.0f, 60.0f);
    struct Case {
        const char* what;
        std::uint32_t index;
        D3DXVECTOR3 position, forward;
    } cases[] = {
        {"at the start, toward the next point", 0, {0, 2.5f, 50}, {1, 0, 0}},
        {"on the last point, along the last leg", 2, {10, 2.5f, 60}, {0, 0, 1}},
        {"an index past the end reads the last point", 7, {10, 2.5f, 60}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        car->routeIndex = c.index;
        car->Respawn(nullptr, nullptr);
        const D3DXVECTOR3 at = Position() - c.position, facing = Forward() - c.forward;
        EXPECT_NEAR(GetVectorLength(&at), 0.0f, 1e-4f) << c.what;
        EXPECT_NEAR(GetVectorLength(&facing), 0.0f, 1e-4f) << c.what;
        EXPECT_EQ(car->routeCount, 3u) << c.what << ": the route is kept";
    }
    EXPECT_EQ(surroundings.roadQueries, 0);
    // Without a route the race car looks for the road as any car does.
    car->routeCount = 0;
    car->Respawn(nullptr, nullptr);
    EXPECT_EQ(surroundings.roadQueries, 1);
}

} // namespace
