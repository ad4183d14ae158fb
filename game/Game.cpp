#include "game/Game.h"

#include "actors/Vehicle.h"
#include "engine/App.h"
#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/DebugLog.h"
#include "engine/Primitives2D.h"
#include "game/GameTimer.h"
#include "game/PlayerStats.h"
#include "platform/timer/Timer.h"

#include <cstdio>

CGame g_Game;

namespace {
constexpr float kVisibilityPeriod = 0.1f; // seconds of real time between visibility updates
constexpr float kHalfPi = 1.5707963f;
constexpr float kShadowExtent = 40.0f; // half the side of the shadow camera's square view

// After the picture: the cursor, the camera's fade and debug panel, the shadow-map view; then the scene ends.
constexpr GameCall kOverlays[] = {GameCall::CursorDraw, GameCall::CameraFade, GameCall::CameraDebugInfo,
                                  GameCall::ShadowMapView, GameCall::EndScene};
// While a game runs. The director comes last, so a sequence started by anything before it runs its first
// step in the same frame, and before the visibility step, so a camera it moved is culled with its new view.
constexpr GameCall kWorldTurn[] = {GameCall::Physics,   GameCall::PlayerCar,    GameCall::Camera,
                                   GameCall::MenuUpdate, GameCall::Sky,         GameCall::Lights,
                                   GameCall::Landscape, GameCall::Nature,       GameCall::SceneObjects,
                                   GameCall::Vehicles,  GameCall::Humans,       GameCall::Particles,
                                   GameCall::Blood,     GameCall::SurfaceMarks, GameCall::Director};
// While no game runs (the menu, or the exit sequence on its way to it).
constexpr GameCall kMenuTurn[] = {GameCall::Camera, GameCall::MenuUpdate, GameCall::Director};
// Landscape, scene objects, nature, vehicles, pedestrians, then the occlusion pass over what they left.
constexpr GameCall kVisibilityList[] = {GameCall::LandscapeVisibility, GameCall::SceneObjectVisibility,
                                        GameCall::NatureVisibility,    GameCall::VehicleVisibility,
                                        GameCall::HumanVisibility,     GameCall::CullOccluded};
// The world's owners first (pedestrians before the bodies go: ragdoll joints hold their bodies), then the
// director, whose sound goes with it, then every sound still playing, the camera's target, and last every
// body left in the physics world.
constexpr GameCall kUnloadList[] = {GameCall::ReleaseSectors,     GameCall::RemoveFields,
                                    GameCall::RemoveVehicles,     GameCall::RemoveHumans,
                                    GameCall::DeleteSceneObjects, GameCall::ClearParticles,
                                    GameCall::ClearBlood,         GameCall::ClearSurfaceMarks,
                                    GameCall::ClearDirector,      GameCall::StopSounds,
                                    GameCall::ForgetCameraTarget, GameCall::DeleteBodies};
} // namespace

// The clock, the cameras, the physics world, then the components' chain.
int CGame::Init()
{
    g_GameTimer.stamp = timeGetTime();
    g_GameTimer.gameClock = g_GameTimer.realClock = g_GameTimer.pausedClock = CGameTimer::kStartClock;
    g_GameTimer.timeScale = 1.0f;
    g_GameTimer.frameTime = 0.0f;
    g_GameTimer.paused = false;
    // Not where an earlier game in this process left it: the first in-game frame runs the visibility step.
    periodicTimer = kStartPeriodicTimer;
    visibilityDue = false;

    InitCameras();
    std::snprintf(g_PlayerName, sizeof g_PlayerName, "Player");

    if (InitPhysics() != 1)
        return 0;
    return InitComponents();
}

