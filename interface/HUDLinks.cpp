// The HUD's calls into other components: the race record and the vehicle manager's lists, the event
// director, the sounds (the audio manager), the waiting passenger, the car damage, the info screens, the
// menu's hider picture, the world's size and the shops' places for the map. Each is called from here only.

#include "interface/HUD.h"
#include "world/InfoScreen.h"

#include "actors/Human.h"
#include "actors/RaceInfo.h"
#include "actors/Vehicle.h"
#include "actors/VehicleManager.h"
#include "audio/AudioManager.h"
#include "engine/App.h"
#include "engine/D3DRender.h"
#include "engine/WorldCamera.h"
#include "game/EventDirector.h"
#include "game/Game.h"
#include "game/PlayerStats.h"
#include "world/SceneObject.h"
#include "world/Landscape.h"
#include "world/SceneObjectManager.h"

#include <algorithm>
#include <cstring>

bool CHUD::ReadRace(RaceView* out)
{
    const CVehicleManager& m = g_VehicleManager;
    if (m.raceRouteCount <= 0)
        return false;
    out->offered = !m.raceRunning;
    out->running = m.raceRunning;
    out->timed = g_RaceInfo.timed;
    out->elapsed = g_RaceInfo.elapsed;
    out->targetTimes[0] = g_RaceInfo.targetTime1;
    out->targetTimes[1] = g_RaceInfo.targetTime2;
    out->targetTimes[2] = g_RaceInfo.targetTime3;
    out->routeLength = g_RaceInfo.routeLength;
    out->racerCount = g_RaceInfo.racerCount;
    out->start = m.raceRoute[0];
    out->finish = m.raceRoute[m.raceRouteCount - 1];
    return true;
}
int CHUD::RaceParticipants(CVehicle** out, int capacity)
{
    const int n = std::min({g_RaceInfo.participantCount, capacity, kMaxRaceParticipants});
    int k = 0;
    for (int i = 0; i < n; ++i)
        if (g_VehicleManager.participants[i])
            out[k++] = g_VehicleManager.participants[i];
    return k;
}
void CHUD::FinishRace() { g_VehicleManager.FinishRace(); }
int CHUD::RaceRouteCount() { return g_VehicleManager.raceRouteCount; }
const PlayerStats& CHUD::RaceStartStats() { return g_RaceStartStats; }
int CHUD::PoliceCars(CVehicle** out, int n)
{
    int k = 0;
    for (int i = 0; i < g_VehicleManager.carCount && k < n; ++i)
        if (g_VehicleManager.cars[i] && g_VehicleManager.cars[i]->role == ROLE_POLICE)
            out[k++] = g_VehicleManager.cars[i];
    return k;
}
int CHUD::DirectorEvent() { return g_Director.event; }
// The exit is the director's too: it saves, unloads the world and shows the menu (it has no car).
void CHUD::StartDirectorEvent(int event, CVehicle* car)
{
    g_Director.StartEvent(event, event == kEventExit ? nullptr : car, nullptr);
}
CGameSound* CHUD::LoadSound(const char* name) { return g_AudioManager.LoadSound(name, SOUND_STEREO_SHARED, 1, 10); }
void CHUD::FreeSound(CGameSound* sound) { g_AudioManager.FreeSound(&sound); }
void CHUD::PlaySound(CGameSound* sound)
{
    if (sound)
        sound->Play(0);
}
void CHUD::RestartApplause()
{
    g_AudioManager.PlayVoice(VOICE_APPLAUSE, 0);
    g_AudioManager.PlayVoice(VOICE_APPLAUSE, 1);
}
void CHUD::SetApplauseVolume(float percent) { g_AudioManager.SetVoiceVolume(VOICE_APPLAUSE, percent); }
bool CHUD::PassengerPosition(D3DXVECTOR3* out)
{
    if (!g_TaxiJob.passenger)
        return false;
    *out = g_TaxiJob.passenger->Position();
    return true;
}
bool CHUD::PassengerKnockedDown() { return g_TaxiJob.passenger && g_TaxiJob.passenger->ragDoll; }
// The passenger asks again once its wait passes 2 s.
void CHUD::DeclinePassenger()
{
    if (g_TaxiJob.passenger)
        g_TaxiJob.passenger->waitTimer = -4.0f;
}
float CHUD::BodyDeformation(CVehicle* car) { return car ? car->GetDeformation() : 0.0f; }
float CHUD::OverallDamage(CVehicle* car) { return car ? car->GetDamage() : 0.0f; }
void CHUD::RenderInfoScreens() { g_InfoScreenManager.Render(); }
// The menu loads the hider picture; until it does the bar darkens the screen untextured.
int CHUD::BackHiderTexture()
{
    return g_Render.textures.FindTexture("Data/Interface/GameMenu/Backgrounds/BackHider.dds");
}

