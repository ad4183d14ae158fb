#include "game/CollisionClass.h"

#include "world/StaticObject.h"

// Walking pedestrians touch only the ground and cars; ragdoll bodies ignore each other and walking
// pedestrians; the terrain and static objects never collide with each other.
const std::int32_t g_CollisionMatrix[kCollisionClassCount][kCollisionClassCount] = {
    //  land static none prop human ragdoll vehicle
    {0, 0, 0, 1, 1, 1, 1}, // landscape
    {0, 0, 0, 1, 0, 1, 1}, // static
    {0, 0, 0, 0, 0, 0, 0}, // none
    {1, 1, 0, 1, 0, 1, 1}, // prop
    {1, 0, 0, 0, 0, 0, 1}, // human
    {1, 1, 0, 1, 0, 0, 1}, // ragdoll
    {1, 1, 0, 1, 1, 1, 1}, // vehicle
};

std::int32_t GetCollisionClass(const void* owner)
{
    if (!owner)
        return COLLIDE_NONE;
    if (IsLandscapeOwner(owner))
        return COLLIDE_LANDSCAPE;
    const auto* object = static_cast<const CStaticObject*>(owner);
    const std::int32_t type = object->typeCode;
    if (type >= GTYPE_STATIC && type <= GTYPE_BUILDING)
        return COLLIDE_STATIC;
    if (type == GTYPE_DECORS || type == GTYPE_LAMPPOST)
        return COLLIDE_PROP;
    if (type == GTYPE_HUMAN)
        return HasRagDoll(*object) ? COLLIDE_RAGDOLL : COLLIDE_HUMAN;
    if (type == GTYPE_VEHICLE)
        return COLLIDE_VEHICLE;
    return kNoCollisionClass;
}

std::int32_t CanObjectsCollide(const void* ownerA, const void* ownerB)
{
    const std::int32_t a = GetCollisionClass(ownerA);
    const std::int32_t b = GetCollisionClass(ownerB);
    if (a == kNoCollisionClass || b == kNoCollisionClass)
        return 0;
    return g_CollisionMatrix[a][b];
}