// The main camera at the start view, the cube and shadow cameras, and the water camera as a copy of the
// main one; the main camera becomes current.
void CGame::InitCameras()
{
    const D3DXVECTOR3 startEye(225.0f, 20.0f, -740.0f), startAt(225.0f, 20.0f, -700.0f);
    const D3DXVECTOR3 origin(0.0f, 0.0f, 0.0f), ahead(0.0f, 0.0f, 1.0f);
    const float desktopAspect = g_Render.desktopMode.Height
                                    ? static_cast<float>(g_Render.desktopMode.Width) /
                                          static_cast<float>(g_Render.desktopMode.Height) * 0.85f
                                    : 0.85f * 4.0f / 3.0f;
    cameras[kMainCamera].Init(&startEye, &startAt, kHalfPi, desktopAspect, g_CameraNear, g_CameraFar, 0);
    cameras[kCubeCamera].Init(&origin, &ahead, kHalfPi, 1.0f, g_CameraNear, g_CubeCameraFar, 0);
    CWorldCamera& shadow = cameras[kShadowCamera];
    shadow.Init(&origin, &ahead, kHalfPi, 1.0f, g_CameraNear, 2.0f * g_CameraFar, 0);
    D3DXMatrixOrthoOffCenterLH(&shadow.projection, -kShadowExtent, kShadowExtent, -kShadowExtent, kShadowExtent,
                               g_CameraNear, 2.0f * g_CameraFar);
    // The water camera is the main camera's copy, font included (released with the main camera); the
    // reflection pass gives it the mirrored view.
    cameras[kWaterCamera] = cameras[kMainCamera];
    currentCamera = &cameras[kMainCamera];
}

void CGame::NewGame()
{
    UnloadWorld();
    CreateSectors();
    // The messages limited per profile count again, as the new game's stats start from zero.
    ClearHudHistory();
    if (g_EditorMode == 0 && g_GameMenu == 0) {
        SpawnPlayerCar(nullptr);
        // Without the menu there is no intro: the car is the player's at once, in the chase view.
        if (g_PlayerCar && currentCamera)
            currentCamera->SetMode(CWorldCamera::kModeFarChase, g_PlayerCar);
    }
}

bool CGame::ShowsShadowMapView() { return g_DebugOut && g_KeyTab && g_KeyCtrl; }

void CGame::DrawShadowMapView()
{
    IDirect3DTexture9* shown = g_Render.shadowTargets[g_KeyShift ? 2 : 1];
    if (ShowsShadowMapView() && shown)
        DrawTextureRect(580.0f, 0.0f, 800.0f, 170.0f, 0xFFFFFFFF, shown);
}

void CGame::RunFrame()
{
    if (!g_AppActive)
        return;
    g_GameTimer.Update();

    if (Call(GameCall::BeginScene)) {
        // With the menu hidden the scene comes before it and the HUD after it.
        if (MenuShown()) {
            Call(GameCall::MenuRender);
        } else {
            Call(GameCall::SceneRender);
            Call(GameCall::MenuRender);
            Call(GameCall::HudRender);
        }
        for (GameCall c : kOverlays)
            Call(c);
    }

    if (g_InGame == 1) {
        // The visibility step is the dearest piece of work a frame can have: streaming and the scene list's
        // sort keep off the frame it is due on. The step still asks the timer at its own place, since the
        // camera's back view or the director can force one in between.
        visibilityDue = periodicTimer + g_GameTimer.realFrameTime > kVisibilityPeriod;
        for (GameCall c : kWorldTurn)
            Call(c);
        periodicTimer += g_GameTimer.realFrameTime;
        if (periodicTimer > kVisibilityPeriod) {
            periodicTimer = 0.0f;
            RunVisibilityList();
        }
    } else {
        for (GameCall c : kMenuTurn)
            Call(c);
    }

    Call(GameCall::Present);
    Call(GameCall::AudioUpdate);
}

void CGame::UpdatePeriodic(int force)
{
    periodicTimer += g_GameTimer.realFrameTime;
    if (periodicTimer > kVisibilityPeriod || force) {
        periodicTimer = 0.0f;
        RunVisibilityList();
    }
}

void CGame::RunVisibilityList()
{
    for (GameCall c : kVisibilityList)
        Call(c);
}

void CGame::UnloadWorld()
{
    for (GameCall c : kUnloadList)
        Call(c);
}

// The components, then the camera fonts and the physics world.
void CGame::Release()
{
    ReleaseComponents();
    ReleaseCameras();
    ReleasePhysics();
}

void CGame::ReleaseCameras()
{
    // The water camera's font is the main camera's copy.
    for (int c : {kMainCamera, kCubeCamera, kShadowCamera})
        cameras[c].ReleaseFont();
    currentCamera = nullptr;
}
