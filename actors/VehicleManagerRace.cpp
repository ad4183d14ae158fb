// The street races of the vehicle manager: generation at the roadside, the offer check, the grid, the
// start, the route markers, the places and the end.

#include "actors/RaceInfo.h"
#include "actors/VehicleManager.h"
#include "actors/VehicleManagerLinks.h"

#include "actors/Vehicle.h"
#include "engine/D3DRender.h"
#include "engine/MathHelpers.h"
#include "engine/WorldCamera.h"
#include "game/EventDirector.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "game/PlayerStats.h"
#include "world/SceneObject.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdio>

// Zeroed means no race. OfferRace fills it, SetupRaceGrid and UpdateRaces go on changing it, and
// ClearRace resets it to this state.
RaceInfo g_RaceInfo{};
// The player's car record as it stood when StartRace ran, the damage percentage at the start
// included.
VehicleInfo g_RaceStartCar{};
PlayerStats g_RaceStartStats{};

namespace {
// A start is sought on a circle of 150 around the camera and accepted when its true distance is
// 100 to 175. The far limit also serves UpdateRaces, which drops a waiting race whose first point
// is further off than that.
constexpr float kStartRadius = 150.0f, kStartNear = 100.0f, kStartFar = 175.0f;
constexpr float kBridgeClearance = 60.0f;
constexpr int kMinRacePoints = 100;
constexpr float kOfferReach = 4.0f, kOfferSpeed = 7.5f, kOfferPeriod = 0.25f;
constexpr float kMarkerPeriod = 0.2f;
// Packed as alpha, red, green, blue: a translucent orange with alpha 92 and no blue.
constexpr std::uint32_t kStripColour = (92u << 24) | (200u << 16) | (150u << 8);
const D3DXVECTOR3 kUp(0.0f, 1.0f, 0.0f);

float Distance(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    const D3DXVECTOR3 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}
// The first row of the look matrix is the axis across the direction from one point to the other.
// Callers use it to step sideways off the route, so the two points must differ.
D3DXVECTOR3 Side(const D3DXVECTOR3& from, const D3DXVECTOR3& to)
{
    D3DXMATRIX m;
    BuildLookMatrix(&m, &from, &to, &kUp);
    return D3DXVECTOR3(m._11, m._12, m._13);
}
D3DXVECTOR3 CarPosition(const CVehicle* car) { return D3DXVECTOR3(car->world._41, car->world._42, car->world._43); }
} // namespace

// The length has a floor of 800, a random part of 0 to 1000 and a part that grows with the wins
// until 75 of them. With 30 wins and a draw of 500 it is 500 + 0.4 * 2500 + 800 = 2300; the
// longest possible is 4300.
float RequestedRaceLength(std::int32_t racesWon, int random)
{
    const float f = std::min(static_cast<float>(racesWon) / 75.0f, 1.0f);
    return static_cast<float>(random % 1001) + f * 2500.0f + 800.0f;
}

// Sets the rules, target times and prizes from the drawn values. A timed race of 1500 at
// difficulty 1 gets a slowest target of 1500 / 17 = 88.2, then 75.0 and 63.75. With reputation 0
// its base is 1500 + 2250 = 3750, which makes the prizes 3800, 2300 and 1150.
void FillRaceNumbers(RaceInfo* info, int timed, int difficulty, int racers, float routeLength,
                     std::int32_t reputation)
{
    info->timed = timed;
    info->difficulty = difficulty;
    info->routeLength = routeLength;
    std::int64_t k = 0;
    if (!timed) {
        info->maxDamage = 50;
        info->racerCount = info->participantCount = racers;
        info->racerDifficulty = difficulty;
        // The factor is negative in both branches, so subtracting k below raises the prize with
        // length, difficulty and, here, the number of racers.
        k = static_cast<std::int64_t>(static_cast<double>(racers) * routeLength * (difficulty + 1) * (-1.0 / 6.0));
    } else {
        info->participantCount = 1;
        info->racerCount = 0;
        info->racerDifficulty = 0;
        info->maxDamage = 75;
        const float t = routeLength / static_cast<float>(difficulty * 2 + 15);
        info->targetTime3 = t;
        info->targetTime2 = 0.85f * t;
        info->targetTime1 = 0.85f * 0.85f * t;
        k = static_cast<std::int64_t>((difficulty + 1) * static_cast<double>(routeLength) * -0.75);
    }
    const std::int64_t base = (static_cast<std::int64_t>(reputation) + 150) * 10 - k;
    // Moves up to the next multiple of 50, and an exact multiple still gains a full step: 3750
    // becomes 3800. The sums are kept in 64 bits and clamped here, so a huge reputation cannot
    // wrap the stored prize.
    const auto prize = [](std::int64_t v) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>((v / 50 + 1) * 50, INT32_MIN, INT32_MAX));
    };
    info->prize1 = prize(base);
    info->prize2 = prize(static_cast<std::int64_t>(static_cast<double>(base) * 0.6));
    info->prize3 = prize(static_cast<std::int64_t>(static_cast<double>(base) * 0.3));
}

