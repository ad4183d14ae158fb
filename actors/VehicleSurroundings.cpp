/*
 * Answers the questions a car asks about the world around it and passes its requests on to the
 * landscape, route grid, car manager, scene objects, sound, particles and HUD. The class keeps no
 * state in the methods here: each call reads the global managers afresh. Callers reach it through
 * g_VehicleSurroundings, which starts out pointing at the default object. The three route methods
 * share one contract: the buffer must hold at least kRoutePointCapacity points, *count is always
 * set, and 1 is returned only when there are points to follow.
 */
#include "actors/VehicleSurroundings.h"

#include "actors/Vehicle.h"
#include "actors/VehicleManager.h"
#include "audio/AudioManager.h"
#include "audio/GameSound.h"
#include "engine/WorldCamera.h"
#include "game/Game.h"
#include "game/PlayerStats.h"
#include "interface/HUD.h"
#include "world/Landscape.h"
#include "world/ParticleManager.h"
#include "world/RouteGrid.h"
#include "world/SceneObjectManager.h"

#include <algorithm>

namespace {
CVehicleSurroundings g_DefaultSurroundings;
// Far below any terrain, so a comparison of heights finds nothing under water.
constexpr float kNoWater = -1.0e9f;
constexpr float kChaseWanted = 0.25f;
} // namespace

// A plain pointer that can be redirected to another object of the type; the default one is not
// owned through it.
CVehicleSurroundings* g_VehicleSurroundings = &g_DefaultSurroundings;

float CVehicleSurroundings::GetExactAltitude(float x, float z) const
{
    const float point[3] = {x, 0.0f, z};
    return g_Landscape.GetExactAltitude(point); // 0 while the world is empty
}
float CVehicleSurroundings::GetRoadFactor(const D3DXVECTOR3& point) const { return CRouteGrid::GetRoadFactor(point); }
float CVehicleSurroundings::GetTrafficDensity(const D3DXVECTOR3& point) const
{
    return g_VehicleManager.GetTrafficDensity(point);
}
float CVehicleSurroundings::GetWaterLevel() const
{
    // A world size of 0 marks an empty world. Its ground altitude is reported as 0, so a water
    // level of 0 would put that ground right at the surface.
    return g_Landscape.worldSize == 0.0f ? kNoWater : g_Landscape.WaterLevel();
}
int CVehicleSurroundings::RaceRunning() const { return g_VehicleManager.raceRunning; }

// Gives the waypoint of the nearest lane cell and, if asked, those of its linked cells. When no
// cell is found it returns 0 with a link count of 0 and leaves the waypoint untouched.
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
    // k walks the cell's links while n counts those copied, so entries outside the grid leave no
    // gap: links 12, -1 and 40 give two points. A null array simply yields none.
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

// True when another car or a bridge lies within the car's bounding radius. The bridge search runs
// only if no car was found.
int CVehicleSurroundings::KeepsPhysics(const CVehicle& car) const
{
    const D3DXVECTOR3 c(car.centre);
    return g_VehicleManager.FindCarNear(&car, c, car.boundRadius) != nullptr || IsBridgeNear(c, car.boundRadius);
}

int CVehicleSurroundings::IsChasedNear(const CVehicle& car, float radius) const
{
    // Exactly 0.25 does not count as chased. Testing the level first spares the search for police
    // while the player is hardly wanted.
    return g_PlayerStats.wantedLevel > kChaseWanted &&
           g_VehicleManager.FindChasingPolice(D3DXVECTOR3(car.centre), radius) != nullptr;
}

