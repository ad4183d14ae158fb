// The driving model: a car's frame step from its inputs to the raycast vehicle, the switch between the
// physics world and the kinematic mode, the pose of the drawn car and its wheels.

#include "actors/Vehicle.h"

#include "actors/VehicleManager.h"
#include "audio/GameSound.h"
#include "engine/App.h"
#include "engine/Config.h"
#include "engine/LightManager.h"
#include "engine/MathHelpers.h"
#include "engine/WorldCamera.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "game/PlayerStats.h"
#include "interface/HUD.h"
#include "world/SurfaceMarkManager.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr float kFullThrottle = 2000.0f;
constexpr float kEngineSoundRange = 50.0f;
constexpr float kEnginePitchRate = 40000.0f; // Hz per second
// Dropping at 9,000,000 Hz per second finishes a gear change within one frame: at 60 frames a
// second that is 150,000 Hz.
constexpr float kGearChangeRate = 9000000.0f;
constexpr float kMinEnginePower = 1e-3f;
constexpr float kFullBrake = 100.0f;
constexpr float kBackingStop = 50.0f; // km/h a second per unit of acceleration: the full throttle's pull from rest
// Opacity is 1 up to 39 units from the camera, 0.5 at 49.5 and 0 from 60 on.
constexpr float kFadeStart = 39.0f;
constexpr float kFadeLength = 21.0f;
constexpr float kNearRange = 20.0f;
constexpr float kChaseRange = 60.0f;
constexpr float kPoliceReach = 60.0f;
constexpr float kTrafficReach = 60.0f;
constexpr float kPoliceChaseReach = 90.0f;
constexpr float kTrailSpacing = 4.0f;
constexpr int kRoadSearchRings = 200;
constexpr int kMaxRoadLinks = 8;
constexpr float kRespawnLift = 2.0f;
constexpr float kRaceRespawnLift = 2.5f;
// Compared with the sum of linear and angular speed, so a car that spins on the spot counts as
// moving too.
constexpr float kMaxRespawnMotion = 1.5f;
constexpr float kTaxiArrivalRadius = 1.5f; // bounding radii from the destination
constexpr float kTaxiArrivalSpeed = 4.0f;  // km/h
constexpr float kFareFallPerSecond = 3.5f;
constexpr float kStuntSpeed = 10.0f;       // m/s
constexpr float kStuntClimb = 5.0f;        // m/s upward

// D3DX matrices work with row vectors: rows 0, 1 and 2 hold the right, up and forward axes, row 3
// the position.
D3DXVECTOR3 Row(const D3DXMATRIX& m, int row) { return D3DXVECTOR3(m.m[row][0], m.m[row][1], m.m[row][2]); }

// The fourth column is left alone, so a matrix that was affine stays affine.
void SetRow(D3DXMATRIX* m, int row, const D3DXVECTOR3& v)
{
    m->m[row][0] = v.x;
    m->m[row][1] = v.y;
    m->m[row][2] = v.z;
}

D3DXVECTOR3 TransformPoint(const D3DXMATRIX& m, const D3DXVECTOR3& p)
{
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &p, &m);
    return out;
}

} // namespace

// The order matters. UpdateControl gathers this frame's inputs, UpdateSteering and UpdateEngine
// turn them into wheel settings and clear them, UpdatePhysicsSwitch picks the mode, SyncTransform
// takes or computes the pose for that mode, and UpdateWheels places the wheels by it. A disabled
// car skips everything and nothing in here enables it again.
void CVehicle::Update()
{
    if (!enabled)
        return;
    D3DXVECTOR3 eye;
    const D3DXVECTOR3 c(centre);
    // Measured to the surface of the bounding sphere, so it is negative with the eye inside it.
    // Without a camera it is 0, which counts as near and keeps the car opaque.
    cameraDistance = CameraEye(&eye) ? GetDistance(&c, &eye) - boundRadius : 0.0f;

    float fade = 1.0f;
    if (cameraDistance > kFadeStart)
        fade = std::max(1.0f - (cameraDistance - kFadeStart) / kFadeLength, 0.0f);
    groupMaterials[0].Diffuse.a = fade;
    material = groupMaterials[0];

    UpdateControl();

    const D3DXVECTOR3 trafficCentre = g_VehicleManager.trafficCentre;
    // The distance uses the centre from before this frame's move. The player's car is exempt, so
    // it stays enabled even with the traffic role.
    if (role == ROLE_TRAFFIC && this != g_PlayerCar && GetDistance(&c, &trafficCentre) >= kTrafficReach) {
        enabled = 0;
        return;
    }
    if (role == ROLE_POLICE && g_PlayerCar && g_PlayerCar != this) {
        const D3DXVECTOR3 player(g_PlayerCar->centre);
        // A police car that has just left the chase for another mode, such as reversing, keeps the
        // longer reach, so a short manoeuvre does not make it vanish at 60 units.
        const float reach =
            (aiMode == AI_CHASE || previousAIMode == AI_CHASE) ? kPoliceChaseReach : kPoliceReach;
        if (GetDistance(&c, &player) >= reach) {
            enabled = 0;
            return;
        }
    }

    UpdateSteering();
    UpdateEngine();
    UpdatePhysicsSwitch();
    SyncTransform();
    UpdateWheels();
    // Read again because SyncTransform has moved the car since c was taken.
    const D3DXVECTOR3 lit(centre);
    g_LightManager.GetNearbyLights(&lit, boundRadius, &lightSet);

    if (this == g_PlayerCar) {
        const D3DXVECTOR3 now(centre);
        if (trailCount == 0) {
            trail[0] = now;
            trailCount = 1;
        } else if (GetDistance(&now, &trail[0]) >= kTrailSpacing) {
            // Newest point first. The copy runs from the back so that no point is overwritten
            // before it has moved on; in a full trail the last one drops out. With three points in
            // a longer trail, 2 goes to 3, 1 to 2, 0 to 1.
            for (int k = std::min(trailCount, kTrailLength - 1) - 1; k >= 0; --k)
                trail[k + 1] = trail[k];
            trail[0] = now;
            trailCount = std::min(trailCount + 1, kTrailLength);
        }
    }
}

