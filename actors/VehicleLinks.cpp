// The car's calls into other components: the ground and the water from the landscape, the road and routes
// from the route grid, the other cars and the race from the vehicle manager, the bridges and jump ramps from
// the scene objects, the camera, the director's sequences, the taxi job and the player's wins, the interface's
// messages, the sound pools, the particles and surface marks, and the sky. Each is called from here only.

#include "actors/Vehicle.h"

#include "actors/VehicleManager.h"
#include "audio/AudioManager.h"
#include "audio/GameSound.h"
#include "engine/WorldCamera.h"
#include "game/EventDirector.h"
#include "game/Game.h"
#include "game/PlayerStats.h"
#include "interface/HUD.h"
#include "world/EffectSections.h"
#include "world/Landscape.h"
#include "world/ParticleManager.h"
#include "world/RouteGrid.h"
#include "world/SceneObjectManager.h"
#include "world/Sky.h"
#include "world/SurfaceMarkManager.h"

#include <algorithm>

namespace {
// Thin CVehicle members turn a car's questions and requests into calls on the global managers, so
// the rest of the car's code need not know their interfaces. Queries answer 0, null or a fallback
// value when the other side has nothing to give; requests pass the car itself as owner or subject
// where the receiver must tell cars apart. The two path builders do the most work: they check the
// caller's buffer before the route grid writes to it, then clamp the count. Sounds are taken and
// handed back per car, and ReleaseSounds returns them together.
const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
// Far below the ground, so that a height compared with the water level while no landscape is
// loaded comes out above water.
constexpr float kNoWater = -1.0e9f;
constexpr float kChaseWanted = 0.25f;
} // namespace

float CVehicle::GroundAltitude(float x, float z) const
{
    // The height in the query point is a placeholder; the ground is looked up for x and z.
    const float point[3] = {x, 0.0f, z};
    return g_Landscape.GetExactAltitude(point);
}
float CVehicle::RoadFactorAt(const D3DXVECTOR3& point) const { return CRouteGrid::GetRoadFactor(point); }
float CVehicle::TrafficDensityAt(const D3DXVECTOR3& point) const { return g_VehicleManager.GetTrafficDensity(point); }
float CVehicle::WaterLevel() const { return g_Landscape.worldSize == 0.0f ? kNoWater : g_Landscape.WaterLevel(); }

// Returns 1 and the waypoint of the nearest lane cell, or 0 with the waypoint left untouched. The
// neighbours' waypoints are optional: with null links the loop ends at once and the count is 0.
int CVehicle::FindNearestRoadCell(const D3DXVECTOR3& point, int rings, D3DXVECTOR3* waypoint, D3DXVECTOR3* links,
                                  int linkCapacity, int* linkCount) const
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
        // A link outside the grid is skipped, not copied, so the output has no gaps and its count
        // can be below the cell's linkCount. Four links with one at -1 give three points.
        const std::int32_t index = cell->links[k];
        if (index >= 0 && index < static_cast<std::int32_t>(kLandscapeGridCells))
            links[n++] = D3DXVECTOR3(cells[index].waypoint);
    }
    if (linkCount)
        *linkCount = n;
    return 1;
}

int CVehicle::CameraEye(D3DXVECTOR3* eye) const
{
    if (!g_Game.currentCamera)
        return 0;
    *eye = g_Game.currentCamera->eye;
    return 1;
}

// Physics is kept while another car's bounding sphere overlaps this one's or a bridge lies within
// the bounding radius. The car passes itself as the exclusion, or it would find itself each time.
int CVehicle::KeepsPhysics() const
{
    const D3DXVECTOR3 c(centre);
    return g_VehicleManager.FindCarNear(this, c, boundRadius) != nullptr || IsBridgeNear(c, boundRadius);
}

int CVehicle::RaceRunning() const { return g_VehicleManager.raceRunning; }

int CVehicle::IsChasedNear(float radius) const
{
    // The wanted level is tested first, so the search through the cars runs only above 0.25;
    // exactly 0.25 does not count as chased.
    return g_PlayerStats.wantedLevel > kChaseWanted &&
           g_VehicleManager.FindChasingPolice(D3DXVECTOR3(centre), radius) != nullptr;
}

