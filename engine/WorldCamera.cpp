/*
 * Moves the world camera and publishes its matrices. Once a frame Update lets the current mode
 * change eye, at and up, pulls the eye clear of obstructions and ground, and then calls ApplyView,
 * which derives the view matrix, its inverse, the frustum planes and the device and effect
 * settings. The visibility and projection helpers read those results, so they describe the last
 * ApplyView and not later edits to eye or at. Fades, motion blur and the debug overlay are
 * separate calls beside Update. Cars are read through ReadCar, and a failed read leaves the camera
 * where it is or drops the car-dependent part.
 */
#include "engine/WorldCamera.h"

#include "engine/App.h"
#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/DebugLog.h"
#include "engine/MathHelpers.h"
#include "engine/MeshContainer.h"
#include "engine/Primitives2D.h"
#include "platform/d3dx9/Effect.h"
#include "game/GameTimer.h"
#include "platform/timer/Timer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr float kPi = 3.14159265358979f;

// Free flight.
constexpr float kFlyAcceleration = 200.0f;
// Drag also acts while a key is held, so from rest a key gains 200 - 100 = 100 units per second
// each second and reaches kFlyMaxSpeed after about one second.
constexpr float kFlyDrag = 100.0f;
constexpr float kFlyMaxSpeed = 100.0f;
constexpr float kTurnAcceleration = 5.0f;
// Works like the flight drag: a held key nets 5 - 2.5 = 2.5, so the limit of 2 radians per second
// is reached in about 0.8 seconds.
constexpr float kTurnDrag = 2.5f;
constexpr float kMaxTurn = 2.0f;

// Fly-through.
constexpr float kRouteLift = 4.0f;
// A route point counts as reached within this distance. UpdateFlyThrough also relies on it being
// above zero, since it divides by the distance afterwards.
constexpr float kRouteReach = 0.5f;
constexpr float kRouteSpeed = 30.0f;
constexpr float kRouteTrail = 5.0f;

constexpr float kObstructionGap = 0.75f;
constexpr float kEyeAboveGround = 1.0f;

// The fade covers the virtual screen with a pixel to spare on each side.
constexpr float kFadeLeft = -1.0f, kFadeTop = -1.0f, kFadeRight = 801.0f, kFadeBottom = 601.0f;

constexpr const char* kOverlayFont = "Data/Interface/Fonts/Arial.18";
constexpr float kOverlayTextSize = 0.525f;
constexpr D3DCOLOR kOverlayTextColour = 0xFFFFFF00;
constexpr D3DCOLOR kOverlayPanelColour = 0xC0000000;

// Stops at zero instead of passing it, so drag cannot reverse a motion: 1.5 with a step of 2 gives
// 0.
float MoveTowardZero(float v, float step)
{
    if (v > 0.0f)
        return std::max(0.0f, v - step);
    return std::min(0.0f, v + step);
}

// Matrices here work on row vectors, so a world matrix holds the right, up and forward axes in
// rows 0 to 2 and the position in row 3.
D3DXVECTOR3 Row(const D3DXMATRIX& m, int row) { return {m.m[row][0], m.m[row][1], m.m[row][2]}; }

D3DXVECTOR3 Normalized(const D3DXVECTOR3& v)
{
    D3DXVECTOR3 out;
    D3DXVec3Normalize(&out, &v);
    return out;
}

// The full-screen values are the fallback for when there is no device to ask.
D3DVIEWPORT9 CurrentViewport()
{
    D3DVIEWPORT9 vp{0, 0, static_cast<DWORD>(g_Render.screenWidth), static_cast<DWORD>(g_Render.screenHeight),
                    0.0f, 1.0f};
    if (g_Render.device)
        g_Render.device->GetViewport(&vp);
    return vp;
}

} // namespace

// eyePoint and atPoint must not be null. SetProjection has to run before ApplyView, which sends
// the projection on and builds the frustum planes from it.
int CWorldCamera::Init(const D3DXVECTOR3* eyePoint, const D3DXVECTOR3* atPoint, float fieldOfView,
                       float aspectRatio, float nearDistance, float farDistance, int startMode)
{
    SetProjection(fieldOfView, aspectRatio, nearDistance, farDistance);
    eye = *eyePoint;
    at = *atPoint;
    up = {0.0f, 1.0f, 0.0f};
    ApplyView();
    mode = previousMode = startMode;
    std::fill(std::begin(flyVelocity), std::end(flyVelocity), 0.0f);
    std::fill(std::begin(flyTurn), std::end(flyTurn), 0.0f);
    followEye = followAt = followUp = {};
    std::fill(std::begin(speedSamples), std::end(speedSamples), 0.0f);
    averageSpeed = 0.0f;
    transitionRelative = transitionOrbit = 0;
    transitionStart = 0;
    transitionDuration = 0.0f;
    transitionEye = transitionAt = orbitAxis = startEye = startAt = {};
    orbitSpeed = 0.0f;
    routeCount = 0;
    target = nullptr;
    fadeState = kFadeNone;
    prevEye = eye;
    LoadOverlayFont();
    return 0;
}

