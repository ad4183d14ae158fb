#include "game/StandInGround.h"

#include "engine/NameTables.h"
#include "game/Game.h"
#include "world/StaticObject.h"

#include <btBulletDynamicsCommon.h>

CStandInGround g_StandInGround;

namespace {
// Described as part of the landscape: the contact pass sends no impacts for it.
CStaticObject* GroundOwner()
{
    static CStaticObject owner;
    owner.classCode = GCLASS_LANDSCAPE;
    owner.typeCode = GTYPE_STATIC;
    return &owner;
}
} // namespace

int CStandInGround::Create()
{
    if (!g_Game.dynamicsWorld)
        return 0;
    if (!shape)
        shape = new btStaticPlaneShape(btVector3(0.0f, 1.0f, 0.0f), 0.0f);
    // No motion state: the world unload deletes bodies but not their motion states.
    auto* body = new btRigidBody(0.0f, nullptr, shape);
    body->setFriction(0.5f);
    body->setUserPointer(GroundOwner());
    g_Game.dynamicsWorld->addRigidBody(body);
    return 1;
}

void CStandInGround::Release()
{
    delete shape;
    shape = nullptr;
}
