#pragma once
// The game root: init chain, frame order, world unload and shutdown.

#include "engine/FileManager.h"
#include "engine/WorldCamera.h"

#include <vector>

class btDefaultCollisionConfiguration;
class btAxisSweep3;
class btCollisionDispatcher;
class btSequentialImpulseConstraintSolver;
class btDiscreteDynamicsWorld;
class btCollisionObject;
class btRigidBody;
class btDefaultVehicleRaycaster;
class CStaticObject;
class CVehicle;

// The calls a frame and a world unload make into the other components, each made through CGame::Call
// (game/GameLinks.cpp) so that their order can be watched.
enum class GameCall : int {
    // drawing
    BeginScene, MenuRender, SceneRender, HudRender, CursorDraw, CameraFade, CameraDebugInfo, ShadowMapView,
    EndScene,
    // the world's turn
    Physics, PlayerCar, Camera, MenuUpdate, Sky, Lights, Landscape, Nature, SceneObjects, Vehicles, Humans,
    Particles, Blood, SurfaceMarks, Director,
    // the visibility list
    LandscapeVisibility, SceneObjectVisibility, NatureVisibility, VehicleVisibility, HumanVisibility, CullOccluded,
    // the frame's end
    Present, AudioUpdate,
    // world unload
    ReleaseSectors, RemoveFields, RemoveVehicles, RemoveHumans, DeleteSceneObjects, ClearParticles, ClearBlood,
    ClearSurfaceMarks, ClearDirector, StopSounds, ForgetCameraTarget, DeleteBodies,
};

class CGame {
public:
    CGame() = default;
    virtual ~CGame() = default;
    CGame(const CGame&) = delete;
    CGame& operator=(const CGame&) = delete;

    static constexpr int kMainCamera = 0, kWaterCamera = 1, kCubeCamera = 2, kShadowCamera = 3;
    CWorldCamera cameras[4];
    // The camera every draw, cull and projection uses; null before Init and after Release.
    CWorldCamera* currentCamera = nullptr;
    // The physics world; null before InitPhysics and after the ReleasePhysics of its last user.
    btDefaultCollisionConfiguration* collisionConfiguration = nullptr;
    btAxisSweep3* broadphase = nullptr;
    btCollisionDispatcher* dispatcher = nullptr;
    btSequentialImpulseConstraintSolver* solver = nullptr;
    btDiscreteDynamicsWorld* dynamicsWorld = nullptr;
    btDefaultVehicleRaycaster* vehicleRaycaster = nullptr; // shared by every raycast vehicle
    int manifoldCount = 0;
    int activeBodyCount = 0;
    int cubeFace = 0;
    float shadowFocus[3] = {0.0f, 0.0f, 0.0f};
    // Past the visibility period at every start, so the first in-game frame runs the visibility updates.
    static constexpr float kStartPeriodicTimer = 0.5f;
    float periodicTimer = kStartPeriodicTimer;

    int Init();
    void InitCameras();
    // The cameras' fonts; no camera current.
    void ReleaseCameras();
    void NewGame();
    // The current profile's whole game (GameProfile.cpp). A save goes through a temporary file and keeps the
    // last save on failure; a load checks the whole file first and leaves the world as it was when it
    // refuses it (0, with the load message).
    void SaveGame();
    int LoadProfile();
    void RunFrame();
    void RenderScene();
    void RenderWaterReflection();
    void RenderCubeMap();
    void RenderShadowMap();
    // The debug view of the shadow map: the static casters' smoothed image (Ctrl+Tab) or the whole one
    // (with Shift), only with "Debug out" on.
    static bool ShowsShadowMapView();
    void DrawShadowMapView();
    // Camera space of the current camera (for an object drawn with `world`) to shadow-map texture space.
    D3DXMATRIX* GetShadowTextureMatrix(D3DXMATRIX* out, const D3DXMATRIX* world);
    void UpdatePeriodic(int force);
    void UnloadWorld();
    void Release();