// Also resets view to identity, so ApplyView must follow before the view, its inverse or the
// planes are used again.
void CWorldCamera::SetProjection(float fieldOfView, float aspectRatio, float nearDistance, float farDistance)
{
    fov = fieldOfView;
    aspect = aspectRatio;
    nearPlane = nearDistance;
    farPlane = farDistance;
    D3DXMatrixIdentity(&view);
    // The field of view is the vertical angle in radians. At 90 degrees cot is 1, and an aspect of
    // 4:3 then makes _11 0.75.
    const float cot = 1.0f / std::tan(fieldOfView * 0.5f);
    projection = D3DXMATRIX();
    projection._11 = cot / aspectRatio;
    projection._22 = cot;
    // Maps depth to 0 at the near plane and 1 at the far one. With near 1 and far 101, _33 is 1.01
    // and _43 is -1.01: z = 101 gives (102.01 - 1.01) / 101 = 1. The two distances must differ, or
    // this divides by zero.
    projection._33 = farDistance / (farDistance - nearDistance);
    projection._34 = 1.0f;
    projection._43 = -nearDistance * farDistance / (farDistance - nearDistance);
}

// The view matrix comes first because each later step reads it. Call this after changing eye, at
// or up, or drawing and culling keep the old view.
void CWorldCamera::ApplyView()
{
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    if (IDirect3DDevice9* device = g_Render.device) {
        device->SetTransform(D3DTS_VIEW, &view);
        device->SetTransform(D3DTS_PROJECTION, &projection);
    }
    SetEffectMatrices();
    UpdateFrustumPlanes();
    // A view that cannot be inverted, as when up is parallel to the line of sight, leaves identity
    // here instead of an undefined matrix.
    if (!D3DXMatrixInverse(&invView, nullptr, &view))
        D3DXMatrixIdentity(&invView);
}

void CWorldCamera::SetEffectMatrices()
{
    SetEffectMatrix("matView", view);
    SetEffectMatrix("matProj", projection);
    SetEffectVector("EyePos", D3DXVECTOR4(eye.x, eye.y, eye.z, 1.0f));
}

// Takes the planes straight from the combined matrix. A row vector times column j gives clip
// coordinate j, so a limit such as x <= w becomes the plane column 3 minus column 0.
void CWorldCamera::UpdateFrustumPlanes()
{
    const D3DXMATRIX m = view * projection;
    const auto column = [&](int j) { return D3DXPLANE(m.m[0][j], m.m[1][j], m.m[2][j], m.m[3][j]); };
    const D3DXPLANE c0 = column(0), c1 = column(1), c2 = column(2), c3 = column(3);
    const auto sum = [](const D3DXPLANE& a, const D3DXPLANE& b, float s) {
        return D3DXPLANE(a.a + s * b.a, a.b + s * b.b, a.c + s * b.c, a.d + s * b.d);
    };
    // The order is right, left, bottom, top, far side, near side. All normals point inwards, so a
    // negative distance means outside.
    const D3DXPLANE raw[6] = {sum(c3, c0, -1), sum(c3, c0, 1), sum(c3, c1, 1),
                              sum(c3, c1, -1), sum(c3, c2, -1), sum(c3, c2, 1)};
    // Normalised so that plane distances are in world units, which IsSphereVisible needs to
    // compare them with a radius.
    for (int i = 0; i < 6; ++i)
        D3DXPlaneNormalize(&planes[i], &raw[i]);
}

void CWorldCamera::SetEyeAtUp(const D3DXVECTOR3& eyePoint, const D3DXVECTOR3& atPoint, const D3DXVECTOR3& upVector)
{
    eye = eyePoint;
    at = atPoint;
    up = upVector;
    prevEye = eye;
    ApplyView();
}

void CWorldCamera::SetMode(int newMode, CVehicle* car)
{
    // Only the car-following modes are remembered, so previousMode keeps the last of them through
    // a transition or a fly-through.
    if (mode >= kModeDriver && mode <= kModeFarChase)
        previousMode = mode;
    mode = newMode;
    SetTarget(car);
    if (mode == kModeFlyThrough) {
        if (routePoints.empty())
            routePoints.resize(kRoutePoints);
        routeCount = 0;
        routeErrorShown_ = false;
    } else {
        // Swapping with an empty vector frees the route's memory, where clear() would keep the
        // capacity.
        std::vector<std::array<float, 3>>().swap(routePoints);
        routeCount = 0;
    }
}

void CWorldCamera::NextMode()
{
    // Transitions and the modes numbered above them are not part of the cycle and are left only
    // through other calls.
    if (mode >= kModeTransition)
        return;
    if (mode >= kModeDriver)
        previousMode = mode;
    int next = mode == kModeFarChase ? kModeFree : mode + 1;
    // Far chase wraps round to free flight, which is open only with g_DebugOut on; otherwise the
    // cycle goes straight back to the driver's view.
    if (next == kModeFree && !g_DebugOut)
        next = kModeDriver;
    mode = next;
    if (mode >= kModeDriver && mode <= kModeFarChase)
        SetTarget(PlayerCar());
}