// Two cars share a row, and rows lie two route points apart with slot 0 at the front. For six
// participants, slots 0 and 1 get point 4, slots 2 and 3 point 2, slots 4 and 5 point 0. The last
// slot therefore lands on point 0 for any count from one up.
int GridRoutePoint(int i, int participants)
{
    const int rows = std::max((participants + 1) / 2, 1);
    return 2 * (rows - 1) - 2 * (i / 2);
}
int GridSide(int i) { return i % 2 == 0 ? 1 : -1; }

// Turns every third route point into a pair of screen vertices, one on each side of the road, and
// returns how many pairs were written. The array is cleared first, so a shorter route leaves
// nothing of a longer one behind. A route with more points than the records can cover is cut off
// at the end.
int BuildMiniMapStrip(RaceInfo* info, const D3DXVECTOR3* route, int count, float scaleX, float scaleY)
{
    std::memset(info->miniMapStrip, 0, sizeof info->miniMapStrip);
    int written = 0;
    // The margin of 30 keeps the route inside the map's edge and the divisor above zero.
    const float span = info->radius + 30.0f;
    for (int i = 0; i < count - 1 && written < kMiniMapRecords; i += 3) {
        // Near the end the look-ahead point is clamped to the last one. The loop stops before that
        // point, so the two never share an index.
        const D3DXVECTOR3 side = Side(route[i], route[std::min(i + 3, count - 1)]);
        ScreenVertex* v[2] = {&info->miniMapStrip[written].a, &info->miniMapStrip[written].b};
        for (int s = 0; s < 2; ++s) {
            const float sign = s == 0 ? -1.0f : 1.0f;
            const float px = route[i].x + sign * side.x * 6.0f, pz = route[i].z + sign * side.z * 6.0f;
            // The route's centre maps to (151, 344) before scaling. A point 100 along x from it,
            // with a span of 400, lands at 100 / 400 * 80 + 151 = 171. The z term is negated
            // because screen y grows downwards.
            v[s]->x = ((px - info->centre[0]) / span * 80.0f + 151.0f) * scaleX;
            v[s]->y = (-(pz - info->centre[2]) / span * 72.0f + 344.0f) * scaleY;
            v[s]->z = 0.0f;
            v[s]->rhw = 1.0f;
            v[s]->color = kStripColour;
            v[s]->u = v[s]->v = 0.0f;
        }
        ++written;
    }
    return written;
}

