// The car AI: the modes that give a driverless car the same inputs as the player's keys, the obstacle
// test, the player's race route and race distance, the pursuit and arrest timer, and the police light bar.

#include "actors/Vehicle.h"

#include "actors/VehicleManager.h"
#include "interface/HUD.h"
#include "engine/D3DRender.h"
#include "engine/MathHelpers.h"
#include "engine/WorldCamera.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "game/PlayerStats.h"
#include "interface/HUD.h"
#include "world/EffectSections.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <tuple>

namespace {

constexpr float kTrafficSpeed = 45.0f;
constexpr float kIntroSpeed = 25.0f;
constexpr float kSteerHold = 0.8f;
constexpr float kObstaclePeriod = 0.2f;
constexpr float kStuckSpeed = 5.0f;
constexpr float kStuckGain = 1.0f;      // km/h gained since the count began: getting away, not stuck
constexpr double kCycleWait = 1000.0;   // milliseconds a cycle of blocked cars stands before one of them goes
constexpr float kProgress = 3.0f;       // metres a car must get on to count as getting anywhere
constexpr float kRightOfWayTime = 2.0f; // seconds a car let through a cycle passes the cars that wait for it
constexpr float kHoldReach = 1.0f;      // metres beyond the look-ahead's reach a car waited for still holds it
constexpr float kBackOutKmh = 6.0f;     // the fastest a car backing out of a cycle backs
constexpr float kBackOutDistance = 3.0f; // metres it backs at the least
constexpr float kBackOutTime = 3.0f;    // seconds it backs at the most
constexpr float kBackingRoom = 2.0f;    // metres free behind a car that backs out
constexpr float kStandingKmh = 2.0f;    // slower than this, a car in a junction stands in it
constexpr float kJunctionSize = 12.0f;  // metres from where a route enters a junction to a car standing in it
constexpr float kJunctionStep = 1.0f;   // metres between the looks for a junction along the route ahead
constexpr float kChaseTrigger = 0.25f;
constexpr float kChaseStartDistance = 40.0f;
constexpr float kRepathPeriod = 0.5f;
constexpr float kReverseTime = 2.0f;
constexpr float kArrestRange = 60.0f;
constexpr float kWantedDecay = 0.025f;
constexpr float kArrestTime = 5.0f;
constexpr float kNoRoutePoint = 100000.0f;
constexpr float kFarFromEye = 60.0f;
constexpr float kRespawnLift = 2.5f;

const D3DXVECTOR3 kUp(0.0f, 1.0f, 0.0f);

D3DXVECTOR3 Centre(const CVehicle& car) { return D3DXVECTOR3(car.centre); }
D3DXVECTOR3 Forward(const CVehicle& car) { return D3DXVECTOR3(car.world._31, car.world._32, car.world._33); }

float Distance(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return GetDistance(&a, &b); }

// The point in the frame of the segment from `from` looking at `to` (x right, z along).
D3DXVECTOR3 InSegmentFrame(const D3DXVECTOR3& point, const D3DXVECTOR3& from, const D3DXVECTOR3& to)
{
    D3DXMATRIX view;
    D3DXMatrixLookAtLH(&view, &from, &to, &kUp);
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &point, &view);
    return out;
}

// Whether the other car's body stands in the car's way: on its probe, or against its front.
bool BodyInWay(const CVehicle* car, const CVehicle* other)
{
    return g_VehicleManager.ProbeHits(car, other, 0.0f) || g_VehicleManager.TouchesFront(car, other);
}

// Whether the car could back out: no other car stands close behind it.
bool HasRoomBehind(const CVehicle& car)
{
    if (!car.mesh || car.mesh->sizes[kMeshGroupCollision].empty())
        return true;
    const MeshPoint& size = car.mesh->sizes[kMeshGroupCollision][0];
    for (int i = 0; i < g_VehicleManager.carCount; ++i) {
        const CVehicle* q = g_VehicleManager.cars[i];
        if (q == &car)
            continue;
        D3DXVECTOR3 p;
        const D3DXVECTOR3 qc = Centre(*q);
        car.WorldToLocal(&p, &qc);
        if (p.z < 0.0f && p.z > -(size[2] * 0.5f + q->boundRadius + kBackingRoom) &&
            std::fabs(p.x) < size[0] * 0.5f + q->boundRadius)
            return false;
    }
    return true;
}

// Whether the car's chain of blockers leads to the other car.
bool WaitsFor(const CVehicle* car, const CVehicle* other)
{
    const CVehicle* c = car->blocker;
    for (int steps = 0; c && steps < kMaxCars; ++steps, c = c->blocker)
        if (c == other)
            return true;
    return false;
}

} // namespace

