#pragma once
// Which pairs of bodies may collide, decided by the kinds of their owners (the bodies' user pointers).

#include "platform/d3dx9/D3DX9Math.h"

#include <cstdint>

class CStaticObject;

enum CollisionClass : std::int32_t {
    COLLIDE_LANDSCAPE = 0,
    COLLIDE_STATIC = 1,
    COLLIDE_NONE = 2,
    COLLIDE_PROP = 3,
    COLLIDE_HUMAN = 4,   // a walking pedestrian
    COLLIDE_RAGDOLL = 5, // the bodies of a knocked-down pedestrian
    COLLIDE_VEHICLE = 6,
};
constexpr int kCollisionClassCount = 7;
constexpr std::int32_t kNoCollisionClass = -1; // wheels, effects and unknown kinds collide with nothing

// [class of A][class of B], 1 = the pair collides; symmetric.
extern const std::int32_t g_CollisionMatrix[kCollisionClassCount][kCollisionClassCount];

// What the physics needs from the owners it does not know itself: the terrain's identity, whether a
// pedestrian lies as a ragdoll, and the two contact events (a car's impact, a pedestrian knocked down).
// The contact pass runs the events after its loop over the manifolds, so they may change the world.
class CPhysicsOwnerHooks {
public:
    virtual ~CPhysicsOwnerHooks() = default;
    virtual bool IsLandscape(const void* owner) const = 0;
    virtual bool HasRagDoll(const CStaticObject& human) const = 0;
    // point in the car's body space, normal in world space pointing toward the car; other is the
    // other body's owner (a static object or the landscape).
    virtual void ApplyImpact(CStaticObject& car, const D3DXVECTOR3& point, const D3DXVECTOR3& normal,
                             void* other) = 0;
    virtual void KnockDown(CStaticObject& human) = 0;
};

// Null while no such owners exist: only the landscape object is the landscape, no pedestrian lies, no event is
// sent.
extern CPhysicsOwnerHooks* g_PhysicsOwnerHooks;

bool IsLandscapeOwner(const void* owner);
std::int32_t GetCollisionClass(const void* owner); // kNoCollisionClass for kinds that collide with nothing
std::int32_t CanObjectsCollide(const void* ownerA, const void* ownerB);
