// The physics' calls into the owners of the bodies: the cars take their impacts, a pedestrian lies as a
// ragdoll once its fall is sent, the terrain's owner is the landscape.

#include "actors/Human.h"
#include "actors/Vehicle.h"
#include "game/CollisionClass.h"
#include "game/Game.h"
#include "world/Landscape.h"

bool IsLandscapeOwner(const void* owner) { return owner == &g_Landscape; }

bool HasRagDoll(const CStaticObject& human)
{
    const CHuman* h = CHuman::FromObject(&human);
    return h && h->ragDoll;
}

void CGame::ApplyImpact(CStaticObject& owner, const D3DXVECTOR3& point, const D3DXVECTOR3& normal, void* other)
{
    CVehicle* car = CVehicle::FromObject(&owner);
    if (!car)
        return;
    CStaticObject* party = IsLandscapeOwner(other) ? nullptr : static_cast<CStaticObject*>(other);
    car->ApplyImpact(&point, &normal, party, 0.0f);
}

void CGame::KnockDown(CStaticObject& human)
{
    if (const CHuman* h = CHuman::FromObject(&human))
        const_cast<CHuman*>(h)->SetRagDoll(1);
}