// The route operations keep at least their own capacity of points.
int CVehicle::MakeCarRoute(const D3DXVECTOR3& start, const D3DXVECTOR3& toward, D3DXVECTOR3* out, int capacity,
                           int* count) const
{
    std::uint32_t n = 0;
    // The grid call is not told how large the buffer is, so a buffer under kRoutePointCapacity is
    // refused before the call; the short-circuit then leaves made at 0 and the count becomes 0.
    const int made = capacity >= kRoutePointCapacity &&
                     CRouteGrid::MakeCarRoute(out, n, start, toward, kRouteLane, kRouteLane, 20);
    *count = made ? static_cast<int>(std::min<std::uint32_t>(n, static_cast<std::uint32_t>(capacity))) : 0;
    return made && *count > 0;
}
// Builds a path in two stages: both ends are first resolved to waypoints, then FindPath joins
// them. It searches with kRoutePassable and kRouteSidewalk where MakeCarRoute uses kRouteLane. The
// count is zeroed at the start, so each early return leaves an empty path.
int CVehicle::FindChasePath(const D3DXVECTOR3& from, const D3DXVECTOR3& to, D3DXVECTOR3* out, int capacity,
                            int* count) const
{
    *count = 0;
    if (capacity < kRoutePointCapacity)
        return 0;
    D3DXVECTOR3 a, b;
    // The two calls mirror each other with the points swapped, and both must succeed; one
    // unresolved end is enough to give up.
    if (!CRouteGrid::FindNearestWaypoint(to, from, &a, kRoutePassable, kRouteSidewalk, 20) ||
        !CRouteGrid::FindNearestWaypoint(from, to, &b, kRoutePassable, kRouteSidewalk, 20))
        return 0;
    std::uint32_t n = 0;
    if (!CRouteGrid::FindPath(out, n, a, b, kRoutePassable, kRouteSidewalk, /*straightenPasses=*/0, /*halve=*/0,
                              /*smoothPasses=*/2, /*laneOffset=*/0.0f, /*openLimit=*/kRouteCellCapacity))
        return 0;
    *count = static_cast<int>(std::min<std::uint32_t>(n, static_cast<std::uint32_t>(capacity)));
    // A path that was found but holds no points is reported as a failure, so callers may read
    // out[0] after a result of 1.
    return *count > 0;
}
float CVehicle::LaneWidthAt(const D3DXVECTOR3& point) const { return CRouteGrid::GetLaneWidth(point); }
int CVehicle::InJunctionAt(const D3DXVECTOR3& point) const { return CRouteGrid::InJunction(point) ? 1 : 0; }

int CVehicle::IsBridgeNear(const D3DXVECTOR3& point, float radius) const
{
    const float p[3] = {point.x, point.y, point.z};
    return g_SceneObjectManager.FindInRadius(GTYPE_BRIDGE, p, radius) != nullptr;
}
int CVehicle::IsNearJumpRamp() const
{
    return g_SceneObjectManager.FindNearest(1, GTYPE_DECORS, centre, boundRadius) != nullptr;
}

// EVENT_NONE stands for an idle director, which is why EndSequence starts that event with no
// subject instead of calling a stop function.
int CVehicle::IsSequenceRunning() const { return g_Director.event != EVENT_NONE; }
int CVehicle::IsIntroDrive() const { return g_Director.event == EVENT_NEW_GAME; }
int CVehicle::IsStuntRunning() const { return g_Director.event == EVENT_STUNT; }
int CVehicle::IsDirectorSubject() const { return g_Director.subject == this; }
void CVehicle::StartArrest() { g_Director.StartEvent(EVENT_BUSTED, this, nullptr); }
void CVehicle::StartRaceEnd() { g_Director.StartEvent(EVENT_RACE_END, this, nullptr); }
void CVehicle::StartStunt() { g_Director.StartEvent(EVENT_STUNT, this, nullptr); }
void CVehicle::StartTaxiDropOff() { g_Director.StartEvent(EVENT_TAXI_LEAVE, this, nullptr); }
void CVehicle::EndSequence() { g_Director.StartEvent(EVENT_NONE, nullptr, nullptr); }
// Null for every car but the player's, even while a job is active, so traffic running the same
// code does not act on the player's fare.
TaxiJob* CVehicle::ActiveTaxiJob() const { return this == g_PlayerCar && g_TaxiJob.active ? &g_TaxiJob : nullptr; }
std::int32_t CVehicle::PlayerRacesWon() const { return g_PlayerStats.racesWon; }
int CVehicle::IsDirectorSecondaryObject(const CStaticObject* object) const
{
    // The null test matters: with no secondary object set, a null argument would otherwise compare
    // equal and be reported as a match.
    return object && object == g_Director.secondary;
}

