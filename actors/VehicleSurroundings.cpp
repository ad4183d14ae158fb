#include "actors/VehicleSurroundings.h"

#include "actors/Vehicle.h"
#include "actors/VehicleManager.h"
#include "engine/WorldCamera.h"
#include "game/Game.h"
#include "game/PlayerStats.h"
#include "world/Landscape.h"
#include "world/SceneObjectManager.h"

namespace {
CVehicleSurroundings g_DefaultSurroundings;
constexpr float kNoWater = -1.0e9f;
constexpr float kChaseWanted = 0.25f;
} // namespace

CVehicleSurroundings* g_VehicleSurroundings = &g_DefaultSurroundings;

float CVehicleSurroundings::GetExactAltitude(float x, float z) const
{
    const float point[3] = {x, 0.0f, z};
    return g_Landscape.GetExactAltitude(point); // 0 while the world is empty
}
float CVehicleSurroundings::GetRoadFactor(const D3DXVECTOR3&) const { return 1.0f; } // CRouteGrid::GetRoadFactor
float CVehicleSurroundings::GetTrafficDensity(const D3DXVECTOR3& point) const
{
    return g_VehicleManager.GetTrafficDensity(point);
}
float CVehicleSurroundings::GetWaterLevel() const
{
    return g_Landscape.worldSize == 0.0f ? kNoWater : g_Landscape.WaterLevel();
}

int CVehicleSurroundings::FindNearestRoadCell(const D3DXVECTOR3&, int, D3DXVECTOR3*, D3DXVECTOR3*, int,
                                              int* linkCount) const
{
    if (linkCount)
        *linkCount = 0;
    return 0; // CRouteGrid::FindNearestCell
}

int CVehicleSurroundings::GetCameraEye(D3DXVECTOR3* eye) const
{
    if (!g_Game.currentCamera)
        return 0;
    *eye = g_Game.currentCamera->eye;
    return 1;
}

int CVehicleSurroundings::KeepsPhysics(const CVehicle& car) const
{
    const D3DXVECTOR3 c(car.centre);
    return g_VehicleManager.FindCarNear(&car, c, car.boundRadius) != nullptr || IsBridgeNear(c, car.boundRadius);
}

int CVehicleSurroundings::IsChasedNear(const CVehicle& car, float radius) const
{
    return g_PlayerStats.wantedLevel > kChaseWanted &&
           g_VehicleManager.FindChasingPolice(D3DXVECTOR3(car.centre), radius) != nullptr;
}

int CVehicleSurroundings::MakeRouteAround(const D3DXVECTOR3&, float, D3DXVECTOR3*, int, int* count) const
{
    *count = 0;
    return 0; // CRouteGrid::FindNearestCell, MakeRouteAround
}
int CVehicleSurroundings::MakeCarRoute(const D3DXVECTOR3&, const D3DXVECTOR3&, D3DXVECTOR3*, int, int* count) const
{
    *count = 0;
    return 0; // CRouteGrid::MakeCarRoute
}
int CVehicleSurroundings::FindChasePath(const D3DXVECTOR3&, const D3DXVECTOR3&, D3DXVECTOR3*, int, int* count) const
{
    *count = 0;
    return 0; // CRouteGrid::FindNearestWaypoint, FindPath
}
float CVehicleSurroundings::GetLaneWidth(const D3DXVECTOR3&) const { return 6.0f; } // CRouteGrid::GetLaneWidth
int CVehicleSurroundings::IsBridgeNear(const D3DXVECTOR3& point, float radius) const
{
    const float p[3] = {point.x, point.y, point.z};
    return g_SceneObjectManager.FindInRadius(GTYPE_BRIDGE, p, radius) != nullptr;
}

int CVehicleSurroundings::HoldsTraffic() const { return 0; }      // CEventDirector: EVENT_NEW_GAME, step < 4
int CVehicleSurroundings::IsSequenceRunning() const { return 0; } // CEventDirector: event not 0
int CVehicleSurroundings::IsIntroDrive() const { return 0; }      // CEventDirector: EVENT_NEW_GAME
void CVehicleSurroundings::StartArrest(CVehicle&) const {}        // CEventDirector::StartEvent(EVENT_BUSTED)
void CVehicleSurroundings::ShowMessage(int) const {}              // CHUD::ShowMessage
CGameSound* CVehicleSurroundings::PlayHorn(CVehicle&) const { return nullptr; } // CAudioManager::PlayHorn
void CVehicleSurroundings::PlayPoliceRadio() const {}                           // CAudioManager::PlayVoice(3)
void CVehicleSurroundings::RaiseSirenPitch(CVehicle&) const {}                  // CGameSound::SetFrequency
void CVehicleSurroundings::AddFlame(const D3DXVECTOR3&, const D3DXVECTOR3&, const float*) const {} // CParticleManager::AddFlame
void CVehicleSurroundings::RepairCar(CVehicle&, float) const {} // CVehicle::Repair