void CVehicle::UpdateControl()
{
    if (controller == CONTROL_PLAYER)
        ReadPlayerInput();
    // This runs for the player's car as well, after its keys are read, so a mode can still change
    // the inputs of this frame.
    switch (aiMode) {
    case AI_TRAFFIC: DriveTraffic(); break;
    case AI_RACE: DriveRace(); break;
    case AI_CHASE: DriveChase(); break;
    case AI_REVERSE: DriveReverse(); break;
    case AI_REPAIR: AnimateRepair(); break;
    case AI_PAINT: AnimatePaint(); break;
    default: break;
    }
    // This runs before UpdateEngine, so it sees this frame's throttle and brakeInput but the
    // engineForce and brake of the frame before.
    if (!physicsEnabled)
        UpdateKinematic();
    UpdateTaxiFare();
}

void CVehicle::UpdateTaxiFare()
{
    TaxiJob* job = ActiveTaxiJob();
    if (!job)
        return;
    const D3DXVECTOR3 c(centre), destination(job->destination);
    // Arrival needs the car within 1.5 bounding radii and slower than 4 km/h in either direction.
    // The sequence check keeps the drop-off from starting while another sequence runs.
    if (GetDistance(&c, &destination) < boundRadius * kTaxiArrivalRadius && std::fabs(speedKmh) < kTaxiArrivalSpeed &&
        !IsSequenceRunning())
        StartTaxiDropOff();
    const float t = g_GameTimer.frameTime;
    // The countdown loses 3.5 a second and stops at 0: a value of 70 lasts 20 seconds.
    job->fareCountdown = std::max(job->fareCountdown - t * kFareFallPerSecond, 0.0f);
    job->elapsed += t;
}

void CVehicle::ReadPlayerInput()
{
    if (controller == CONTROL_NONE)
        return;
    throttle = 0.0f;
    brakeInput = 0.0f;
    if (g_ActGas)
        throttle = kFullThrottle;
    // Both brakes ask for the same pressure; the handbrake flag tells UpdateEngine to hold the car
    // instead of going into reverse.
    if (g_ActBrake || g_ActHandBrake)
        brakeInput = kFullBrake;
    handbrake = g_ActHandBrake ? 1 : 0;
    steeringInput = 0.0f;
    if (g_ActTurnLeft)
        steeringInput = -kMaxSteering;
    // Tested last, so right wins when both keys are held.
    if (g_ActTurnRight)
        steeringInput = kMaxSteering;

    // Null arguments make Respawn find the place itself; it also clears the request, whether or
    // not it grants it.
    if (g_ActReturnToRoad)
        Respawn(nullptr, nullptr);
    if (g_VehicleManager.raceRunning) {
        FollowPlayerRaceRoute();
        UpdateRaceDistance();
    }
    UpdatePursuit();

    if (g_DebugOut && g_KeyShift && g_KeyInsert) {
        Spawn(nullptr, nullptr, nullptr, CONTROL_NONE, ROLE_TRAFFIC, 1);
        controller = CONTROL_PLAYER;
        // Cleared here so that one key press spawns once, not on each frame it is seen.
        g_KeyInsert = 0;
    }
    if (g_Game.currentCamera)
        g_Game.currentCamera->UpdateMotionBlur();
    if (g_KeyF1) {
        const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        ShowMessage(MSG_CONTROLS_HELP, 10.0f, white, 0.35f);
        g_KeyF1 = 0;
    }
}

// The wheel angle moves toward the input over time and returns to the centre without one. The
// result is kept in steering even without a raycast vehicle, as SyncTransform turns the kinematic
// car by it.
void CVehicle::UpdateSteering()
{
    const float t = g_GameTimer.frameTime;
    const float r = t * 0.8f * steeringSpeed * 0.85f;
    // Both branches stop at 0, so the wheels settle in the centre instead of swinging past it.
    if (steeringInput == 0.0f) {
        if (steering > 0.0f)
            steering = std::max(steering - r, 0.0f);
        else if (steering < 0.0f)
            steering = std::min(steering + r, 0.0f);
    } else {
        // A change of direction first returns at the centring rate.
        if (steeringInput < 0.0f && steering > 0.0f)
            steering -= r;
        else if (steeringInput > 0.0f && steering < 0.0f)
            steering += r;
        // The faster the car, the slower the wheels turn: half the rate at 40 km/h, a quarter at
        // 120 km/h. The absolute speed keeps the divisor at 1 or more in reverse.
        steering += steeringInput * t * steeringSpeed / (std::fabs(speedKmh) * 0.025f + 1.0f);
        steering = std::clamp(steering, -kMaxSteering, kMaxSteering);
    }
    // An input lasts one frame; whoever steers must set it again each frame or the wheels start to
    // centre.
    steeringInput = 0.0f;
    if (raycastVehicle) {
        // Wheels 0 and 1 are the steered front pair.
        raycastVehicle->setSteeringValue(steering, 0);
        raycastVehicle->setSteeringValue(steering, 1);
    }
}

