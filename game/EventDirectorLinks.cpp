// The director's calls into the camera, the HUD, the cars and the races, the pedestrians, the voices and
// music, the profile save, the menu, and the intro's route and landscape. Each is called from here only.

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
// Carries out the director's requests on the game's global managers, mostly by passing a single
// call on or reading one field. The longer methods work out something first: a route between two
// places, a camera view from the car's matrix and speed, the torque that levels a flying car, or
// the spot in front of a shop. The camera methods do nothing when no camera is current, but the
// car methods expect a car. Taxi calls share g_TaxiJob, the marker and the passenger count, and
// TaxiBoard has to come before TaxiLeave for a delivery to be announced.
constexpr int kShopPointList = 9; // the entrance, then a trader's display places
const D3DXVECTOR3 kUp(0.0f, 1.0f, 0.0f);
constexpr int kMale = 0;

// A camera in the driver's seat is lifted first so the orbit does not start inside the car.
void RaiseDriverEye(CWorldCamera* camera)
{
    if (camera->mode == CWorldCamera::kModeDriver)
        camera->eye.y += 1.0f;
}

// Clearing the pointer makes a second call harmless, so TaxiBoard and TaxiLeave can both call this
// whether or not a marker stands.
void DeleteTaxiMarker()
{
    if (g_TaxiMarker)
        g_SceneObjectManager.DeleteObject(g_TaxiMarker);
    g_TaxiMarker = nullptr;
}
} // namespace

CWorldCamera* CEventDirector::Camera() { return g_Game.currentCamera; }
D3DXVECTOR3 CEventDirector::CarPosition(const CVehicle* car)
{
    // D3DX matrices keep the position in the fourth row; rows one and three, used further down,
    // are the right and forward axes.
    return D3DXVECTOR3(car->world._41, car->world._42, car->world._43);
}
// One of the intro's two people, standing still and dressed in one colour: tinted layers where the device
// takes per-stage constants, else the pre-tinted copies of one of the two male variants per layer.
CHuman* CEventDirector::AddIntroPerson(const D3DXVECTOR3& position, const D3DXVECTOR3& lookAt, int tint)
{
    CHuman* h = g_HumanManager.AddHuman(g_HumanModelPaths[kMale], kMale);
    // The null goes on to the caller, and IntroShowLine copes with a speaker that is missing.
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
        // Each variant takes seven entries in a row, one per tint, so tint must stay within 0 to
        // 6. With kMale 0 and tint 3 the pick is entry 3 or 10, drawn anew for each layer.
        for (int layer = 0; layer < 3; ++layer)
            *layers[layer] = tables[layer][(std::rand() % 2 + kMale * 2) * 7 + tint];
    }
    return h;
}
int CEventDirector::FindRoadRoute(const D3DXVECTOR3& start, const D3DXVECTOR3& heading, const D3DXVECTOR3& goal,
                                  D3DXVECTOR3* out, std::uint32_t capacity, std::uint32_t* count)
{
    D3DXVECTOR3 from, to;
    // The chain stops at the first step that fails, and count is handed only to the last one. A
    // caller should therefore set count beforehand, as StartIntro does with 0.
    return CRouteGrid::FindNearestWaypoint(start, heading, &from, kRouteLane, kRouteSidewalk, 10) &&
           CRouteGrid::FindNearestWaypoint(goal, from, &to, kRouteRoadLike, kRouteSidewalk, 10) &&
           CRouteGrid::FindPath(out, *count, from, to, kRouteRoadLike, kRouteSidewalk, /*straightenPasses=*/0,
                                /*halve=*/0, /*smoothPasses=*/2, /*laneOffset=*/0.0f, /*openLimit=*/capacity);
}
void CEventDirector::StreamLandscape()
{
    // The countdown is put below zero before Update, so Update does not find time left on it from
    // earlier.
    g_Landscape.streamCountdown = -1.0f;
    g_Landscape.Update();
    g_Landscape.StreamSectors(g_Landscape.viewDistance);
}
void CEventDirector::ShowDialog(int line, CHuman* speaker, const char* caption, float seconds)
{
    g_HUD.ShowDialog(line, speaker, caption, seconds);
}
void CEventDirector::RemoveAllHumans() { g_HumanManager.RemoveAll(); }