    // InitPhysics on a live world shares it (1); each ReleasePhysics ends one InitPhysics, and the last
    // deletes the world with the bodies left in it. ReleasePhysics without a world does nothing.
    int InitPhysics();
    void StepPhysics();
    void ProcessContacts();
    void ReleasePhysics();
    // Forgets the contact pairs the broadphase keeps for an object (one moved by hand, or one leaving).
    void ForgetPairs(btCollisionObject* object);
    // Takes a rigid body out of the world, its pairs forgotten first; harmless without a world.
    void LeaveWorld(btRigidBody* body);
    // The contact pass's events (game/GamePhysicsLinks.cpp), sent after its loop over the manifolds, so they
    // may change the world; tests replace them with recorders. point is in the car's body space, normal in
    // world space pointing toward the car; other is the other body's owner (a static object or the landscape).
    virtual void ApplyImpact(CStaticObject& car, const D3DXVECTOR3& point, const D3DXVECTOR3& normal, void* other);
    // A pedestrian touched by a car falls; one already down stays as it lies.
    virtual void KnockDown(CStaticObject& human);

    // What a new or loaded game asks of the landscape, the vehicle manager and the HUD, and what the profile
    // keeps of the HUD (game/GameLinks.cpp).
    static void CreateSectors();
    static void SpawnPlayerCar(const char* modelPath); // null: the default model
    static void ClearRace();
    static void ClearHudHistory();
    static void SaveHudState(FileHandle file);
    static int TakeHudHistory(const std::uint8_t* bytes, std::size_t size);

protected:
    // One call of the frame or the unload; 0 only for a BeginScene the device refused. Tests replace it with
    // a recorder.
    virtual int Call(GameCall call);

    // The draws of the scene passes (game/RenderSceneLinks.cpp): each component's draw is called from here
    // only; tests replace them with recorders.
    virtual void DrawSky();
    virtual void DrawSunGlare();
    virtual void DrawLandscape();
    virtual void DrawLandscapeShadows();
    virtual void DrawLandscapeShadowMap();
    virtual void DrawWater();
    virtual int ClosedWaterCount(); // near sectors holding closed water
    virtual float MaxTerrainHeight();
    virtual float ExactAltitude(float x, float z);
    virtual void DrawObjects(int mask);
    virtual void DrawReflections(int mask);
    virtual void DrawSections(int mask);
    virtual void DrawObjectShadowCasters(int mask);
    virtual void DrawBlood();
    virtual void DrawSkidMarks();
    virtual void DrawWaterCircles();
    virtual void DrawStones();
    virtual void DrawTrees();
    virtual void DrawGrass();
    virtual void DrawFoliage();
    virtual void DrawFoliageShadowMap();
    virtual void DrawVehicleBodies();
    virtual void DrawVehicleGlass();
    virtual void DrawVehicleLights();
    virtual void DrawVehicleShadowCasters();
    virtual void DrawHumans();
    virtual void DrawHumanShadowCasters();
    virtual void EnableSpotLight();
    virtual void DisableSpotLight();
    virtual void DrawParticles();
    virtual void BeginBatches();
    virtual void EndBatches();
    virtual void DrawGroundLights();
    virtual void DrawLightSprites();
    virtual void DrawGlow();
    virtual void DrawMotionBlur();
    // The player car's position; false when there is none.
    virtual bool PlayerCarPosition(D3DXVECTOR3* out);
    // The sky's light the shadows are cast by: its direction and its strength.
    static D3DXVECTOR3 SkyLightDirection();
    static float SkyLightIntensity();

private:
    // The components' init chain, stopping at the first failure, and their release (game/GameLinks.cpp).
    static int InitComponents();
    static void ReleaseComponents();
    static int MenuShown();

    // Off-screen passes: redirect drawing to a target (false when it cannot be set) and come back.
    bool EnterTarget(IDirect3DSurface9* target, IDirect3DSurface9* depth);
    void LeaveTarget();

    int substepCount = 0; // substeps of the last physics step: contacts no older are new
    bool visibilityDue = false; // this frame ends with the visibility list
    int physicsUsers = 0; // InitPhysics calls not yet ended by ReleasePhysics
    void RunVisibilityList();
    void DeleteCollisionObjects(int withMotionStates);
};

extern CGame g_Game;