// The engine sound follows speed and gear: within each 20 km/h gear the pitch climbs, and the drop to the
// next gear is instant. The audio pool applies the frequency and volume set here.
static void UpdateEngineSound(CVehicle& car, float t)
{
    if (!g_Audio)
        return;
    if (!car.engineSound) {
        // The sound is taken when the camera comes within 50 units and given back beyond. Starting
        // at the base frequency keeps the pitch from sliding in from a value left by an earlier
        // sound.
        if (car.cameraDistance < kEngineSoundRange) {
            car.engineSound = car.TakeEngineSound();
            if (car.engineSound)
                car.engineFrequency = static_cast<float>(car.engineSound->baseFrequency);
        }
        return;
    }
    if (car.cameraDistance >= kEngineSoundRange) {
        car.ReleaseEngineSound();
        return;
    }
    // Off the throttle the level stays 0 and the fall rate stays slow, so the pitch sinks to its
    // base gradually instead of dropping as in a gear change.
    float level = 0.0f;
    float fallRate = kEnginePitchRate;
    if (car.throttle != 0.0f) {
        const float s = std::fabs(car.speedKmh);
        // At 50 km/h, 50 * 0.05 = 2.5 gives gear 2, and (50 - 40) * 0.05 puts the car halfway
        // through it. Gear 5 is the last; from 120 km/h on it stays at its top.
        const float gear = std::trunc(std::min(s * 0.05f, 5.0f));
        float within = (std::min(s, 120.0f) - 20.0f * gear) * 0.05f;
        if (within < 0.05f && s < 5.0f && car.engineForce > 500.0f)
            within = std::min(car.throttle * 0.0005f, 1.0f); // revving at a standstill
        // A car without power would divide by zero; it sounds by its gear alone.
        const float load = car.power > kMinEnginePower ? std::min(car.speedKmh / car.power, 1.0f) : 0.0f;
        level = load * 0.5f + within;
        if (level > 1.0f)
            level = 1.0f;
        else if (level < 0.2f)
            fallRate = kGearChangeRate;
    }
    const float base = static_cast<float>(car.engineSound->baseFrequency);
    // Level 0 gives the base pitch and volume 70, level 1 gives 1.75 times the pitch and volume
    // 100.
    const float target = (level * 0.75f + 1.0f) * base;
    if (car.engineFrequency < target)
        car.engineFrequency = std::min(car.engineFrequency + kEnginePitchRate * t, target);
    else
        car.engineFrequency = std::max(car.engineFrequency - fallRate * t, target);
    car.engineVolume = level * 30.0f + 70.0f;
}

