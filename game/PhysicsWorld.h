#pragma once
// The game's dynamics world: Bullet's discrete world that refuses a body once the broadphase is full,
// instead of overrunning its handle table.

#include <btBulletDynamicsCommon.h>

// Bodies that can be in the world at once, from the owners' own limits.
constexpr int kSceneObjectBodies = 5120;       // the scene-object list
constexpr int kSectorMeshBodies = 1024;        // one collision mesh per landscape sector
constexpr int kTerrainBodies = 1;              // the heightfield
constexpr int kVehicleBodies = 64;             // the car list
constexpr int kHumanBodies = 64 * (1 + 11);    // each pedestrian's standing body or its 11 ragdoll parts
constexpr int kNatureBodies = 9 * 2 * 200;     // trees and stones (200 a field) of the 3 x 3 sectors near the camera
constexpr int kMaxPhysicsBodies = kSceneObjectBodies + kSectorMeshBodies + kTerrainBodies + kVehicleBodies +
                                  kHumanBodies + kNatureBodies;
static_assert(kMaxPhysicsBodies < 32767, "the 16-bit axis sweep holds fewer handles");

class CPhysicsWorld : public btDiscreteDynamicsWorld {
public:
    CPhysicsWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
                  btCollisionConfiguration* configuration, int capacity);

    // A refused object stays out of the world (no broadphase handle); removing it later is harmless.
    void addCollisionObject(btCollisionObject* object, int group = btBroadphaseProxy::StaticFilter,
                            int mask = btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter) override;
    void addRigidBody(btRigidBody* body) override;
    void addRigidBody(btRigidBody* body, int group, int mask) override;

    int GetCapacity() const { return capacity; }

private:
    int capacity;

    bool HasRoom() const;
};
