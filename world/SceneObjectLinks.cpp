// The scene objects' calls into other components: the audio, the car list with the player's car and the auto
// traders' display cars, the event director's shop sequence, and the occlusion of the landscape, cars and
// pedestrians, and the camera's eye. Each is called from here only.

#include "actors/HumanManager.h"
#include "actors/Vehicle.h"
#include "actors/VehicleManager.h"
#include "audio/AudioManager.h"
#include "engine/MeshContainer.h"
#include "engine/WorldCamera.h"
#include "game/EventDirector.h"
#include "game/Game.h"
#include "interface/HUD.h"
#include "world/SceneObject.h"
#include "world/Landscape.h"
#include "world/SceneObjectManager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

CGameSound* LoadSceneObjectSound(const char* name) { return g_AudioManager.LoadSound(name, SOUND_3D, 6.0f, 60.0f); }
void PlaySceneObjectSound(CGameSound* sound, const float* position)
{
    // Null is accepted, so an object without a sound needs no test of its own. Position and volume
    // are set before playback starts.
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
// Leaves the output untouched when it returns false, so the caller must test the result before
// using it.
bool GetPlayerCarCentre(float* out)
{
    if (!g_PlayerCar)
        return false;
    out[0] = g_PlayerCar->centre[0];
    out[1] = g_PlayerCar->centre[1];
    out[2] = g_PlayerCar->centre[2];
    return true;
}
void SpawnTraderCar(const CSceneObject* trader, CVehicle* car, int place, const CVehicle* sizedBy, float facing)
{
    constexpr int kShopList = 9;
    if (!trader || !car || !trader->mesh || place < 0 ||
        trader->mesh->points[kShopList].size() <= static_cast<std::size_t>(place))
        return;
    const MeshPoint& point = trader->mesh->points[kShopList][static_cast<std::size_t>(place)];
    const D3DXVECTOR3 local(point[0], point[1], point[2]);
    D3DXVECTOR3 p;
    D3DXVec3TransformCoord(&p, &local, &trader->world);
    // Entry 1 of the box is its lowest y, normally negative, so subtracting it lifts the car: with
    // -0.6 the car is raised by 0.9 and starts clear of the ground.
    if (sizedBy && sizedBy->mesh && !sizedBy->mesh->boxes[kMeshGroupCollision].empty())
        p.y -= 1.5f * sizedBy->mesh->boxes[kMeshGroupCollision][0][1];
    const D3DXVECTOR3 forward(trader->world._31, trader->world._32, trader->world._33);
    // Spawn takes a point to look at rather than a direction, so one is set 50 units ahead; a
    // facing of -1 puts it behind and turns the car round.
    D3DXVECTOR3 lookAt = p + forward * (50.0f * facing), up(0.0f, 1.0f, 0.0f);
    car->Spawn(&p, &lookAt, &up, CONTROL_NONE, ROLE_PLAYER, 1);
}
// The dealer shows three different models, so that it has three prices to offer. The model paths are the
// vehicle manager's prototypes.
int SpawnTraderCars(CSceneObject* trader)
{
    constexpr int kModelCount = 8, kShopList = 9;
    if (!trader || !trader->mesh || trader->mesh->points[kShopList].size() < 1 + kMaxDisplayCars)
        return 0;
    int used[kMaxDisplayCars] = {};
    int count = 0;
    for (int k = 0; k < kMaxDisplayCars; ++k) {
        int model = std::rand() % kModelCount;
        // Steps on from a model already on show, wrapping at the end: with 7 and 0 taken, a draw
        // of 7 moves to 0 and then 1. At most two of eight are taken, so the search ends.
        while (std::find(used, used + count, model) != used + count)
            model = (model + 1) % kModelCount;
        char path[64];
        std::snprintf(path, sizeof path, "Data/Vehicles/%02d/Main.obj", model + 1);
        auto* car = new CVehicle();
        // A car that fails to load or has no collision box is discarded and its place stays empty.
        // Its model is not marked as used.
        if (!car->Load(path) || !car->mesh || car->mesh->boxes[kMeshGroupCollision].empty()) {
            car->Release();
            delete car;
            continue;
        }
        SpawnTraderCar(trader, car, k + 1, car, -1.0f);
        car->Park();
        car->shopOwner = trader;
        used[count] = model;
        // Filled by count and not by k, so a failed car leaves no null between the others and the
        // returned number covers exactly the valid entries.
        trader->displayCars[count++] = car;
    }
    return count;
}
// The car list and the HUD must drop the pointer before the car is deleted, or they would go on
// using freed memory.
void RemoveTraderCar(CVehicle* car)
{
    if (!car)
        return;
    g_VehicleManager.RemoveCar(car);
    g_HUD.ForgetObject(car);
    car->Release();
    delete car;
}
void ForgetSceneObject(CSceneObject* object) { g_HUD.ForgetObject(object); }
// Switching off takes the car out of physics and the car list but does not delete it; the trader
// still holds it and can switch it on again.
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

// Succeeds only while the player is actually in control of the car; otherwise the output is left
// as it was.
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
void CSceneObjectManager::StartShopEvent(CSceneObject* shop) { g_Director.StartEvent(EVENT_SHOP, g_PlayerCar, shop); }
// Points into the current camera rather than at a copy, so ask again after a camera change, and
// expect null when there is none.
const D3DXVECTOR3* CSceneObjectManager::EyePoint() const
{
    return g_Game.currentCamera ? &g_Game.currentCamera->eye : nullptr;
}
void CSceneObjectManager::CullOthersOccluded()
{
    g_Landscape.CullOccluded();
    g_VehicleManager.CullOccluded();
    g_HumanManager.CullOccluded();
}
