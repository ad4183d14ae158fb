#include "world/SceneObjectManager.h"

#include "engine/App.h"
#include "engine/D3DRender.h"
#include "engine/DebugLog.h"
#include "engine/LightManager.h"
#include "engine/MathHelpers.h"
#include "game/GameTimer.h"

#include <cmath>
#include <cstring>

CSceneObjectManager g_SceneObjectManager;

namespace {

constexpr float kSortPeriod = 0.1f;
constexpr float kShopPeriod = 0.5f;
constexpr float kShopReach = 4.0f;
constexpr float kShopStillSpeed = 5.0f; // km/h
constexpr float kShopBuildingReach = 12.0f;

float DistanceBeyond(const CSceneObject* object, const float* point)
{
    const D3DXVECTOR3 a(object->centre), b(point);
    return GetDistance(&a, &b) - object->boundRadius;
}

bool IsLarge(const CSceneObject* object)
{
    return object->typeCode == GTYPE_BRIDGE || object->typeCode == GTYPE_BUILDING;
}

int AddPoint(float (*table)[3], std::uint32_t* used, const float* point)
{
    if (*used >= static_cast<std::uint32_t>(kMaxShopPoints))
        return 0;
    std::memcpy(table[*used], point, sizeof table[0]);
    ++*used;
    return 1;
}

} // namespace

int CSceneObjectManager::Init()
{
    std::memset(objects, 0, sizeof objects);
    count = 0;
    traderPointCount = workShopPointCount = 0;
    sortTimer = kSortAtOnce;
    shopTimer = 0.0f;
    return 1;
}

CSceneObject* CSceneObjectManager::CreateObject(const char* path, const float* position, const float* target,
                                                const float* up, int variant)
{
    if (count >= static_cast<std::uint32_t>(kMaxSceneObjects))
        return nullptr;
    auto* object = new CSceneObject();
    // An object without its description would stand in the world without a mesh: leave it out.
    if (object->Load(path, variant) == -1) {
        object->Release();
        delete object;
        return nullptr;
    }
    object->Place(position, target, up);
    objects[count++] = object;
    return object;
}

void CSceneObjectManager::DeleteObject(CSceneObject* object)
{
    if (!object)
        return;
    Unregister(object, 0);
    object->Release();
    delete object;
}

void CSceneObjectManager::Register(CSceneObject* object, int keepBridges)
{
    if (!object || count >= static_cast<std::uint32_t>(kMaxSceneObjects))
        return;
    if (keepBridges && object->typeCode == GTYPE_BRIDGE)
        return;
    objects[count++] = object;
}

void CSceneObjectManager::Unregister(CSceneObject* object, int keepBridges)
{
    if (!object || (keepBridges && object->typeCode == GTYPE_BRIDGE))
        return;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (objects[i] != object)
            continue;
        for (std::uint32_t j = i + 1; j < count; ++j)
            objects[j - 1] = objects[j];
        objects[--count] = nullptr;
        return;
    }
}

CSceneObject* CSceneObjectManager::FindInRadius(int typeMask, const float* point, float radius) const
{
    for (std::uint32_t i = 0; i < count; ++i)
        if ((objects[i]->typeCode & typeMask) && DistanceBeyond(objects[i], point) < radius)
            return objects[i];
    return nullptr;
}

CSceneObject* CSceneObjectManager::FindNearest(int classMask, int typeMask, const float* point,
                                               float maxDistance) const
{
    CSceneObject* best = nullptr;
    float bestDistance = maxDistance;
    for (std::uint32_t i = 0; i < count; ++i) {
        CSceneObject* o = objects[i];
        if (!(o->classCode & classMask) || !(o->typeCode & typeMask))
            continue;
        const float d = DistanceBeyond(o, point);
        if (d < bestDistance) {
            bestDistance = d;
            best = o;
        }
    }
    return best;
}

int CSceneObjectManager::AddWorkShopPoint(const float* point)
{
    if (AddPoint(workShopPoints, &workShopPointCount, point))
        return 1;
    WriteDebugLogText("The work-shop entrance table is full: one left out");
    return 0;
}