std::int32_t CHUD::CarPrice(CVehicle* car, int applyDamage) { return car ? car->GetPrice(applyDamage) : 0; }
std::int32_t CHUD::CarRepairCost(CVehicle* car) { return car ? car->GetRepairCost() : 0; }
// The car's repair and paint behaviours play the work and apply the repair when they end; the paint behaviour
// reads its colour slot from stuckTimer.
void CHUD::StartCarWork(CVehicle* car, int mode, float repairFraction, int paintSlot)
{
    if (!car || (mode != AI_REPAIR && mode != AI_PAINT))
        return;
    // A paid repair still running is not lost to the next job: an upgrade's work keeps its fraction, and a paint
    // job that cuts it short applies it first.
    const float pending = car->aiMode == AI_REPAIR ? car->repairFraction : 0.0f;
    if (pending > 0.0f && mode == AI_PAINT)
        car->Repair(pending);
    car->SetAIMode(static_cast<AIMode>(mode));
    if (mode == AI_REPAIR)
        car->repairFraction = std::max(repairFraction, pending);
    else
        car->stuckTimer = paintSlot ? 1.0f : 0.0f;
}
void CHUD::UpgradeCar(CVehicle* car, int part)
{
    if (!car || part < 0 || part > 3 || car->upgradeLevels[part] >= 3)
        return;
    car->upgradeLevels[part] += 1;
    car->UpdatePerformance(1);
    if (part >= 2)
        car->RebuildChassis();
}
void CHUD::RecreatePaintTexture(CVehicle* car)
{
    if (car)
        g_Render.textures.CreateColorTexture(&car->paintTexture, car->paintColour1, 8);
}
// The player's car and a display car change places: in the car list (the player's car stays first), on the
// dealer's forecourt and in the dealer's list, so each car has one owner.
bool CHUD::SwapPlayerCar(CSceneObject* dealer, CVehicle* bought)
{
    CVehicle* old = g_PlayerCar;
    if (!dealer || !bought || !old || bought == old)
        return false;
    CVehicle* player = old;
    dealer->SwapShopCar(&bought, &player);
    if (player != bought)
        return false; // the car was not the dealer's
    g_VehicleManager.SwapCars(&old, &bought);
    old->shopOwner = dealer;
    bought->shopOwner = nullptr;
    g_PlayerCar = bought;
    return true;
}
void CHUD::SetDealerCarsActive(CSceneObject* dealer, int on)
{
    if (dealer)
        dealer->SetShopCarsActive(on);
}
void CHUD::ReturnToPlayer()
{
    CVehicle* car = g_PlayerCar;
    if (!car)
        return;
    car->controller = CONTROL_PLAYER;
    car->handbrake = 0;
    CWorldCamera* camera = g_Game.currentCamera;
    if (!camera)
        return;
    int mode = camera->previousMode;
    if (mode < CWorldCamera::kModeDriver || mode > CWorldCamera::kModeFarChase)
        mode = CWorldCamera::kModeNearChase;
    camera->SetTarget(car);
    camera->SetMode(mode, car);
}
void CHUD::ShowTraderCar(CVehicle* car)
{
    CWorldCamera* camera = g_Game.currentCamera;
    const D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
    if (!camera)
        return;
    if (!car) {
        CVehicle* own = g_PlayerCar;
        if (!own)
            return;
        const D3DXVECTOR3 p(own->world._41, own->world._42, own->world._43);
        const D3DXVECTOR3 eye = p + D3DXVECTOR3(-5.0f, 4.0f, 0.0f);
        camera->SetTarget(own);
        camera->StartTransition(&eye, &p, 0.5f, &up, 0.35f, 0);
        return;
    }
    const D3DXVECTOR3 p(car->world._41, car->world._42, car->world._43);
    const D3DXVECTOR3 eye = p + D3DXVECTOR3(-3.5f, 2.5f, 0.0f);
    const D3DXVECTOR3 at = p - D3DXVECTOR3(0.0f, 2.0f, 0.0f);
    camera->SetTarget(nullptr);
    camera->StartTransition(&eye, &at, 0.5f, &up, 0.35f, 0);
}
float CHUD::WorldSize() { return g_Landscape.worldSize; }
std::uint32_t CHUD::ShopPoints(int traders, const float (**points)[3])
{
    const CSceneObjectManager& m = g_SceneObjectManager;
    *points = traders ? m.traderPoints : m.workShopPoints;
    return traders ? m.traderPointCount : m.workShopPointCount;
}
// The next shop check comes 4.5 s later.
void CHUD::HoldShopCheck() { g_SceneObjectManager.shopTimer = -4.0f; }
void CHUD::SaveGame() { g_Game.SaveGame(); }