// Tries once to lay a route near the camera and hands it to OfferRace. A failure returns 0 with no
// race on offer, and UpdateRaces simply tries again at its next check.
int CVehicleManager::GenerateRace()
{
    CWorldCamera* camera = g_Game.currentCamera;
    if (!camera)
        return 0;
    // The game's one seeded random source, so a seeded game generates the same races.
    const float length = RequestedRaceLength(g_PlayerStats.racesWon, std::rand());
    D3DXVECTOR3 start;
    if (!RandomRoadPointOnCircle(camera->eye, kStartRadius, &start))
        return 0;
    // Measured again in three dimensions, so a start well above or below the camera can still fall
    // outside the band.
    const float d = Distance(start, camera->eye);
    if (d > kStartFar || d < kStartNear || BridgeNear(start, kBridgeClearance))
        return 0;
    std::uint32_t count = 0;
    // A cell size that is not positive is replaced by 4, which avoids a division by zero. A length
    // of 2300 then asks for 575 steps.
    const float cell = CellSize() > 0.0f ? CellSize() : 4.0f;
    if (!MakeLongRoadRoute(raceRoute, &count, start, static_cast<int>(length / cell))) {
        raceRouteCount = 0;
        return 0;
    }
    count = std::min<std::uint32_t>(count, kMaxRoutePoints);
    // Trims points from the end until the finish is clear of bridges. Bridges along the middle of
    // the route are left in.
    while (count > 0 && BridgeNear(raceRoute[count - 1], kBridgeClearance))
        --count;
    // Later code indexes the route at fixed places, such as points 5 and 6 for the marker and n -
    // 5 for the finish. This minimum keeps those in range.
    if (count < static_cast<std::uint32_t>(kMinRacePoints)) {
        raceRouteCount = 0;
        return 0;
    }
    return OfferRace(static_cast<int>(count));
}

// Builds the offer around the points already in raceRoute: the race's numbers, the bounds, the map
// strip and the roadside marker. It needs at least seven points, since it reads raceRoute[6].
int CVehicleManager::OfferRace(int count)
{
    raceRouteCount = count;
    g_RaceInfo = RaceInfo{};
    // 41 of the 101 possible remainders give a timed race.
    const int timed = std::rand() % 101 <= 40 ? 1 : 0;
    const int difficulty = std::rand() % 3;
    float length = 0.0f;
    for (int i = 0; i + 1 < count; ++i)
        length += Distance(raceRoute[i], raceRoute[i + 1]);
    // Yields 4, 6 or 8, the player included.
    const int racers = (std::rand() % 300) / 100 * 2 + 4;
    FillRaceNumbers(&g_RaceInfo, timed, difficulty, racers, length, g_PlayerStats.reputation);
    // Points at the manager's own array, so the route seen through it changes whenever raceRoute
    // is rewritten.
    g_RaceInfo.route = raceRoute;

    D3DXVECTOR3 centre(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < count; ++i)
        centre += raceRoute[i];
    centre *= 1.0f / static_cast<float>(count);
    float radius = 0.0f;
    // Each point is taken at the centre's height, so hills do not enlarge the radius used for the
    // flat map.
    for (int i = 0; i < count; ++i)
        radius = std::max(radius, Distance(D3DXVECTOR3(raceRoute[i].x, centre.y, raceRoute[i].z), centre));
    g_RaceInfo.centre[0] = centre.x;
    g_RaceInfo.centre[1] = centre.y;
    g_RaceInfo.centre[2] = centre.z;
    g_RaceInfo.radius = radius;
    BuildMiniMapStrip(&g_RaceInfo, raceRoute, count, g_Render.scaleX, g_Render.scaleY);

    // Takes its height from point 5, so the side vector comes from a level direction even on a
    // slope.
    const D3DXVECTOR3 ahead(raceRoute[6].x, raceRoute[5].y, raceRoute[6].z);
    const D3DXVECTOR3 side = Side(raceRoute[5], ahead);
    const float w = std::max(LaneWidthAt(raceRoute[5]), 10.0f);
    // The marker stands 40 percent of the lane width from the route point: 4 for any width up to
    // 10, 8 for a width of 20. Its height is then taken from the ground at the shifted place, not
    // from the road.
    D3DXVECTOR3 position = raceRoute[5] + side * (w * 0.4f);
    position.y = GroundAt(position);
    const float p[3] = {position.x, position.y, position.z};
    // The target is the route point at the marker's own height, so the marker faces the road
    // without tilting.
    const float t[3] = {raceRoute[5].x, position.y, raceRoute[5].z};
    const float up[3] = {0.0f, 1.0f, 0.0f};
    if (startMarker)
        DeleteStartMarker(startMarker);
    startMarker = CreateStartMarker(timed ? kTimedStartMarker : kRaceStartMarker, p, t, up);
    return 1;
}