// The throttle and brake inputs become a lasting engineForce and brake, which build up and fade
// over frames; drive and braking are what the wheels get of them this frame. A negative
// engineForce is the reverse pull.
void CVehicle::UpdateEngine()
{
    const float t = g_GameTimer.frameTime;
    // Bullet measures the speed while physics drives the car; otherwise the value UpdateKinematic
    // worked out stands.
    if (physicsEnabled && raycastVehicle)
        speedKmh = raycastVehicle->getCurrentSpeedKmHour();
    // If the force lies above the limit, for instance because the limit has dropped, the throttle
    // is ignored and the force fades by the coasting rule instead of jumping down.
    if (engineForce > maxEngineForce)
        throttle = 0.0f;

    if (throttle == 0.0f) {
        if (engineForce > 0.0f)
            engineForce = std::max(engineForce - t * 2000.0f * acceleration * 0.2f, 0.0f);
    } else {
        // The force grows more slowly the higher it is: at half the starting rate with 250, at a
        // quarter with 750. A negative force counts as 0, which keeps the divisor at 1 or more.
        engineForce += throttle * t * acceleration / (std::max(engineForce, 0.0f) * 0.004f + 1.0f);
        engineForce = std::min(engineForce, maxEngineForce);
    }

    if (brakeInput == 0.0f) {
        // A full brake of 100 lets go in half a second.
        brake = std::max(brake - t * 200.0f, 0.0f);
        if (engineForce < 0.0f) {
            engineForce += t * 2000.0f * acceleration * 0.5f;
            if (throttle != 0.0f)
                brakeInput = kFullBrake; // the reverse force is braked away before driving forward
        }
    } else {
        // From 0, an input of 100 adds 750 a second, so the brake is full after about 0.13
        // seconds.
        brake = std::min(brake + brakeInput * t * 7.5f, kFullBrake);
        // Reverse needs a full brake first, so a short tap only slows the car. The foot brake then
        // pulls engineForce down through 0 into reverse; rolling back at 40 km/h, the pull is half
        // of maxEngineForce.
        if (brake >= kFullBrake) {
            if (handbrake)
                engineForce = 0.0f;
            else if (speedKmh >= 0.0f)
                engineForce -= t * 2000.0f * acceleration * 2.0f;
            else // rolling backwards: the reverse pull fades out at 80 km/h
                engineForce = -(1.0f - std::min(std::fabs(speedKmh) * 0.0125f, 1.0f)) * maxEngineForce;
        }
        engineForce = std::max(engineForce, -maxEngineForce);
    }

    // A copy, so that withholding the drive leaves the built-up engineForce intact. Coasting or
    // braking lets through only a reverse pull. At a standstill with acceleration 1, the extra
    // pull makes the drive 1 + 50 / 40 = 2.25 times the force.
    float drive = engineForce;
    if (throttle == 0.0f || brakeInput != 0.0f)
        drive = std::min(drive, 0.0f);
    else // extra pull below 50 km/h
        drive *= 1.0f + std::max(50.0f - std::max(speedKmh, 0.0f), 0.0f) * acceleration / 40.0f;
    // No pull while the car still rolls forward against the brake, nor when something blocks it
    // and it has all but stopped.
    if ((brakeInput != 0.0f && speedKmh > 1.0f) || (blocked && speedKmh < 1.0f))
        drive = 0.0f;

    // The brake pedal doubles as reverse: once the reverse pull acts, the brakes are released or
    // they would hold the car against it. The handbrake keeps them on.
    const float braking = (brakeInput != 0.0f && drive < 0.0f && !handbrake) ? 0.0f : brake;
    if (raycastVehicle) {
        // The front pair is 0 and 1, the rear pair 2 and 3. A four-wheel drive sets both flags and
        // each wheel gets the whole drive; the brakes act on the rear pair alone.
        raycastVehicle->applyEngineForce(frontDrive ? drive : 0.0f, 0);
        raycastVehicle->applyEngineForce(frontDrive ? drive : 0.0f, 1);
        raycastVehicle->applyEngineForce(rearDrive ? drive : 0.0f, 2);
        raycastVehicle->applyEngineForce(rearDrive ? drive : 0.0f, 3);
        raycastVehicle->setBrake(braking, 2);
        raycastVehicle->setBrake(braking, 3);
    }
    smokeTimer += t;
    // A damaged engine smokes black, thicker the worse it is.
    if (engineDamage > 0.25f && smokeTimer > 0.3f - engineDamage * 0.25f && mesh &&
        mesh->pointCount[kEnginePointList] > 0) {
        const MeshPoint& local = mesh->points[kEnginePointList][0];
        D3DXVECTOR3 p;
        const D3DXVECTOR3 l(local[0], local[1], local[2]);
        D3DXVec3TransformCoord(&p, &l, &world);
        const D3DXVECTOR3 velocity(linearVelocity[0] * 0.5f, linearVelocity[1] * 0.5f + 2.0f,
                                   linearVelocity[2] * 0.5f);
        // The opacity runs from 0 at damage 0.25 to 0.65 at damage 1, so the first smoke is barely
        // visible. The wait between puffs shrinks from about 0.24 to 0.05 seconds over the same
        // range.
        const float colour[4] = {0.0f, 0.0f, 0.0f, (engineDamage - 0.25f) * 1.3333334f * 0.65f};
        AddFlame(p, velocity, engineDamage * 0.5f, 1.5f - engineDamage, 1.0f, colour);
        smokeTimer = 0.0f;
    }
    // This must come before the throttle is cleared, because the sound tells pulling from coasting
    // by it.
    UpdateEngineSound(*this, t);

    // Inputs are spent each frame, but a set handbrake renews the brake input, so the car stays
    // held until the flag is cleared.
    throttle = 0.0f;
    brakeInput = static_cast<float>(handbrake) * kFullBrake;
}

bool CVehicle::DrivesBackwards() const
{
    return controller == CONTROL_PLAYER || aiMode == AI_REVERSE;
}

bool CVehicle::IsRollingBack() const
{
    return speedKmh < -kRollingBackKmh && !DrivesBackwards();
}