int CSceneObjectManager::AddTraderPoint(const float* point)
{
    if (AddPoint(traderPoints, &traderPointCount, point))
        return 1;
    WriteDebugLogText("The auto-trader entrance table is full: one left out");
    return 0;
}

void CSceneObjectManager::Update()
{
    for (std::uint32_t i = 0; i < count; ++i)
        objects[i]->Update();
    SortByDistance();
    CheckShops();
}

// Nearer bridges and buildings come first, which the occlusion step needs.
void CSceneObjectManager::SortByDistance()
{
    sortTimer += g_GameTimer.frameTime;
    if (sortTimer < kSortPeriod)
        return;
    sortTimer = 0.0f;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!IsLarge(objects[i]))
            continue;
        for (std::uint32_t j = i + 1; j < count; ++j) {
            if (objects[j]->cameraDistance < objects[i]->cameraDistance) {
                CSceneObject* t = objects[i];
                objects[i] = objects[j];
                objects[j] = t;
            }
        }
    }
}

void CSceneObjectManager::CheckShops()
{
    ShopCar car{};
    if (!ReadPlayerCar(&car))
        return;
    shopTimer += g_GameTimer.frameTime;
    if (shopTimer < kShopPeriod)
        return;
    shopTimer = 0.0f;
    const D3DXVECTOR3 carCentre(car.centre);
    const auto check = [&](const float* point) {
        const D3DXVECTOR3 p(point);
        if (GetDistance(&p, &carCentre) >= kShopReach || std::abs(car.speedKmh) >= kShopStillSpeed)
            return true;
        CSceneObject* building = FindNearest(GCLASS_LANDSCAPE, GTYPE_BUILDING, point, kShopBuildingReach);
        if (!building)
            return false;
        StartShopEvent(building);
        return true;
    };
    for (std::uint32_t i = 0; i < workShopPointCount; ++i)
        if (!check(workShopPoints[i]))
            return;
    for (std::uint32_t i = 0; i < traderPointCount; ++i)
        if (!check(traderPoints[i]))
            return;
}

void CSceneObjectManager::UpdateVisibility()
{
    for (std::uint32_t i = 0; i < count; ++i)
        objects[i]->UpdateVisibility();
}

void CSceneObjectManager::CullOccluded()
{
    for (std::uint32_t i = 0; i < count; ++i) {
        CSceneObject* occluder = objects[i];
        if (!occluder->visible || occluder->typeCode != GTYPE_BUILDING || !occluder->BuildOccluderPlanes())
            continue;
        for (std::uint32_t j = i + 1; j < count; ++j)
            if (objects[j]->visible && objects[j]->IsOccluded())
                objects[j]->visible = 0;
        CullOthersOccluded();
    }
}

void CSceneObjectManager::DrawObjects(int typeMask)
{
    if (!g_DrawStaticObjects)
        return;
    for (std::uint32_t i = 0; i < count; ++i)
        if (objects[i]->typeCode & typeMask)
            objects[i]->Draw(0);
}

void CSceneObjectManager::DrawReflections(int typeMask)
{
    if (!g_DrawStaticObjects)
        return;
    for (std::uint32_t i = 0; i < count; ++i)
        if (objects[i]->typeCode & typeMask)
            objects[i]->DrawReflections();
}

void CSceneObjectManager::DrawSections(int typeMask)
{
    if (!g_DrawStaticObjects)
        return;
    g_Render.SetFogEnable(1);
    for (std::uint32_t i = 0; i < count; ++i)
        if (objects[i]->typeCode & typeMask)
            objects[i]->DrawSections();
    g_LightManager.RestoreFogColor();
}

void CSceneObjectManager::DrawShadowCasters(int typeMask)
{
    if (!g_DrawStaticObjects)
        return;
    for (std::uint32_t i = 0; i < count; ++i)
        if (objects[i]->typeCode & typeMask)
            objects[i]->DrawShadowCaster();
}

void CSceneObjectManager::DeleteAll()
{
    for (std::uint32_t i = 0; i < count; ++i) {
        objects[i]->Release();
        delete objects[i];
        objects[i] = nullptr;
    }
    count = 0;
    sortTimer = kSortAtOnce;
    // The next world announces its shops again.
    traderPointCount = workShopPointCount = 0;
}

void CSceneObjectManager::Release()
{
    DeleteAll();
}