void CVehicle::SetAIMode(AIMode mode)
{
    previousAIMode = aiMode;
    if (mode == aiMode)
        return;
    aiMode = mode;
    aiStep = 0;
    burstMark = 0;
    rightOfWay = 0.0f;
    backingFrom = yieldTo = nullptr;
    repairFraction = repathTimer = smokeTimer = lightBarTimer = stuckTimer = 0.0f;
}

const D3DXVECTOR3& CVehicle::RoutePoint(std::int64_t index) const
{
    // Reads past either end take the nearest end; an empty route reads its first slot.
    const std::int64_t last = routeCount > 0 ? static_cast<std::int64_t>(routeCount) - 1 : 0;
    return route[std::clamp<std::int64_t>(index, 0, std::min<std::int64_t>(last, kMaxRoutePoints - 1))];
}

void CVehicle::AimAt(const D3DXVECTOR3& target)
{
    aiTarget = target;
    D3DXVECTOR3 local;
    WorldToLocal(&local, &target);
    local.y = 0.0f;
    NormalizeVector(&targetDirection, &local);
}

void CVehicle::SteerToward(float v, float fullThrottle, float fullBrake, float speed)
{
    if (v > 0.0f && speed < v)
        throttle = (1.0f - speed / v) * fullThrottle;
    else if (speed > v && speed > 0.0f)
        brakeInput = (1.0f - v / speed) * fullBrake;
}

void CVehicle::HoldSteering()
{
    const float x = targetDirection.x, z = targetDirection.z;
    if (z <= 0.0f)
        return;
    if (x < 0.0f && steering < x * kSteerHold) {
        steering = x * kSteerHold;
        steeringInput = 0.0f;
    } else if (x > 0.0f && steering > x * kSteerHold) {
        steering = x * kSteerHold;
        steeringInput = 0.0f;
    }
}

void CVehicle::CountStuck(bool driving)
{
    // Neither a car still rolling back from a reverse nor one gathering speed from a standstill (a heavy car
    // takes more than a second to 5 km/h) is stuck: counted as stuck, both backed out again and again.
    if (!driving || std::fabs(speedKmh) >= kStuckSpeed || IsRollingBack()) {
        stuckTimer = 0.0f;
        return;
    }
    if (stuckTimer == 0.0f || speedKmh > stuckFromKmh + kStuckGain) {
        stuckTimer = 0.0f;
        stuckFromKmh = speedKmh;
    }
    stuckTimer += g_GameTimer.frameTime;
}

int CVehicle::CheckObstacle(CVehicle** ahead)
{
    if (blocked) {
        // Held at any speed: braked only above 1 km/h, a blocked car crept on into the car ahead, and a queue
        // of them rolled on together, shoving a standing car down the street.
        throttle = 0.0f;
        brakeInput = 100.0f;
        handbrake = 1;
    } else {
        handbrake = 0;
    }
    rightOfWay = std::max(rightOfWay - g_GameTimer.frameTime, 0.0f);
    obstacleTimer += g_GameTimer.frameTime;
    if (obstacleTimer < kObstaclePeriod && role != ROLE_RACER)
        return blocked;
    obstacleTimer = 0.0f;
    const D3DXVECTOR3 here(world._41, world._42, world._43);
    if (Distance(here, progressMark) >= kProgress) {
        progressMark = here;
        progressSince = g_GameTimer.gameClock;
    }
    const std::int32_t wasBlocked = blocked;
    blocked = 0;
    CVehicle* const waitedFor = blocker;
    blocker = nullptr;
    if (role == ROLE_RACER) {
        const CVehicle* previous = nullptr;
        while (CVehicle* c = g_VehicleManager.FindCarAhead(this, previous)) {
            D3DXVECTOR3 p;
            const D3DXVECTOR3 other = Centre(*c);
            WorldToLocal(&p, &other);
            if (p.z >= 0.0f) {
                if (ahead)
                    *ahead = c;
                return 1;
            }
            if (c == previous)
                break;
            previous = c;
        }
        return 0;
    }

    bool passedBy = false;
    blocker = FindBlocker(waitedFor, &passedBy);
    if (!blocker)
        blocker = FindJunctionJam();
    if (blocker) {
        CVehicle* waiter = nullptr;
        switch (TurnInCycle(&waiter)) {
        case CycleTurn::Wait: break;
        case CycleTurn::DriveOn:
            rightOfWay = kRightOfWayTime;
            blocker = FindBlocker(nullptr, &passedBy);
            break;
        case CycleTurn::BackOut:
            handbrake = 0; // held while blocked, it would hold the reverse too
            SetAIMode(AI_REVERSE);
            backingFrom = waiter;
            backOutStart = here;
            backingFrom->rightOfWay = kRightOfWayTime; // the room is made for it
            blocker = nullptr;
            return 0;
        }
    }
    // Held while cars that wait for it are still in its way, so it gets through the cycle before it looks again.
    if (passedBy)
        rightOfWay = kRightOfWayTime;
    blocked = blocker ? 1 : 0;
    if (blocked && !wasBlocked)
        blockedSince = g_GameTimer.gameClock;
    return blocked;
}

