// The pedestrians' calls into other components: the vehicle manager's density map, traffic centre, car
// list and race state, the audio's cries, the HUD and the director, the landscape's ground, the route grid's
// sidewalks and roads, and the blood. Each is called from here only.

#include "actors/HumanManager.h"
#include "actors/VehicleManager.h"
#include "audio/AudioManager.h"
#include "game/EventDirector.h"
#include "game/PlayerStats.h"
#include "interface/HUD.h"
#include "world/BloodManager.h"
#include "world/Landscape.h"
#include "world/RouteGrid.h"

namespace {
// A miss returns 0 and leaves the caller's waypoint as it was, so the result must be tested before
// the point is read. A null waypoint asks only whether such a cell exists, as DisperseSpectators
// does.
int NearestCell(int kind, const D3DXVECTOR3& point, int rings, D3DXVECTOR3* waypoint)
{
    const RouteCell* cell = CRouteGrid::FindNearestCell(kind, point, rings);
    if (cell && waypoint)
        *waypoint = D3DXVECTOR3(cell->waypoint);
    return cell != nullptr;
}
} // namespace

float CHumanManager::TrafficDensity(const D3DXVECTOR3& point) { return g_VehicleManager.GetTrafficDensity(point); }
D3DXVECTOR3 CHumanManager::TrafficCentre() { return g_VehicleManager.trafficCentre; }
CVehicle* CHumanManager::FindNearestCar(const D3DXVECTOR3& point, float radius)
{
    return g_VehicleManager.FindNearestCar(point, radius, nullptr, nullptr);
}
int CHumanManager::RaceRunning() { return g_VehicleManager.raceRunning; }
// The caller gets the vehicle manager's own points, not a copy. SpawnSpectators tests both the
// count and the pointer before it indexes them.
int CHumanManager::RaceRoute(const D3DXVECTOR3** points)
{
    *points = g_VehicleManager.raceRoute;
    return g_VehicleManager.raceRouteCount;
}
int CHumanManager::NewGameIntroRunning() { return g_Director.event == EVENT_NEW_GAME; }
void CHumanManager::PlayCry(int sex, CHuman* human) { g_AudioManager.PlayCry(sex, human); }
void CHumanManager::ReleaseCrySounds(int sex, CHuman* human) { g_AudioManager.ReleaseCrySounds(sex, human); }

// The job stores a bare pointer to the pedestrian; ForgetHuman clears it before the pedestrian is
// deleted.
void CHumanManager::OfferRide(CHuman* human)
{
    g_TaxiJob.passenger = human;
    g_HUD.SetQuestionBar(1);
}

// The HUD's speaker and waiting passenger, the intro's people and the taxi job's passenger.
void CHumanManager::ForgetHuman(CHuman* human)
{
    g_HUD.ForgetObject(human);
    CEventDirector::ForgetHuman(human);
    // Only the job of this very pedestrian is dropped; another one waiting for a ride keeps its
    // place.
    if (g_TaxiJob.passenger == human)
        g_TaxiJob.passenger = nullptr;
}

float CHuman::GroundHeight(float x, float z) const
{
    // The query's y is fixed at 0, so the pedestrian's own height cannot influence the answer.
    const float point[3] = {x, 0.0f, z};
    return g_Landscape.GetExactAltitude(point);
}
std::uint32_t CHuman::MakeWalkRoute(const D3DXVECTOR3& start, const D3DXVECTOR3& toward, int steps, float sideOffset,
                                    const D3DXVECTOR3** points)
{
    // The route lands in g_RoutePoints, a buffer FindRideRoute fills as well, so a caller must
    // copy what it keeps before the next route is made.
    CRouteGrid::MakeWalkRoute(g_RoutePoints, g_RoutePointCount, start, toward, steps, sideOffset);
    *points = g_RoutePoints;
    return g_RoutePointCount;
}
int CHuman::NearestSidewalk(const D3DXVECTOR3& point, int rings, D3DXVECTOR3* waypoint)
{
    return NearestCell(kRouteSidewalk, point, rings, waypoint);
}
int CHuman::NearestRoad(const D3DXVECTOR3& point, int rings, D3DXVECTOR3* waypoint)
{
    return NearestCell(kRouteLane, point, rings, waypoint);
}
std::uint32_t CHuman::FindRideRoute(const D3DXVECTOR3& from, const D3DXVECTOR3& to, const D3DXVECTOR3** points)
{
    // The out pointer is set even when the search fails, so the returned count, not the pointer,
    // tells whether there is a route.
    g_RoutePointCount = 0;
    *points = g_RoutePoints;
    if (!CRouteGrid::FindPath(g_RoutePoints, g_RoutePointCount, from, to, kRouteRoadLike, kRouteSidewalk,
                              /*straightenPasses=*/0, /*halve=*/0, /*smoothPasses=*/1, /*laneOffset=*/0.0f,
                              /*openLimit=*/2048))
        return 0;
    return g_RoutePointCount;
}
void CHuman::RemoveRoutePoint(D3DXVECTOR3* points, std::uint32_t& count, std::uint32_t index)
{
    CRouteGrid::RemovePathPoint(points, count, index);
}
void CHuman::AddBloodSplash(const float position[3], const float velocity[3], const float colour[4])
{
    g_BloodManager.AddSplash(position, velocity, colour);
}

int CHumanManager::RandomSidewalkPoint(const D3DXVECTOR3& centre, float radius, D3DXVECTOR3* out)
{
    // On 0 the point must not be read: UpdateCrowd hands in an uninitialised vector and gives up
    // when no sidewalk point is found.
    return CRouteGrid::RandomPointOnCircle(centre, out, radius, kRouteSidewalk, kRouteSidewalk);
}
float CHumanManager::LaneWidthAt(const D3DXVECTOR3& point) { return CRouteGrid::GetLaneWidth(point); }
