// The car's calls into other components, through CVehicleSurroundings (tests stand in for them with their
// own). Each is called from here only. The ground and the water are the landscape's and the eye the current
// camera's; the stubs answer "nothing there" until their components land: the road factor and the nearest
// road cell (the route grid), the traffic density (the vehicle manager), whether a car keeps its physics
// (the vehicle manager and the director) and a chasing police car near a wanted player (the vehicle manager).

#include "actors/VehicleSurroundings.h"

#include "engine/WorldCamera.h"
#include "game/Game.h"
#include "world/Landscape.h"

namespace {
CVehicleSurroundings g_DefaultSurroundings;
constexpr float kNoWater = -1.0e9f;
} // namespace

CVehicleSurroundings* g_VehicleSurroundings = &g_DefaultSurroundings;

float CVehicleSurroundings::GetExactAltitude(float x, float z) const
{
    const float point[3] = {x, 0.0f, z};
    return g_Landscape.GetExactAltitude(point); // 0 while the world is empty
}
float CVehicleSurroundings::GetRoadFactor(const D3DXVECTOR3&) const { return 1.0f; }
float CVehicleSurroundings::GetTrafficDensity(const D3DXVECTOR3&) const { return 0.0f; }
float CVehicleSurroundings::GetWaterLevel() const
{
    return g_Landscape.worldSize == 0.0f ? kNoWater : g_Landscape.WaterLevel();
}

int CVehicleSurroundings::FindNearestRoadCell(const D3DXVECTOR3&, int, D3DXVECTOR3*, D3DXVECTOR3*, int,
                                              int* linkCount) const
{
    if (linkCount)
        *linkCount = 0;
    return 0;
}

int CVehicleSurroundings::GetCameraEye(D3DXVECTOR3* eye) const
{
    if (!g_Game.currentCamera)
        return 0;
    *eye = g_Game.currentCamera->eye;
    return 1;
}
int CVehicleSurroundings::KeepsPhysics(const CVehicle&) const { return 0; }
int CVehicleSurroundings::IsChasedNear(const CVehicle&, float) const { return 0; }