// The route operations keep at least their own capacity of points.
int CVehicleSurroundings::MakeRouteAround(const D3DXVECTOR3& centre, float radius, D3DXVECTOR3* out, int capacity,
                                          int* count) const
{
    std::uint32_t n = 0;
    // The grid call is not told how large the buffer is, so one that is too small is refused
    // before anything is written.
    const int made = capacity >= kRoutePointCapacity &&
                     CRouteGrid::MakeRouteAround(out, n, centre, radius, kRouteLane, kRouteLane, 100);
    *count = made ? static_cast<int>(std::min<std::uint32_t>(n, static_cast<std::uint32_t>(capacity))) : 0;
    // A route that was made but holds no points counts as a failure too.
    return made && *count > 0;
}
int CVehicleSurroundings::MakeCarRoute(const D3DXVECTOR3& start, const D3DXVECTOR3& toward, D3DXVECTOR3* out,
                                       int capacity, int* count) const
{
    std::uint32_t n = 0;
    const int made = capacity >= kRoutePointCapacity &&
                     CRouteGrid::MakeCarRoute(out, n, start, toward, kRouteLane, kRouteLane, 20);
    *count = made ? static_cast<int>(std::min<std::uint32_t>(n, static_cast<std::uint32_t>(capacity))) : 0;
    return made && *count > 0;
}
int CVehicleSurroundings::FindChasePath(const D3DXVECTOR3& from, const D3DXVECTOR3& to, D3DXVECTOR3* out,
                                        int capacity, int* count) const
{
    *count = 0;
    // The count is already 0 here, so each early return below reports an empty path.
    if (capacity < kRoutePointCapacity)
        return 0;
    D3DXVECTOR3 a, b;
    // Both ends are first moved to waypoints on passable cells, and the path is sought between
    // those, not between the given points. If either end finds none, there is no path.
    if (!CRouteGrid::FindNearestWaypoint(to, from, &a, kRoutePassable, kRouteSidewalk, 20) ||
        !CRouteGrid::FindNearestWaypoint(from, to, &b, kRoutePassable, kRouteSidewalk, 20))
        return 0;
    std::uint32_t n = 0;
    if (!CRouteGrid::FindPath(out, n, a, b, kRoutePassable, kRouteSidewalk, 0, 0, 2, 0.0f, kRouteCellCapacity))
        return 0;
    *count = static_cast<int>(std::min<std::uint32_t>(n, static_cast<std::uint32_t>(capacity)));
    return *count > 0;
}
float CVehicleSurroundings::GetLaneWidth(const D3DXVECTOR3& point) const { return CRouteGrid::GetLaneWidth(point); }
int CVehicleSurroundings::IsBridgeNear(const D3DXVECTOR3& point, float radius) const
{
    const float p[3] = {point.x, point.y, point.z};
    return g_SceneObjectManager.FindInRadius(GTYPE_BRIDGE, p, radius) != nullptr;
}

int CVehicleSurroundings::HoldsTraffic() const { return 0; }      // CEventDirector: EVENT_NEW_GAME, step < 4
int CVehicleSurroundings::IsSequenceRunning() const { return 0; } // CEventDirector: event not 0
int CVehicleSurroundings::IsIntroDrive() const { return 0; }      // CEventDirector: EVENT_NEW_GAME
void CVehicleSurroundings::StartArrest(CVehicle&) const {}        // CEventDirector::StartEvent(EVENT_BUSTED)
void CVehicleSurroundings::ShowMessage(int message) const
{
    const float colour[4] = {1.0f, 0.75f, 0.25f, 1.0f};
    g_HUD.ShowMessage(message, message == MSG_POLICE_CAR_DEACTIVATED ? 5.0f : 20.0f, colour, 0.375f);
}
CGameSound* CVehicleSurroundings::PlayHorn(CVehicle& car) const { return g_AudioManager.PlayHorn(&car); }
void CVehicleSurroundings::PlayPoliceRadio() const { g_AudioManager.PlayVoice(3, 1); }
// A deactivated police car's siren winds up to twice its pitch.
void CVehicleSurroundings::RaiseSirenPitch(CVehicle& car) const
{
    // Doubles the base frequency rather than the current one, so repeated calls do not push the
    // pitch higher. A car without a horn sound is left alone.
    if (car.hornSound)
        car.hornSound->SetFrequency(car.hornSound->baseFrequency * 2);
}
void CVehicleSurroundings::AddFlame(const D3DXVECTOR3& position, const D3DXVECTOR3& velocity,
                                    const float colour[4]) const
{
    const float p[3] = {position.x, position.y, position.z}, v[3] = {velocity.x, velocity.y, velocity.z};
    g_ParticleManager.AddFlame(p, v, 0.5f, 1.5f, 0.25f, colour, 0, nullptr);
}
void CVehicleSurroundings::RepairCar(CVehicle& car, float fraction) const { car.Repair(fraction); }