// The race half of the update, after the cars and the spawner.
void CVehicleManager::UpdateRaces()
{
    // Three stages follow in order: the applause, then the running race, which returns early, and
    // last the periodic check that drops, offers or generates a race. Nothing is generated while a
    // race runs.
    CVehicle* player = g_PlayerCar;
    if (!player)
        return;
    // Applause is at 90 within 20 of route point 5 and fades to 30 over the next 10: at a distance
    // of 25 it is 60. Beyond 30 it stops. It depends on the start marker, so it is no longer
    // adjusted once UpdateRouteMarkers has removed that.
    if (startMarker && g_RaceInfo.gridReady == 1 && raceRouteCount > 5) {
        const float d = Distance(CarPosition(player), raceRoute[5]) - 20.0f;
        if (d < 0.0f)
            SetApplauseVolume(90);
        else if (d <= 10.0f)
            SetApplauseVolume(static_cast<int>(90.0f - std::min(d * 0.1f, 1.0f) * 60.0f));
        else
            StopApplause();
    }
    if (raceRunning) {
        // Once the player is over the line the result stands while the sheet shows it: the released
        // opponents would otherwise rank the winner behind them, and a timed race's clock would run on.
        const bool over = RaceDirectorEvent() == EVENT_RACE_END;
        if (!over)
            g_RaceInfo.elapsed += g_GameTimer.frameTime;
        UpdateRouteMarkers();
        if (!over)
            UpdatePlaces();
        return;
    }
    offerCheckTimer += g_GameTimer.frameTime;
    if (offerCheckTimer < kOfferPeriod)
        return;
    offerCheckTimer = 0.0f;
    // During the new game sequence a distant race is kept and no new one is generated.
    const int intro = RaceDirectorEvent() == EVENT_NEW_GAME;
    if (raceRouteCount > 0) {
        CWorldCamera* camera = g_Game.currentCamera;
        if (!intro && camera && Distance(raceRoute[0], camera->eye) > kStartFar)
            ClearRace();
        else if (g_TaxiJob.active)
            ClearRace();
        // Tested again because ClearRace may just have set the count to 0. A replacement is then
        // left to a later check.
        if (raceRouteCount > 0)
            CheckOffer();
    } else if (!intro && !g_TaxiJob.active) {
        GenerateRace();
    }
}

// Starts the offer when the player has nearly stopped at the marker's offer point, provided no
// sequence runs and the camera is in one of the driving views.
void CVehicleManager::CheckOffer()
{
    CVehicle* player = g_PlayerCar;
    if (!startMarker || !player || player->controller != CONTROL_PLAYER)
        return;
    // This runs about once per kOfferPeriod, not once per frame, so the cooldown drops by the
    // whole period plus the current frame. It stands still while the player has no control or no
    // marker exists.
    offerCooldown -= g_GameTimer.frameTime + kOfferPeriod;
    if (offerCooldown > 0.0f)
        return;
    const CWorldCamera* camera = g_Game.currentCamera;
    // Compares modes by their order, so a mode added between these two would be accepted as well.
    if (RaceDirectorEvent() != EVENT_NONE || !camera || camera->mode < CWorldCamera::kModeDriver ||
        camera->mode > CWorldCamera::kModeFarChase)
        return;
    D3DXVECTOR3 offer;
    if (!StartMarkerOfferPoint(startMarker, &offer))
        return;
    if (Distance(offer, CarPosition(player)) <= kOfferReach && player->speedKmh <= kOfferSpeed) {
        player->Park();
        StartRaceOffer(player);
    }
}

