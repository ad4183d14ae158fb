#include "game/Game.h"

#include "actors/HumanManager.h"
#include "actors/Vehicle.h"
#include "actors/VehicleManager.h"
#include "audio/AudioManager.h"
#include "engine/App.h"
#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/DebugLog.h"
#include "engine/LightManager.h"
#include "engine/Primitives2D.h"
#include "game/EventDirector.h"
#include "game/GameTimer.h"
#include "interface/GameMenu.h"
#include "interface/HUD.h"
#include "platform/timer/Timer.h"
#include "world/BloodManager.h"
#include "world/InfoScreen.h"
#include "world/Landscape.h"
#include "world/ParticleManager.h"
#include "world/PickResult.h"
#include "world/NatureManager.h"
#include "world/SceneObjectManager.h"
#include "world/Sky.h"
#include "world/SurfaceMarkManager.h"

CGame g_Game;

namespace {
constexpr float kVisibilityPeriod = 0.1f; // seconds of real time between visibility updates
constexpr float kHalfPi = 1.5707963f;
constexpr float kShadowExtent = 40.0f; // half the side of the shadow camera's square view
} // namespace

// Init chain order: HUD, menu, info screens, menu background, lights, landscape, scene objects, nature,
// vehicles, pedestrians, particles, blood, surface marks, sky, pick record, director. Each joins at its
// place as it lands; the first result other than 1 ends the chain.
int CGame::Init()
{
    g_GameTimer.stamp = timeGetTime();
    g_GameTimer.gameClock = g_GameTimer.realClock = g_GameTimer.pausedClock = CGameTimer::kStartClock;
    g_GameTimer.timeScale = 1.0f;
    g_GameTimer.frameTime = 0.0f;
    g_GameTimer.paused = false;

    InitCameras();

    if (InitPhysics() != 1)
        return 0;
    if (g_HUD.Init() != 1)
        return 0;
    if (g_Menu.Init() != 1)
        return 0;
    if (g_InfoScreenManager.Init() != 1)
        return 0;
    if (g_MenuBackground.Init() != 1)
        return 0;
    if (g_LightManager.Init() != 1)
        return 0;
    if (g_Landscape.Init() != 1)
        return 0;
    if (g_SceneObjectManager.Init() != 1)
        return 0;
    if (g_NatureManager.Init() != 1)
        return 0;
    if (g_VehicleManager.Init() != 1)
        return 0;
    if (g_HumanManager.Init() != 1)
        return 0;
    if (g_ParticleManager.Init() != 1)
        return 0;
    if (g_BloodManager.Init() != 1)
        return 0;
    if (g_SurfaceMarkManager.Init() != 1)
        return 0;
    if (g_Sky.Init() != 1)
        return 0;
    if (PickResult::Reset() != 1)
        return 0;
    if (g_Director.Reset() != 1)
        return 0;
    return 1;
}

// The main camera at the start view, the cube and shadow cameras, and the water camera with the main
// camera's parameters; the main camera becomes current.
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
    // The water camera takes the main camera's parameters only; its view is set by the reflection pass.
    CWorldCamera& water = cameras[kWaterCamera];
    const CWorldCamera& main = cameras[kMainCamera];
    water.SetProjection(main.fov, main.aspect, main.nearPlane, main.farPlane);
    water.projection = main.projection;
    water.SetEyeAtUp(main.eye, main.at, main.up);
    water.view = main.view;
    water.invView = main.invView;
    water.UpdateFrustumPlanes();
    currentCamera = &cameras[kMainCamera];
}

