// The camera's calls into other components: the player's car, the landscape and its water, the route grid,
// the scene objects, the audio listener and master level, the game's current camera and visibility update,
// and the overlay's counts. Each is called from here only.

#include "engine/WorldCamera.h"

#include "actors/Human.h"
#include "actors/HumanManager.h"
#include "actors/VehicleManager.h"
#include "actors/Vehicle.h"
#include "audio/AudioManager.h"
#include "engine/LightManager.h"
#include "engine/NameTables.h"
#include "game/Game.h"
#include "world/Landscape.h"
#include "world/NatureManager.h"
#include "world/RouteGrid.h"
#include "world/SceneObjectManager.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>

// Forwards the camera's questions and commands to the game's global managers, so the camera code
// itself touches none of them. Queries copy plain values into structures or arrays supplied by the
// caller, and those that can fail report it through their return value. Listener and volume calls
// push state the other way, into the audio manager. Nothing is cached here, so each call reads the
// globals as they stand at that moment.
const CWorldCamera* CurrentCamera() { return g_Game.currentCamera; }
void CWorldCamera::UpdateVisibility(int force) { g_Game.UpdatePeriodic(force); }

CVehicle* CWorldCamera::PlayerCar() { return g_PlayerCar; }

bool CWorldCamera::ReadCar(CVehicle* car, CarView* out)
{
    // On a null car the output is left unwritten, so callers must test the result before using it.
    if (!car)
        return false;
    out->world = car->world;
    out->radius = car->boundRadius;
    out->speed = car->speedKmh;
    out->velocity = D3DXVECTOR3(car->linearVelocity);
    // Row four of the world matrix holds the translation, so this equals the position row already
    // copied in world.
    out->objectPosition = D3DXVECTOR3(car->world._41, car->world._42, car->world._43);
    out->mesh = car->mesh;
    out->playerControlled = car->controller == CONTROL_PLAYER;
    return true;
}
bool CWorldCamera::GroundFloor(float x, float z, float* height)
{
    // A world size of zero counts as no landscape; height is then left unwritten.
    if (g_Landscape.worldSize == 0.0f)
        return false;
    const float point[3] = {x, 0.0f, z};
    *height = std::max(g_Landscape.GetExactAltitude(point), g_Landscape.WaterLevel());
    return true;
}
float CWorldCamera::WorldSize() { return g_Landscape.worldSize; }
int CWorldCamera::FindRoute(const D3DXVECTOR3& from, const D3DXVECTOR3& towards, std::array<float, 3>* points,
                            int capacity)
{
    D3DXVECTOR3 start, end;
    // Passing the same point twice makes both arguments the raw position; the path then runs
    // between the waypoints found, not the positions given.
    CRouteGrid::FindNearestWaypoint(from, from, &start, kRouteLane, kRouteLane, 20);
    CRouteGrid::FindNearestWaypoint(towards, towards, &end, kRouteLane, kRouteLane, 20);
    std::uint32_t count = 0;
    // The search fills the shared g_RoutePoints buffer, so its previous contents are lost and the
    // result must be copied out.
    if (!CRouteGrid::FindPath(g_RoutePoints, count, start, end, kRouteLane, kRouteLane, /*straightenPasses=*/0,
                              /*halve=*/0, /*smoothPasses=*/2, /*laneOffset=*/0.0f, /*openLimit=*/2048))
        return 0;
    CRouteGrid::RemovePathPoint(g_RoutePoints, count, 0);
    // A long route loses its far end: 300 points with a capacity of 256 give 256. A negative
    // capacity gives 0.
    const int n = std::min(static_cast<int>(count), std::max(capacity, 0));
    for (int i = 0; i < n; ++i)
        points[i] = {g_RoutePoints[i].x, g_RoutePoints[i].y, g_RoutePoints[i].z};
    return n;
}
bool CWorldCamera::FindObstruction(CVehicle*, const D3DXVECTOR3& eyePoint, const D3DXVECTOR3& from,
                                   const D3DXVECTOR3& to, D3DXVECTOR3* hit)
{
    constexpr float kObstructionReach = 10.0f;
    // The search is centred on the eye, not on the segment, and only the one object it returns is
    // ray tested.
    CSceneObject* object =
        g_SceneObjectManager.FindNearest(-1, GTYPE_BRIDGE | GTYPE_BUILDING, eyePoint, kObstructionReach);
    return object && object->RayTest(from, to, *hit, 0);
}
void CWorldCamera::SetListener(const D3DXVECTOR3& position, const D3DXVECTOR3& front, const D3DXVECTOR3& top,
                               const D3DXVECTOR3& velocity)
{
    const float f[3] = {front.x, front.y, front.z};
    const float t[3] = {top.x, top.y, top.z};
    const float p[3] = {position.x, position.y, position.z};
    const float v[3] = {velocity.x, velocity.y, velocity.z};
    g_AudioManager.SetListenerOrientation(f, t);
    g_AudioManager.SetListenerPosition(p);
    g_AudioManager.SetListenerVelocity(v);
}
// The percentage is converted but not scaled: 50 is passed as 50.0, not 0.5.
void CWorldCamera::SetMasterVolume(int percent) { g_AudioManager.SetMasterVolume(static_cast<float>(percent)); }
void CWorldCamera::ReadOverlayCounts(OverlayCounts* out)
{
    out->innerLand = g_Landscape.activeCount;
    out->visibleLand = g_Landscape.visiblePartCount;
    out->closedWater = g_Landscape.closedWaterPartCount;
    out->lights = g_LightManager.pointCount;
    out->vehiclesTotal = g_VehicleManager.carCount;
    // The visible tallies are added to, not assigned, so the caller must pass a freshly zeroed
    // structure.
    for (int i = 0; i < g_VehicleManager.carCount; ++i)
        out->vehicles += g_VehicleManager.cars[i]->visible ? 1 : 0;
    out->innerGrass = g_NatureManager.grassFieldCount[0];
    out->visibleGrass = g_NatureManager.drawnGrassFields;
    out->innerTrees = g_NatureManager.treeFieldCount[0];
    out->visibleTrees = g_NatureManager.drawnTreeFields;
    // Without a physics world the count is 0.
    out->collisionObjects = g_Game.dynamicsWorld ? g_Game.dynamicsWorld->getNumCollisionObjects() : 0;
    out->activeObjects = g_Game.activeBodyCount;
    out->humansTotal = g_HumanManager.count;
    for (int i = 0; i < g_HumanManager.count; ++i)
        out->humans += g_HumanManager.humans[i]->visible ? 1 : 0;
    // Without a player car these four fields keep the caller's values. The casts drop fractions
    // towards zero, so -3.7 km/h shows as -3.
    if (const CVehicle* car = g_PlayerCar) {
        out->wheelsInContact = car->wheelsOnGround;
        out->engineForce = static_cast<int>(car->engineForce);
        out->brakingForce = static_cast<int>(car->brake);
        out->carSpeed = static_cast<int>(car->speedKmh);
    }
}
