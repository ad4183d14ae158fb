#pragma once
// Everything placed in the city from the sectors' object lists and by the game's events: buildings, bridges,
// props, lamp posts, advert screens. On top of the static object: loose parts that fall over on their own
// bodies, a lamp post's point light and knocked-over state, an advert screen's looping sound and an auto
// trader's display cars. Work shops and auto traders announce their entrance points when placed.

#include "world/StaticObject.h"

#include <cstdint>

class CVehicle;
class CGameSound;

constexpr int kMaxDisplayCars = 3;

class CSceneObject : public CStaticObject {
public:
    float lightPosition[3] = {0.0f, 0.0f, 0.0f};
    std::int32_t knocked = 0;
    std::int32_t isAutoTrader = 0;
    CVehicle* displayCars[kMaxDisplayCars] = {};
    std::uint32_t displayCarCount = 0;
    std::uint32_t partCount = 0;
    CMeshObject** parts = nullptr;       // new[]; entries new, or null for a part whose line held no mesh
    float* partMasses = nullptr;         // new[]
    float (*partPositions)[3] = nullptr; // new[]
    btRigidBody** partBodies = nullptr;  // new[]; null where the part has no shape
    CGameSound* sound = nullptr;

    CSceneObject();
    CSceneObject(const CSceneObject&) = delete;
    CSceneObject& operator=(const CSceneObject&) = delete;

    // The description file with the scene object's own lines; -1 when it cannot be read (nothing kept).
    int Load(const char* path, int variant);
    void Place(const float* position, const float* target, const float* up);
    void Enable(int on);
    void SetPhysics(int on);
    void Update();
    void Draw(int group);
    void DrawShadowCaster();
    void ResetParts();
    void SyncFromBody();
    void SpawnDealerCars();
    void RemoveDealerCars();
    void SetShopCarsActive(int on);
    void RemoveShopCar(CVehicle* car);
    void SwapShopCar(CVehicle** displayCar, CVehicle** playerCar);
    void Release();

private:
    void ReadOwnLines(FileHandle file);
    void UpdateLamp();
    void FreeParts();
};

// The neighbours the scene objects call (world/SceneObjectLinks.cpp): the audio, the car list and the
// display cars.
CGameSound* LoadSceneObjectSound(const char* name);
void PlaySceneObjectSound(CGameSound* sound, const float* position);
void FreeSceneObjectSound(CGameSound* sound);
// A car within radius of the point; activeOnly: only cars that move.
bool IsCarNear(const float* point, float radius, int activeOnly);
// The player's car centre; false without one.
bool GetPlayerCarCentre(float* centre);
// Three display cars at the trader's places (points 1 to 3 of list 9); returns how many were made.
int SpawnTraderCars(CSceneObject* trader);
// A car of the trader's at point `place` of its list 9 (0 the entrance, 1 to 3 the display places), standing
// driverless in the player's role, raised by 1.5 x the depth of the collision box of `sizedBy` below its origin,
// facing along the trader's forward axis (facing 1) or against it (-1). Nothing when the trader has no such point.
void SpawnTraderCar(const CSceneObject* trader, CVehicle* car, int place, const CVehicle* sizedBy, float facing);
void RemoveTraderCar(CVehicle* car);
void SetTraderCarActive(CVehicle* car, int on);
// The HUD lets go of an object that is going (an auto trader whose panel is open).
void ForgetSceneObject(CSceneObject* object);
