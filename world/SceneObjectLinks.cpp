// The scene objects' calls into components that join later: the audio, the car list with the player's car
// and the auto traders' display cars, the event director's shop sequence, and the occlusion of cars and
// pedestrians. Each is called from here only, so the component fills in its line when it lands; until then
// each reports that nothing is there.

#include "actors/HumanManager.h"
#include "world/Landscape.h"
#include "world/SceneObjectManager.h"

CGameSound* LoadSceneObjectSound(const char*) { return nullptr; } // CAudioManager::LoadSound(name, 2, 6, 60)
void PlaySceneObjectSound(CGameSound*, const float*) {}           // SetPosition, SetVolume(100), Play(loop)
void FreeSceneObjectSound(CGameSound*) {}                          // CAudioManager::FreeSound
bool IsCarNear(const float*, float, int) { return false; }        // CVehicleManager::FindCarNear / FindActiveCarNear
bool GetPlayerCarCentre(float*) { return false; }                 // g_PlayerCar
int SpawnTraderCars(CSceneObject*) { return 0; }                  // CVehicle load, Spawn, Park; shopOwner
void RemoveTraderCar(CVehicle*) {}                                 // CVehicleManager::RemoveCar, release
void SetTraderCarActive(CVehicle*, int) {}                         // CVehicle::SetPhysics, Append/RemoveCar

bool CSceneObjectManager::ReadPlayerCar(ShopCar*) { return false; } // g_PlayerCar, CONTROL_PLAYER, speedKmh
void CSceneObjectManager::StartShopEvent(CSceneObject*) {}          // CEventDirector::StartEvent(EVENT_SHOP, ...)
void CSceneObjectManager::CullOthersOccluded() // cars
{
    g_Landscape.CullOccluded();
    g_HumanManager.CullOccluded();
}
