/*
 * Guards the ways into Bullet's world with one capacity check, so that the number of collision
 * objects does not pass the limit given at construction. A refused body is logged and dropped
 * without an error to the caller.
 */
#include "game/PhysicsWorld.h"

#include "engine/DebugLog.h"

CPhysicsWorld::CPhysicsWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase,
                             btConstraintSolver* solver, btCollisionConfiguration* configuration, int capacity)
    : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, configuration), capacity(capacity)
{
}

// Every object in the world holds one broadphase handle.
bool CPhysicsWorld::HasRoom() const
{
    if (getNumCollisionObjects() < capacity)
        return true;
    const std::int32_t count = capacity;
    WriteDebugLog("Physics world full (%d bodies): body not added", &count);
    return false;
}

void CPhysicsWorld::addCollisionObject(btCollisionObject* object, int group, int mask)
{
    if (HasRoom())
        btDiscreteDynamicsWorld::addCollisionObject(object, group, mask);
}

// Checked before the base class files the body among the moving ones.
void CPhysicsWorld::addRigidBody(btRigidBody* body)
{
    // Bullet's own version goes on to the virtual addCollisionObject, so the check runs a second
    // time there, with the count still unchanged.
    if (HasRoom())
        btDiscreteDynamicsWorld::addRigidBody(body);
}

void CPhysicsWorld::addRigidBody(btRigidBody* body, int group, int mask)
{
    if (HasRoom())
        btDiscreteDynamicsWorld::addRigidBody(body, group, mask);
}
