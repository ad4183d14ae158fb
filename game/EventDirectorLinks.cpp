// The director's calls into the camera, the HUD, the cars and the races, the pedestrians, the voices and
// music, the profile save and the menu. Each is called from here only.

#include "game/EventDirector.h"

#include "actors/Human.h"
#include "actors/HumanManager.h"
#include "actors/Vehicle.h"
#include "actors/VehicleManager.h"
#include "audio/AudioManager.h"
#include "engine/D3DRender.h"
#include "engine/MathHelpers.h"
#include "engine/MeshContainer.h"
#include "engine/WorldCamera.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "game/PlayerStats.h"
#include "game/Profile.h"
#include "interface/GameMenu.h"
#include "interface/HUD.h"
#include "world/Landscape.h"
#include "world/RouteGrid.h"
#include "world/SceneObject.h"
#include "world/SceneObjectManager.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
constexpr int kShopPointList = 9; // the entrance, then a trader's display places
CWorldCamera* Camera() { return g_Game.currentCamera; }
D3DXVECTOR3 CarPosition(const CVehicle* car) { return D3DXVECTOR3(car->world._41, car->world._42, car->world._43); }
const D3DXVECTOR3 kUp(0.0f, 1.0f, 0.0f);

// A camera in the driver's seat is lifted first so the orbit does not start inside the car.
void RaiseDriverEye(CWorldCamera* camera)
{
    if (camera->mode == CWorldCamera::kModeDriver)
        camera->eye.y += 1.0f;
}

constexpr int kMale = 0;
constexpr int kTintBlue = 0, kTintRed = 3; // rows of g_HumanTints

// One of the intro's two people, standing still and dressed in one colour: tinted layers where the device
// takes per-stage constants, else the pre-tinted copies of one of the two male variants per layer.
CHuman* AddIntroPerson(const D3DXVECTOR3& position, const D3DXVECTOR3& lookAt, int tint)
{
    CHuman* h = g_HumanManager.AddHuman(g_HumanModelPaths[kMale], kMale);
    if (!h)
        return nullptr;
    h->PlaceAt(&position, &lookAt);
    h->SetAction(ACTION_IDLE);
    if (g_Render.perStageConstant) {
        for (float* layer : {h->shirtTint, h->pantsTint, h->bootsTint})
            std::copy(g_HumanTints[tint], g_HumanTints[tint] + 4, layer);
    } else {
        IDirect3DTexture9** layers[3] = {&h->shirtVariant, &h->pantsVariant, &h->bootsVariant};
        IDirect3DTexture9* const* tables[3] = {g_HumanManager.shirtVariants, g_HumanManager.pantsVariants,
                                               g_HumanManager.bootsVariants};
        for (int layer = 0; layer < 3; ++layer)
            *layers[layer] = tables[layer][(std::rand() % 2 + kMale * 2) * 7 + tint];
    }
    return h;
}

void DeleteTaxiMarker()
{
    if (g_TaxiMarker)
        g_SceneObjectManager.DeleteObject(g_TaxiMarker);
    g_TaxiMarker = nullptr;
}
} // namespace

std::uint32_t CEventDirector::GameClock() { return g_GameTimer.GameMark(); }
std::uint32_t CEventDirector::RealClock() { return g_GameTimer.RealMark(); }
int CEventDirector::RaceOfferOpen() { return g_HUD.raceOfferOpen; }
int CEventDirector::RaceOfferAccepted() { return g_HUD.raceOfferAnswer == 1; }
int CEventDirector::RaceResultsConfirmed() { return g_HUD.raceResultsConfirmed; }
int CEventDirector::DialogOpen() { return g_HUD.dialogOpen; }
int CEventDirector::MessageVisible() { return g_HUD.messageVisible; }
int CEventDirector::IsCarKnown(CVehicle* car) { return g_VehicleManager.IndexOf(car) >= 0; }
int CEventDirector::CarLanded(CVehicle* car) { return car->wheelsOnGround >= kWheelCount; }

