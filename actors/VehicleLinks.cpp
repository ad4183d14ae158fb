#include "actors/VehicleLinks.h"

#include "actors/Vehicle.h"
#include "actors/VehicleManager.h"
#include "audio/AudioManager.h"
#include "game/EventDirector.h"
#include "world/EffectSections.h"
#include "world/ParticleManager.h"
#include "world/SceneObjectManager.h"

namespace {
const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
}

// In the car's space, the contact point doubling as the outward velocity.
void AddImpactSpark(CVehicle* car, const D3DXVECTOR3& point, float size)
{
    g_ParticleManager.AddSpark(&point.x, &point.x, size, kWhite, car);
}
void AddGroundSpark(const D3DXVECTOR3& point)
{
    const float still[3] = {0.0f, 0.0f, 0.0f};
    g_ParticleManager.AddSpark(&point.x, still, 0.1f, kWhite, nullptr);
}
int IsRaceRunning() { return g_VehicleManager.raceRunning; }
int IsNearJumpRamp(const CVehicle& car)
{
    return g_SceneObjectManager.FindNearest(1, GTYPE_DECORS, car.centre, car.boundRadius) != nullptr;
}
int IsDirectorSecondaryObject(const CStaticObject* object) { return object && object == g_Director.secondary; }
void PlayCarImpact(CVehicle* car, float volume) { g_AudioManager.PlayImpact(volume, car); }
void DrawChromeSection(CChromeSection* chrome) { chrome->Draw(); }
