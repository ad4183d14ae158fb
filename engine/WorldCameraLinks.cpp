// The camera's calls into components that join later: the player's car, the landscape and its water, the
// route grid, the scene objects, the audio listener and master level, and the overlay's counts. Each is called from here only, so the component fills in its line when it lands; until
// then each reports that nothing is there.

#include "engine/WorldCamera.h"

CVehicle* CWorldCamera::PlayerCar() { return nullptr; }                 // g_PlayerCar
bool CWorldCamera::ReadCar(CVehicle*, CarView*) { return false; }      // CVehicle world, radius, speed
bool CWorldCamera::GroundFloor(float, float, float*) { return false; } // CLandscape::GetExactAltitude, water
float CWorldCamera::WorldSize() { return 0.0f; }                        // CLandscape world size
int CWorldCamera::FindRoute(const D3DXVECTOR3&, const D3DXVECTOR3&, std::array<float, 3>*, int)
{
    return 0; // CRouteGrid::FindNearestWaypoint, FindPath, RemovePathPoint
}
bool CWorldCamera::FindObstruction(CVehicle*, const D3DXVECTOR3&, const D3DXVECTOR3&, const D3DXVECTOR3&,
                                   D3DXVECTOR3*)
{
    return false; // CSceneObjectManager::FindNearest, CStaticObject::RayTest
}
void CWorldCamera::SetListener(const D3DXVECTOR3&, const D3DXVECTOR3&, const D3DXVECTOR3&, const D3DXVECTOR3&)
{
} // CAudioManager listener
void CWorldCamera::SetMasterVolume(int) {}                                   // CAudioManager::SetMasterVolume
void CWorldCamera::ReadOverlayCounts(OverlayCounts*) {} // landscape, water, nature, lights, cars, pedestrians