// Seeds the offsets from where the camera is now, so a chase view eases over from there instead of
// jumping. With no car, or one that cannot be read, the old offsets stay.
void CWorldCamera::SetTarget(CVehicle* car)
{
    target = car;
    CarView view_;
    if (car && ReadCar(car, &view_)) {
        const D3DXVECTOR3 position = Row(view_.world, 3);
        followEye = eye - position;
        followAt = at - position;
        followUp = up;
    }
}

void CWorldCamera::ComputeFollowOffsets(const CarView& car, D3DXVECTOR3* eyeTarget, D3DXVECTOR3* atTarget,
                                        D3DXVECTOR3* upTarget) const
{
    const D3DXVECTOR3 forward = Row(car.world, 2), carUp = Row(car.world, 1);
    const float speed = std::max(car.speed, 0.0f);
    const float b = static_cast<float>(mode) * car.radius * 0.85f;
    const float k = std::min(1.0f, speed * 0.005f);
    *eyeTarget = -forward * (b * (1.0f + k * 0.5f)) + D3DXVECTOR3(0.0f, b * 0.5f, 0.0f);
    *atTarget = forward * (b * (1.0f - k * 0.5f)) + D3DXVECTOR3(0.0f, b * 0.3333f, 0.0f);
    *upTarget = Normalized(carUp + D3DXVECTOR3(0.0f, 3.0f, 0.0f));
}

// Sets the offsets to their goals at once, without the easing UpdateChase applies.
void CWorldCamera::UpdateFollowOffsets()
{
    CarView car;
    if (target && ReadCar(target, &car))
        ComputeFollowOffsets(car, &followEye, &followAt, &followUp);
}

// A null eyePoint or atPoint means the current one, and a null axis means no orbit. The present
// eye and at are saved as the start of the blend; with a duration of 0 UpdateTransition takes the
// goal directly.
void CWorldCamera::StartTransition(const D3DXVECTOR3* eyePoint, const D3DXVECTOR3* atPoint, float duration,
                                   const D3DXVECTOR3* axis, float speed, int relative)
{
    if (mode >= kModeDriver && mode <= kModeFarChase)
        previousMode = mode;
    transitionEye = eyePoint ? *eyePoint : eye;
    transitionAt = atPoint ? *atPoint : at;
    transitionRelative = relative;
    mode = kModeTransition;
    if (axis) {
        orbitAxis = *axis;
        orbitSpeed = speed;
        transitionOrbit = 1;
    } else {
        orbitAxis = {};
        orbitSpeed = 0.0f;
        transitionOrbit = 0;
    }
    transitionStart = g_GameTimer.RealMark();
    transitionDuration = duration;
    startEye = eye;
    startAt = at;
}

// Only arms the fade; UpdateFade has to be called each frame to advance and draw it. The state is
// not cleared at the end, so the screen stays black until a fade-in begins.
void CWorldCamera::StartFadeOut(float duration, int audio)
{
    fadeState = kFadeOut;
    fadeDuration = duration;
    fadeElapsed = 0.0f;
    fadeAudio = audio;
}

void CWorldCamera::StartFadeIn(float duration, int audio)
{
    fadeState = kFadeIn;
    fadeDuration = duration;
    fadeElapsed = 0.0f;
    fadeAudio = audio;
}

// Takes the player's car when there is no target yet. On false the caller skips the rest of the
// frame, so the previous view stays in force.
bool CWorldCamera::FollowTarget(CarView* car)
{
    if (!target)
        SetTarget(PlayerCar());
    return target && ReadCar(target, car);
}