void CGame::NewGame()
{
    UnloadWorld();
    g_Landscape.CreateSectors();
    if (g_EditorMode == 0 && g_GameMenu == 0) {
        g_VehicleManager.SpawnPlayerCar(nullptr, nullptr, nullptr);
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

    if (g_Render.BeginScene()) {
        // With the menu hidden the scene comes before it and the HUD after it.
        if (!g_Menu.shown)
            RenderScene();
        g_Menu.Render();
        if (!g_Menu.shown)
            g_HUD.Render();
        g_HUD.cursor.Draw();
        if (currentCamera) {
            currentCamera->UpdateFade();
            currentCamera->DrawDebugInfo();
        }
        DrawShadowMapView();
        g_Render.EndScene();
    }

    if (g_InGame == 1) {
        // The visibility step is the dearest piece of work a frame can have: streaming and the scene list's
        // sort keep off the frame it is due on. The step still asks the timer at its own place, since the
        // camera's back view can force one in between.
        const bool visibilityFrame = periodicTimer + g_GameTimer.realFrameTime > kVisibilityPeriod;
        StepPhysics();
        if (g_PlayerCar)
            g_PlayerCar->Update();
        if (currentCamera)
            currentCamera->Update();
        g_Menu.Update();
        g_Sky.Update();
        g_LightManager.Update();
        g_Landscape.Update(visibilityFrame);
        g_NatureManager.Update();
        g_SceneObjectManager.Update(visibilityFrame);
        g_VehicleManager.Update();
        g_HumanManager.Update();
        g_ParticleManager.Update();
        g_BloodManager.Update();
        g_SurfaceMarkManager.Update();
        periodicTimer += g_GameTimer.realFrameTime;
        if (periodicTimer > kVisibilityPeriod) {
            periodicTimer = 0.0f;
            RunVisibilityList();
        }
    } else {
        if (currentCamera)
            currentCamera->Update();
        g_Menu.Update();
    }
    g_Director.Update();

    g_Render.PresentFrame();
    g_AudioManager.Update();
}

void CGame::UpdatePeriodic(int force)
{
    periodicTimer += g_GameTimer.realFrameTime;
    if (periodicTimer > kVisibilityPeriod || force) {
        periodicTimer = 0.0f;
        RunVisibilityList();
    }
}

// Landscape, scene objects, nature, vehicles, pedestrians, then the occlusion pass.
void CGame::RunVisibilityList()
{
    g_Landscape.UpdateVisibility();
    g_SceneObjectManager.UpdateVisibility();
    g_NatureManager.UpdateVisibility();
    g_VehicleManager.UpdateVisibility();
    g_HumanManager.UpdateVisibility();
    g_SceneObjectManager.CullOccluded();
}

// Order: landscape sectors, nature fields, vehicles, pedestrians, scene objects, particles, blood, surface
// marks; the director's state; every sound; the camera's target; every body left in the physics world.
void CGame::UnloadWorld()
{
    g_Landscape.ReleaseSectors();
    g_NatureManager.RemoveAllFields();
    g_VehicleManager.RemoveAll();
    g_HumanManager.RemoveAll(); // before the world's bodies go: ragdoll joints hold their bodies
    g_AudioManager.StopAll();
    g_SceneObjectManager.DeleteAll();
    g_Director.Clear();
    g_ParticleManager.Clear();
    g_BloodManager.Clear();
    g_SurfaceMarkManager.Clear();
    if (currentCamera)
        currentCamera->SetTarget(nullptr);
    DeleteCollisionObjects(0); // motion states stay with their owners
}

// Order: HUD, menu, menu background, lights, vehicles, pedestrians, landscape, scene objects, nature,
// particles, blood, surface marks, sky; the director's state; info screens; camera fonts; physics.
void CGame::Release()
{
    g_HUD.Release();
    g_Menu.Release();
    g_MenuBackground.Release();
    g_LightManager.Release();
    g_VehicleManager.Release();
    g_HumanManager.Release();
    g_Landscape.Release();
    g_SceneObjectManager.Release();
    g_NatureManager.Release();
    g_ParticleManager.Release();
    g_BloodManager.Release();
    g_SurfaceMarkManager.Release();
    g_Sky.Release();
    g_Director.Clear();
    g_InfoScreenManager.Release();
    // The water camera holds no font of its own (it was never initialised, only given parameters).
    for (int c : {kMainCamera, kCubeCamera, kShadowCamera})
        cameras[c].ReleaseFont();
    currentCamera = nullptr;
    ReleasePhysics();
}
