// One physics step with its contact pass: 200 static buildings and props, 60 cars resting and pushing
// on them, kept awake as driven cars are.

#include "game/Game.h"
#include "game/GameTimer.h"
#include "world/StaticObject.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

namespace {

// Cars take their impacts; nothing else reacts.
class CountingGame : public CGame {
public:
    long impacts = 0;
    void ApplyImpact(CStaticObject&, const D3DXVECTOR3&, const D3DXVECTOR3&, void*) override { ++impacts; }
    void KnockDown(CStaticObject&) override {}
};

constexpr int kStaticBodies = 200;
constexpr int kDynamicBodies = 60;

void BM_PhysicsStep(benchmark::State& state)
{
    CountingGame game;
    game.InitPhysics();
    g_GameTimer.frameTime = 1.0f / 60.0f;

    std::vector<CStaticObject> objects(kStaticBodies + kDynamicBodies);
    btBoxShape block(btVector3(4, 1, 4));
    btBoxShape carBox(btVector3(1, 0.6f, 2.2f));
    btVector3 carInertia;
    carBox.calculateLocalInertia(1200, carInertia);

    // A 20 x 10 grid of touching blocks; every tenth one is a prop, the rest buildings.
    for (int i = 0; i < kStaticBodies; ++i) {
        CStaticObject& o = objects[i];
        o.classCode = GCLASS_STATIC;
        o.typeCode = i % 10 == 0 ? GTYPE_DECORS : GTYPE_BUILDING;
        btTransform at(btQuaternion::getIdentity(), btVector3((i % 20) * 8.0f - 80, 0, (i / 20) * 8.0f - 40));
        auto* body = new btRigidBody(0, new btDefaultMotionState(at), &block);
        body->setUserPointer(&o);
        game.dynamicsWorld->addRigidBody(body);
    }
    // Cars spread over the grid, some of them across the seams between blocks.
    for (int i = 0; i < kDynamicBodies; ++i) {
        CStaticObject& o = objects[kStaticBodies + i];
        o.classCode = GCLASS_VEHICLE;
        o.typeCode = GTYPE_VEHICLE;
        btTransform at(btQuaternion(btVector3(0, 1, 0), i * 0.4f),
                       btVector3((i % 15) * 10.0f - 72, 1.7f, (i / 15) * 18.0f - 30));
        auto* body = new btRigidBody(1200, new btDefaultMotionState(at), &carBox, carInertia);
        body->setUserPointer(&o);
        body->setActivationState(DISABLE_DEACTIVATION);
        game.dynamicsWorld->addRigidBody(body);
    }
    for (int i = 0; i < 60; ++i)
        game.StepPhysics(); // let them land

    for (auto _ : state) {
        game.StepPhysics();
        benchmark::DoNotOptimize(game.manifoldCount);
    }
    state.counters["manifolds"] = game.manifoldCount;

    game.ReleasePhysics();
}
BENCHMARK(BM_PhysicsStep);

} // namespace
