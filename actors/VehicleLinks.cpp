#include "actors/VehicleLinks.h"

#include "actors/Human.h"
#include "actors/Vehicle.h"
#include "game/PlayerStats.h"
#include "interface/HUD.h"

#include <algorithm>
#include "game/GameTimer.h"
#include "world/SceneObjectManager.h"

void AddImpactSpark(CVehicle*, const D3DXVECTOR3&, float) {}  // CParticleManager::AddSpark(p, p, size, white, car)
void AddGroundSpark(const D3DXVECTOR3&) {}                     // CParticleManager::AddSpark(p, 0, 0.1, white, none)
// A person run over counts before the fall makes a ragdoll of it (the contact pass sends the impact first);
// the cars' own counts (g_PlayerStats, race state) join with the race code.
void CountPlayerImpact(CVehicle* car, CStaticObject* other, float)
{
    if (!car || !other || other->typeCode != GTYPE_HUMAN || static_cast<CHuman*>(other)->ragDoll)
        return;
    if (car->controller == CONTROL_PLAYER) {
        const float colour[4] = {1.0f, 0.3f, 0.3f, 1.0f};
        g_HUD.ShowMessage(MSG_CRIMINAL_RISING, 20.0f, colour, 0.375f);
    }
    g_PlayerStats.wantedLevel = std::clamp(g_PlayerStats.wantedLevel + 0.2f, 0.26f, 1.0f);
    ++g_PlayerStats.pedestriansHit;
}
int IsNearJumpRamp(const CVehicle& car)
{
    return g_SceneObjectManager.FindNearest(1, GTYPE_DECORS, car.centre, car.boundRadius) != nullptr;
}
int IsDirectorSecondaryObject(const CStaticObject*) { return 0; } // CEventDirector's secondary object
void PlayCarImpact(CVehicle* car, float)                          // CAudioManager::PlayImpact(volume, car)
{
    car->lastImpactTime = g_GameTimer.GameMark();
}
void DrawChromeSection(CChromeSection*) {} // CChromeSection::Draw
