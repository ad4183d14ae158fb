// The pedestrians' calls into other components: the audio's cries, and, joining later, the vehicle
// manager's density map, traffic centre, car list and race state, and the director's intro. Each is called
// from here only, so the component fills in its line when it lands.

#include "actors/HumanManager.h"
#include "actors/Vehicle.h"
#include "audio/AudioManager.h"
#include "engine/MathHelpers.h"
#include "game/Game.h"
#include "game/PlayerStats.h"
#include "interface/HUD.h"
#include "world/Landscape.h"

// CVehicleManager::GetTrafficDensity; until the density map is read the whole city counts as busy.
float CHumanManager::TrafficDensity(const D3DXVECTOR3&) { return 1.0f; }

// CVehicleManager::trafficCentre: 24 ahead of the camera on the ground.
D3DXVECTOR3 CHumanManager::TrafficCentre()
{
    const CWorldCamera* camera = g_Game.currentCamera;
    if (!camera)
        return D3DXVECTOR3(0, 0, 0);
    D3DXVECTOR3 ahead = camera->at - camera->eye;
    ahead.y = 0.0f;
    if (ahead.x == 0.0f && ahead.z == 0.0f)
        ahead.z = 1.0f;
    NormalizeVector(&ahead, &ahead);
    D3DXVECTOR3 centre = camera->eye + ahead * 24.0f;
    const float point[3] = {centre.x, 0.0f, centre.z};
    centre.y = g_Landscape.GetExactAltitude(point);
    return centre;
}

// CVehicleManager::FindNearestCar (point, radius, no exclusion, from the start); the player's car is the
// only car until the car list lands.
CVehicle* CHumanManager::FindNearestCar(const D3DXVECTOR3& point, float radius)
{
    CVehicle* car = g_PlayerCar;
    if (!car)
        return nullptr;
    return GetDistance(&point, &car->bodyPosition) - car->boundRadius < radius ? car : nullptr;
}

int CHumanManager::RaceRunning() { return 0; }               // CVehicleManager::raceRunning
int CHumanManager::RaceRoute(const D3DXVECTOR3**) { return 0; } // CVehicleManager::raceRoute, raceRouteCount
int CHumanManager::NewGameIntroRunning() { return 0; }       // g_Director.event == EVENT_NEW_GAME
void CHumanManager::PlayCry(int sex, CHuman* human) { g_AudioManager.PlayCry(sex, human); }
void CHumanManager::ReleaseCrySounds(int sex, CHuman* human) { g_AudioManager.ReleaseCrySounds(sex, human); }

void CHumanManager::OfferRide(CHuman* human)
{
    g_TaxiJob.passenger = human;
    g_HUD.SetQuestionBar(1);
}

// The HUD's speaker and waiting passenger and the taxi job's passenger.
void CHumanManager::ForgetHuman(CHuman* human)
{
    g_HUD.ForgetObject(human);
    if (g_TaxiJob.passenger == human)
        g_TaxiJob.passenger = nullptr;
}
