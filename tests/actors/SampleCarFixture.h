#pragma once
// The sample data's car 02 loaded on the null device and spawned in the game's physics world (not simulated),
// with the world queries from a fake and a static building to run into.

#include "actors/Vehicle.h"
#include "engine/D3DRender.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "tests/SampleData.h"
#include "tests/actors/VehicleFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

inline constexpr char kSampleCar[] = "Data/Vehicles/02/Main.obj";

// The deformable vertices as the buffer holds them.
struct BodyVertex {
    D3DXVECTOR3 position;
    std::uint32_t alpha;
};

class SampleCarTest : public testing::Test {
protected:
    ScopedSampleDataOnNullDevice data;
    FakeWorld surroundings;
    CVehicle* car = nullptr;
    CStaticObject building; // static, mass 0

    void SetUp() override
    {
        ASSERT_EQ(g_Game.InitPhysics(), 1);
        g_GameTimer.gameClock = CGameTimer::kStartClock;
        g_GameTimer.frameTime = g_GameTimer.realFrameTime = 1.0f / 60.0f;
        building.classCode = GCLASS_STATIC;
        building.typeCode = GTYPE_BUILDING;
        car = Spawn(ROLE_PLAYER);
    }
    void TearDown() override
    {
        for (CVehicle* c : {car, other_}) {
            if (!c)
                continue;
            c->Release();
            delete c;
        }
        car = other_ = nullptr;
        g_Game.ReleasePhysics();
    }

    CVehicle* Spawn(VehicleRole role)
    {
        auto* c = new FakeCar(surroundings);
        EXPECT_EQ(c->Load(kSampleCar), 1);
        D3DXVECTOR3 p(0.0f, 1.5f, 0.0f), t(0.0f, 1.5f, 10.0f), up(0.0f, 1.0f, 0.0f);
        c->Spawn(&p, &t, &up, CONTROL_NONE, role, 1);
        return c;
    }
    // A second car of the same model, kept until the end of the test.
    CVehicle* SpawnOther(VehicleRole role)
    {
        other_ = Spawn(role);
        return other_;
    }

    std::vector<BodyVertex> Body() const
    {
        std::vector<BodyVertex> out(car->deformVertexCount);
        void* bytes = nullptr;
        if (!car->deformVertexBuffer || FAILED(car->deformVertexBuffer->Lock(0, 0, &bytes, 0)))
            return {};
        for (std::uint32_t i = 0; i < car->deformVertexCount; ++i) {
            const auto* v = static_cast<const std::uint8_t*>(bytes) + i * kDeformVertexSize;
            std::memcpy(&out[i].position.x, v, 12);
            std::uint32_t colour;
            std::memcpy(&colour, v + 24, 4);
            out[i].alpha = colour >> 24;
        }
        car->deformVertexBuffer->Unlock();
        return out;
    }

    D3DXVECTOR3 EnginePoint() const
    {
        const MeshPoint& e = car->mesh->points[kEnginePointList][0];
        return D3DXVECTOR3(e[0], e[1], e[2]);
    }
    void Advance(float seconds) { g_GameTimer.gameClock += seconds * 1000.0; }

private:
    CVehicle* other_ = nullptr;
};

