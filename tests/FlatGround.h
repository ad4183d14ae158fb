#pragma once
// A flat, endless ground at height 0 in the game's physics world, for tests and benchmarks of cars that need
// no terrain. The world owns the body once added (the world unload deletes it); the shape is this object's.

#include "engine/NameTables.h"
#include "game/Game.h"
#include "world/StaticObject.h"

#include <btBulletDynamicsCommon.h>

class FlatGround {
public:
    FlatGround()
    {
        // Described as part of the landscape: the contact pass sends no impacts for it.
        owner_.classCode = GCLASS_LANDSCAPE;
        owner_.typeCode = GTYPE_STATIC;
    }
    ~FlatGround() { delete shape_; }
    FlatGround(const FlatGround&) = delete;
    FlatGround& operator=(const FlatGround&) = delete;

    bool Add()
    {
        if (!g_Game.dynamicsWorld)
            return false;
        if (!shape_)
            shape_ = new btStaticPlaneShape(btVector3(0.0f, 1.0f, 0.0f), 0.0f);
        auto* body = new btRigidBody(0.0f, nullptr, shape_);
        body->setFriction(0.5f);
        body->setUserPointer(&owner_);
        g_Game.dynamicsWorld->addRigidBody(body);
        return true;
    }

private:
    CStaticObject owner_;
    btStaticPlaneShape* shape_ = nullptr;
};