void CVehicle::UpdateKinematic()
{
    const float t = g_GameTimer.frameTime;
    // Out here nothing would stop a car backing into the blocks: for a car that does not drive backwards the
    // reverse force left over pulls no further back than a standstill, the brake stops it, and one still
    // backing is brought to a stop.
    const bool backs = DrivesBackwards();
    // An engine force of 1000 aims at 60 km/h.
    float target = engineForce * 0.06f;
    if (!backs)
        target = std::max(target, 0.0f);
    if ((blocked && speedKmh < 1.0f) || handbrake)
        target = 0.0f;
    // Only the throttle raises the speed, at up to 50 km/h a second from rest with acceleration 1.
    // Above the target the car loses 10 km/h a second. Both stop at the target, so the speed does
    // not swing around it.
    if (speedKmh < target)
        speedKmh = std::min(speedKmh + throttle * 0.025f * t * acceleration / (std::max(engineForce, 0.0f) * 0.005f + 1.0f),
                            target);
    else if (speedKmh > target)
        speedKmh = std::max(speedKmh - t * 50.0f * acceleration * 0.2f, target);
    if (!backs && speedKmh < 0.0f)
        speedKmh = std::min(speedKmh + t * kBackingStop * acceleration, 0.0f);
    if (brake != 0.0f) {
        if (blocked && speedKmh < 1.0f)
            speedKmh = 0.0f;
        // Returning here keeps the braking below from pushing a held car backwards.
        if (handbrake && speedKmh < 1.0f) {
            speedKmh = 0.0f;
            return;
        }
        // Held, the brake of a car that drives backwards backs it off past a standstill, as the engine's
        // reverse does; otherwise, or let go as it fades out, it stops the car but drives it nowhere.
        const float braking = acceleration * t * 10.0f;
        if (backs && brakeInput != 0.0f)
            speedKmh -= braking;
        else
            speedKmh = speedKmh > 0.0f ? std::max(speedKmh - braking, 0.0f) : std::min(speedKmh + braking, 0.0f);
    }
}

// Cars near the camera are simulated by Bullet, distant ones move kinematically. Police cars stay
// in physics or are brought back to it at any distance.
void CVehicle::UpdatePhysicsSwitch()
{
    if (!raycastVehicle)
        return;
    // Racing and chasing cars remain simulated up to 60 units, others up to 20.
    const float range = (aiMode == AI_RACE || aiMode == AI_CHASE) ? kChaseRange : kNearRange;
    // The contact pass raises hit for the latest step only; it is spent here.
    const std::int32_t touched = hit;
    hit = 0;
    if (physicsEnabled) {
        // A car rolling back leaves once it has stopped: out here nothing would stop it but a standstill.
        if (role != ROLE_POLICE && cameraDistance > range && wheelsInWater == 0 && touched == 0 &&
            !IsRollingBack() && !IsDirectorSubject() && !KeepsPhysics())
            SetPhysics(0);
    } else {
        // Contact and rolling back matter only for leaving physics, not for staying out. At
        // exactly the range neither direction switches, so a car there does not flip between
        // modes.
        const bool staysOut = role != ROLE_POLICE && cameraDistance >= range && wheelsInWater == 0 &&
                              !KeepsPhysics();
        if (!staysOut)
            SetPhysics(1);
    }
}

// With physics the pose comes from Bullet; without it the pose is worked out from speed, steering
// and ground height, then handed back to the body. Both ways end with bodyPosition, the
// velocities, centre and roadFactor matching the new pose.
void CVehicle::SyncTransform()
{
    const float t = g_GameTimer.frameTime;
    if (physicsEnabled && body) {
        btTransform pose;
        // The motion state holds the pose interpolated between physics steps, so the drawn car
        // moves smoothly when frames and steps do not coincide.
        body->getMotionState()->getWorldTransform(pose);
        const btMatrix3x3& basis = pose.getBasis();
        // Bullet multiplies column vectors and D3DX row vectors, so each column of the basis
        // becomes a row here.
        for (int row = 0; row < 3; ++row)
            SetRow(&world, row, D3DXVECTOR3(basis[0][row], basis[1][row], basis[2][row]));
        // The body's origin is offset from the model's; the offset is turned with the body before
        // it is added, so it holds for a tilted car as well.
        const btVector3 p = pose.getOrigin() + basis * btVector3(centroidOffset[0], centroidOffset[1], centroidOffset[2]);
        bodyPosition = D3DXVECTOR3(p.x(), p.y(), p.z());
        SetRow(&world, 3, bodyPosition);
        const btVector3& lv = body->getLinearVelocity();
        const btVector3& av = body->getAngularVelocity();
        linearVelocity[0] = lv.x();
        linearVelocity[1] = lv.y();
        linearVelocity[2] = lv.z();
        angularVelocity[0] = av.x();
        angularVelocity[1] = av.y();
        angularVelocity[2] = av.z();
    } else {
        // Km/h to metres a second: 72 km/h is 20.
        const float v = speedKmh * 0.2777778f;
        const D3DXVECTOR3 forward = Row(world, 2);
        D3DXVECTOR3 position = Row(world, 3) + forward * (v * t);
        SetRow(&world, 3, position);
        if (std::fabs(speedKmh) > 0.1f) {
            // About the car's own up axis, the same sense forwards and backwards.
            const D3DXVECTOR3 axis = Row(world, 1);
            D3DXMATRIX turn;
            D3DXMatrixRotationAxis(&turn, &axis, steering * 0.1f * t * std::fabs(speedKmh));
            D3DXMATRIX rotated = world;
            // Without clearing the translation, the turn would swing the car around the world's
            // origin. Only the three axes are copied back, so the position set above stays.
            rotated._41 = rotated._42 = rotated._43 = 0.0f;
            D3DXMatrixMultiply(&rotated, &rotated, &turn);
            for (int row = 0; row < 3; ++row)
                SetRow(&world, row, Row(rotated, row));
        }
        bodyPosition = position;

        // Ground fit over the four wheel centres.
        if (mesh && mesh->pointCount[kWheelPointList] >= 8) {
            D3DXVECTOR3 wheels[kWheelCount];
            for (int k = 0; k < kWheelCount; ++k) {
                const MeshPoint& point = mesh->points[kWheelPointList][k];
                wheels[k] = TransformPoint(world, D3DXVECTOR3(point[0], 0.0f, point[2]));
                // This is the height the body's origin would need for this wheel to rest on the
                // ground: with ground at 10, radius 0.35 and the wheel point at 0.3, it is 10.05.
                wheels[k].y = GroundAltitude(wheels[k].x, wheels[k].z) + wheelRadius - point[1];
            }
            const D3DXVECTOR3 front = (wheels[0] + wheels[1]) * 0.5f;
            // The height is the mean of the two axles; x and z are kept, so fitting to the ground
            // never shifts the car along the road.
            const D3DXVECTOR3 placed(bodyPosition.x, (front.y + (wheels[2].y + wheels[3].y) * 0.5f) * 0.5f,
                                     bodyPosition.z);
            D3DXVECTOR3 ahead = front - placed;
            NormalizeVector(&ahead, &ahead);
            D3DXVECTOR3 up;
            const D3DXVECTOR3 across = wheels[3] - wheels[2];
            D3DXVec3Cross(&up, &across, &ahead);
            // The cross product's sign depends on which side the wheels lie; flipping it keeps the
            // car from being placed upside down.
            if (up.y < 0.0f)
                up = -up;
            if (GetVectorLength(&up) > 0.0f && GetVectorLength(&ahead) > 0.0f)
                BuildLookMatrix(&world, &placed, &front, &up);
            bodyPosition = placed;
        }
        // Kept in step with the kinematic motion so that the body already has the right speed when
        // physics takes over.
        const D3DXVECTOR3 forwardNow = Row(world, 2) * v;
        linearVelocity[0] = forwardNow.x;
        linearVelocity[1] = forwardNow.y;
        linearVelocity[2] = forwardNow.z;
        std::memset(angularVelocity, 0, sizeof angularVelocity);
        PushTransformToBody();
    }
    const D3DXVECTOR3 c = TransformPoint(world, D3DXVECTOR3(boundCentre));
    centre[0] = c.x;
    centre[1] = c.y;
    centre[2] = c.z;
    roadFactor = RoadFactorAt(c);
}

