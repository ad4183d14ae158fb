// The game root's calls into the components: their init chain and release, a frame, a world unload, and
// what a new or loaded game builds and saves. Each is called from here only.

#include "actors/HumanManager.h"
#include "actors/Vehicle.h"
#include "actors/VehicleManager.h"
#include "audio/AudioManager.h"
#include "engine/D3DRender.h"
#include "engine/LightManager.h"
#include "game/EventDirector.h"
#include "game/Game.h"
#include "interface/GameMenu.h"
#include "interface/HUD.h"
#include "world/BloodManager.h"
#include "world/Landscape.h"
#include "world/InfoScreen.h"
#include "world/NatureManager.h"
#include "world/ParticleManager.h"
#include "world/PickResult.h"
#include "world/SceneObjectManager.h"
#include "world/Sky.h"
#include "world/SurfaceMarkManager.h"

// HUD, menu, info screens, menu background, lights, landscape, scene objects, nature, vehicles, pedestrians,
// particles, blood, surface marks, sky, pick record, director; the first result other than 1 ends the chain.
int CGame::InitComponents()
{
    // The test is against 1, not zero, so a result of 2 or -1 stops the chain just as 0 does. A
    // stop returns 0 at once and leaves the components already started as they are; nothing in
    // this method releases them again.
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
    // The pick record and the director have no Init in this chain. Their Reset sets the starting
    // state and answers under the same rule, 1 for success.
    if (PickResult::Reset() != 1)
        return 0;
    if (g_Director.Reset() != 1)
        return 0;
    return 1;
}

// HUD, menu, menu background, lights, vehicles, pedestrians, landscape, scene objects, nature, particles,
// blood, surface marks, sky; the director's state; info screens.
void CGame::ReleaseComponents()
{
    // This is not the init order reversed: the HUD, started first, also goes first, and the info
    // screens go last. Vehicles and pedestrians are released before the landscape and the scene
    // objects.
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
    // The director gets the same Clear that a world unload sends it through
    // GameCall::ClearDirector.
    g_Director.Clear();
    g_InfoScreenManager.Release();
}

int CGame::MenuShown() { return g_Menu.shown; }
void CGame::CreateSectors() { g_Landscape.CreateSectors(); }
// It returns nothing, so a caller learns whether there is a car by testing g_PlayerCar afterwards,
// as LoadProfile does.
void CGame::SpawnPlayerCar(const char* modelPath) { g_VehicleManager.SpawnPlayerCar(nullptr, nullptr, modelPath); }
void CGame::ClearRace() { g_VehicleManager.ClearRace(); }
void CGame::ClearHudHistory() { g_HUD.ClearHistory(); }
// No result comes back either; WriteProfile leaves a failed HUD write to the error flag of the
// stream.
void CGame::SaveHudState(FileHandle file) { g_HUD.SaveState(file); }
int CGame::TakeHudHistory(const std::uint8_t* bytes, std::size_t size) { return g_HUD.TakeHistory(bytes, size); }

// One switch turns a GameCall into the matching component call. The order of a frame or an unload
// is therefore the caller's: no case runs another one.
int CGame::Call(GameCall call)
{
    switch (call) {
    // This is the one case that can return 0, which tells the caller that no scene was begun.
    case GameCall::BeginScene: return g_Render.BeginScene() ? 1 : 0;
    case GameCall::MenuRender: g_Menu.Render(); break;
    case GameCall::SceneRender: RenderScene(); break;
    case GameCall::HudRender: g_HUD.Render(); break;
    case GameCall::CursorDraw: g_HUD.cursor.Draw(); break;
    // There may be no current camera, so each camera case tests the pointer and still returns 1
    // without one.
    case GameCall::CameraFade:
        if (currentCamera)
            currentCamera->UpdateFade();
        break;
    case GameCall::CameraDebugInfo:
        if (currentCamera)
            currentCamera->DrawDebugInfo();
        break;
    case GameCall::ShadowMapView: DrawShadowMapView(); break;
    case GameCall::EndScene: g_Render.EndScene(); break;

    // Contacts are handled inside this call: impacts and knock-downs have reached their cars and
    // pedestrians before it returns.
    case GameCall::Physics: StepPhysics(); break;
    case GameCall::PlayerCar:
        if (g_PlayerCar)
            g_PlayerCar->Update();
        break;
    case GameCall::Camera:
        if (currentCamera)
            currentCamera->Update();
        break;
    case GameCall::MenuUpdate: g_Menu.Update(); break;
    case GameCall::Sky: g_Sky.Update(); break;
    case GameCall::Lights: g_LightManager.Update(); break;
    // The landscape and the scene objects are handed visibilityDue with their ordinary update; the
    // visibility cases further down are separate calls.
    case GameCall::Landscape: g_Landscape.Update(visibilityDue); break;
    case GameCall::Nature: g_NatureManager.Update(); break;
    case GameCall::SceneObjects: g_SceneObjectManager.Update(visibilityDue); break;
    case GameCall::Vehicles: g_VehicleManager.Update(); break;
    case GameCall::Humans: g_HumanManager.Update(); break;
    case GameCall::Particles: g_ParticleManager.Update(); break;
    case GameCall::Blood: g_BloodManager.Update(); break;
    case GameCall::SurfaceMarks: g_SurfaceMarkManager.Update(); break;
    case GameCall::Director: g_Director.Update(); break;

    case GameCall::LandscapeVisibility: g_Landscape.UpdateVisibility(); break;
    case GameCall::SceneObjectVisibility: g_SceneObjectManager.UpdateVisibility(); break;
    case GameCall::NatureVisibility: g_NatureManager.UpdateVisibility(); break;
    case GameCall::VehicleVisibility: g_VehicleManager.UpdateVisibility(); break;
    case GameCall::HumanVisibility: g_HumanManager.UpdateVisibility(); break;
    case GameCall::CullOccluded: g_SceneObjectManager.CullOccluded(); break;

    case GameCall::Present: g_Render.PresentFrame(); break;
    case GameCall::AudioUpdate: g_AudioManager.Update(); break;

    // From here on the cases empty the world but leave the components initialised; their Release
    // belongs to ReleaseComponents.
    case GameCall::ReleaseSectors: g_Landscape.ReleaseSectors(); break;
    case GameCall::RemoveFields: g_NatureManager.RemoveAllFields(); break;
    case GameCall::RemoveVehicles: g_VehicleManager.RemoveAll(); break;
    case GameCall::RemoveHumans: g_HumanManager.RemoveAll(); break;
    case GameCall::DeleteSceneObjects: g_SceneObjectManager.DeleteAll(); break;
    case GameCall::ClearParticles: g_ParticleManager.Clear(); break;
    case GameCall::ClearBlood: g_BloodManager.Clear(); break;
    case GameCall::ClearSurfaceMarks: g_SurfaceMarkManager.Clear(); break;
    case GameCall::ClearDirector: g_Director.Clear(); break;
    case GameCall::StopSounds: g_AudioManager.StopAll(); break;
    // The target is dropped so that the camera keeps no pointer to an object the unload deletes.
    // The camera itself stays.
    case GameCall::ForgetCameraTarget:
        if (currentCamera)
            currentCamera->SetTarget(nullptr);
        break;
    // Every object still in the physics world is deleted here, so an owner that deletes its own
    // body has to take it out of the world before this call.
    case GameCall::DeleteBodies: DeleteCollisionObjects(0); break; // motion states stay with their owners
    }
    // All cases that break end here. The switch has no default, so a value without a case also
    // returns 1.
    return 1;
}