// camera is the inverse of the last view matrix. flyVelocity is kept in camera axes (right, up,
// forward), and flyTurn holds the pitch rate in element 0 and the yaw rate in element 1.
void CWorldCamera::UpdateFree(float dt, const D3DXMATRIX& camera)
{
    if (g_KeyA)
        flyVelocity[2] += kFlyAcceleration * dt;
    if (g_KeyZ)
        flyVelocity[2] -= kFlyAcceleration * dt;
    // With shift the arrows slide the camera; without it they turn it. Ctrl alone keeps the arrows
    // from doing either.
    if (g_KeyShift) {
        if (g_KeyLeft)
            flyVelocity[0] -= kFlyAcceleration * dt;
        if (g_KeyRight)
            flyVelocity[0] += kFlyAcceleration * dt;
        if (g_KeyUp)
            flyVelocity[1] += kFlyAcceleration * dt;
        if (g_KeyDown)
            flyVelocity[1] -= kFlyAcceleration * dt;
    } else if (!g_KeyCtrl) {
        if (g_KeyLeft)
            flyTurn[1] -= kTurnAcceleration * dt;
        if (g_KeyRight)
            flyTurn[1] += kTurnAcceleration * dt;
        if (g_KeyUp)
            flyTurn[0] -= kTurnAcceleration * dt;
        if (g_KeyDown)
            flyTurn[0] += kTurnAcceleration * dt;
    }
    for (int k = 0; k < 3; ++k) {
        flyVelocity[k] = MoveTowardZero(flyVelocity[k], kFlyDrag * dt);
        flyTurn[k] = MoveTowardZero(flyTurn[k], kTurnDrag * dt);
    }
    D3DXVECTOR3 velocity(flyVelocity[0], flyVelocity[1], flyVelocity[2]);
    // The limit is on the length, so flying diagonally is no faster: (80, 0, 80) is about 113 long
    // and is scaled to about 70.7 on each axis.
    if (GetVectorLength(velocity) > kFlyMaxSpeed) {
        velocity *= kFlyMaxSpeed / GetVectorLength(velocity);
        flyVelocity[0] = velocity.x, flyVelocity[1] = velocity.y, flyVelocity[2] = velocity.z;
    }
    D3DXVECTOR3 turn(flyTurn[0], flyTurn[1], flyTurn[2]);
    if (GetVectorLength(turn) > kMaxTurn) {
        turn *= kMaxTurn / GetVectorLength(turn);
        flyTurn[0] = turn.x, flyTurn[1] = turn.y, flyTurn[2] = turn.z;
    }
    up = {0.0f, 1.0f, 0.0f};
    if (flyTurn[0] != 0.0f || flyTurn[1] != 0.0f || flyTurn[2] != 0.0f) {
        const D3DXVECTOR3 right = Row(camera, 0);
        D3DXMATRIX pitch, yaw;
        D3DXMatrixRotationAxis(&pitch, &right, flyTurn[0] * dt);
        D3DXMatrixRotationY(&yaw, flyTurn[1] * dt);
        const D3DXMATRIX turnMatrix = pitch * yaw;
        // Only the line of sight is turned and then added back to the eye, so looking around does
        // not move the camera.
        const D3DXVECTOR3 look = at - eye;
        D3DXVECTOR3 turned;
        D3DXVec3TransformNormal(&turned, &look, &turnMatrix);
        at = eye + turned;
    }
    D3DXVECTOR3 world;
    D3DXVec3TransformNormal(&world, &velocity, &camera);
    // Both points move by the same amount, which keeps the direction of view.
    eye += world * dt;
    at += world * dt;
}

void CWorldCamera::UpdateDriver()
{
    CarView car;
    if (!ReadCar(target, &car))
        return;
    const D3DXVECTOR3 position = Row(car.world, 3), carUp = Row(car.world, 1);
    if (car.mesh && car.mesh->pointCount[0] > 0 && !car.mesh->points[0].empty()) {
        // The marker is in the model's own space, so the car's world matrix carries it to the
        // seat's place in the world.
        const D3DXVECTOR3 seat(car.mesh->points[0][0].data());
        D3DXVec3TransformCoord(&eye, &seat, &car.world);
    } else {
        // A car model without its seat marker: look from above its roof instead.
        eye = position + carUp * (car.radius * 0.5f);
    }
    const D3DXVECTOR3 d = Row(car.world, 2) * (2.0f * car.radius);
    at = g_ActBackView ? eye - d : eye + d;
    up = carUp;
}

void CWorldCamera::UpdateChase(float dt)
{
    CarView car;
    if (!ReadCar(target, &car))
        return;
    // Eases back out from a point inside the car: an offset shorter than the radius is stretched
    // to it. A zero offset has no direction and is left alone.
    const float eyeLength = GetVectorLength(followEye);
    if (eyeLength > 0.0f && eyeLength < car.radius)
        followEye *= car.radius / eyeLength;
    D3DXVECTOR3 eyeTarget, atTarget, upTarget;
    ComputeFollowOffsets(car, &eyeTarget, &atTarget, &upTarget);
    // Catching up is quicker at speed. At speed 90 and dt 0.02, q is (9 + 1) * 0.02 = 0.2, so this
    // frame closes 15% of the eye's gap, 40% of the look point's and 20% of the up vector's.
    const float q = (std::max(0.0f, car.speed) * 0.1f + 1.0f) * dt;
    D3DXVECTOR3 dEye = eyeTarget - followEye, dAt = atTarget - followAt, dUp = upTarget - followUp;
    // On a long frame this cancels q in the steps below, so the eye covers at most three quarters
    // of its gap and does not shoot past the goal.
    if (q > 1.0f) {
        dEye /= q;
        dAt /= q;
        dUp /= q;
    }
    followEye += dEye * (q * 0.75f);
    followAt += dAt * (q * 2.0f);
    followUp += dUp * q;
    // Looking back turns copies by half a circle about the car's up axis. The stored offsets keep
    // easing as usual, so the normal view returns at once.
    D3DXVECTOR3 eyeOffset = followEye, atOffset = followAt;
    if (g_ActBackView) {
        const D3DXVECTOR3 carUp = Row(car.world, 1);
        D3DXMATRIX half;
        D3DXMatrixRotationAxis(&half, &carUp, kPi);
        D3DXVec3TransformNormal(&eyeOffset, &followEye, &half);
        D3DXVec3TransformNormal(&atOffset, &followAt, &half);
    }
    const D3DXVECTOR3 position = Row(car.world, 3);
    eye = position + eyeOffset;
    at = position + atOffset;
    up = followUp;
}