bool CVehicle::Blocks(const CVehicle* c, bool* passedBy) const
{
    D3DXVECTOR3 p;
    const D3DXVECTOR3 other = Centre(*c);
    WorldToLocal(&p, &other);
    // Cars far to the left, on the oncoming side, are passed by.
    if (p.z < boundRadius || p.x < -boundRadius)
        return false;
    // The one further in goes first: in a junction, a car passes those outside it, which wait for it there,
    // unless their bodies are in its way.
    if (InJunctionAt(Centre(*this)) && !InJunctionAt(Centre(*c)) && !BodyInWay(this, c))
        return false;
    // With the right of way, a car that waits for this one is passed by unless its body is in the way.
    if (rightOfWay > 0.0f && WaitsFor(c, this) && !BodyInWay(this, c)) {
        *passedBy = true;
        return false;
    }
    return true;
}

CVehicle* CVehicle::FindBlocker(CVehicle* waitedFor, bool* passedBy)
{
    // Given the right of way in a cycle of its own, it no longer yields.
    if (yieldTo) {
        if (rightOfWay <= 0.0f && g_VehicleManager.InWay(this, yieldTo, kHoldReach))
            return yieldTo;
        yieldTo = nullptr;
    }
    // The car waited for at the last look keeps the car waiting a little beyond its reach: at the edge of it, a
    // car creeping on found it and one standing did not, and it stopped and went by turns, never getting on.
    if (waitedFor && g_VehicleManager.InWay(this, waitedFor, kHoldReach) && Blocks(waitedFor, passedBy))
        return waitedFor;
    const CVehicle* previous = nullptr;
    while (CVehicle* c = g_VehicleManager.FindCarAhead(this, previous)) {
        if (Blocks(c, passedBy))
            return c;
        if (c == previous)
            break;
        previous = c;
    }
    // Pressed against a car the probe misses, it would push on, count as stuck and back off again and again.
    return g_VehicleManager.FindCarAtFront(this);
}

bool CVehicle::FindJunctionEntry(D3DXVECTOR3* entry) const
{
    const D3DXVECTOR3 c = Centre(*this);
    if (routeCount == 0 || InJunctionAt(c))
        return false;
    // Where the car gets to within the look-ahead's reach, along its route.
    const float reach = g_VehicleManager.LookAheadReach(this);
    D3DXVECTOR3 from = c;
    float along = 0.0f;
    for (std::uint32_t k = routeIndex; k < routeCount && along < reach; ++k) {
        const D3DXVECTOR3 leg = route[k] - from;
        const float length = GetVectorLength(leg);
        for (float d = kJunctionStep; d <= length && along + d <= reach; d += kJunctionStep)
            if (InJunctionAt(from + leg * (d / length))) {
                *entry = from + leg * (d / length);
                return true;
            }
        along += length;
        from = route[k];
    }
    return false;
}

// Cars that pushed into a crossing from every side blocked one another there for good. A car about to enter a
// junction waits outside while a car stands in it, or while a car driving through it would find this one in its
// way.
CVehicle* CVehicle::FindJunctionJam() const
{
    D3DXVECTOR3 entry;
    if (rightOfWay > 0.0f || !FindJunctionEntry(&entry))
        return nullptr;
    for (int i = 0; i < g_VehicleManager.carCount; ++i) {
        CVehicle* q = g_VehicleManager.cars[i];
        const D3DXVECTOR3 qc = Centre(*q);
        if (q != this && InJunctionAt(qc) && Distance(qc, entry) < kJunctionSize &&
            (std::fabs(q->speedKmh) < kStandingKmh || g_VehicleManager.InWay(q, this, 0.0f)))
            return q;
    }
    return nullptr;
}