void CVehicle::ShowMessage(int message) const
{
    // The short overload fixes the colour and scale and picks the time: 5 seconds for
    // MSG_POLICE_CAR_DEACTIVATED, 20 for other messages.
    const float colour[4] = {1.0f, 0.75f, 0.25f, 1.0f};
    g_HUD.ShowMessage(message, message == MSG_POLICE_CAR_DEACTIVATED ? 5.0f : 20.0f, colour, 0.375f);
}
void CVehicle::ShowMessage(int message, float seconds, const float colour[4], float scale) const
{
    g_HUD.ShowMessage(message, seconds, colour, scale);
}
CGameSound* CVehicle::PlayHorn() { return g_AudioManager.PlayHorn(this); }
void CVehicle::PlayPoliceRadio() const { g_AudioManager.PlayVoice(3, 1); }
void CVehicle::RaiseSirenPitch()
{
    // Doubles the base frequency, not the current one, so repeated calls stay one octave up
    // instead of climbing further. Without a horn sound there is nothing to change.
    if (hornSound)
        hornSound->SetFrequency(hornSound->baseFrequency * 2);
}
void CVehicle::PlayImpactSound(float volume) { g_AudioManager.PlayImpact(volume, this); }

// In the car's space, the contact point doubling as the outward velocity.
void CVehicle::AddImpactSpark(const D3DXVECTOR3& point, float size)
{
    g_ParticleManager.AddSpark(&point.x, &point.x, size, kWhite, this);
}
void CVehicle::AddGroundSpark(const D3DXVECTOR3& point) const
{
    // A ground spark has zero velocity and no owner, as its point is in world space; an impact
    // spark passes the car because its point is in the car's space.
    const float still[3] = {0.0f, 0.0f, 0.0f};
    g_ParticleManager.AddSpark(&point.x, still, 0.1f, kWhite, nullptr);
}
void CVehicle::AddFlame(const D3DXVECTOR3& position, const D3DXVECTOR3& velocity, float size, float life,
                        float growth, const float colour[4]) const
{
    const float p[3] = {position.x, position.y, position.z}, v[3] = {velocity.x, velocity.y, velocity.z};
    g_ParticleManager.AddFlame(p, v, size, life, growth, colour, 0, nullptr);
}
void CVehicle::AddDust(const float position[3], const float velocity[3], float size, float life, float growth,
                       const float colour[4]) const
{
    g_ParticleManager.AddDust(position, velocity, size, life, growth, colour);
}
void CVehicle::RemoveSparks() { g_ParticleManager.RemoveSparksOf(this); }
CGameSound* CVehicle::TakeEngineSound() { return g_AudioManager.TakeEngineSound(engineSoundKind, this); }
// The kind must be the one the sound was taken with, so engineSoundKind may not change between
// TakeEngineSound and this call.
void CVehicle::ReleaseEngineSound() { g_AudioManager.ReleaseEngineSound(engineSoundKind, this); }
CGameSound* CVehicle::PlaySkidSound() { return g_AudioManager.PlaySkid(this); }
void CVehicle::ReleaseSkidSounds() { g_AudioManager.ReleaseSkidSounds(this); }
void CVehicle::ReleaseSounds()
{
    // The engine sound is handed back only if the car holds one. The impact, skid and horn sounds
    // are released by owner, without a check here.
    if (engineSound)
        g_AudioManager.ReleaseEngineSound(engineSoundKind, this);
    g_AudioManager.ReleaseImpactSounds(this);
    g_AudioManager.ReleaseSkidSounds(this);
    g_AudioManager.ReleaseHornSounds(this);
}
SkidTrack* CVehicle::NewSkidTrack() const { return g_SurfaceMarkManager.NewSkidTrack(); }
void CVehicle::AddWaterCircle(const float point[3]) const { g_SurfaceMarkManager.AddWaterCircle(point); }
float CVehicle::SunFactor() const { return g_Sky.sunFactor; }
float CVehicle::NightFactor() const { return g_Sky.nightFactor; }
float CVehicle::CellSize() const { return g_Landscape.cellSize; }
void CVehicle::DrawChromeSection(CChromeSection* chrome) const { chrome->Draw(); }