void CEventDirector::FadeOut(float seconds, int audio)
{
    if (CWorldCamera* camera = Camera())
        camera->StartFadeOut(seconds, audio);
}
void CEventDirector::FadeIn(float seconds, int audio)
{
    if (CWorldCamera* camera = Camera())
        camera->StartFadeIn(seconds, audio);
}
void CEventDirector::CameraBackToCar(CVehicle* car, int updateOffsets)
{
    CWorldCamera* camera = Camera();
    if (!camera)
        return;
    camera->SetMode(camera->previousMode, car);
    if (updateOffsets)
        camera->UpdateFollowOffsets();
}
void CEventDirector::CameraOrbitRaceOffer(CVehicle* car)
{
    CWorldCamera* camera = Camera();
    if (!camera)
        return;
    RaiseDriverEye(camera);
    D3DXVECTOR3 forward(0.0f, 0.0f, 1.0f);
    if (CSceneObject* marker = g_VehicleManager.startMarker)
        forward = D3DXVECTOR3(marker->world._31, marker->world._32, marker->world._33);
    const D3DXVECTOR3 at = CarPosition(car);
    const D3DXVECTOR3 eye = at + forward * 6.85f + D3DXVECTOR3(0.0f, 12.0f, 0.0f);
    camera->StartTransition(&eye, &at, 2.0f, &kUp, 0.5f, 0);
    camera->SetTarget(nullptr);
}
void CEventDirector::CameraOrbitRaceEnd(CVehicle* car)
{
    CWorldCamera* camera = Camera();
    if (!camera)
        return;
    RaiseDriverEye(camera);
    const D3DXVECTOR3 forward(car->world._31, car->world._32, car->world._33);
    const D3DXVECTOR3 right(car->world._11, car->world._12, car->world._13);
    const D3DXVECTOR3 offset = (forward - right) * 5.0f + D3DXVECTOR3(0.0f, 10.0f, 0.0f);
    const D3DXVECTOR3 at = CarPosition(car);
    camera->StartTransition(&offset, &at, 2.0f, &kUp, 0.5f, 1);
}
void CEventDirector::CameraStunt(CVehicle* car)
{
    CWorldCamera* camera = Camera();
    if (!camera)
        return;
    const D3DXVECTOR3 at = CarPosition(car);
    D3DXVECTOR3 p = at + D3DXVECTOR3(car->linearVelocity[0], car->linearVelocity[1], car->linearVelocity[2]) * 1.5f;
    const float r = 0.2f * static_cast<float>(std::rand() % 101);
    const float a = 0.01f * static_cast<float>(std::rand() % 201) - 1.0f;
    const float b = 0.01f * static_cast<float>(std::rand() % 201) - 1.0f;
    p.x += r * a;
    p.z += r * b;
    const float point[3] = {p.x, p.y, p.z};
    const float water = g_Landscape.worldSize == 0.0f ? 0.0f : g_Landscape.WaterLevel();
    p.y = std::max(water + 2.0f, g_Landscape.GetExactAltitude(point) + 2.0f) +
          0.04f * static_cast<float>(std::rand() % 101);
    camera->SetEyeAtUp(p, at, kUp);
    camera->SetMode(CWorldCamera::kModeFixedEye, car);
    g_Game.UpdatePeriodic(1);
}
void CEventDirector::CameraArrest(CVehicle* car)
{
    CWorldCamera* camera = Camera();
    if (!camera)
        return;
    camera->up = kUp;
    camera->SetTarget(car);
    const D3DXVECTOR3 offset(5.0f, 5.0f, 5.0f), at = CarPosition(car);
    camera->StartTransition(&offset, &at, 0.0f, &kUp, std::rand() % 2 ? 0.5f : -0.5f, 1);
}
void CEventDirector::GiveControl(CVehicle* car)
{
    car->controller = CONTROL_PLAYER;
    car->handbrake = 0;
}
void CEventDirector::ParkCar(CVehicle* car) { car->Park(); }
void CEventDirector::ResetCarControls(CVehicle* car) { car->ResetControls(); }
// The flight's righting torque, and no impact sounds until the car is down.
void CEventDirector::RightStuntCar(CVehicle* car)
{
    car->lastImpactTime = g_GameTimer.GameMark() + 2000;
    if (!car->body)
        return;
    const btTransform& t = car->body->getWorldTransform();
    const btVector3 u = t.getBasis().transpose() * (btVector3(0, 1, 0) - t.getBasis().getColumn(1));
    const float k = g_GameTimer.frameTime * 5.0f * car->mass;
    car->body->applyTorqueImpulse(t.getBasis() * btVector3(k * u.z(), 0, -k * u.x()));
}
void CEventDirector::SetTimeScale(float scale) { g_GameTimer.timeScale = scale; }
void CEventDirector::SetMotionBlur(float amount) { g_Render.motionBlur = amount; }
void CEventDirector::ShowRaceOffer(int open) { g_HUD.ShowRaceOffer(open); }
void CEventDirector::ShowRaceResults(int open) { g_HUD.ShowRaceResults(open); }
void CEventDirector::ShowMessage(int id, float seconds, const float colour[4], float scale)
{
    g_HUD.ShowMessage(id, seconds, colour, scale);
}
void CEventDirector::SetOfferCooldown(float seconds) { g_VehicleManager.offerCooldown = seconds; }
void CEventDirector::SetupRaceGrid() { g_VehicleManager.SetupRaceGrid(); }
void CEventDirector::StartRace() { g_VehicleManager.StartRace(); }
int CEventDirector::RaceRunning() { return g_VehicleManager.raceRunning; }
int CEventDirector::CarRacePlace(CVehicle* car) { return car->info.racePlace; }
void CEventDirector::SetCarRacePlace(CVehicle* car, int place) { car->info.racePlace = place; }
void CEventDirector::FinishRace() { g_VehicleManager.FinishRace(); }
void CEventDirector::ReleaseRacers() { g_VehicleManager.ReleaseRacers(); }
void CEventDirector::RemovePoliceCars() { g_VehicleManager.RemovePoliceCars(); }
void CEventDirector::SpawnSpectators() { g_HumanManager.SpawnSpectators(1); }
void CEventDirector::DisperseSpectators() { g_HumanManager.DisperseSpectators(); }
void CEventDirector::PlayVoice(int category) { g_AudioManager.PlayVoice(category, 1); }
void CEventDirector::SetMusic(int on) { g_AudioManager.SetMusic(on, nullptr, 0, 100.0f); }
void CEventDirector::SaveGame() { g_Game.SaveGame(); }
void CEventDirector::UnloadWorld() { g_Game.UnloadWorld(); }
void CEventDirector::ResumeTimer() { g_GameTimer.Resume(); }
void CEventDirector::ShowMainMenu()
{
    // The exit has just saved the game, unless the game had no profile to save it to.
    g_Menu.continueButton.enabled = g_CurrentProfile >= 0 ? 1 : 0;
    g_Menu.ShowMenu(MENU_MAIN);
}
void CEventDirector::FreeSound()
{
    if (sound)
        g_AudioManager.FreeSound(&sound);
    sound = nullptr;
}
void CEventDirector::PlayGetInCar()
{
    if (!sound)
        sound = g_AudioManager.LoadSound("Data/Audio/GetInCar.wav", SOUND_STEREO_MUSIC, 1.0f, 10.0f);
    if (sound)
        sound->Play(0);
}
int CEventDirector::TaxiPassengerPresent() { return g_TaxiJob.passenger != nullptr; }
// The passenger gets in (and leaves the street, still counted as the one passenger), and the destination is
// marked on the ground.
void CEventDirector::TaxiBoard()
{
    if (g_TaxiJob.passenger)
        g_HumanManager.RemoveHuman(g_TaxiJob.passenger);
    g_HumanManager.passengerCount += 1;
    g_TaxiJob.passenger = nullptr;
    DeleteTaxiMarker();
    const float* at = g_TaxiJob.destination;
    const float target[3] = {at[0], at[1], at[2] + 100.0f}, up[3] = {0.0f, 1.0f, 0.0f};
    g_TaxiMarker = g_SceneObjectManager.CreateObject("Data/Static/TaxiPoint/Main.obj", at, target, up, -1);
    g_TaxiJob.active = 1;
}
void CEventDirector::TaxiLeave()
{
    if (g_TaxiJob.active) {
        const float orange[4] = {1.0f, 0.75f, 0.25f, 1.0f};
        g_HUD.ShowMessage(MSG_PASSENGER_DELIVERED, 5.0f, orange, 0.375f);
    }
    g_TaxiJob = TaxiJob{};
    if (g_HumanManager.passengerCount > 0)
        g_HumanManager.passengerCount -= 1;
    DeleteTaxiMarker();
}
void CEventDirector::ClearWanted()
{
    g_PlayerStats.pursuitCount = 0;
    g_PlayerStats.wantedLevel = 0.0f;
}
void CEventDirector::RespawnOnRoad(CVehicle* car) { car->Respawn(nullptr, nullptr); }
// The car put down at the shop's entrance with the camera beside it, and the shop's panel opened.
void CEventDirector::EnterShop(CVehicle* car, void* shopObject)
{
    auto* shop = static_cast<CSceneObject*>(shopObject);
    if (!car || !shop || !shop->mesh || shop->mesh->points[kShopPointList].empty())
        return;
    const MeshPoint& entrance = shop->mesh->points[kShopPointList][0];
    const D3DXVECTOR3 local(entrance[0], entrance[1], entrance[2]);
    D3DXVECTOR3 p;
    D3DXVec3TransformCoord(&p, &local, &shop->world);
    if (car->mesh && !car->mesh->boxes[kMeshGroupCollision].empty())
        p.y -= 1.5f * car->mesh->boxes[kMeshGroupCollision][0][1];
    const D3DXVECTOR3 forward(shop->world._31, shop->world._32, shop->world._33);
    const D3DXVECTOR3 right(shop->world._11, shop->world._12, shop->world._13);
    D3DXVECTOR3 lookAt = p + forward * 50.0f, up = kUp;
    car->Spawn(&p, &lookAt, &up, CONTROL_NONE, ROLE_PLAYER, 1);
    car->handbrake = 1; // the spawn let it go: held while the panel is open, so it does not roll off a slope
    if (CWorldCamera* camera = Camera()) {
        camera->up = kUp;
        const D3DXVECTOR3 eye = p + right * 5.0f + D3DXVECTOR3(0.0f, 4.0f, 0.0f);
        camera->StartTransition(&eye, &p, 0.0f, &kUp, 0.35f, 0);
    }
    FadeIn(0.5f, 1);
    if (std::strstr(shop->modelPath, "/WorkShops"))
        g_HUD.SetWorkShop(1);
    else if (std::strstr(shop->modelPath, "/AvtoShops"))
        g_HUD.SetAvtoShop(shop);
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
    if (CWorldCamera* camera = Camera())
        camera->SetMode(camera->previousMode, car);
    GiveControl(car);
}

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
    D3DXVECTOR3 from, to;
    std::uint32_t count = 0;
    if (CRouteGrid::FindNearestWaypoint(position, lookAt, &from, kRouteLane, kRouteSidewalk, 10) &&
        CRouteGrid::FindNearestWaypoint(D3DXVECTOR3(-86.0f, 17.0f, -383.0f), from, &to, kRouteRoadLike,
                                        kRouteSidewalk, 10) &&
        CRouteGrid::FindPath(car->route, count, from, to, kRouteRoadLike, kRouteSidewalk, /*straightenPasses=*/0,
                             /*halve=*/0, /*smoothPasses=*/2, /*laneOffset=*/0.0f,
                             /*openLimit=*/kMaxRoutePoints) &&
        count >= 3 && count < kMaxRoutePoints) {
        car->route[count - 1] += D3DXVECTOR3(8.0f, 1.0f, 6.0f);
        car->route[count - 2] += D3DXVECTOR3(4.0f, 1.0f, 4.0f);
        car->route[count - 3] += D3DXVECTOR3(0.0f, 1.0f, 2.0f);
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
    g_Landscape.streamCountdown = -1.0f;
    g_Landscape.Update();
    g_Landscape.StreamSectors(g_Landscape.viewDistance);
}
int CEventDirector::IntroRouteLength(CVehicle* car) { return static_cast<int>(car->routeCount); }
int CEventDirector::IntroRouteIndex(CVehicle* car) { return static_cast<int>(car->routeIndex); }
void CEventDirector::IntroPlaceMechanic(CVehicle* car)
{
    g_IntroMechanic =
        AddIntroPerson(D3DXVECTOR3(-81.0f, 17.0f, -379.0f), D3DXVECTOR3(-83.0f, 17.0f, -381.0f), kTintBlue);
    D3DXVECTOR3 p = car->route[52] + D3DXVECTOR3(0.0f, 0.25f, 0.0f), t = car->route[53] + D3DXVECTOR3(0.0f, 0.25f, 0.0f);
    D3DXVECTOR3 up = kUp;
    car->Spawn(&p, &t, &up, CONTROL_NONE, ROLE_PLAYER, 0);
    car->routeIndex = 54;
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
void CEventDirector::IntroHoldRoute(CVehicle* car) { car->routeCount = 66; }
int CEventDirector::IntroCarArrived(CVehicle* car)
{
    const D3DXVECTOR3 d = CarPosition(car) - car->route[car->routeCount - 1];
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
    g_HUD.ShowDialog(line, speaker, caption, 20.0f);
    CWorldCamera* camera = Camera();
    if (!speaker || !camera)
        return;
    const D3DXVECTOR3 at = speaker->Position(), eye = at + D3DXVECTOR3(-6.0f, 15.0f, -6.0f);
    camera->StartTransition(&eye, &at, 1.0f, &kUp, mechanic ? 0.25f : -0.25f, 0);
}
void CEventDirector::IntroEnd(CVehicle*)
{
    g_HumanManager.RemoveAll();
    FadeIn(2.0f, 1);
    if (CWorldCamera* camera = Camera())
        camera->SetMode(CWorldCamera::kModeFarChase, g_PlayerCar);
    if (g_PlayerCar)
        GiveControl(g_PlayerCar);
    g_PlayerStats.wantedLevel = 0.0f;
    g_PlayerStats.bustedTimer = 0.0f;
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    g_HUD.ShowMessage(MSG_CONTROLS_HELP, 10.0f, white, 0.325f);
}
