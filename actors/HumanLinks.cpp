// The pedestrians' calls into other components: the vehicle manager's density map, traffic centre, car
// list and race state, the audio's cries, the HUD and the director. Each is called from here only.

#include "actors/HumanManager.h"
#include "actors/VehicleManager.h"
#include "audio/AudioManager.h"
#include "game/EventDirector.h"
#include "game/PlayerStats.h"
#include "interface/HUD.h"

float CHumanManager::TrafficDensity(const D3DXVECTOR3& point) { return g_VehicleManager.GetTrafficDensity(point); }
D3DXVECTOR3 CHumanManager::TrafficCentre() { return g_VehicleManager.trafficCentre; }
CVehicle* CHumanManager::FindNearestCar(const D3DXVECTOR3& point, float radius)
{
    return g_VehicleManager.FindNearestCar(point, radius, nullptr, nullptr);
}
int CHumanManager::RaceRunning() { return g_VehicleManager.raceRunning; }
int CHumanManager::RaceRoute(const D3DXVECTOR3** points)
{
    *points = g_VehicleManager.raceRoute;
    return g_VehicleManager.raceRouteCount;
}
int CHumanManager::NewGameIntroRunning() { return g_Director.event == EVENT_NEW_GAME; }
void CHumanManager::PlayCry(int sex, CHuman* human) { g_AudioManager.PlayCry(sex, human); }
void CHumanManager::ReleaseCrySounds(int sex, CHuman* human) { g_AudioManager.ReleaseCrySounds(sex, human); }

void CHumanManager::OfferRide(CHuman* human)
{
    g_TaxiJob.passenger = human;
    g_HUD.SetQuestionBar(1);
}

// The HUD's speaker and waiting passenger, the intro's people and the taxi job's passenger.
void CHumanManager::ForgetHuman(CHuman* human)
{
    g_HUD.ForgetObject(human);
    CEventDirector::ForgetHuman(human);
    if (g_TaxiJob.passenger == human)
        g_TaxiJob.passenger = nullptr;
}