// Bullet's copy of the car follows the kinematic one, so the wheel transforms are right and the
// switch to physics starts from the drawn place.
void CVehicle::PushTransformToBody()
{
    if (!body)
        return;
    // The constructor takes its values row by row; passing the D3DX columns transposes the matrix
    // back.
    const btMatrix3x3 basis(world._11, world._21, world._31, world._12, world._22, world._32, world._13, world._23,
                            world._33);
    const btTransform pose(basis, btVector3(bodyPosition.x, bodyPosition.y, bodyPosition.z));
    if (auto* motion = static_cast<btDefaultMotionState*>(body->getMotionState())) {
        // Both motion state poses and the interpolation pose are set as well, or the next read or
        // interpolation would start from where the body was before. The cast requires that the
        // body was made with a btDefaultMotionState.
        motion->m_startWorldTrans = pose;
        motion->m_graphicsWorldTrans = pose;
    }
    body->setWorldTransform(pose);
    body->setInterpolationWorldTransform(pose);
    body->setLinearVelocity(btVector3(linearVelocity[0], linearVelocity[1], linearVelocity[2]));
}

void CVehicle::UpdateWheels()
{
    // Reset before the early return, so a car without a body reports no wheels on the ground or in
    // water.
    wheelsOnGround = 0;
    wheelsInWater = 0;
    if (!raycastVehicle || !body)
        return;
    const float waterLevel = WaterLevel();
    const D3DXVECTOR3 right = Row(world, 0);
    for (int i = 0; i < kWheelCount && i < raycastVehicle->getNumWheels(); ++i) {
        btWheelInfo& wheel = raycastVehicle->getWheelInfo(i);
        // updateWheelTransform clears the contact flag that the last physics substep's ray set; a frame
        // without a substep (a fast frame) must still see it.
        const bool contact = wheel.m_raycastInfo.m_isInContact;
        if (contact)
            ++wheelsOnGround;
        raycastVehicle->updateWheelTransform(i, true);
        wheel.m_raycastInfo.m_isInContact = contact;
        const btTransform& pose = raycastVehicle->getWheelTransformWS(i);
        const btMatrix3x3& basis = pose.getBasis();
        D3DXMATRIX& m = wheelMatrices[i];
        D3DXMatrixIdentity(&m);
        for (int row = 0; row < 3; ++row)
            SetRow(&m, row, D3DXVECTOR3(basis[0][row], basis[1][row], basis[2][row]));
        // The connection points were moved inward by part of the wheel width.
        D3DXVECTOR3 origin(pose.getOrigin().x(), pose.getOrigin().y(), pose.getOrigin().z());
        // Wheels 0 and 2 go out along the right axis, 1 and 3 against it, by 0.4 of the wheel
        // width.
        origin += right * ((i == 0 || i == 2) ? 0.4f * wheelWidth : -0.4f * wheelWidth);
        if (!physicsEnabled)
            origin.y -= centroidOffset[1];
        // The tilt reaches 0.15 radians, about 8.6 degrees, at full damage. It comes before the
        // position is written, so the wheel tilts about its own centre.
        if (wheelDamage[i] != 0.0f) {
            const D3DXVECTOR3 axis = Row(m, 2);
            D3DXMATRIX wobble;
            D3DXMatrixRotationAxis(&wobble, &axis, wheelDamage[i] * 0.15f);
            D3DXMatrixMultiply(&m, &m, &wobble);
        }
        SetRow(&m, 3, origin);
        dustTimers[i] += g_GameTimer.realFrameTime;
        skidTimers[i] += g_GameTimer.realFrameTime;
        UpdateWheelMarks(i, contact, wheel.m_skidInfo, origin);

        if (origin.y < waterLevel && mesh && mesh->pointCount[kWheelPointList] > i) {
            // The deeper the wheel, the stronger the upward push at its corner: 10 per unit of
            // depth, so 2 at 0.2.
            const float push = (waterLevel - origin.y) * 10.0f;
            const MeshPoint& r = mesh->points[kWheelPointList][i];
            const btVector3 torque = btVector3(r[0], r[1], r[2]).cross(btVector3(0.0f, push, 0.0f));
            body->setAngularVelocity(body->getAngularVelocity() + body->getInvInertiaTensorWorld() * torque);
            ++wheelsInWater;
            // After half a second without a ring, about one frame in four makes one (25 of 101
            // values), scattered up to 0.75 to either side, so the rings do not appear in a
            // regular beat.
            if (dustTimers[i] > 0.5f && std::rand() % 101 > 75) {
                const float point[3] = {origin.x + static_cast<float>(std::rand() % 151) * 0.01f - 0.75f, origin.y,
                                        origin.z + static_cast<float>(std::rand() % 151) * 0.01f - 0.75f};
                AddWaterCircle(point);
                dustTimers[i] = 0.0f;
            }
        }
    }

    const D3DXVECTOR3 c(centre);
    if (c.y < waterLevel) {
        const float m = chassisMassBase;
        // The lift grows with depth and the drag opposes the motion. The factor m makes the change
        // of speed the same for light and heavy cars.
        const btVector3 impulse(-0.1f * linearVelocity[0], (waterLevel - c.y) * 0.25f - 0.025f * linearVelocity[1],
                                -0.1f * linearVelocity[2]);
        body->applyCentralImpulse(impulse * m);
        body->applyTorqueImpulse(btVector3(angularVelocity[0], angularVelocity[1], angularVelocity[2]) * (m * -0.1f));
        CWorldCamera* camera = g_Game.currentCamera;
        // A camera already in transition is left alone, so the flight is not begun anew on each
        // frame under water.
        if (this == g_PlayerCar && camera && camera->mode != CWorldCamera::kModeTransition) {
            // The camera circles the sinking car, whatever sequence was running.
            g_GameTimer.timeScale = 1.0f;
            EndSequence();
            camera->SetTarget(this);
            const D3DXVECTOR3 offset(7.5f, 15.0f, 7.5f), axis(0.0f, 1.0f, 0.0f);
            camera->StartTransition(&offset, &c, 0.0f, &axis, std::rand() % 101 < 50 ? -0.5f : 0.5f, 1);
        }
    }

    // Off a jump ramp fast and upward: the stunt.
    if (this == g_PlayerCar && wheelsOnGround == 0 && GetVectorLength(linearVelocity) > kStuntSpeed &&
        linearVelocity[1] > kStuntClimb && !IsStuntRunning() && IsNearJumpRamp())
        StartStunt();

    // Off the road and outside dense areas the car has half its grip.
    const float density = TrafficDensityAt(c);
    // A road factor of 0.2 or a traffic density of 0.7 already gives full grip; at 0 or below 0.5
    // respectively g is 0 and half the grip remains.
    const float g = std::min(5.0f * std::max({roadFactor, density - 0.5f, 0.0f}), 1.0f);
    for (int i = 0; i < kWheelCount && i < raycastVehicle->getNumWheels(); ++i)
        raycastVehicle->getWheelInfo(i).m_frictionSlip = (g + 1.0f) * 0.5f * (i < 2 ? frontGrip : rearGrip);

    // The skid sound lasts while any wheel draws a skid track.
    const bool skidding = std::any_of(std::begin(skidTracks), std::end(skidTracks), [](SkidTrack* t) { return t; });
    // The sound changes only when skidding starts or ends. Clearing the pointer lets the next skid
    // ask for a new one.
    if (!skidding && skidSound) {
        ReleaseSkidSounds();
        skidSound = nullptr;
    } else if (skidding && !skidSound) {
        skidSound = PlaySkidSound();
    }
}

