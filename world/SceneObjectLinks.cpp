// The scene objects' calls into other components: the audio, and, joining later, the car list with the player's car
// and the auto traders' display cars, the event director's shop sequence, and the occlusion of cars and
// pedestrians. Each is called from here only, so the component fills in its line when it lands; until then
// each reports that nothing is there.

#include "actors/VehicleManager.h"
#include "audio/AudioManager.h"
#include "interface/HUD.h"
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
bool IsCarNear(const float* point, float radius, int activeOnly)
{
    const D3DXVECTOR3 p(point);
    return activeOnly ? g_VehicleManager.FindActiveCarNear(nullptr, p, radius) != nullptr
                      : g_VehicleManager.FindCarNear(nullptr, p, radius) != nullptr;
}
bool GetPlayerCarCentre(float* out)
{
    if (!g_PlayerCar)
        return false;
    out[0] = g_PlayerCar->centre[0];
    out[1] = g_PlayerCar->centre[1];
    out[2] = g_PlayerCar->centre[2];
    return true;
}
int SpawnTraderCars(CSceneObject*) { return 0; }                  // CVehicle load, Spawn, Park; shopOwner
void RemoveTraderCar(CVehicle* car)
{
    if (!car)
        return;
    g_VehicleManager.RemoveCar(car);
    g_HUD.ForgetObject(car);
    car->Release();
    delete car;
}
void SetTraderCarActive(CVehicle* car, int on)
{
    if (!car)
        return;
    car->SetPhysics(on);
    if (on)
        g_VehicleManager.AppendCar(car);
    else
        g_VehicleManager.RemoveCar(car);
}

bool CSceneObjectManager::ReadPlayerCar(ShopCar* out)
{
    const CVehicle* car = g_PlayerCar;
    if (!car || car->controller != CONTROL_PLAYER)
        return false;
    out->centre[0] = car->centre[0];
    out->centre[1] = car->centre[1];
    out->centre[2] = car->centre[2];
    out->speedKmh = car->speedKmh;
    return true;
}
void CSceneObjectManager::StartShopEvent(CSceneObject*) {}          // CEventDirector::StartEvent(EVENT_SHOP, ...)
void CSceneObjectManager::CullOthersOccluded()
{
    g_Landscape.CullOccluded();
    g_VehicleManager.CullOccluded();
} // pedestrians
