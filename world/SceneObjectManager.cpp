#include "world/SceneObjectManager.h"

#include "engine/App.h"
#include "engine/D3DRender.h"
#include "engine/DebugLog.h"
#include "engine/LightManager.h"
#include "engine/MathHelpers.h"
#include "game/GameTimer.h"
#include "world/Occluder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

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
    sortHeld = false;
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

void CSceneObjectManager::Update(bool visibilityFrame)
{
    for (std::uint32_t i = 0; i < count; ++i)
        objects[i]->Update();
    SortByDistance(visibilityFrame);
    CheckShops();
}

// Nearer bridges and buildings come first, which the occlusion step needs.
void CSceneObjectManager::SortByDistance(bool visibilityFrame)
{
    sortTimer += g_GameTimer.frameTime;
    if (sortTimer < kSortPeriod)
        return;
    sortHeld = visibilityFrame && !sortHeld && sortTimer < kSortAtOnce;
    if (sortHeld)
        return;
    sortTimer = 0.0f;
    ExchangeNearLargeFirst(objects, count);
}

// The plain exchange scan: at each position that holds a bridge or a building, every later object nearer
// than the one then at that position is exchanged into it. The distances are scanned from one array, with
// lower bounds beside it: the least distance from each position to the end, and the least of each block, so a
// position with nothing nearer after it costs one test and a block with nothing nearer one more. An exchange
// only ever raises a later distance, so the bounds stay bounds; a block scanned whole gets its exact bound
// back. Many exchanges (a list registered far side first) cost one step each.
void ExchangeNearLargeFirst(CSceneObject** objects, std::uint32_t count)
{
    constexpr std::uint32_t kBlock = 32;
    constexpr float kNone = std::numeric_limits<float>::infinity(); // a NaN is never nearer than anything
    static std::vector<float> distance, after, bound;
    distance.resize(count);
    after.resize(count + 1);
    bound.assign((count + kBlock - 1) / kBlock, kNone);
    after[count] = kNone;
    for (std::uint32_t i = count; i-- > 0;) {
        distance[i] = objects[i]->cameraDistance;
        after[i] = distance[i] < after[i + 1] ? distance[i] : after[i + 1];
        if (distance[i] < bound[i / kBlock])
            bound[i / kBlock] = distance[i];
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        float nearest = distance[i];
        if (!(after[i + 1] < nearest) || !IsLarge(objects[i]))
            continue;
        const auto exchangeIfNearer = [&](std::uint32_t k) {
            if (distance[k] < nearest) {
                std::swap(objects[i], objects[k]);
                std::swap(distance[i], distance[k]);
                nearest = distance[i];
            }
        };
        std::uint32_t j = i + 1;
        // The rest of i's own block, then block by block.
        for (const std::uint32_t end = std::min(count, (i / kBlock + 1) * kBlock); j < end; ++j)
            exchangeIfNearer(j);
        for (; j < count; j += kBlock) {
            float& least = bound[j / kBlock];
            if (!(least < nearest))
                continue;
            const std::uint32_t end = std::min(count, j + kBlock);
            float exact = kNone;
            for (std::uint32_t k = j; k < end; ++k) {
                exchangeIfNearer(k);
                exact = std::min(exact, distance[k]);
            }
            least = exact;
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
    // Only what is visible now can occlude or be occluded: walk those in list order, not the whole list
    // once per occluder. What the test reads of each is copied side by side first: the objects are large
    // and their corners are allocated apart, so reading them in place missed the cache at nearly every pair.
    const D3DXVECTOR3* eye = EyePoint();
    if (!eye)
        return; // no eye: no occluder has planes
    struct Seen {
        CSceneObject* object;
        float distance; // from the eye, taken once
        float radius;
        D3DXVECTOR3 centre;
        bool visible, building, box;
        D3DXVECTOR3 corners[8];
    };
    static std::vector<Seen> seen;
    seen.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        CSceneObject* o = objects[i];
        if (!o->visible)
            continue;
        Seen& s = seen.emplace_back();
        s.object = o;
        s.centre = D3DXVECTOR3(o->centre);
        s.distance = GetDistance(eye, &s.centre);
        s.radius = o->boundRadius;
        s.visible = true;
        s.building = o->typeCode == GTYPE_BUILDING;
        s.box = o->boxCorners != nullptr;
        if (s.box)
            std::memcpy(s.corners, o->boxCorners, sizeof s.corners);
    }
    for (std::size_t i = 0; i < seen.size(); ++i) {
        const Seen& occluder = seen[i];
        if (!occluder.visible || !occluder.building || !occluder.object->BuildOccluderPlanes())
            continue;
        // What is nearer than the occluder stays, as IsOccluded decides; the plane half is the object's own.
        for (std::size_t j = i + 1; j < seen.size(); ++j) {
            Seen& s = seen[j];
            if (s.visible && !(occluder.distance > s.distance) &&
                ObjectInsideOccluder(s.box ? s.corners : nullptr, s.centre, s.radius)) {
                s.visible = false;
                s.object->visible = 0;
            }
        }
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
    // Most objects have no chrome or glass on show. Switching on each one's lights would only leave the last
    // one's on, so that set alone is switched on, after the walk.
    const LightSet* left = nullptr;
    for (std::uint32_t i = 0; i < count; ++i) {
        CSceneObject* object = objects[i];
        if (!(object->typeCode & typeMask) || object->IsCameraCar())
            continue;
        if (object->ReflectionsShown()) {
            object->DrawReflections();
            left = nullptr;
        } else {
            left = &object->lightSet;
        }
    }
    if (left)
        g_LightManager.ApplyLightSet(left);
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
    sortHeld = false;
    // The next world announces its shops again.
    traderPointCount = workShopPointCount = 0;
}

void CSceneObjectManager::Release()
{
    DeleteAll();
}