// Cars each blocked by the next, the last by the first, never clear by themselves. Once such a cycle has stood
// kCycleWait, one of them takes the right of way and drives on: of those whose way is clear of the body of the car
// they wait for, the one in a junction (further in goes first), then the one that has got nowhere longest. When
// every way runs into a body, the car last to come (out of a junction first) backs out to make room for the one
// that waits for it; one that backed out and got nowhere since is not the last to come, so it is not sent back
// again and again. Every car of the cycle comes to the same choice (from clock marks, not from times that count
// on as each car looks), so only the chosen one acts.
CVehicle::CycleTurn CVehicle::TurnInCycle(CVehicle** waiter)
{
    CVehicle* members[kMaxCars];
    int count = 0;
    for (CVehicle* c = this;; c = c->blocker) {
        if (!c->blocker || count == kMaxCars)
            return CycleTurn::Wait; // the chain ends, or runs into a cycle without this car
        members[count++] = c;
        if (c->blocker == this)
            break;
    }
    const auto rank = [](const CVehicle* m) {
        return std::make_tuple(m->InJunctionAt(Centre(*m)) != 0, -m->progressSince, -g_VehicleManager.IndexOf(m));
    };
    const CVehicle* first = nullptr; // to drive on
    const CVehicle* last = nullptr;  // to back out
    bool lastHasRoom = false;
    for (int k = 0; k < count; ++k) {
        const CVehicle* m = members[k];
        if (g_GameTimer.gameClock - m->blockedSince < kCycleWait)
            return CycleTurn::Wait;
        if (!BodyInWay(m, m->blocker) && (!first || rank(m) > rank(first)))
            first = m;
        // One with a car close behind it cannot back out: another goes back if it can.
        const bool room = HasRoomBehind(*m);
        if (!last || (room && !lastHasRoom) || (room == lastHasRoom && rank(m) < rank(last))) {
            last = m;
            lastHasRoom = room;
        }
    }
    if (first)
        return first == this ? CycleTurn::DriveOn : CycleTurn::Wait;
    if (last != this)
        return CycleTurn::Wait;
    *waiter = members[count - 1];
    return CycleTurn::BackOut;
}

void CVehicle::ForgetCar(const CVehicle* other)
{
    if (blocker == other)
        blocker = nullptr;
    if (backingFrom == other)
        backingFrom = nullptr;
    if (yieldTo == other)
        yieldTo = nullptr;
}

void CVehicle::DriveTraffic()
{
    float vmax = kTrafficSpeed;
    throttle = brakeInput = steeringInput = 0.0f;
    const bool intro = this == g_PlayerCar && IsIntroDrive();
    if (intro) {
        const D3DXVECTOR3 c = Centre(*this);
        if (routeCount == 0 || routeIndex + 1 >= routeCount || Distance(c, RoutePoint(routeCount - 1)) < 4.0f) {
            throttle = 0.0f;
            brakeInput = brake = 100.0f;
            handbrake = 1;
            controller = CONTROL_NONE;
            aiMode = AI_NONE;
            return;
        }
        vmax = kIntroSpeed;
    } else if (routeCount < 2 || routeIndex + 2 >= routeCount) {
        D3DXVECTOR3 start = bodyPosition, toward = bodyPosition + Forward(*this) * 100.0f;
        if (routeCount > 2) {
            start = route[routeCount - 2];
            D3DXVECTOR3 d = route[routeCount - 1] - route[routeCount - 2];
            NormalizeVector(&d, &d);
            toward = start + d * 100.0f;
        }
        routeIndex = routeCount = 0;
        int count = 0;
        MakeCarRoute(start, toward, route, kMaxRoutePoints, &count);
        routeCount = static_cast<std::uint32_t>(std::clamp(count, 0, kMaxRoutePoints));
        if (routeCount < 2)
            return;
    }

    std::int64_t i = routeIndex, j = std::min<std::int64_t>(i + 1, routeCount - 1);
    if (InSegmentFrame(bodyPosition, RoutePoint(i), RoutePoint(j + 1)).z >= -boundRadius &&
        routeIndex + 1 < routeCount) {
        ++routeIndex;
        i = routeIndex;
        j = std::min<std::int64_t>(i + 1, routeCount - 1);
    }
    AimAt(RoutePoint(j));
    const float x = targetDirection.x, z = targetDirection.z;
    const float v = z > 0.0f ? vmax * (1.0f - std::fabs(x) * 0.5f) : vmax * 0.3333f;
    SteerToward(v, 2000.0f, 100.0f, speedKmh);
    if (z > 0.0f)
        steeringInput = x * kSteerHold * 2.0f;
    else if (speedKmh <= v)
        steeringInput = -kSteerHold;
    HoldSteering();

    if (!CheckObstacle(nullptr)) {
        CountStuck(engineForce > 0.0f);
        if (stuckTimer > 1.0f)
            SetAIMode(AI_REVERSE);
    } else {
        stuckTimer = 0.0f;
        if (role != ROLE_POLICE && speedKmh < kStuckSpeed && !hornSound)
            hornSound = PlayHorn();
    }

    if (role == ROLE_POLICE && g_PlayerCar && g_PlayerCar != this && g_PlayerStats.wantedLevel > kChaseTrigger &&
        g_PlayerCar->controller == CONTROL_PLAYER &&
        Distance(Centre(*this), Centre(*g_PlayerCar)) < kChaseStartDistance) {
        SetAIMode(AI_CHASE);
        repathTimer = 100.0f;
        ShowMessage(MSG_CRIMINAL_EXCEEDED);
    }
}

