// The game root's physics world: creation, the fixed-rate step, the contact pass and release.

#include "game/GamePhysics.h"

#include "engine/App.h"
#include "engine/Config.h"
#include "game/CollisionClass.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "game/PhysicsWorld.h"
#include "world/StaticObject.h"

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include <vector>

namespace {

const btVector3 kWorldMin(-1500.0f, -1500.0f, -1500.0f);
const btVector3 kWorldMax(1500.0f, 1500.0f, 1500.0f);
const btVector3 kGravity(0.0f, -10.0f, 0.0f);
constexpr int kMaxSubsteps = 10;
constexpr float kFixedSubstep = 1.0f / 60.0f;

// It keeps no state of its own: one serves every world.
btUserOverlapFilterCallback g_OverlapFilter;

// A car's impact or a pedestrian's fall, met in the manifold loop and sent after it: a fall removes the
// pedestrian's standing body, which frees its manifolds and reorders the dispatcher's list.
struct ContactEvent {
    enum Kind { Impact, KnockDown } kind;
    CStaticObject* owner;
    D3DXVECTOR3 point;
    D3DXVECTOR3 normal;
    void* other;
};
std::vector<ContactEvent> g_ContactEvents;

void QueueKnockDown(CStaticObject* human)
{
    for (const ContactEvent& e : g_ContactEvents)
        if (e.kind == ContactEvent::KnockDown && e.owner == human)
            return;
    g_ContactEvents.push_back({ContactEvent::KnockDown, human, {}, {}, nullptr});
}

D3DXVECTOR3 ToVector(const btVector3& v)
{
    return D3DXVECTOR3(v.x(), v.y(), v.z());
}

// With several substeps in one frame a contact made in the first one has aged by the later ones.
bool HasNewContact(const btPersistentManifold& manifold, int substeps)
{
    for (int i = 0; i < manifold.getNumContacts(); ++i) {
        const int age = manifold.getContactPoint(i).getLifeTime();
        if (age >= 1 && age <= substeps)
            return true;
    }
    return false;
}

} // namespace

bool btUserOverlapFilterCallback::needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const
{
    const auto* a = static_cast<const btCollisionObject*>(proxy0->m_clientObject);
    const auto* b = static_cast<const btCollisionObject*>(proxy1->m_clientObject);
    if (!a || !b || a == b)
        return false;
    return CanObjectsCollide(a->getUserPointer(), b->getUserPointer()) != 0;
}

void GameNearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info)
{
    const auto* a = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    const auto* b = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    if (!a || !b || a == b || !CanObjectsCollide(a->getUserPointer(), b->getUserPointer()))
        return;
    if (!dispatcher.needsCollision(a, b))
        return;
    const btCollisionObjectWrapper wrapA(nullptr, a->getCollisionShape(), a, a->getWorldTransform(), -1, -1);
    const btCollisionObjectWrapper wrapB(nullptr, b->getCollisionShape(), b, b->getWorldTransform(), -1, -1);
    if (!pair.m_algorithm)
        pair.m_algorithm = dispatcher.findAlgorithm(&wrapA, &wrapB, nullptr, BT_CONTACT_POINT_ALGORITHMS);
    if (!pair.m_algorithm)
        return;
    btManifoldResult result(&wrapA, &wrapB);
    pair.m_algorithm->processCollision(&wrapA, &wrapB, info, &result);
}

// A caller setting up part of the game over a running one shares its world: the world goes with its last user,
// never from under the bodies the others keep in it.
int CGame::InitPhysics()
{
    if (physicsUsers++ > 0 && dynamicsWorld)
        return 1;
    collisionConfiguration = new btDefaultCollisionConfiguration();
    broadphase = new btAxisSweep3(kWorldMin, kWorldMax, kMaxPhysicsBodies);
    dispatcher = new btCollisionDispatcher(collisionConfiguration);
    solver = new btSequentialImpulseConstraintSolver();
    dynamicsWorld = new CPhysicsWorld(dispatcher, broadphase, solver, collisionConfiguration, kMaxPhysicsBodies);
    vehicleRaycaster = new btDefaultVehicleRaycaster(dynamicsWorld);
    dynamicsWorld->setGravity(kGravity);
    dispatcher->setNearCallback(GameNearCallback);
    broadphase->getOverlappingPairCache()->setOverlapFilterCallback(&g_OverlapFilter);
    return 1;
}

void CGame::ForgetPairs(btCollisionObject* object)
{
    if (!object || !broadphase || !dispatcher)
        return;
    if (btBroadphaseProxy* proxy = object->getBroadphaseHandle())
        broadphase->getOverlappingPairCache()->cleanProxyFromPairs(proxy, dispatcher);
}

void CGame::LeaveWorld(btRigidBody* body)
{
    if (!body)
        return;
    ForgetPairs(body);
    if (dynamicsWorld)
        dynamicsWorld->removeRigidBody(body);
}

