#pragma once
// Which pairs of bodies may collide, decided by the kinds of their owners (the bodies' user pointers).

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

// Whether a pedestrian lies as a ragdoll, asked of the pedestrians (game/GamePhysicsLinks.cpp).
bool HasRagDoll(const CStaticObject& human);

// The landscape object only: the terrain is no static object (game/GamePhysicsLinks.cpp).
bool IsLandscapeOwner(const void* owner);
std::int32_t GetCollisionClass(const void* owner); // kNoCollisionClass for kinds that collide with nothing
std::int32_t CanObjectsCollide(const void* ownerA, const void* ownerB);