void CVehicle::DriveRace()
{
    throttle = brakeInput = steeringInput = 0.0f;
    if (routeCount < 2)
        return;
    const D3DXVECTOR3 c = Centre(*this);
    int L = 4 - static_cast<int>(std::max(2.0f - LaneWidthAt(c) / 6.0f, 0.0f));
    if (IsBridgeNear(c, 50.0f))
        L = 2;
    const float turnSpeed = steeringSpeed > 0.0f ? steeringSpeed : 1.0f;
    const std::int64_t n = static_cast<std::int64_t>(std::min(std::fabs(speedKmh) / turnSpeed * 0.2f, float(L)));
    std::int64_t i = routeIndex, j = std::min<std::int64_t>(i + n, routeCount - 1);
    if (InSegmentFrame(bodyPosition, RoutePoint(i), RoutePoint(j + 1)).z >= -boundRadius && routeIndex + 1 < routeCount) {
        ++routeIndex;
        i = routeIndex;
        j = std::min<std::int64_t>(i + n, routeCount - 1);
    }
    D3DXMATRIX M;
    BuildLookMatrix(&M, &RoutePoint(j), &RoutePoint(j + 1), &kUp);
    const D3DXVECTOR3 right(M._11, M._12, M._13);
    D3DXVECTOR3 target = RoutePoint(j) + right * (static_cast<float>(laneSide) * boundRadius);

    CVehicle* ahead = nullptr;
    if (!CheckObstacle(&ahead) || !ahead) {
        laneSide = 0;
        target = RoutePoint(j);
    } else {
        const D3DXVECTOR3 other = Centre(*ahead);
        const int k = FindNearestRoutePoint(&other);
        if (k >= 0) { // on the last point there is nothing to pass at: the plain target stays
            D3DXMATRIX side;
            BuildLookMatrix(&side, &RoutePoint(k), &RoutePoint(k + 1), &kUp);
            D3DXMATRIX inverse;
            D3DXVECTOR3 local(0.0f, 0.0f, 0.0f);
            if (D3DXMatrixInverse(&inverse, nullptr, &side))
                D3DXVec3TransformCoord(&local, &other, &inverse);
            laneSide = local.x < 0.0f ? 1 : -1;
            const D3DXVECTOR3 sideRight(side._11, side._12, side._13);
            target = RoutePoint(k + 1) + sideRight * (static_cast<float>(laneSide) * boundRadius);
        }
    }
    AimAt(target);
    const float x = targetDirection.x, z = targetDirection.z;
    const float v = z > 0.0f ? (1.0f - std::fabs(x) * 0.75f) * power : 14.9985f;
    SteerToward(v, 2000.0f, 100.0f, speedKmh);
    steeringInput = z > 0.0f ? x * kSteerHold : (x > 0.0f ? kSteerHold : -kSteerHold);
    HoldSteering();

    D3DXVECTOR3 eye;
    const bool farFromEye = CameraEye(&eye) && Distance(c, eye) > kFarFromEye;
    CountStuck(!handbrake && engineForce > 0.0f);
    const D3DXVECTOR3 lift(0.0f, kRespawnLift, 0.0f);
    // The water respawn stays with the stuck one, before the finish: after RemoveRacer the route is gone, and it
    // would put the car back at the race's first point. Together, a car both stuck and in the water is respawned
    // once, and not sent off reversing from the place it is respawned at.
    if ((stuckTimer > 5.0f && farFromEye) || (wheelsInWater > 0 && farFromEye)) {
        D3DXVECTOR3 p = RoutePoint(routeIndex) + lift, t = RoutePoint(routeIndex + 1) + lift;
        Respawn(&p, &t);
    } else if (stuckTimer > 2.0f) {
        SetAIMode(AI_REVERSE);
    }
    UpdateRaceDistance();
    // A finished racer drives on as traffic (RemoveRacer keeps the car, and only its route, mode and role
    // change). Its values are still worked out below, without a catch-up bonus: it drives on its own levels
    // and traffic's half grip, not on its last frame's boost.
    const bool finished = routeIndex + 4 >= routeCount;
    if (finished)
        g_VehicleManager.RemoveRacer(this);

    int bonus = 0;
    if (g_PlayerCar && !finished) {
        const float gap = info.routeDistanceLeft - g_PlayerCar->info.routeDistanceLeft;
        bonus = gap > 40.0f ? 2 : gap > 20.0f ? 1 : 0;
    }
    const std::int32_t kept[3] = {upgradeLevels[0], upgradeLevels[1], upgradeLevels[2]};
    for (int k = 0; k < 3; ++k)
        upgradeLevels[k] += bonus;
    UpdatePerformance(1);
    for (int k = 0; k < 3; ++k)
        upgradeLevels[k] = kept[k];
}