// Clears the other cars away, places the participants in pairs along the first route points and
// leaves them waiting for StartRace.
void CVehicleManager::SetupRaceGrid()
{
    CVehicle* player = g_PlayerCar;
    if (!player || raceRouteCount < 2)
        return;
    // Index 0 is spared, so the player's car has to be the first in the array.
    for (int i = carCount - 1; i >= 1; --i)
        DeleteCar(cars[i]);
    const int n = std::clamp(g_RaceInfo.participantCount, 1, kMaxRaceParticipants);
    g_RaceInfo.participantCount = n;
    const int rows = std::max((n + 1) / 2, 1);
    std::fill(std::begin(participants), std::end(participants), nullptr);
    for (int i = 0; i < n; ++i) {
        // The player takes the last slot and so starts in the back row, at route point 0. In a
        // timed race the last slot is also slot 0, which UpdatePlaces relies on. If a car cannot
        // be added its slot stays null, and the loops over the participants skip it.
        CVehicle* car = i == n - 1 ? player : AddCar(GetVehicleModelPath(std::rand() % 8));
        if (!car)
            continue;
        participants[i] = car;
        // Clamped so that point k + 1, which gives the direction, still exists on a short route.
        const int k = std::min(GridRoutePoint(i, n), raceRouteCount - 2);
        const D3DXVECTOR3 a = raceRoute[k], b = raceRoute[k + 1];
        const float off = std::max(LaneWidthAt(a) * 0.125f, 1.5f);
        // Raises the car by the depth of its collision box plus 0.4, so it does not start sunk
        // into the road. The look-at point gets the same lift, which keeps the car's pitch along
        // the route.
        const float lift = CarLift(*car) + 0.4f;
        D3DXVECTOR3 position = a + Side(a, b) * (off * static_cast<float>(GridSide(i)));
        D3DXVECTOR3 lookAt = position + (b - a) * 2.0f;
        position.y += lift;
        lookAt.y += lift;
        // Each car follows a copy of its own, and its index starts at its grid point, so the
        // points behind it are not driven.
        std::copy(raceRoute, raceRoute + raceRouteCount, car->route);
        D3DXVECTOR3 up = kUp;
        car->Spawn(&position, &lookAt, &up, CONTROL_NONE, car == player ? ROLE_PLAYER : ROLE_RACER, 1);
        car->Park();
        car->routeCount = static_cast<std::uint32_t>(raceRouteCount);
        car->routeIndex = static_cast<std::uint32_t>(k);
        car->SetAIMode(AI_WAIT);
    }
    g_RaceInfo.gridReady = 1;
    if (CWorldCamera* camera = g_Game.currentCamera) {
        // Picks a point at least two past the front row: 6 for three rows, 8 for four. The camera
        // starts there, looking back at the player, and then moves to behind route point 0.
        const int e = std::min(std::max(2 * rows - 2, 4) + 2, raceRouteCount - 1);
        camera->SetEyeAtUp(raceRoute[e] + D3DXVECTOR3(0.0f, 5.0f, 0.0f), CarPosition(player), kUp);
        const D3DXVECTOR3 eye = raceRoute[0] + (raceRoute[0] - raceRoute[1]) * 2.0f + D3DXVECTOR3(0.0f, 5.0f, 0.0f);
        const D3DXVECTOR3 at = CarPosition(player);
        camera->StartTransition(&eye, &at, 8.0f, nullptr, 0.0f, 0);
    }
    // Filled up so that the call below passes its period test at once and the markers burn before
    // the start.
    markerTimer = kMarkerPeriod;
    UpdateRouteMarkers();
    HideStartMarkerLightMap(startMarker);
}

// Sends the waiting opponents off and records the player's state at the start. Setting raceRunning
// makes UpdateRaces take its race branch from then on.
void CVehicleManager::StartRace()
{
    for (int i = 1; i < carCount; ++i) {
        if (cars[i]->role == ROLE_RACER) {
            cars[i]->SetAIMode(AI_RACE);
            cars[i]->handbrake = 0;
        }
    }
    placeOffset = 0;
    if (CVehicle* player = g_PlayerCar) {
        // Stored as a percentage, and before the record is copied, so the copy holds it too.
        player->info.raceStartDamage = CarDamage(*player) * 100.0f;
        g_RaceStartCar = player->info;
    }
    g_RaceStartStats = g_PlayerStats;
    FreeStartMarkerSound(startMarker);
    raceRunning = 1;
}

