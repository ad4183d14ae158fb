#include "game/PhysicsOwners.h"

#include "actors/Human.h"
#include "actors/Vehicle.h"
#include "engine/NameTables.h"
#include "game/PlayerStats.h"
#include "interface/HUD.h"
#include "world/Landscape.h"

#include <algorithm>

CGamePhysicsOwners g_GamePhysicsOwners;

bool CGamePhysicsOwners::IsLandscape(const void* owner) const { return owner == &g_Landscape; }

bool CGamePhysicsOwners::HasRagDoll(const CStaticObject& human) const
{
    return static_cast<const CHuman&>(human).ragDoll != nullptr;
}

// The car's own dents and sparks join with the car damage; the player's record counts a person run over
// before the fall turns the person into a ragdoll (the events come in the order met).
void CGamePhysicsOwners::ApplyImpact(CStaticObject& car, const D3DXVECTOR3&, const D3DXVECTOR3&, void* other)
{
    if (!other || IsLandscape(other) || &car != static_cast<CStaticObject*>(g_PlayerCar))
        return;
    auto* object = static_cast<CStaticObject*>(other);
    if (object->typeCode != GTYPE_HUMAN || static_cast<CHuman*>(object)->ragDoll)
        return;
    if (g_PlayerCar->controller == CONTROL_PLAYER) {
        const float colour[4] = {1.0f, 0.3f, 0.3f, 1.0f};
        g_HUD.ShowMessage(MSG_CRIMINAL_RISING, 20.0f, colour, 0.375f);
    }
    g_PlayerStats.wantedLevel = std::clamp(g_PlayerStats.wantedLevel + 0.2f, 0.26f, 1.0f);
    ++g_PlayerStats.pedestriansHit;
}

void CGamePhysicsOwners::KnockDown(CStaticObject& human)
{
    static_cast<CHuman&>(human).SetRagDoll(1);
}