int CVehicle::FindNearestRoutePoint(const D3DXVECTOR3* point) const
{
    float best = kNoRoutePoint;
    int result = -1;
    for (std::uint32_t i = routeIndex; i + 1 < routeCount; ++i) {
        const float d = Distance(route[i], *point);
        if (d >= best)
            break;
        best = d;
        result = static_cast<int>(i);
    }
    return result;
}

void CVehicle::UpdateRaceDistance()
{
    info.routeDistanceLeft = 0.0f;
    const std::int64_t count = g_VehicleManager.raceRouteCount;
    if (static_cast<std::int64_t>(routeIndex) <= count - 5)
        info.routeDistanceLeft = static_cast<float>(count - routeIndex - 5) * CellSize() +
                                 Distance(Centre(*this), RoutePoint(routeIndex));
}

void CVehicle::FollowPlayerRaceRoute()
{
    if (routeCount <= 1) {
        routeIndex = 0;
        return;
    }
    if (routeIndex + 1 >= routeCount)
        return;
    const D3DXVECTOR3 c = Centre(*this);
    const D3DXVECTOR3 local = InSegmentFrame(c, RoutePoint(routeIndex), RoutePoint(routeIndex + 1));
    if (std::fabs(local.x) < 16.0f && local.z > -boundRadius)
        ++routeIndex;
    aiTarget = RoutePoint(routeIndex);
    if (Distance(c, aiTarget) > 24.0f) {
        Park();
        handbrake = 0;
        controller = CONTROL_PLAYER;
        const D3DXVECTOR3 lift(0.0f, kRespawnLift, 0.0f);
        D3DXVECTOR3 p = RoutePoint(routeIndex) + lift, t = RoutePoint(routeIndex + 1) + lift;
        Respawn(&p, &t);
    }
    // Over the line the player leaves the race as a finished racer does: the places after it rank the rest.
    if (static_cast<std::int64_t>(routeIndex) > g_VehicleManager.raceRouteCount - 5 && !IsSequenceRunning()) {
        g_VehicleManager.RemoveRacer(this);
        StartRaceEnd();
    }
}