// With a readable target the look point is the car, in place of transitionAt, and a relative
// transitionEye is an offset from the car's position.
void CWorldCamera::UpdateTransition(float dt)
{
    D3DXVECTOR3 e = transitionEye, a = transitionAt;
    CarView car;
    const bool withCar = target && ReadCar(target, &car);
    if (withCar) {
        const D3DXVECTOR3 position = Row(car.world, 3);
        if (transitionRelative)
            e = transitionEye + position;
        a = position;
    }
    if (transitionOrbit) {
        D3DXMATRIX r;
        D3DXMatrixRotationAxis(&r, &orbitAxis, orbitSpeed * dt);
        const D3DXVECTOR3 offset = e - a;
        D3DXVECTOR3 turned;
        D3DXVec3TransformNormal(&turned, &offset, &r);
        D3DXVec3TransformNormal(&up, &up, &r);
        // The turned eye is written back in the form it was given, offset or world point, so the
        // orbit builds up from frame to frame. up was turned along with it to keep the horizon
        // steady about the axis.
        transitionEye = transitionRelative ? turned : turned + a;
        e = turned + a;
    }
    if (transitionDuration == 0.0f) {
        eye = e;
        at = a;
    } else {
        const float t = g_GameTimer.GetRealSecondsSince(transitionStart);
        if (t >= transitionDuration) {
            eye = e;
            at = a;
            // Zero sends the following frames through the branch above, so the camera then stays
            // on the goal and keeps up with a moving car.
            transitionDuration = 0.0f;
        } else {
            // A cosine ease that starts and ends slowly: a quarter of the way through the time w
            // is about 0.15, and halfway it is 0.5.
            const float w = (1.0f - std::cos(kPi * t / transitionDuration)) * 0.5f;
            eye = startEye + (e - startEye) * w;
            at = startAt + (a - startAt) * w;
            // The look point is not blended when there is a car, so the car stays centred during
            // the whole move.
            if (withCar)
                at = Row(car.world, 3);
        }
    }
    if (!g_InGame)
        UpdateVisibility(0);
}

void CWorldCamera::UpdateFlyThrough(float dt)
{
    // Init can start in this mode without passing through SetMode, which otherwise sizes the
    // buffer.
    if (routePoints.empty())
        routePoints.resize(kRoutePoints);
    if (routeCount == 0) {
        std::srand(timeGetTime());
        const int size = static_cast<int>(WorldSize());
        int found = 0;
        if (size > 0) {
            const int rx = std::rand() % size, rz = std::rand() % size;
            // Shifts the random cell so that zero is the middle: with a size of 1000, x runs from
            // -500 to 499 and z from 500 down to -499.
            const D3DXVECTOR3 towards(static_cast<float>(rx - size / 2), 0.0f, static_cast<float>(size / 2 - rz));
            found = FindRoute(at, towards, routePoints.data(), kRoutePoints);
        }
        // The count drives the copy below, so it is kept within the buffer.
        routeCount = std::clamp(found, 0, kRoutePoints);
        if (routeCount == 0) {
            // The next frame tries another route; a box every frame would leave the player nothing else, so
            // a run of failures is reported once.
            if (!routeErrorShown_)
                ShowRouteError();
            routeErrorShown_ = true;
            return;
        }
        routeErrorShown_ = false;
    }
    const D3DXVECTOR3 goal = D3DXVECTOR3(routePoints[0].data()) + D3DXVECTOR3(0.0f, kRouteLift, 0.0f);
    const D3DXVECTOR3 toGoal = goal - at;
    const float distance = GetVectorLength(toGoal);
    if (distance < kRouteReach) {
        // Drops the reached point by moving the rest forward. The camera waits one frame, and when
        // the count gets to 0 the next update looks for a new route.
        std::copy(routePoints.begin() + 1, routePoints.begin() + routeCount, routePoints.begin());
        --routeCount;
    } else {
        // The step is capped at the remaining distance, so a long frame lands on the point and
        // does not pass it.
        at += toGoal * (std::min(kRouteSpeed * dt, distance) / distance);
        const float trail = GetVectorLength(at - eye);
        // The eye is drawn after the look point only by what exceeds kRouteTrail. With a trail of
        // 15 and dt 0.02 it covers 10 * 0.02 * 0.3 = 6% of the gap.
        if (trail > kRouteTrail)
            eye += (at - eye) * (dt * (trail - kRouteTrail) * 0.3f);
    }
    up = {0.0f, 1.0f, 0.0f};
}

void CWorldCamera::ShowRouteError() { ShowMessageBox("Can't get camera path!", "CWorldCamera error!", MB_OK); }

