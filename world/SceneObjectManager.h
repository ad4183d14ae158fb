#pragma once
// The active list of scene objects, the entrance points of the work shops and auto traders, and the
// per-frame logic over the list: updates, the distance sort, the shop-entrance check, the periodic
// visibility and occlusion steps, and the draw passes by type mask.

#include "world/SceneObject.h"

#include <cstdint>

constexpr int kMaxSceneObjects = 5120;
constexpr int kMaxShopPoints = 64;

class CSceneObjectManager {
public:
    CSceneObject* objects[kMaxSceneObjects] = {};
    std::uint32_t count = 0;
    float sortTimer = kSortAtOnce;
    bool sortHeld = false;
    float traderPoints[kMaxShopPoints][3] = {};
    float workShopPoints[kMaxShopPoints][3] = {};
    std::uint32_t traderPointCount = 0;
    std::uint32_t workShopPointCount = 0;
    float shopTimer = 0.0f;

    static constexpr float kSortAtOnce = 10.0f; // so the first update after init or clear sorts

    CSceneObjectManager() = default;
    CSceneObjectManager(const CSceneObjectManager&) = delete;
    CSceneObjectManager& operator=(const CSceneObjectManager&) = delete;

    int Init();
    // Null when the list is full or the description file cannot be read. The object is listed.
    CSceneObject* CreateObject(const char* path, const float* position, const float* target, const float* up,
                               int variant);
    void DeleteObject(CSceneObject* object);
    void Register(CSceneObject* object, int keepBridges);
    void Unregister(CSceneObject* object, int keepBridges);
    CSceneObject* FindInRadius(int typeMask, const float* point, float radius) const;
    // classMask -1 matches any class.
    CSceneObject* FindNearest(int classMask, int typeMask, const float* point, float maxDistance) const;
    // A full table refuses the point.
    int AddWorkShopPoint(const float* point);
    int AddTraderPoint(const float* point);

    // visibilityFrame: the frame also runs the visibility step, so a sort due waits a frame, unless it waited
    // on the last frame too or the list was just made.
    void Update(bool visibilityFrame = false);
    void UpdateVisibility();
    void CullOccluded();
    void DrawObjects(int typeMask);
    void DrawReflections(int typeMask);
    void DrawSections(int typeMask);
    void DrawShadowCasters(int typeMask);
    // World clear: every listed object released and deleted; the shop tables emptied with them.
    void DeleteAll();
    void Release();

protected:
    // What the shop check reads of the player's car; false without a player-driven car.
    struct ShopCar {
        float centre[3];
        float speedKmh;
    };
    // The calls into the player's car, the director and the other occluded components
    // (world/SceneObjectLinks.cpp).
    bool ReadPlayerCar(ShopCar* out);
    void StartShopEvent(CSceneObject* building);
    // Occluders hide the landscape sectors, cars and pedestrians too.
    void CullOthersOccluded();
    // The current camera's eye; null without a camera.
    const D3DXVECTOR3* EyePoint() const;

private:
    void SortByDistance(bool visibilityFrame);
    void CheckShops();
};

// The distance sort's exchanges: for each position from the first holding a bridge or a building (tested
// before the scan), every later object nearer than the one now there is exchanged with it. Finds each nearer
// object in logarithmic time, so a list already in its sorted order costs n log n.
void ExchangeNearLargeFirst(CSceneObject** objects, std::uint32_t count);

extern CSceneObjectManager g_SceneObjectManager;
