// The camera's calls into components that join later: the player's car, the landscape and its water, the
// route grid, the scene objects, the audio listener and master level, and the overlay's counts. Each is called from here only, so the component fills in its line when it lands; until
// then each reports that nothing is there.

#include "engine/WorldCamera.h"

#include "engine/NameTables.h"
#include "world/Landscape.h"
#include "world/SceneObjectManager.h"

#include <algorithm>

CVehicle* CWorldCamera::PlayerCar() { return nullptr; }                 // g_PlayerCar
bool CWorldCamera::ReadCar(CVehicle*, CarView*) { return false; }      // CVehicle world, radius, speed
bool CWorldCamera::GroundFloor(float x, float z, float* height)
{
    if (g_Landscape.worldSize == 0.0f)
        return false;
    const float point[3] = {x, 0.0f, z};
    *height = std::max(g_Landscape.GetExactAltitude(point), g_Landscape.WaterLevel());
    return true;
}
float CWorldCamera::WorldSize() { return g_Landscape.worldSize; }
int CWorldCamera::FindRoute(const D3DXVECTOR3&, const D3DXVECTOR3&, std::array<float, 3>*, int)
{
    return 0; // CRouteGrid::FindNearestWaypoint, FindPath, RemovePathPoint
}
bool CWorldCamera::FindObstruction(CVehicle*, const D3DXVECTOR3& eyePoint, const D3DXVECTOR3& from,
                                   const D3DXVECTOR3& to, D3DXVECTOR3* hit)
{
    constexpr float kObstructionReach = 10.0f;
    CSceneObject* object =
        g_SceneObjectManager.FindNearest(-1, GTYPE_BRIDGE | GTYPE_BUILDING, eyePoint, kObstructionReach);
    return object && object->RayTest(from, to, *hit, 0);
}
void CWorldCamera::SetListener(const D3DXVECTOR3&, const D3DXVECTOR3&, const D3DXVECTOR3&, const D3DXVECTOR3&)
{
} // CAudioManager listener
void CWorldCamera::SetMasterVolume(int) {}                                   // CAudioManager::SetMasterVolume
void CWorldCamera::ReadOverlayCounts(OverlayCounts* out)
{
    out->innerLand = g_Landscape.activeCount;
    out->visibleLand = g_Landscape.visiblePartCount;
    out->closedWater = g_Landscape.closedWaterPartCount;
} // nature, lights, cars, pedestrians