// Runs on the real frame time, and a frame of zero length changes nothing. The order matters: the
// mode moves the camera first, obstruction and ground correct it, and only then does ApplyView
// publish the result.
void CWorldCamera::Update()
{
    const float dt = g_GameTimer.realFrameTime;
    if (dt == 0.0f)
        return;
    prevEye = eye;
    D3DXMATRIX camera;
    if (!D3DXMatrixInverse(&camera, nullptr, &view))
        D3DXMatrixIdentity(&camera);
    if (g_ActSwitchView && mode < kModeTransition) {
        NextMode();
        // Cleared once used, so one press moves on by one mode only.
        g_ActSwitchView = 0;
    }

    CarView car;
    switch (mode) {
    case kModeFree: UpdateFree(dt, camera); break;
    case kModeDriver:
        if (!FollowTarget(&car))
            return;
        UpdateDriver();
        break;
    case kModeNearChase:
    case kModeFarChase:
        if (!FollowTarget(&car))
            return;
        UpdateChase(dt);
        break;
    case kModeTransition: UpdateTransition(dt); break;
    case kModeFixedEye:
        // The eye stays put and only the look point follows the car.
        if (target && ReadCar(target, &car))
            at = Row(car.world, 3);
        break;
    case kModeFlyThrough: UpdateFlyThrough(dt); break;
    default: break;
    }

    if (target && mode >= kModeNearChase && mode <= kModeFlyThrough && ReadCar(target, &car)) {
        const D3DXVECTOR3 from = car.objectPosition;
        // The probe reaches 2 units past the eye, so a wall close behind it is found too. With a
        // hit 6 units from the car, an eye more than 5.25 away is pulled in to 5.25.
        const D3DXVECTOR3 beyond = eye + Normalized(eye - from) * 2.0f;
        D3DXVECTOR3 hit;
        if (FindObstruction(target, eye, from, beyond, &hit) &&
            GetVectorLength(eye - from) > GetVectorLength(hit - from) - kObstructionGap)
            eye = hit + Normalized(from - hit) * kObstructionGap;
    }
    // Comes after the obstruction step, which may have moved the eye to other ground. With
    // g_DebugOut on, the camera may go below the surface.
    float floor = 0.0f;
    if (!g_DebugOut && GroundFloor(eye.x, eye.z, &floor))
        eye.y = std::max(eye.y, floor + kEyeAboveGround);

    ApplyView();

    // Visibility is refreshed only on the frame where looking back starts or stops, and only for a
    // car the player controls.
    if (g_ActBackView != lastBackView_) {
        CarView player;
        CVehicle* playerCar = PlayerCar();
        if (playerCar && ReadCar(playerCar, &player) && player.playerControlled)
            UpdateVisibility(1);
    }
    lastBackView_ = g_ActBackView;

    UpdateAverageSpeed(eye - prevEye);

    D3DXVECTOR3 velocity;
    CarView player;
    CVehicle* playerCar = PlayerCar();
    if (mode >= kModeDriver && mode <= kModeFarChase && playerCar && ReadCar(playerCar, &player))
        velocity = player.velocity;
    SetListener(eye, Normalized(at - eye), up, velocity);
}

// Divides by the scaled-side frameTime, not the real one Update checks, so zero has to be caught
// here as well.
void CWorldCamera::UpdateAverageSpeed(D3DXVECTOR3 displacement)
{
    const float frame = g_GameTimer.frameTime;
    if (frame == 0.0f)
        return;
    // Copied from the back because the ranges overlap; the oldest sample falls off the end and
    // slot 0 takes the new one.
    std::copy_backward(speedSamples, speedSamples + kSpeedSamples - 1, speedSamples + kSpeedSamples);
    speedSamples[0] = GetVectorLength(displacement) / frame * 3.6f;
    float sum = 0.0f;
    for (float s : speedSamples)
        sum += s;
    // 0.025 is 1/40, which makes this a mean over 40 samples; the factor has to follow
    // kSpeedSamples.
    averageSpeed = sum * 0.025f;
}

// Blur starts above speed 70 and is full at 120; at 95 it is 25 * 0.02 = 0.5. The absolute value
// lets reversing count too, and views that do not follow a car get none.
void CWorldCamera::UpdateMotionBlur()
{
    CarView player;
    CVehicle* playerCar = PlayerCar();
    if (mode >= kModeDriver && mode <= kModeFarChase && playerCar && ReadCar(playerCar, &player))
        g_Render.motionBlur = std::clamp((std::fabs(player.speed) - 70.0f) * 0.02f, 0.0f, 1.0f);
    else
        g_Render.motionBlur = 0.0f;
}

int CWorldCamera::FadeAlpha() const
{
    if (fadeState == kFadeNone)
        return 0;
    // A fade of no length is over at once.
    const float p = fadeDuration > 0.0f ? std::min(100.0f, fadeElapsed / fadeDuration * 100.0f) : 100.0f;
    if (fadeState == kFadeOut)
        return p > 0.0f ? static_cast<int>(p * 2.55f) : 0;
    return p < 100.0f ? static_cast<int>(255.0f - p * 2.55f) : 0;
}

