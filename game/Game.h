#pragma once
// The game root: init chain, frame order, world unload and shutdown.

#include "engine/WorldCamera.h"

class btDefaultCollisionConfiguration;
class btAxisSweep3;
class btCollisionDispatcher;
class btSequentialImpulseConstraintSolver;
class btDiscreteDynamicsWorld;
class btDefaultVehicleRaycaster;

class CGame {
public:
    static constexpr int kMainCamera = 0, kWaterCamera = 1, kCubeCamera = 2, kShadowCamera = 3;
    CWorldCamera cameras[4];
    // The camera every draw, cull and projection uses; null before Init and after Release.
    CWorldCamera* currentCamera = nullptr;
    // The physics world; null before InitPhysics and after ReleasePhysics.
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
    float periodicTimer = 0.5f; // so the first in-game frame runs the visibility updates

    int Init();
    void NewGame();
    void RunFrame();
    void RenderScene();
    void UpdatePeriodic(int force);
    void UnloadWorld();
    void Release();

    int InitPhysics();
    void StepPhysics();
    void ProcessContacts();
    void ReleasePhysics();

private:
    int substepCount = 0; // substeps of the last physics step: contacts no older are new
    void RunVisibilityList();
    void DeleteCollisionObjects(int withMotionStates);
};

extern CGame g_Game;