void CVehicle::DriveChase()
{
    throttle = steeringInput = 0.0f;
    handbrake = 0;
    CVehicle* player = g_PlayerCar;
    if (!player || player == this)
        return;
    const D3DXVECTOR3 c = Centre(*this), pc = Centre(*player);
    const float d = Distance(c, pc);
    const float t = g_GameTimer.frameTime;

    repathTimer += t;
    if (repathTimer >= kRepathPeriod) {
        repathTimer = 0.0f;
        routeCount = 0;
        routeIndex = 0;
        if (d > 22.0f) {
            int count = 0;
            if (!FindChasePath(c, pc, route, kMaxRoutePoints, &count) || count <= 0) {
                brakeInput = brake = 100.0f;
                handbrake = 1;
                return;
            }
            routeCount = static_cast<std::uint32_t>(std::min(count, kMaxRoutePoints));
        }
    }

    const float playerSpeed = player->speedKmh;
    const D3DXVECTOR3 lead = pc + Forward(*player) * std::min(playerSpeed * 0.2f, 20.0f);
    D3DXVECTOR3 target = aiTarget;
    if (d < 8.0f) {
        target = lead;
    } else if (routeCount > 0) {
        target = routeCount <= 2 ? route[routeCount - 1] : route[1];
    } else {
        D3DXVECTOR3 a, b;
        WorldToLocal(&a, &pc);
        a.y = 0.0f;
        NormalizeVector(&a, &a);
        player->WorldToLocal(&b, &c);
        b.y = 0.0f;
        NormalizeVector(&b, &b);
        if (b.z > 0.25f && a.z < -0.25f && playerSpeed > 20.0f) {
            handbrake = 1;
        } else if (b.z > 0.0f) {
            target = lead;
        } else if (a.z > 0.25f && d > 20.0f && player->trailCount > 0) {
            const int k = static_cast<int>(std::clamp(d / 6.0f - 1.0f, 0.0f, float(player->trailCount - 1)));
            target = player->trail[std::clamp(k, 0, kTrailLength - 1)];
        } else {
            target = lead;
        }
    }
    AimAt(target);

    const float x = targetDirection.x, z = targetDirection.z;
    const float p = std::fabs(playerSpeed), w = g_PlayerStats.wantedLevel;
    float v;
    if (z > 0.0f && p <= 15.0f)
        v = d <= 12.0f ? std::max(d - 4.0f, 0.0f) : std::max(p, 4.0f * d) * (w * 0.5f + 1.0f);
    else if (z > 0.0f)
        v = d <= 12.0f ? (w * 0.2f + 1.0f) * p : power;
    else
        v = d <= 8.0f ? 11.25f : 33.75f;
    if (handbrake || v <= 2.0f)
        handbrake = 1;
    else
        SteerToward(v, 4000.0f, 200.0f, std::max(speedKmh, 0.0f));
    steeringInput = z > 0.0f ? x * kSteerHold * 2.0f : (x > 0.0f ? kSteerHold : -kSteerHold);
    HoldSteering();

    CountStuck(!handbrake && engineForce > 0.0f && d > 8.0f);
    if (stuckTimer > 2.0f)
        SetAIMode(AI_REVERSE);
    if (!hornSound)
        hornSound = PlayHorn();

    if (engineDamage == 1.0f) {
        if (player->controller == CONTROL_PLAYER)
            ShowMessage(MSG_POLICE_CAR_DEACTIVATED);
        if (hornSound)
            RaiseSirenPitch();
        role = ROLE_TRAFFIC;
        g_VehicleManager.OnPoliceReleased(); // no longer one of the police
        SetAIMode(AI_WAIT);
        throttle = 0.0f;
        brakeInput = brake = 100.0f;
        handbrake = 1;
        controller = CONTROL_NONE;
        aiMode = AI_NONE;
        g_PlayerStats.reputation += 1;
        g_PlayerStats.earningsTotal += 200;
        g_PlayerStats.money += 200;
    }
}

void CVehicle::DriveReverse()
{
    throttle = 0.0f;
    brakeInput = 100.0f;
    steeringInput = targetDirection.x * -0.4f;
    stuckTimer += g_GameTimer.frameTime;
    if (backingFrom) {
        // Out of a blocking cycle it backs slowly, and until the car it makes room for has its way clear and it
        // has backed a few metres, for a while longer than a reverse if need be: at full power the whole
        // reverse threw it across the crossing, and a short one left the two to take turns at it.
        if (speedKmh < -kBackOutKmh)
            brakeInput = 0.0f;
        const D3DXVECTOR3 here(world._41, world._42, world._43);
        const bool roomMade = !BodyInWay(backingFrom, this) && Distance(here, backOutStart) >= kBackOutDistance;
        if (roomMade || stuckTimer > kBackOutTime)
            stuckTimer = std::max(stuckTimer, kReverseTime + g_GameTimer.frameTime);
        else if (stuckTimer > kReverseTime)
            return;
    }
    if (stuckTimer <= kReverseTime)
        return;
    CVehicle* const madeRoomFor = backingFrom;
    if (role == ROLE_RACER)
        SetAIMode(AI_RACE);
    else if (role == ROLE_POLICE)
        SetAIMode(previousAIMode);
    else
        SetAIMode(AI_TRAFFIC);
    // It waits for the car it made room for, which goes first, for as long as that car is in its way at all:
    // driving straight back in, the two took turns to back off and neither got through.
    if (madeRoomFor && aiMode == AI_TRAFFIC) {
        blocked = 1;
        blocker = yieldTo = madeRoomFor;
        blockedSince = g_GameTimer.gameClock;
        madeRoomFor->rightOfWay = kRightOfWayTime;
    }
}

void CVehicle::EmitWorkshopBurst(const float colour[4])
{
    const float r = boundRadius;
    const D3DXVECTOR3 c = Centre(*this);
    for (int k = 0; k < 20; ++k) {
        const float ox = (static_cast<float>(std::rand() % 201) * 0.01f - 1.0f) * r * 0.5f;
        const float oy = static_cast<float>(std::rand() % 101) * 0.005f * r * 0.5f;
        const float oz = (static_cast<float>(std::rand() % 201) * 0.01f - 1.0f) * r * 0.5f;
        D3DXVECTOR3 offset(ox, oy, oz), direction;
        NormalizeVector(&direction, &offset);
        const float speed = static_cast<float>(std::rand() % 101) * 0.005f + 1.0f;
        AddFlame(c + offset, direction * speed, 0.5f, 1.5f, 0.25f, colour);
    }
}