void CWorldCamera::UpdateFade()
{
    if (fadeState == kFadeNone)
        return;
    // The time before this frame decides whether the volume is still set, so that a finished fade
    // stops overriding it.
    const float before = fadeElapsed;
    fadeElapsed += g_GameTimer.realFrameTime;
    const int alpha = FadeAlpha();
    // Alpha goes into the top byte over black: 127 becomes 0x7F000000, about half see-through.
    if (alpha > 0)
        DrawScreenRect(kFadeLeft, kFadeTop, kFadeRight, kFadeBottom, static_cast<D3DCOLOR>(alpha) << 24);
    // The frame that passes the end still sets the final level, so a fade always ends at 0 or 100.
    if (fadeAudio && before <= fadeDuration) {
        const float p = fadeDuration > 0.0f ? std::min(100.0f, fadeElapsed / fadeDuration * 100.0f) : 100.0f;
        SetMasterVolume(static_cast<int>(fadeState == kFadeOut ? 100.0f - p : p));
    }
}

// Every row is formatted into the one line buffer and must be printed before the next overwrites
// it. Rows are placed by call order alone, so adding one pushes the later rows down.
void CWorldCamera::DrawDebugInfo()
{
    if (!g_DebugOut)
        return;
    // Turned off ahead of the overlay's drawing and not turned back on here.
    g_Render.SetFogEnable(0);
    DrawScreenRect(0.0f, 0.0f, 115.0f, 180.0f, kOverlayPanelColour);
    OverlayCounts counts;
    ReadOverlayCounts(&counts);
    const float step = OverlayTextHeight(kOverlayTextSize);
    float y = 0.0f;
    char line[128];
    const auto print = [&](const char* text) {
        PrintOverlayText(0.0f, y, text, kOverlayTextColour, kOverlayTextSize);
        y += step;
    };
    std::snprintf(line, sizeof line, "FPS: %.0f", g_Render.GetFPS());
    print(line);
    std::snprintf(line, sizeof line, "FPF (main)  : %d", g_Render.triangleCount[0]);
    print(line);
    std::snprintf(line, sizeof line, "FPF (water) : %d", g_Render.triangleCount[1]);
    print(line);
    std::snprintf(line, sizeof line, "FPF (cube)  : %d", g_Render.triangleCount[2]);
    print(line);
    std::snprintf(line, sizeof line, "FPF (shadow): %d", g_Render.triangleCount[3]);
    print(line);
    std::snprintf(line, sizeof line, "Inner/visible land parts: %d/%d", counts.innerLand, counts.visibleLand);
    print(line);
    std::snprintf(line, sizeof line, "Closed water parts: %d", counts.closedWater);
    print(line);
    std::snprintf(line, sizeof line, "Inner/visible grass fields: %d/%d", counts.innerGrass, counts.visibleGrass);
    print(line);
    std::snprintf(line, sizeof line, "Inner/visible trees fields: %d/%d", counts.innerTrees, counts.visibleTrees);
    print(line);
    std::snprintf(line, sizeof line, "Eye: X%.0f, Y%.0f, Z%.0f", eye.x, eye.y, eye.z);
    print(line);
    std::snprintf(line, sizeof line, "Avrg speed: %0.f", averageSpeed);
    print(line);
    std::snprintf(line, sizeof line, "Time speed: %.2f", g_GameTimer.timeScale);
    print(line);
    std::snprintf(line, sizeof line, "Lights: %d", counts.lights);
    print(line);
    std::snprintf(line, sizeof line, "Vehicles on area: %d(%d)", counts.vehicles, counts.vehiclesTotal);
    print(line);
    std::snprintf(line, sizeof line, "Humans on area: %d(%d)", counts.humans, counts.humansTotal);
    print(line);
    std::snprintf(line, sizeof line, "Collision objects: %d", counts.collisionObjects);
    print(line);
    std::snprintf(line, sizeof line, "Active objects: %d", counts.activeObjects);
    print(line);
    if (PlayerCar()) {
        std::snprintf(line, sizeof line, "  Whells in contact: %i", counts.wheelsInContact);
        print(line);
        std::snprintf(line, sizeof line, "  EngineForce: %i, Speed: %i", counts.engineForce, counts.carSpeed);
        print(line);
        std::snprintf(line, sizeof line, "  BrakingForce: %i, Speed: %i", counts.brakingForce, counts.carSpeed);
        print(line);
    }
}

// Returns 1 when in doubt: a large box near a corner of the view can lie outside without being
// wholly behind a single plane, and it still counts as visible.
int CWorldCamera::IsBoxVisible(const D3DXVECTOR3 corners[8]) const
{
    // A box is out when all its corners are behind one plane: one corner in front clears that plane.
    for (const D3DXPLANE& plane : planes) {
        int i = 0;
        while (i < 8 && D3DXPlaneDotCoord(&plane, &corners[i]) < 0.0f)
            ++i;
        if (i == 8)
            return 0;
    }
    return 1;
}

