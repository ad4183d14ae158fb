#pragma once
// The game's answers to the physics contact pass: which owner is the terrain, whether a pedestrian lies as
// a ragdoll, what a car's impact does to the player's record, and the fall of a pedestrian hit by a car.

#include "game/CollisionClass.h"

class CGamePhysicsOwners : public CPhysicsOwnerHooks {
public:
    bool IsLandscape(const void* owner) const override;
    bool HasRagDoll(const CStaticObject& human) const override;
    void ApplyImpact(CStaticObject& car, const D3DXVECTOR3& point, const D3DXVECTOR3& normal, void* other) override;
    void KnockDown(CStaticObject& human) override;
};

extern CGamePhysicsOwners g_GamePhysicsOwners;
