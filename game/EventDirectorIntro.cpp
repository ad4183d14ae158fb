// The intros: a new game's, where the crashed car limps to the garage on its AI, the mechanic and the driver
// talk it over and the car is the player's; and a loaded game's short one at the garage.

#include "game/EventDirector.h"

#include "actors/Human.h"
#include "actors/Vehicle.h"
#include "engine/WorldCamera.h"
#include "game/GameTimer.h"
#include "game/PlayerStats.h"
#include "interface/HUD.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cstdio>

namespace {
// Stages two openings as separate steps, with nothing here deciding when each one runs. In a new
// game, StartIntro puts a route into the car and hands it to the traffic AI; later steps read that
// route to move the car ahead, shorten its path and test for arrival, so they need StartIntro
// first. IntroShowLine picks its speaker from the two people placed earlier. Both openings spawn
// the car with CONTROL_NONE and end by giving the player control.
const D3DXVECTOR3 kUp(0.0f, 1.0f, 0.0f);
constexpr int kTintBlue = 0, kTintRed = 3; // rows of g_HumanTints
} // namespace

// The intro: the crashed car is driven by its AI to the garage.
void CEventDirector::StartIntro(CVehicle* car)
{
    g_GameTimer.Init();
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f}, yellow[4] = {1.0f, 1.0f, 0.0f, 1.0f};
    std::copy(red, red + 4, car->paintColour1);
    std::copy(yellow, yellow + 4, car->paintColour2);
    car->paintFinish = 80;
    D3DXVECTOR3 position(-215.0f, 30.0f, -459.0f), lookAt(-200.0f, 30.0f, -474.0f), up = kUp;
    car->Spawn(&position, &lookAt, &up, CONTROL_NONE, ROLE_PLAYER, 1);
    std::uint32_t count = 0;
    // Three points must exist to be shifted and one slot must stay free for the point added below,
    // hence both limits. A failed search or an unfit length leaves a route of no points.
    if (FindRoadRoute(position, lookAt, D3DXVECTOR3(-86.0f, 17.0f, -383.0f), car->route, kMaxRoutePoints, &count) &&
        count >= 3 && count < kMaxRoutePoints) {
        car->route[count - 1] += D3DXVECTOR3(8.0f, 1.0f, 6.0f);
        car->route[count - 2] += D3DXVECTOR3(4.0f, 1.0f, 4.0f);
        car->route[count - 3] += D3DXVECTOR3(0.0f, 1.0f, 2.0f);
        // The added point runs past the end by half the last segment: with the last two points at
        // x 10 and 14, it lies at x 16.
        car->route[count] = car->route[count - 1] + (car->route[count - 1] - car->route[count - 2]) * 0.5f;
        ++count;
    } else {
        count = 0;
    }
    car->routeCount = count;
    car->routeIndex = 0;
    car->SetAIMode(AI_TRAFFIC);
    car->AddRandomDamage(20, 1.0f); // the crash it limps away from
    car->engineDamage = 0.5f;
    for (float& w : car->wheelDamage)
        w = 0.5f;
    car->UpdatePerformance(1);
    if (CWorldCamera* camera = Camera()) {
        const D3DXVECTOR3 at = CarPosition(car), eye(-145.0f, 20.0f, -455.0f);
        camera->SetEyeAtUp(D3DXVECTOR3(-145.0f, 25.0f, -485.0f), at, kUp);
        camera->StartTransition(&eye, &at, 20.0f, nullptr, 0.0f, 0);
        camera->SetTarget(car);
        camera->StartFadeIn(2.0f, 1);
    }
    StreamLandscape();
}
int CEventDirector::IntroRouteLength(CVehicle* car) { return static_cast<int>(car->routeCount); }
int CEventDirector::IntroRouteIndex(CVehicle* car) { return static_cast<int>(car->routeIndex); }
void CEventDirector::IntroPlaceMechanic(CVehicle* car)
{
    // Each of the two people stands on the spot the other looks at, so they face each other once
    // IntroPlaceDriver has run.
    g_IntroMechanic =
        AddIntroPerson(D3DXVECTOR3(-81.0f, 17.0f, -379.0f), D3DXVECTOR3(-83.0f, 17.0f, -381.0f), kTintBlue);
    // The car jumps ahead to point 52, faces 53 and drives on from 54, so the route needs at least
    // 55 points.
    D3DXVECTOR3 p = car->route[52] + D3DXVECTOR3(0.0f, 0.25f, 0.0f), t = car->route[53] + D3DXVECTOR3(0.0f, 0.25f, 0.0f);
    D3DXVECTOR3 up = kUp;
    car->Spawn(&p, &t, &up, CONTROL_NONE, ROLE_PLAYER, 0);
    car->routeIndex = 54;
    // A rolling start that covers two segments per second: points 4 units apart on a straight give
    // 8 units per second.
    const D3DXVECTOR3 v = car->route[54] - car->route[52];
    if (car->body)
        car->body->setLinearVelocity(btVector3(v.x, v.y, v.z));
    car->speedKmh = 25.0f;
    if (CWorldCamera* camera = Camera()) {
        const D3DXVECTOR3 at = CarPosition(car), eye(-95.0f, 26.0f, -391.0f);
        camera->SetEyeAtUp(D3DXVECTOR3(-86.0f, 19.0f, -383.0f), at, kUp);
        camera->StartTransition(&eye, &at, 8.0f, nullptr, 0.0f, 0);
        camera->StartFadeIn(1.0f, 1);
    }
}
// Makes point 65 the last one, which is then the point IntroCarArrived measures to.
void CEventDirector::IntroHoldRoute(CVehicle* car) { car->routeCount = 66; }
int CEventDirector::IntroCarArrived(CVehicle* car)
{
    const D3DXVECTOR3 d = CarPosition(car) - car->route[car->routeCount - 1];
    // The AI must have left traffic mode and the car be within 4 units of the last point (16 is
    // the square). The route must hold at least one point.
    return car->aiMode != AI_TRAFFIC && d.x * d.x + d.y * d.y + d.z * d.z <= 16.0f;
}
void CEventDirector::IntroPlaceDriver()
{
    g_IntroDriver = AddIntroPerson(D3DXVECTOR3(-83.0f, 17.0f, -381.0f), D3DXVECTOR3(-81.0f, 17.0f, -379.0f), kTintRed);
}
void CEventDirector::IntroFreeCamera()
{
    if (CWorldCamera* camera = Camera()) {
        camera->SetTarget(nullptr);
        // The transition's goal is the present view, so the camera stays where it is after letting
        // go of the car.
        const D3DXVECTOR3 eye = camera->eye, at = camera->at;
        camera->StartTransition(&eye, &at, 1.0f, nullptr, 0.0f, 0);
    }
}
// Even lines are the mechanic's, odd ones the driver's; the camera swings round whoever speaks.
void CEventDirector::IntroShowLine(int line)
{
    const bool mechanic = line % 2 == 0;
    char caption[64];
    if (mechanic)
        std::snprintf(caption, sizeof caption, "Mechanical engineer:");
    else
        std::snprintf(caption, sizeof caption, "%s:", g_PlayerName);
    CHuman* speaker = mechanic ? g_IntroMechanic : g_IntroDriver;
    ShowDialog(line, speaker, caption, 20.0f);
    CWorldCamera* camera = Camera();
    // If a person could not be added, the line is still shown and the camera keeps its view.
    if (!speaker || !camera)
        return;
    const D3DXVECTOR3 at = speaker->Position(), eye = at + D3DXVECTOR3(-6.0f, 15.0f, -6.0f);
    camera->StartTransition(&eye, &at, 1.0f, &kUp, mechanic ? 0.25f : -0.25f, 0);
}
void CEventDirector::IntroEnd(CVehicle*)
{
    RemoveAllHumans();
    FadeIn(2.0f, 1);
    if (CWorldCamera* camera = Camera())
        camera->SetMode(CWorldCamera::kModeFarChase, g_PlayerCar);
    if (g_PlayerCar)
        GiveControl(g_PlayerCar);
    g_PlayerStats.wantedLevel = 0.0f;
    g_PlayerStats.bustedTimer = 0.0f;
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    ShowMessage(MSG_CONTROLS_HELP, 10.0f, white, 0.325f);
}

// The loaded game's start: the car put down in front of the garage, the camera swinging in.
void CEventDirector::StartContinue(CVehicle* car)
{
    FadeIn(2.0f, 1);
    D3DXVECTOR3 position(461.0f, 17.0f, -1054.0f), lookAt(400.0f, 17.0f, -1254.0f), up = kUp;
    car->Spawn(&position, &lookAt, &up, CONTROL_NONE, ROLE_PLAYER, 1);
    car->ResetControls();
    if (CWorldCamera* camera = Camera()) {
        camera->SetMode(CWorldCamera::kModeFixedEye, car);
        camera->SetEyeAtUp(D3DXVECTOR3(501.0f, 9.0f, -1174.0f), CarPosition(car), kUp);
        const D3DXVECTOR3 eye(451.0f, 19.0f, -1061.5f), at = CarPosition(car);
        camera->StartTransition(&eye, &at, 5.0f, nullptr, 0.0f, 0);
    }
}
void CEventDirector::ContinueEnd(CVehicle* car)
{
    // Without a camera only the view change is skipped; the player still gets the car.
    if (CWorldCamera* camera = Camera())
        camera->SetMode(camera->previousMode, car);
    GiveControl(car);
}
