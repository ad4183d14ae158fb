#include "actors/VehicleLinks.h"

#include "actors/Vehicle.h"
#include "game/GameTimer.h"
#include "world/EffectSections.h"
#include "world/SceneObjectManager.h"

void AddImpactSpark(CVehicle*, const D3DXVECTOR3&, float) {}  // CParticleManager::AddSpark(p, p, size, white, car)
void AddGroundSpark(const D3DXVECTOR3&) {}                     // CParticleManager::AddSpark(p, 0, 0.1, white, none)
int IsRaceRunning() { return 0; }                              // CVehicleManager raceRunning
int IsNearJumpRamp(const CVehicle& car)
{
    return g_SceneObjectManager.FindNearest(1, GTYPE_DECORS, car.centre, car.boundRadius) != nullptr;
}
int IsDirectorSecondaryObject(const CStaticObject*) { return 0; } // CEventDirector's secondary object
void PlayCarImpact(CVehicle* car, float)                          // CAudioManager::PlayImpact(volume, car)
{
    car->lastImpactTime = g_GameTimer.GameMark();
}
void DrawChromeSection(CChromeSection* chrome) { chrome->Draw(); }