// Keeps a moving window of emitters along the route. At index 30 those at points 0 to 27 are
// stopped and pairs burn at 30, 33 and so on to 48, as far as the route allows. An entry of -1
// means no emitter.
void CVehicleManager::UpdateRouteMarkers()
{
    markerTimer += g_GameTimer.frameTime;
    CVehicle* player = g_PlayerCar;
    if (!player || player->routeCount == 0 || markerTimer < kMarkerPeriod)
        return;
    markerTimer = 0.0f;
    const int idx = static_cast<int>(player->routeIndex), n = raceRouteCount;
    if (idx >= 2) {
        // The limit of n - 10 spares the finish pair at n - 5, which burns until ClearRace.
        for (int i = 0; i < std::min(idx - 2, n - 10); ++i)
            for (std::int32_t& e : markerEmitters[i])
                if (e != -1) {
                    StopEmitter(e);
                    e = -1;
                }
    }
    // Overwrites both slots without stopping what they hold, so callers first check that both are
    // -1. The pair stands 37.5 percent of the lane width to each side, but at least 6.
    const auto pair = [&](int i, const D3DXVECTOR3& toward, float speed, float size, const float colour[4]) {
        const D3DXVECTOR3 side = Side(raceRoute[i], toward);
        const float off = std::max(LaneWidthAt(raceRoute[i]) * 0.375f, 6.0f);
        for (int s = 0; s < 2; ++s) {
            D3DXVECTOR3 p = raceRoute[i] + side * (s == 0 ? off : -off);
            p.y = GroundAt(p) + 0.1f;
            markerEmitters[i][s] = StartEmitter(p, D3DXVECTOR3(0.0f, speed, 0.0f), size, colour);
        }
    };
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f}, yellow[4] = {1.0f, 1.0f, 0.0f, 1.0f};
    for (int i = std::max(idx, 0); i < std::min(idx + 20, n - 5); ++i)
        if (i % 3 == 0 && markerEmitters[i][0] == -1 && markerEmitters[i][1] == -1 && !BridgeNear(raceRoute[i], 10.0f))
            pair(i, raceRoute[i + 1], 1.0f, 0.1f, red);
    // On a route of 200 points the finish pair is lit from index 181 and the crowd appears from
    // index 186. The flag lets the crowd be placed once per race.
    if (n >= 5 && idx + 15 > n - 5 && markerEmitters[n - 5][0] == -1 && markerEmitters[n - 5][1] == -1)
        pair(n - 5, raceRoute[n - 4], 4.0f, 0.45f, yellow);
    if (idx + 10 > n - 5 && !finishCrowdPlaced) {
        SpawnFinishSpectators();
        finishCrowdPlaced = 1;
    }
    if (startMarker) {
        CWorldCamera* camera = g_Game.currentCamera;
        const D3DXVECTOR3 c(startMarker->world._41, startMarker->world._42, startMarker->world._43);
        // Waits until a sphere of 30 around the marker is out of view, so it does not vanish
        // before the player's eyes.
        if (camera && !camera->IsSphereVisible(&c, 30.0f)) {
            DeleteStartMarker(startMarker);
            startMarker = nullptr;
        }
    }
}

