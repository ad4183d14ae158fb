#pragma once
// The owner of every pedestrian: the list of at most 64, the crowd kept up by the traffic density, the race
// spectators, the pre-tinted clothing variants for devices without per-stage texture constants, the shared
// body shapes, and the draws of the main and shadow-map passes.

#include "actors/Human.h"
#include "engine/ResourceHold.h"

#include <cstdint>

class IDirect3DTexture9;
class btCompoundShape;

constexpr int kMaxHumans = 64;
constexpr int kHumanVariantCount = 28; // [male 01 x 7 tints, male 02 x 7, female 01 x 7, female 02 x 7]

extern const char* const g_HumanModelPaths[2]; // by sex

class CHumanManager {
public:
    CHuman* humans[kMaxHumans] = {};
    std::int32_t count = 0;
    std::int32_t crowdTarget = 0;
    std::int32_t passengerCount = 0;
    float spawnTimer = 0.0f;
    IDirect3DTexture9* shirtVariants[kHumanVariantCount] = {};
    IDirect3DTexture9* pantsVariants[kHumanVariantCount] = {};
    IDirect3DTexture9* bootsVariants[kHumanVariantCount] = {};
    btCompoundShape* bodyShapes[2] = {}; // the standing box, one per sex's mesh
    // The meshes and textures pedestrians have loaded, kept until Release so a spawn never reloads them.
    CResourceHold kept;

    CHumanManager() = default;
    virtual ~CHumanManager() = default;
    CHumanManager(const CHumanManager&) = delete;
    CHumanManager& operator=(const CHumanManager&) = delete;

    int Init();
    void Release();
    void Update();
    CHuman* AddHuman(const char* modelPath, int sex);
    void RemoveHuman(CHuman* human);
    void RemoveAll();
    CHuman* FindHumanNear(const D3DXVECTOR3& point, float radius, const CHuman* exclude,
                          const CHuman* startAfter) const;
    void SpawnSpectators(int atStart);
    void DisperseSpectators();
    void Draw();
    void DrawShadowCasters();
    void UpdateVisibility();
    void CullOccluded();
    int IndexOf(const CHuman* human) const;
    btCompoundShape* BodyShape(int sex);

    // The crowd spawner's one step (the end of Update).
    void UpdateCrowd();

    // The neighbours it calls (actors/HumanLinks.cpp); virtual so tests can stand in for them.
    virtual float TrafficDensity(const D3DXVECTOR3& point);
    virtual D3DXVECTOR3 TrafficCentre();
    // The nearest car within radius of the point, with its body position and speed; null when none.
    virtual CVehicle* FindNearestCar(const D3DXVECTOR3& point, float radius);
    virtual int RaceRunning();
    virtual int RaceRoute(const D3DXVECTOR3** points); // the race route and its point count
    virtual int NewGameIntroRunning();
    virtual void PlayCry(int sex, CHuman* human);
    virtual void ReleaseCrySounds(int sex, CHuman* human);
    // The waiting passenger asks the player to stop for it (the HUD's question bar).
    virtual void OfferRide(CHuman* human);
    // Something else holds a pointer to the pedestrian: let it go before it is deleted.
    virtual void ForgetHuman(CHuman* human);

private:
    // The spawner's and the spectators' places on the route grid (actors/HumanLinks.cpp): a sidewalk point on
    // a circle (1, else 0), the lane width at a point.
    static int RandomSidewalkPoint(const D3DXVECTOR3& centre, float radius, D3DXVECTOR3* out);
    static float LaneWidthAt(const D3DXVECTOR3& point);

    void DeleteAt(int index);
};

extern CHumanManager g_HumanManager;