void CGame::StepPhysics()
{
    if (g_DebugOut && g_KeyDelete)
        return; // developer freeze: the rest of the frame runs
    substepCount = dynamicsWorld->stepSimulation(g_GameTimer.frameTime, kMaxSubsteps, kFixedSubstep);
    ProcessContacts();

    activeBodyCount = 0;
    if (g_DebugOut) {
        const btCollisionObjectArray& objects = dynamicsWorld->getCollisionObjectArray();
        for (int i = 0; i < objects.size(); ++i) {
            const btRigidBody* body = btRigidBody::upcast(objects[i]);
            if (!body)
                continue;
            const int state = body->getActivationState();
            if (state != ISLAND_SLEEPING && state != DISABLE_SIMULATION)
                ++activeBodyCount;
        }
    }
}

// Every processed manifold is emptied so that the next step finds its contacts anew.
void CGame::ProcessContacts()
{
    manifoldCount = dispatcher->getNumManifolds();
    g_ContactEvents.clear();

    for (int i = 0; i < manifoldCount; ++i) {
        btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(i);
        void* ownerA = manifold->getBody0()->getUserPointer();
        void* ownerB = manifold->getBody1()->getUserPointer();
        if (!ownerA || !ownerB)
            continue;
        // The landscape is no static object: it has no flag and no codes to read.
        CStaticObject* a = IsLandscapeOwner(ownerA) ? nullptr : static_cast<CStaticObject*>(ownerA);
        CStaticObject* b = IsLandscapeOwner(ownerB) ? nullptr : static_cast<CStaticObject*>(ownerB);
        // A pair whose boxes merely overlap has a manifold without points: that is no touch. Raising hit for
        // it would hold every car riding its wheels over a terrain sector in the physics world for good.
        const int contacts = manifold->getNumContacts();
        if (contacts == 0)
            continue;
        if (a)
            a->hit = 1;
        if (b)
            b->hit = 1;
        if ((a && a->classCode == GCLASS_LANDSCAPE) || (b && b->classCode == GCLASS_LANDSCAPE))
            continue;
        if (a && b && !HasNewContact(*manifold, substepCount))
            continue; // terrain contacts count in every step

        btVector3 pointA(0, 0, 0), pointB(0, 0, 0), normal(0, 0, 0);
        for (int k = 0; k < contacts; ++k) {
            const btManifoldPoint& p = manifold->getContactPoint(k);
            pointA += p.m_localPointA;
            pointB += p.m_localPointB;
            normal += p.m_normalWorldOnB;
        }
        pointA /= btScalar(contacts);
        pointB /= btScalar(contacts);
        normal /= btScalar(contacts);

        if (a && a->typeCode == GTYPE_VEHICLE)
            g_ContactEvents.push_back({ContactEvent::Impact, a, ToVector(pointA), ToVector(normal), ownerB});
        if (b && b->typeCode == GTYPE_VEHICLE)
            g_ContactEvents.push_back({ContactEvent::Impact, b, ToVector(pointB), ToVector(-normal), ownerA});
        if (a && b) {
            if (a->typeCode == GTYPE_HUMAN && b->typeCode == GTYPE_VEHICLE)
                QueueKnockDown(a);
            else if (b->typeCode == GTYPE_HUMAN && a->typeCode == GTYPE_VEHICLE)
                QueueKnockDown(b);
        }
        manifold->clearManifold(); // releases each point's user data and empties it
    }

    // In the order met; the manifold list is no longer read.
    for (const ContactEvent& e : g_ContactEvents) {
        if (e.kind == ContactEvent::Impact)
            ApplyImpact(*e.owner, e.point, e.normal, e.other);
        else
            KnockDown(*e.owner);
    }
    g_ContactEvents.clear();
}

// From the last to the first, so each removal takes the end of the world's list.
void CGame::DeleteCollisionObjects(int withMotionStates)
{
    if (!dynamicsWorld)
        return;
    for (int i = dynamicsWorld->getNumCollisionObjects() - 1; i >= 0; --i) {
        btCollisionObject* object = dynamicsWorld->getCollisionObjectArray()[i];
        btRigidBody* body = btRigidBody::upcast(object);
        if (withMotionStates && body && body->getMotionState()) {
            delete body->getMotionState();
            body->setMotionState(nullptr);
        }
        dynamicsWorld->removeCollisionObject(object);
        delete object;
    }
}

void CGame::ReleasePhysics()
{
    if (physicsUsers > 0 && --physicsUsers > 0)
        return;
    DeleteCollisionObjects(1);
    delete vehicleRaycaster;
    vehicleRaycaster = nullptr;
    delete dynamicsWorld;
    dynamicsWorld = nullptr;
    delete solver;
    solver = nullptr;
    delete dispatcher;
    dispatcher = nullptr;
    delete broadphase;
    broadphase = nullptr;
    delete collisionConfiguration;
    collisionConfiguration = nullptr;
}
