// The contact pass's calls into the owners of the bodies: the cars take their impacts here; the terrain is
// the landscape object itself, and pedestrians (their ragdolls and falls) fill in their lines when they land.

#include "game/GamePhysics.h"

#include "actors/Vehicle.h"
#include "game/CollisionClass.h"

namespace {

class CGameOwnerHooks final : public CPhysicsOwnerHooks {
public:
    bool IsLandscape(const void*) const override { return false; }
    bool HasRagDoll(const CStaticObject&) const override { return false; } // CHuman's ragdoll flag
    void ApplyImpact(CStaticObject& owner, const D3DXVECTOR3& point, const D3DXVECTOR3& normal, void* other) override
    {
        CVehicle* car = CVehicle::FromObject(&owner);
        if (!car)
            return;
        CStaticObject* party = IsLandscapeOwner(other) ? nullptr : static_cast<CStaticObject*>(other);
        car->ApplyImpact(&point, &normal, party, 0.0f);
    }
    void KnockDown(CStaticObject&) override {} // CHuman::SetRagDoll(1)
};

CGameOwnerHooks g_GameOwnerHooks;

} // namespace

CPhysicsOwnerHooks* GetGameOwnerHooks() { return &g_GameOwnerHooks; }
