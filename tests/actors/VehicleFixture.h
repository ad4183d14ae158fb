#pragma once
// A car built in memory on a hand-made mesh record (collision box, hull and the eight wheel points), in the
// game's real physics world over a flat static ground at height 0; the world queries come from a fake.

#include "actors/Vehicle.h"
#include "engine/App.h"
#include "game/Game.h"
#include "game/GameTimer.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// What the fake cars are told of the world around them; one for every car of a test.
struct FakeWorld {
    float roadFactor = 1.0f;
    float density = 0.0f;
    float waterLevel = -1000.0f;
    int hasEye = 0;
    D3DXVECTOR3 eye{0.0f, 0.0f, 0.0f};
    int hasRoad = 0;
    D3DXVECTOR3 waypoint{0.0f, 0.0f, 0.0f};
    std::vector<D3DXVECTOR3> links;
    int chased = 0;
    int racing = 0;
    int roadQueries = 0;
};

// A car whose road, traffic, water, camera, return-to-road and race answers come from a FakeWorld.
class FakeCar : public CVehicle {
public:
    explicit FakeCar(FakeWorld& world) : world_(world) {}

    float RoadFactorAt(const D3DXVECTOR3&) const override { return world_.roadFactor; }
    float TrafficDensityAt(const D3DXVECTOR3&) const override { return world_.density; }
    float WaterLevel() const override { return world_.waterLevel; }
    int CameraEye(D3DXVECTOR3* out) const override
    {
        *out = world_.eye;
        return world_.hasEye;
    }
    int FindNearestRoadCell(const D3DXVECTOR3&, int, D3DXVECTOR3* cell, D3DXVECTOR3* out, int capacity,
                            int* count) const override
    {
        ++world_.roadQueries;
        *count = 0;
        if (!world_.hasRoad)
            return 0;
        *cell = world_.waypoint;
        for (const D3DXVECTOR3& l : world_.links)
            if (*count < capacity)
                out[(*count)++] = l;
        return 1;
    }
    int IsChasedNear(float) const override { return world_.chased; }
    int RaceRunning() const override { return world_.racing; }

private:
    FakeWorld& world_;
};

// A mid-size car: origin at mid-height, wheels of radius 0.35 at y -0.35, 1.2 t, rear drive.
struct CarSpec {
    float mass = 1200.0f;
    float maxEngineForce = 3000.0f;
    float acceleration = 1.0f;
    float steeringSpeed = 1.5f;
    int frontDrive = 0;
    int rearDrive = 1;
    float frontGrip = 1.6f;
    float rearGrip = 1.5f;
    float roll = 0.1f;
    float stiffness = 40.0f;
    float damping = 3.0f;
};

inline void FillCarMesh(MeshRecord* mesh)
{
    const float box[6] = {-0.9f, -0.45f, -2.2f, 0.9f, 0.75f, 2.2f};
    mesh->partCount[kMeshGroupCollision] = 1;
    mesh->boxes[kMeshGroupCollision] = {{box[0], box[1], box[2], box[3], box[4], box[5]}};
    mesh->sizes[kMeshGroupCollision] = {{box[3] - box[0], box[4] - box[1], box[5] - box[2]}};
    mesh->centres[kMeshGroupCollision] = {{0.0f, 0.15f, 0.0f}};
    auto* hull = new btConvexHullShape();
    for (int k = 0; k < 8; ++k)
        hull->addPoint(btVector3(box[(k & 1) ? 3 : 0], box[(k & 2) ? 4 : 1], box[(k & 4) ? 5 : 2]), false);
    hull->recalcLocalAabb();
    hull->setMargin(0.05f);
    mesh->hullShape = hull;
    // Wheels 0 and 2 on the right, 1 and 3 on the left; then a point 0.65 above each.
    const float x = 0.8f, zf = 1.35f, zr = -1.3f, y = -0.35f;
    mesh->points[kWheelPointList] = {{x, y, zf},         {-x, y, zf},         {x, y, zr},         {-x, y, zr},
                                     {x, y + 0.65f, zf}, {-x, y + 0.65f, zf}, {x, y + 0.65f, zr}, {-x, y + 0.65f, zr}};
    mesh->pointCount[kWheelPointList] = 8;
    for (int k = 0; k < 3; ++k) {
        mesh->boundMin[k] = box[k];
        mesh->boundMax[k] = box[k + 3];
        mesh->boundSize[k] = box[k + 3] - box[k];
        mesh->boundCentre[k] = (box[k] + box[k + 3]) * 0.5f;
    }
    mesh->boundRadius = 2.5f;
}