std::uint32_t CEventDirector::GameClock() { return g_GameTimer.GameMark(); }
std::uint32_t CEventDirector::RealClock() { return g_GameTimer.RealMark(); }
int CEventDirector::RaceOfferOpen() { return g_HUD.raceOfferOpen; }
// Only an answer of 1 counts as a yes; a refusal and an offer not yet answered both give 0 here,
// so RaceOfferOpen is needed to tell them apart.
int CEventDirector::RaceOfferAccepted() { return g_HUD.raceOfferAnswer == 1; }
int CEventDirector::RaceResultsConfirmed() { return g_HUD.raceResultsConfirmed; }
int CEventDirector::DialogOpen() { return g_HUD.dialogOpen; }
int CEventDirector::MessageVisible() { return g_HUD.messageVisible; }
int CEventDirector::IsCarKnown(CVehicle* car) { return g_VehicleManager.IndexOf(car) >= 0; }
// One wheel in the air is enough for the car to count as still flying.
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
    // World +Z stands in for the marker's forward axis when there is no start marker.
    D3DXVECTOR3 forward(0.0f, 0.0f, 1.0f);
    if (CSceneObject* marker = g_VehicleManager.startMarker)
        forward = D3DXVECTOR3(marker->world._31, marker->world._32, marker->world._33);
    const D3DXVECTOR3 at = CarPosition(car);
    // A point in the world, not an offset. For a car at (100, 20, 50) with no marker it is (100,
    // 32, 56.85).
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
    // Ahead of the car, to its left and above: with the car's axes along the world's, this is (-5,
    // 10, 5). It is passed as an offset from the car, which goes with the final 1 in the call
    // below; CameraOrbitRaceOffer passes a world point with 0.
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
    // Where the car would be in 1.5 seconds at its present velocity, so the camera waits ahead and
    // the car flies towards it.
    D3DXVECTOR3 p = at + D3DXVECTOR3(car->linearVelocity[0], car->linearVelocity[1], car->linearVelocity[2]) * 1.5f;
    // The radius runs from 0 to 20 and a and b from -1 to 1, so the point shifts by at most 20
    // units along x and along z.
    const float r = 0.2f * static_cast<float>(std::rand() % 101);
    const float a = 0.01f * static_cast<float>(std::rand() % 201) - 1.0f;
    const float b = 0.01f * static_cast<float>(std::rand() % 201) - 1.0f;
    p.x += r * a;
    p.z += r * b;
    const float point[3] = {p.x, p.y, p.z};
    // A world size of 0 means no landscape to ask, so the water level is taken as 0.
    const float water = g_Landscape.worldSize == 0.0f ? 0.0f : g_Landscape.WaterLevel();
    // Replaces the predicted height, after x and z are final so that the ground is measured under
    // the camera itself. With ground at 10 and water at 12 the base is 14, and the random part
    // lifts it to between 14 and 18.
    p.y = std::max(water + 2.0f, g_Landscape.GetExactAltitude(point) + 2.0f) +
          0.04f * static_cast<float>(std::rand() % 101);
    camera->SetEyeAtUp(p, at, kUp);
    camera->SetMode(CWorldCamera::kModeFixedEye, car);
    // The view has jumped, so the visibility list is run at once. Waiting for its period would
    // draw the new view with what was culled for the old one.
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
    // A length of 0 puts the camera there at once; the random sign picks which way it then swings.
    camera->StartTransition(&offset, &at, 0.0f, &kUp, std::rand() % 2 ? 0.5f : -0.5f, 1);
}
void CEventDirector::GiveControl(CVehicle* car)
{
    // Undoes the CONTROL_NONE of a spawn, and the handbrake that EnterShop leaves on.
    car->controller = CONTROL_PLAYER;
    car->handbrake = 0;
}
void CEventDirector::ParkCar(CVehicle* car) { car->Park(); }
void CEventDirector::ResetCarControls(CVehicle* car) { car->ResetControls(); }
// The flight's righting torque, and no impact sounds until the car is down.
void CEventDirector::RightStuntCar(CVehicle* car)
{
    // Set ahead of the clock and before the body test, so each call during the flight pushes the
    // quiet time further on.
    car->lastImpactTime = g_GameTimer.GameMark() + 2000;
    if (!car->body)
        return;
    const btTransform& t = car->body->getWorldTransform();
    // The gap between world up and the car's up, turned into the car's own space. It is zero when
    // the car is upright, so the torque fades out as the car levels.
    const btVector3 u = t.getBasis().transpose() * (btVector3(0, 1, 0) - t.getBasis().getColumn(1));
    const float k = g_GameTimer.frameTime * 5.0f * car->mass;
    // The torque is the car's up axis crossed with that gap, so it has no part about the up axis
    // and leaves the heading alone. A car rolled 90 degrees about z has a gap of (1, -1, 0) and
    // gets (0, 0, -k), which rolls it back. Frame time in k keeps the effect even across frame
    // rates, and mass keeps it even across cars.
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
    // A null pointer makes the next PlayGetInCar load the sound again.
    sound = nullptr;
}
void CEventDirector::PlayGetInCar()
{
    // Loaded on first use and kept for later calls. If the load gives nothing, the call stays
    // silent and the next one tries again.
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
    // The target lies 100 units along +Z from the destination, so the marker has the same heading
    // wherever it stands.
    const float target[3] = {at[0], at[1], at[2] + 100.0f}, up[3] = {0.0f, 1.0f, 0.0f};
    g_TaxiMarker = g_SceneObjectManager.CreateObject("Data/Static/TaxiPoint/Main.obj", at, target, up, -1);
    g_TaxiJob.active = 1;
}
void CEventDirector::TaxiLeave()
{
    // Tested before the job is reset below, which would wipe the flag. Only TaxiBoard sets it
    // here, so a job dropped before boarding shows no message.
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
    // Any missing piece ends the call before the car, the camera or the fade is touched.
    if (!car || !shop || !shop->mesh || shop->mesh->points[kShopPointList].empty())
        return;
    const MeshPoint& entrance = shop->mesh->points[kShopPointList][0];
    const D3DXVECTOR3 local(entrance[0], entrance[1], entrance[2]);
    D3DXVECTOR3 p;
    D3DXVec3TransformCoord(&p, &local, &shop->world);
    // Entry 1 of the collision box is a height in the car's space. When it is below the origin the
    // car is raised: -0.6 lifts it by 0.9, which keeps its underside clear of the ground.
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
    // A shop whose path holds neither folder name still gets the car, the camera and the fade, but
    // no panel opens.
    if (std::strstr(shop->modelPath, "/WorkShops"))
        g_HUD.SetWorkShop(1);
    else if (std::strstr(shop->modelPath, "/AvtoShops"))
        g_HUD.SetAvtoShop(shop);
}
