// The scene objects' calls into components that join later: the audio, the car list with the player's car
// and the auto traders' display cars, the event director's shop sequence, and the occlusion of cars and
// pedestrians. Each is called from here only, so the component fills in its line when it lands; until then
// each reports that nothing is there.

#include "actors/Vehicle.h"
#include "world/Landscape.h"
#include "world/SceneObjectManager.h"

#include <cstring>

CGameSound* LoadSceneObjectSound(const char*) { return nullptr; } // CAudioManager::LoadSound(name, 2, 6, 60)
void PlaySceneObjectSound(CGameSound*, const float*) {}           // SetPosition, SetVolume(100), Play(loop)
void FreeSceneObjectSound(CGameSound*) {}                          // CAudioManager::FreeSound
bool IsCarNear(const float*, float, int) { return false; }        // CVehicleManager::FindCarNear / FindActiveCarNear
bool GetPlayerCarCentre(float* centre)
{
    if (!g_PlayerCar)
        return false;
    std::memcpy(centre, g_PlayerCar->centre, sizeof g_PlayerCar->centre);
    return true;
}
int SpawnTraderCars(CSceneObject*) { return 0; }                  // CVehicle load, Spawn, Park; shopOwner
void RemoveTraderCar(CVehicle*) {}                                 // CVehicleManager::RemoveCar, release
void SetTraderCarActive(CVehicle*, int) {}                         // CVehicle::SetPhysics, Append/RemoveCar

// The player's car while the player drives it.
bool CSceneObjectManager::ReadPlayerCar(ShopCar* out)
{
    if (!g_PlayerCar || g_PlayerCar->controller != CONTROL_PLAYER)
        return false;
    std::memcpy(out->centre, g_PlayerCar->centre, sizeof out->centre);
    out->speedKmh = g_PlayerCar->speedKmh;
    return true;
}
void CSceneObjectManager::StartShopEvent(CSceneObject*) {}          // CEventDirector::StartEvent(EVENT_SHOP, ...)
void CSceneObjectManager::CullOthersOccluded() { g_Landscape.CullOccluded(); } // cars, pedestrians