// Skid tracks behind a sliding wheel (fed with the other wheel of the axle, as the track follows the
// axle's line) and dust off the road.
void CVehicle::UpdateWheelMarks(int i, bool contact, float skid, const D3DXVECTOR3& origin)
{
    // Bullet's skid value is 1 with full grip and 0 when sliding freely, so marks need less than
    // 0.5. Dropping the pointer ends the track for this wheel; the track is not deleted here.
    if (speedKmh <= 20.0f || skid >= 0.5f || !contact) {
        skidTracks[i] = nullptr;
    } else {
        // After half a second without a segment, going on with the old track would bridge the gap
        // with one long mark.
        if (skidTimers[i] > 0.5f)
            skidTracks[i] = nullptr; // a new track starts
        if (!skidTracks[i]) {
            skidTracks[i] = NewSkidTrack();
            // Set past the 0.05 second spacing so that the new track gets its first segment at
            // once.
            skidTimers[i] = 1.0f;
        }
        if (skidTracks[i] && skidTimers[i] > 0.05f) {
            static constexpr int kAxleMate[kWheelCount] = {1, 0, 3, 2};
            // The wheels are placed in order, so for wheels 0 and 2 the mate's position is still
            // that of the frame before.
            const D3DXVECTOR3 mate = Row(wheelMatrices[kAxleMate[i]], 3);
            float point[3] = {mate.x, mate.y, mate.z};
            // The mark is strongest, 1, at a skid value of 0 and fades to 0 at 0.5.
            skidTracks[i]->AddSegment(point, 1.0f - skid * 2.0f);
            skidTimers[i] = 0.0f;
        }
    }

    // Dust needs ground between the road and the open: it thins out toward a road factor of 0.5
    // through its opacity. The sun factor darkens it, but to no less than a quarter.
    if (roadFactor > 0.0f && roadFactor < 0.5f && speedKmh > 10.0f && dustTimers[i] > 0.1f && contact) {
        const float c = std::max(SunFactor(), 0.25f);
        const float position[3] = {origin.x, GroundAltitude(origin.x, origin.z), origin.z};
        const float velocity[3] = {linearVelocity[0] * 0.75f, linearVelocity[1] * 0.75f + 0.5f,
                                   linearVelocity[2] * 0.75f};
        const float colour[4] = {0.4f * c, 0.3f * c, 0.1f * c, 0.5f - roadFactor};
        AddDust(position, velocity, wheelRadius * 0.25f, 2.0f, std::sqrt(speedKmh) * 0.1f, colour);
        dustTimers[i] = 0.0f;
    }
}

