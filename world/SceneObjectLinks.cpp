// The scene objects' calls into other components: the audio, and, joining later, the car list with the player's car
// and the auto traders' display cars, the event director's shop sequence, and the occlusion of cars and
// pedestrians. Each is called from here only, so the component fills in its line when it lands; until then
// each reports that nothing is there.

#include "audio/AudioManager.h"
#include "world/Landscape.h"
#include "world/SceneObjectManager.h"

CGameSound* LoadSceneObjectSound(const char* name) { return g_AudioManager.LoadSound(name, SOUND_3D, 6.0f, 60.0f); }
void PlaySceneObjectSound(CGameSound* sound, const float* position)
{
    if (!sound)
        return;
    sound->SetPosition(position);
    sound->SetVolume(100.0f);
    sound->Play(1);
}
void FreeSceneObjectSound(CGameSound* sound) { g_AudioManager.FreeSound(&sound); }
bool IsCarNear(const float*, float, int) { return false; }        // CVehicleManager::FindCarNear / FindActiveCarNear
bool GetPlayerCarCentre(float*) { return false; }                 // g_PlayerCar
int SpawnTraderCars(CSceneObject*) { return 0; }                  // CVehicle load, Spawn, Park; shopOwner
void RemoveTraderCar(CVehicle*) {}                                 // CVehicleManager::RemoveCar, release
void SetTraderCarActive(CVehicle*, int) {}                         // CVehicle::SetPhysics, Append/RemoveCar

bool CSceneObjectManager::ReadPlayerCar(ShopCar*) { return false; } // g_PlayerCar, CONTROL_PLAYER, speedKmh
void CSceneObjectManager::StartShopEvent(CSceneObject*) {}          // CEventDirector::StartEvent(EVENT_SHOP, ...)
void CSceneObjectManager::CullOthersOccluded() { g_Landscape.CullOccluded(); } // cars, pedestrians