inline void ApplyCarSpec(CVehicle* car, const CarSpec& s)
{
    car->chassisMass = car->chassisMassBase = s.mass;
    car->maxEngineForce = car->maxEngineForceBase = s.maxEngineForce;
    car->acceleration = car->accelerationBase = s.acceleration;
    car->steeringSpeed = car->steeringSpeedBase = s.steeringSpeed;
    car->frontDrive = s.frontDrive;
    car->rearDrive = s.rearDrive;
    car->frontGrip = car->frontGripBase = s.frontGrip;
    car->rearGrip = car->rearGripBase = s.rearGrip;
    car->rollFront = car->rollRear = s.roll;
    car->suspensionStiffness = s.stiffness;
    car->suspensionDamping = s.damping;
    car->power = s.maxEngineForce * 0.06f;
    car->wheelRadius = 0.35f;
    car->wheelWidth = 0.25f;
}

class VehicleFixture : public testing::Test {
protected:
    static constexpr float kFrame = 1.0f / 60.0f;

    FakeWorld surroundings;
    MeshRecord carMesh;
    CStaticObject groundOwner;
    btStaticPlaneShape* groundShape = nullptr;
    CVehicle* car = nullptr;

    void SetUp() override
    {
        ASSERT_EQ(g_Game.InitPhysics(), 1);
        FillCarMesh(&carMesh);
        groundOwner.classCode = GCLASS_STATIC;
        groundOwner.typeCode = GTYPE_BUILDING;
        groundShape = new btStaticPlaneShape(btVector3(0.0f, 1.0f, 0.0f), 0.0f);
        auto* ground = new btRigidBody(0.0f, new btDefaultMotionState(), groundShape);
        ground->setFriction(0.5f);
        ground->setUserPointer(&groundOwner);
        g_Game.dynamicsWorld->addRigidBody(ground);
        g_GameTimer.frameTime = g_GameTimer.realFrameTime = kFrame;
        ClearActions();
    }

    void TearDown() override
    {
        if (car) {
            car->Release();
            delete car;
            car = nullptr;
        }
        g_PlayerCar = nullptr;
        g_Game.ReleasePhysics(); // deletes the ground body with its motion state
        delete groundShape;
        ClearActions();
    }

    static void ClearActions()
    {
        g_ActGas = g_ActBrake = g_ActTurnLeft = g_ActTurnRight = g_ActHandBrake = g_ActReturnToRoad = 0;
    }

    // The fixture's cars: a test with more to fake makes its own kind.
    virtual CVehicle* NewCar() { return new FakeCar(surroundings); }

    // A car on the record, spawned at (x, 1.5, z) facing +z.
    CVehicle* MakeCar(const CarSpec& spec = {}, VehicleRole role = ROLE_PLAYER, float x = 0.0f, float z = 0.0f)
    {
        car = NewCar();
        car->mesh = &carMesh;
        for (int k = 0; k < 3; ++k)
            car->boundCentre[k] = carMesh.boundCentre[k];
        car->boundRadius = carMesh.boundRadius;
        car->typeCode = GTYPE_VEHICLE;
        ApplyCarSpec(car, spec);
        D3DXVECTOR3 p(x, 1.5f, z), t(x, 1.5f, z + 10.0f), up(0.0f, 1.0f, 0.0f);
        car->Spawn(&p, &t, &up, role == ROLE_PLAYER ? CONTROL_PLAYER : CONTROL_NONE, role, 1);
        return car;
    }

    // One game frame for the car: the physics step, then the car's update.
    void Frame()
    {
        g_Game.StepPhysics();
        car->Update();
    }
    void Run(float seconds)
    {
        for (int i = 0, n = static_cast<int>(std::lround(seconds / kFrame)); i < n; ++i)
            Frame();
    }

    D3DXVECTOR3 Position() const { return D3DXVECTOR3(car->world._41, car->world._42, car->world._43); }
    D3DXVECTOR3 Forward() const { return D3DXVECTOR3(car->world._31, car->world._32, car->world._33); }
    float UpY() const { return car->world._22; }
    float Heading() const { return std::atan2(car->world._31, car->world._33); } // 0 along +z, + toward +x
};