int CWorldCamera::IsSphereVisible(const D3DXVECTOR3* centre, float radius) const
{
    // Culls slightly early: a sphere of radius 10 goes once its centre is more than 9 units
    // outside a plane.
    for (const D3DXPLANE& plane : planes)
        if (D3DXPlaneDotCoord(&plane, centre) < -0.9f * radius)
            return 0;
    return 1;
}

// x and y are written in virtual screen units even when the result is 0. depth, if wanted, is the
// distance along the view direction.
int CWorldCamera::WorldToScreen(float* x, float* y, const D3DXVECTOR3* point, float* depth) const
{
    const D3DXVECTOR3 offset = *point - eye;
    D3DXVECTOR3 turned;
    D3DXVec3TransformNormal(&turned, &offset, &view);
    if (depth)
        *depth = turned.z;
    const D3DVIEWPORT9 vp = CurrentViewport();
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    D3DXVECTOR3 screen;
    D3DXVec3Project(&screen, point, &vp, &projection, &view, &identity);
    *x = screen.x / g_Render.scaleX;
    *y = screen.y / g_Render.scaleY;
    // The depth test is needed because a point behind the eye can still project inside the screen.
    // Bounds are tested in real pixels, before the scaling.
    return turned.z >= 0.0f && screen.x >= 0.0f && screen.x < g_Render.screenWidth && screen.y >= 0.0f &&
                   screen.y < g_Render.screenHeight
               ? 1
               : 0;
}

// Depth 1 puts the point on the far plane, so the line from the eye to it is the ray through that
// screen position. Passing world gives the point in that object's own space.
void CWorldCamera::ScreenToWorld(float x, float y, D3DXVECTOR3* out, const D3DXMATRIX* world) const
{
    const D3DVIEWPORT9 vp = CurrentViewport();
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    const D3DXVECTOR3 screen(x * g_Render.scaleX, y * g_Render.scaleY, 1.0f);
    D3DXVec3Unproject(out, &screen, &vp, &projection, &view, world ? world : &identity);
}

// Takes edges in virtual units and stores a size in pixels: with a scale of 2, left 100 and right
// 500 give X 200 and Width 800. right and bottom must not be less than left and top, since the
// fields are unsigned.
void CWorldCamera::SetViewport(float left, float top, float right, float bottom)
{
    D3DVIEWPORT9 vp;
    vp.X = static_cast<DWORD>(left * g_Render.scaleX);
    vp.Y = static_cast<DWORD>(top * g_Render.scaleY);
    vp.Width = static_cast<DWORD>(right * g_Render.scaleX - left * g_Render.scaleX);
    vp.Height = static_cast<DWORD>(bottom * g_Render.scaleY - top * g_Render.scaleY);
    vp.MinZ = 0.0f;
    vp.MaxZ = 1.0f;
    if (g_Render.device)
        g_Render.device->SetViewport(&vp);
}

void CWorldCamera::ReleaseFont() { ReleaseOverlayFont(); }

void CWorldCamera::DrawScreenRect(float left, float top, float right, float bottom, D3DCOLOR colour)
{
    DrawRect(left, top, right, bottom, colour, -1);
}

void CWorldCamera::LoadOverlayFont() { debugFont.Load(kOverlayFont); }
void CWorldCamera::ReleaseOverlayFont() { debugFont.Release(); }
float CWorldCamera::OverlayTextHeight(float size) { return debugFont.GetTextHeight(size); }

void CWorldCamera::PrintOverlayText(float x, float y, const char* text, D3DCOLOR colour, float size)
{
    debugFont.PrintText(x, y, text, colour, size, 0);
}

// Without an effect the value is dropped, not kept for later, so ApplyView has to run again once
// an effect is there.
void CWorldCamera::SetEffectMatrix(const char* name, const D3DXMATRIX& m)
{
    if (g_Render.effect)
        g_Render.effect->SetMatrix(name, &m);
}

void CWorldCamera::SetEffectVector(const char* name, const D3DXVECTOR4& v)
{
    if (g_Render.effect)
        g_Render.effect->SetVector(name, &v);
}

// Falls back to identity when there is no current camera, so out always holds a usable matrix.
D3DXMATRIX* GetViewProjectionMatrix(D3DXMATRIX* out)
{
    if (const CWorldCamera* c = CurrentCamera())
        *out = c->view * c->projection;
    else
        D3DXMatrixIdentity(out);
    return out;
}

// world is read in both branches and must not be null. The product is formed before it is stored,
// so out may be the same matrix as world.
D3DXMATRIX* GetWorldViewMatrix(D3DXMATRIX* out, const D3DXMATRIX* world)
{
    if (const CWorldCamera* c = CurrentCamera())
        *out = *world * c->view;
    else
        *out = *world;
    return out;
}

// With row vectors the leftmost matrix acts first: world, then view, then projection. Without a
// camera, out is just world.
D3DXMATRIX* GetWorldViewProjectionMatrix(D3DXMATRIX* out, const D3DXMATRIX* world)
{
    if (const CWorldCamera* c = CurrentCamera())
        *out = *world * c->view * c->projection;
    else
        *out = *world;
    return out;
}