// With a position the car goes there; without one it goes to its race route or the nearest road. A
// refused request leaves the car as it is.
void CVehicle::Respawn(D3DXVECTOR3* position, D3DXVECTOR3* lookAt)
{
    // Cleared before any refusal, so a refused key press is not tried again on later frames.
    g_ActReturnToRoad = 0;
    const bool player = this == g_PlayerCar;
    if (player && controller == CONTROL_NONE)
        return;
    D3DXVECTOR3 p, t;
    if (position) {
        p = *position;
        t = lookAt ? *lookAt : p + Row(world, 2);
    } else {
        // The player cannot use this to escape a nearby chase or to stop a moving car; a position
        // given by the caller skips the check.
        if (player && (IsChasedNear(10.0f) ||
                       GetVectorLength(angularVelocity) + GetVectorLength(linearVelocity) > kMaxRespawnMotion))
            return;
        if (RaceRunning() && routeCount > 0) {
            // Back onto the race route; past its end the car faces along the route's last leg.
            const std::uint32_t last = std::min<std::uint32_t>(routeCount, kMaxRoutePoints) - 1;
            // The index may lie past the end of the route, so it is held to the last stored point.
            const std::uint32_t i = std::min(routeIndex, last);
            const D3DXVECTOR3 lift(0.0f, kRaceRespawnLift, 0.0f);
            p = route[i] + lift;
            if (i < last)
                t = route[i + 1] + lift;
            else if (last > 0)
                t = p + (route[last] - route[last - 1]);
            else
                t = p + Row(world, 2);
        } else {
            D3DXVECTOR3 waypoint, links[kMaxRoadLinks];
            int linkCount = 0;
            if (!FindNearestRoadCell(D3DXVECTOR3(centre), kRoadSearchRings, &waypoint, links,
                                                            kMaxRoadLinks, &linkCount))
                return;
            // Position and target are lifted alike, so the lift does not tilt the car.
            const D3DXVECTOR3 lift(0.0f, kRespawnLift, 0.0f);
            p = waypoint + lift;
            linkCount = std::clamp(linkCount, 0, kMaxRoadLinks);
            // A cell without links: keep the car's heading.
            t = linkCount > 0 ? links[std::rand() % linkCount] + lift : p + Row(world, 2);
        }
    }
    D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
    // Controller and role are passed on unchanged, so the car comes back as the same kind of
    // participant.
    Spawn(&p, &t, &up, controller, role, 0);
    if (CWorldCamera* camera = g_Game.currentCamera; player && camera) {
        if (!position) {
            // A view outside the driver to far-chase range goes back to the one before it, so the
            // player sees the car from a driving view again.
            if (camera->mode < CWorldCamera::kModeDriver || camera->mode > CWorldCamera::kModeFarChase)
                camera->SetMode(camera->previousMode, this);
            camera->UpdateFollowOffsets();
            g_GameTimer.timeScale = 1.0f;
        } else {
            camera->UpdateFollowOffsets();
        }
    }
    // ApplyImpact takes contacts without another object in the next 0.125 seconds for repeats of
    // this one, so unless they come with a set strength they do no damage.
    lastCrashTime = g_GameTimer.GameMark();
    lastCrashObject = nullptr;
}