void CVehicle::AnimateRepair()
{
    if (g_GameTimer.GetGameSecondsSince(burstMark) < 0.1f)
        return;
    burstMark = g_GameTimer.GameMark();
    const float smoke[4] = {0.0f, 0.0f, 0.0f, 0.5f};
    EmitWorkshopBurst(smoke);
    ++aiStep;
    if (aiStep == (repairFraction > 0.0f ? 12 : 6)) {
        Repair(repairFraction);
        SetAIMode(AI_WAIT);
    }
}

void CVehicle::AnimatePaint()
{
    const float* paint = stuckTimer == 0.0f ? paintColour1 : paintColour2;
    const float colour[4] = {paint[0], paint[1], paint[2], 0.25f};
    if (g_GameTimer.GetGameSecondsSince(burstMark) <= 0.1f)
        return;
    burstMark = g_GameTimer.GameMark();
    EmitWorkshopBurst(colour);
    if (++aiStep >= 22)
        SetAIMode(AI_WAIT);
}

void CVehicle::UpdatePursuit()
{
    PlayerStats& stats = g_PlayerStats;
    const float t = g_GameTimer.frameTime;
    stats.pursuitCount = 0;
    if (stats.wantedLevel <= 0.0f) {
        stats.bustedTimer = 0.0f;
        return;
    }
    const D3DXVECTOR3 c = Centre(*this);
    CVehicle* police = g_VehicleManager.FindChasingPolice(c, kArrestRange);
    if (stats.wantedLevel <= kChaseTrigger || !police || Distance(c, Centre(*police)) >= 8.0f ||
        std::fabs(speedKmh) >= 10.0f)
        stats.bustedTimer = 0.0f;
    else
        stats.bustedTimer += t;
    if (!police)
        stats.wantedLevel = std::max(stats.wantedLevel - t * kWantedDecay, 0.0f);
    else
        stats.pursuitCount = 1;
    if (stats.bustedTimer > kArrestTime) {
        StartArrest();
        stats.timesArrested += 1;
    } else if (stats.pursuitCount) {
        radioCountdown -= t;
        if (radioCountdown < 0.0f) {
            PlayPoliceRadio();
            radioCountdown = static_cast<float>(std::rand() % 101) * 0.1f + 3.0f;
        }
    }
}

void CVehicle::DrawLightBar()
{
    lightBarTimer += g_GameTimer.frameTime;
    if (lightBarTimer > 0.5f)
        lightBarTimer = 0.0f;
    if (!mesh || mesh->pointCount[kEnginePointList] < 3)
        return; // a model without its two bar lamps
    float t = lightBarTimer;
    int k = 1;
    std::uint32_t colour = D3DCOLOR_ARGB(255, 0, 0, 160);
    if (t > 0.25f) {
        k = 2;
        colour = D3DCOLOR_ARGB(255, 160, 0, 0);
        t = 0.5f - t;
    }
    float s = t * 4.0f;
    if (s > 0.5f)
        s = 1.0f - s;
    const float size = s * 2.0f + 0.25f;
    const MeshPoint& local = mesh->points[kEnginePointList][static_cast<std::size_t>(k)];
    const D3DXVECTOR3 lp(local[0], local[1], local[2]);
    D3DXVECTOR3 centreWorld;
    D3DXVec3TransformCoord(&centreWorld, &lp, &world);
    const float corners[4][2] = {{size, size}, {size, -size}, {-size, size}, {-size, -size}};
    const float uvs[4][2] = {{0.5f, 0.5f}, {0.5f, 1.0f}, {1.0f, 0.5f}, {1.0f, 1.0f}};
    LightVertex vertices[4];
    for (int v = 0; v < 4; ++v) {
        vertices[v].position[0] = corners[v][0];
        vertices[v].position[1] = corners[v][1];
        vertices[v].position[2] = size * 0.5f;
        vertices[v].diffuse = colour;
        vertices[v].uv[0] = uvs[v][0];
        vertices[v].uv[1] = uvs[v][1];
        vertices[v].centre[0] = centreWorld.x;
        vertices[v].centre[1] = centreWorld.y;
        vertices[v].centre[2] = centreWorld.z;
        vertices[v].axis[0] = 0.0f;
        vertices[v].axis[1] = 1.0f;
        vertices[v].axis[2] = 0.0f;
    }
    static const std::uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    g_Render.AddLightSprites(vertices, indices, 4, 6);
}
