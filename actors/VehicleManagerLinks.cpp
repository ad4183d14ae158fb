// The manager's calls into the car's own drawing, the landscape, the route grid, the director, the interface
// and the street races: each group of the body, the wheels and the effect sections the passes draw; the
// ground and the road under the spawner; the races' ground, roads, start markers and director. Each is
// called from here only.

#include "actors/VehicleManagerLinks.h"

#include "actors/HumanManager.h"
#include "actors/VehicleManager.h"
#include "audio/AudioManager.h"
#include "engine/D3DRender.h"
#include "engine/LightManager.h"
#include "engine/PassFlags.h"
#include "engine/WorldCamera.h"
#include "game/EventDirector.h"
#include "game/Game.h"
#include "interface/HUD.h"
#include "world/EffectSections.h"
#include "world/Landscape.h"
#include "world/ParticleManager.h"
#include "world/RouteGrid.h"
#include "world/SceneObject.h"
#include "world/SceneObjectManager.h"
#include "world/Sky.h"

#include <algorithm>

// A model without a deformation file draws its mesh body instead.
void DrawCarBody(CVehicle& car)
{
    if (car.HasDeformMesh())
        car.DrawBody();
    else
        car.Draw(0);
}
void DrawCarPlainParts(CVehicle& car) { car.DrawPlainParts(); }
void DrawCarWheels(CVehicle& car) { car.DrawWheels(); }
void DrawCarTrim(CVehicle& car) { car.DrawTrim(); }
void DrawCarWindows(CVehicle& car) { car.DrawWindows(); }
void DrawCarWheelChrome(CVehicle& car) { car.DrawWheelChrome(); }
void DrawCarLamps(CVehicle& car) { car.DrawLamps(); }
// The lamp sprites and direct lights, then the night beams.
void DrawCarLightSections(CVehicle& car)
{
    car.DrawSections();
    g_LightManager.RestoreFogColor(); // a light map fogs in black
    if (car.directLights)
        car.directLights->DrawBeams();
}

void DrawCarShadow(CVehicle& car)
{
    if (car.enabled && car.shadow)
        car.shadow->Draw();
}

// A car leaving the world: the interface's conversation and passenger offer let go of it first.
void ForgetCar(CVehicle& car) { g_HUD.ForgetObject(&car); }

float CVehicleManager::GroundAltitude(float x, float z) const
{
    const float point[3] = {x, 0.0f, z};
    return g_Landscape.GetExactAltitude(point);
}
float CVehicleManager::WorldSize() const { return g_Landscape.worldSize; }
float CVehicleManager::CellSize() const { return g_Landscape.cellSize; }
int CVehicleManager::HoldsTraffic() const { return g_Director.event == EVENT_NEW_GAME && g_Director.step < 4; }
int CVehicleManager::FindNearestRoadCell(const D3DXVECTOR3& point, int rings, D3DXVECTOR3* waypoint) const
{
    const RouteCell* cell = CRouteGrid::FindNearestCell(kRouteLane, point, rings);
    if (!cell)
        return 0;
    *waypoint = D3DXVECTOR3(cell->waypoint);
    return 1;
}
// The route keeps at least its own capacity of points.
int CVehicleManager::MakeRouteAround(const D3DXVECTOR3& centre, float radius, D3DXVECTOR3* out, int capacity,
                                     int* count) const
{
    std::uint32_t n = 0;
    const int made = capacity >= kRoutePointCapacity &&
                     CRouteGrid::MakeRouteAround(out, n, centre, radius, kRouteLane, kRouteLane, 100);
    *count = made ? static_cast<int>(std::min<std::uint32_t>(n, static_cast<std::uint32_t>(capacity))) : 0;
    return made && *count > 0;
}

// The races' neighbours.
int StartMarkerOfferPoint(CSceneObject* marker, D3DXVECTOR3* out)
{
    const MeshRecord* mesh = marker ? marker->mesh : nullptr;
    if (!mesh || mesh->points[kMeshPointsCentroid].empty())
        return 0;
    const MeshPoint& p = mesh->points[kMeshPointsCentroid][0];
    const D3DXVECTOR3 local(p[0], p[1], p[2]);
    D3DXVec3TransformCoord(out, &local, &marker->world);
    return 1;
}
void HideStartMarkerLightMap(CSceneObject* marker)
{
    if (marker && marker->lightMaps)
        marker->lightMaps->parent = nullptr; // an orphaned section draws nothing
}
void FreeStartMarkerSound(CSceneObject* marker)
{
    if (marker)
        g_AudioManager.FreeSound(&marker->sound);
}
float CarLift(CVehicle& car)
{
    if (!car.mesh || car.mesh->boxes[kMeshGroupCollision].empty())
        return 0.0f;
    return std::fabs(car.mesh->boxes[kMeshGroupCollision][0][1]);
}
float CarDamage(CVehicle& car) { return car.GetDamage(); }
int StartEmitter(const D3DXVECTOR3& position, const D3DXVECTOR3& velocity, float size, const float colour[4])
{
    const float p[3] = {position.x, position.y, position.z}, v[3] = {velocity.x, velocity.y, velocity.z};
    return g_ParticleManager.StartEmitter(p, v, size, colour);
}
void StopEmitter(int id) { g_ParticleManager.StopEmitter(id); }
void SpawnFinishSpectators() { g_HumanManager.SpawnSpectators(0); }
void SetApplauseVolume(int percent) { g_AudioManager.SetVoiceVolume(VOICE_APPLAUSE, static_cast<float>(percent)); }
void StopApplause() { g_AudioManager.PlayVoice(VOICE_APPLAUSE, 0); }
void SetRaceMusic(int on) { g_AudioManager.SetMusic(on, nullptr, 0, 100.0f); }
void SaveAfterRace() { g_Game.SaveGame(); }
int BridgeNear(const D3DXVECTOR3& point, float radius)
{
    const float p[3] = {point.x, point.y, point.z};
    return g_SceneObjectManager.FindInRadius(GTYPE_BRIDGE, p, radius) != nullptr;
}
float GroundAt(const D3DXVECTOR3& point)
{
    const float p[3] = {point.x, point.y, point.z};
    return g_Landscape.GetExactAltitude(p);
}
float LaneWidthAt(const D3DXVECTOR3& point) { return CRouteGrid::GetLaneWidth(point); }
int RandomRoadPointOnCircle(const D3DXVECTOR3& centre, float radius, D3DXVECTOR3* out)
{
    return CRouteGrid::RandomPointOnCircle(centre, out, radius, kRouteLane, kRouteLane);
}
int MakeLongRoadRoute(D3DXVECTOR3* out, std::uint32_t* count, const D3DXVECTOR3& start, int steps)
{
    return CRouteGrid::MakeLongCarRoute(out, *count, start, steps);
}
CSceneObject* CreateStartMarker(const char* path, const float position[3], const float target[3],
                                const float up[3])
{
    return g_SceneObjectManager.CreateObject(path, position, target, up, -1);
}
void DeleteStartMarker(CSceneObject* marker) { g_SceneObjectManager.DeleteObject(marker); }
int RaceDirectorEvent() { return g_Director.event; }
void StartRaceOffer(CVehicle* car) { g_Director.StartEvent(EVENT_RACE_OFFER, car, nullptr); }
