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
int CVehicleSurroundings::RaceRunning() const { return 0; } // the vehicle manager's raceRunning

int CVehicleSurroundings::FindNearestRoadCell(const D3DXVECTOR3& point, int rings, D3DXVECTOR3* waypoint,
                                              D3DXVECTOR3* links, int linkCapacity, int* linkCount) const
{
    if (linkCount)
        *linkCount = 0;
    const RouteCell* cell = CRouteGrid::FindNearestCell(kRouteLane, point, rings);
    if (!cell)
        return 0;
    *waypoint = D3DXVECTOR3(cell->waypoint);
    const RouteCell* cells = g_Landscape.routeCells.get();
    int n = 0;
    for (int k = 0; k < cell->linkCount && k < kMaxRouteLinks && links && n < linkCapacity; ++k) {
        const std::int32_t index = cell->links[k];
        if (index >= 0 && index < static_cast<std::int32_t>(kLandscapeGridCells))
            links[n++] = D3DXVECTOR3(cells[index].waypoint);
    }
    if (linkCount)
        *linkCount = n;
    return 1;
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
