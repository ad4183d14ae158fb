// The manager's calls into the car's own drawing, the interface and the street races: each group of the
// body, the wheels and the effect sections the passes draw.

#include "actors/VehicleManagerLinks.h"

#include "actors/VehicleManager.h"
#include "engine/LightManager.h"
#include "interface/HUD.h"
#include "world/EffectSections.h"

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

// The street races fill these in; until then there is never a race to clear, step or leave.
void CVehicleManager::ClearRace()
{
    raceRouteCount = 0;
    raceRunning = 0;
    placeOffset = 0;
    finishCrowdPlaced = 0;
    std::fill(std::begin(participants), std::end(participants), nullptr);
}
void CVehicleManager::RemoveRacer(CVehicle* car)
{
    if (!car)
        return;
    car->role = ROLE_TRAFFIC;
    car->SetAIMode(AI_TRAFFIC);
}
void CVehicleManager::UpdateRaces() {}