// Places count from 0. A timed race ranks the player by the clock, where 3 means that all targets
// were missed; otherwise the participants are sorted by the distance they have left.
void CVehicleManager::UpdatePlaces()
{
    const int n = std::clamp(g_RaceInfo.participantCount, 0, kMaxRaceParticipants);
    if (g_RaceInfo.timed) {
        if (CVehicle* car = participants[0]) {
            const float e = g_RaceInfo.elapsed;
            car->info.racePlace = e <= g_RaceInfo.targetTime1 ? 0
                                  : e <= g_RaceInfo.targetTime2 ? 1
                                  : e <= g_RaceInfo.targetTime3 ? 2
                                                                : 3;
        }
        return;
    }
    for (int i = 0; i < n; ++i) {
        if (!participants[i])
            continue;
        // placeOffset counts the places already taken by finishers. With distances of 300, 100 and
        // 200 left, the swaps reorder the cars to 100, 200, 300, and with an offset of 1 they get
        // places 1, 2 and 3.
        participants[i]->info.racePlace = placeOffset + i;
        for (int j = i + 1; j < n; ++j) {
            if (participants[j] &&
                participants[i]->info.routeDistanceLeft > participants[j]->info.routeDistanceLeft) {
                std::swap(participants[i], participants[j]);
                participants[i]->info.racePlace = placeOffset + i;
                participants[j]->info.racePlace = placeOffset + j;
            }
        }
    }
}

// Takes a car out of the ranking, turning an opponent into traffic. The car keeps its last
// racePlace.
void CVehicleManager::RemoveRacer(CVehicle* car)
{
    if (!car)
        return;
    const int n = std::clamp(g_RaceInfo.participantCount, 0, kMaxRaceParticipants);
    int at = -1;
    for (int i = 0; i < n; ++i)
        if (participants[i] == car)
            at = i;
    if (at < 0) {
        if (car != g_PlayerCar && car->role == ROLE_RACER) { // a racer of no race drives on
            car->role = ROLE_TRAFFIC;
            car->SetAIMode(AI_TRAFFIC);
        }
        return;
    }
    car->routeCount = car->routeIndex = 0;
    if (car != g_PlayerCar) {
        car->SetAIMode(AI_TRAFFIC);
        car->role = ROLE_TRAFFIC;
    }
    // Closes the gap without changing the order of the others. After the car in place 0 leaves,
    // the offset becomes 1, so the next car, now at index 0, still ranks as place 1.
    for (int i = at; i + 1 < n; ++i)
        participants[i] = participants[i + 1];
    participants[n - 1] = nullptr;
    placeOffset = car->info.racePlace + 1;
    g_RaceInfo.participantCount = n - 1;
}

// Removes the opponents still racing. The inner loop must break after a removal, since RemoveRacer
// has shifted the list and lowered the count.
void CVehicleManager::ReleaseRacers()
{
    for (int i = 0; i < carCount; ++i) {
        CVehicle* car = cars[i];
        if (car->aiMode != AI_RACE)
            continue;
        for (int k = 0; k < std::clamp(g_RaceInfo.participantCount, 0, kMaxRaceParticipants); ++k)
            if (participants[k] == car) {
                RemoveRacer(car);
                break;
            }
    }
}

void CVehicleManager::FinishRace()
{
    // Places 0 to 2 all count as a win, and the wins lengthen later races through
    // RequestedRaceLength.
    if (g_PlayerCar && g_PlayerCar->info.racePlace >= 0 && g_PlayerCar->info.racePlace < 3)
        ++g_PlayerStats.racesWon;
    // Must come before ClearRace, which wipes the participant list and count that the release
    // searches. The save comes last, so it follows the counted win.
    ReleaseRacers();
    ClearRace();
    SetRaceMusic(0);
    raceRunning = 0;
    SaveAfterRace();
}

// Used both for an offer that was dropped and for a finished race. It does not touch the
// opponents' driving modes, and its zero route count lets UpdateRaces generate again.
void CVehicleManager::ClearRace()
{
    if (startMarker) {
        DeleteStartMarker(startMarker);
        startMarker = nullptr;
    }
    for (auto& pair : markerEmitters)
        for (std::int32_t& e : pair)
            if (e != -1) {
                StopEmitter(e);
                e = -1;
            }
    finishCrowdPlaced = 0;
    g_RaceInfo = RaceInfo{};
    raceRouteCount = 0;
    raceRunning = 0;
    placeOffset = 0;
    std::fill(std::begin(participants), std::end(participants), nullptr);
    if (g_PlayerCar)
        g_PlayerCar->routeCount = g_PlayerCar->routeIndex = 0;
}
