#pragma once
// The two places where Bullet asks the game whether a pair collides: when the broadphase would create
// the pair, and again when the dispatcher processes it.

#include <btBulletDynamicsCommon.h>

struct alignas(16) btUserOverlapFilterCallback : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override;
};

// Discrete collision only: no time-of-impact pass.
void GameNearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info);
