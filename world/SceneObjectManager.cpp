#include "world/SceneObjectManager.h"

#include "engine/App.h"
#include "engine/D3DRender.h"
#include "engine/DebugLog.h"
#include "engine/LightManager.h"
#include "engine/MathHelpers.h"
#include "game/GameTimer.h"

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
    ExchangeNearLargeFirst(objects, count);
}

namespace {

// Minimum distance over ranges of list positions; a NaN is never nearer than anything, as in the scan.
class NearestTree {
public:
    NearestTree(CSceneObject* const* objects, std::uint32_t count)
    {
        while (size_ < count)
            size_ *= 2;
        min_.assign(2 * static_cast<std::size_t>(size_), kNone);
        for (std::uint32_t i = 0; i < count; ++i)
            min_[size_ + i] = Key(objects[i]->cameraDistance);
        for (std::uint32_t n = size_ - 1; n > 0; --n)
            min_[n] = std::min(min_[2 * n], min_[2 * n + 1]);
    }
    void Set(std::uint32_t i, float distance)
    {
        std::uint32_t n = size_ + i;
        min_[n] = Key(distance);
        for (n /= 2; n > 0; n /= 2)
            min_[n] = std::min(min_[2 * n], min_[2 * n + 1]);
    }
    // The first position from `from` on with a distance below `than`; -1 when none.
    std::int64_t FirstBelow(std::uint32_t from, float than) const
    {
        if (!(than > -kNone) || from >= size_)
            return -1;
        return Descend(1, 0, size_, from, than);
    }

private:
    static constexpr float kNone = std::numeric_limits<float>::infinity();
    static float Key(float d) { return std::isnan(d) ? kNone : d; }
    std::int64_t Descend(std::uint32_t node, std::uint32_t lo, std::uint32_t hi, std::uint32_t from,
                         float than) const
    {
        if (hi <= from || !(min_[node] < than))
            return -1;
        if (hi - lo == 1)
            return lo;
        const std::uint32_t mid = lo + (hi - lo) / 2;
        const std::int64_t left = Descend(2 * node, lo, mid, from, than);
        return left >= 0 ? left : Descend(2 * node + 1, mid, hi, from, than);
    }

    std::uint32_t size_ = 1;
    std::vector<float> min_;
};

} // namespace

void ExchangeNearLargeFirst(CSceneObject** objects, std::uint32_t count)
{
    if (count < 2)
        return;
    NearestTree tree(objects, count);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!IsLarge(objects[i]))
            continue;
        // The scan from i + 1 exchanges at each object nearer than the one then at i; the tree finds them
        // in the scan's order.
        for (std::int64_t j = tree.FirstBelow(i + 1, objects[i]->cameraDistance); j >= 0;
             j = tree.FirstBelow(static_cast<std::uint32_t>(j) + 1, objects[i]->cameraDistance)) {
            const auto at = static_cast<std::uint32_t>(j);
            std::swap(objects[i], objects[at]);
            tree.Set(at, objects[at]->cameraDistance);
        }
        tree.Set(i, objects[i]->cameraDistance);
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
    // once per occluder.
    // Their distances from the eye are taken once, not twice per occluder and object.
    const D3DXVECTOR3* eye = EyePoint();
    if (!eye)
        return; // no eye: no occluder has planes
    static CSceneObject* seen[kMaxSceneObjects];
    static float distance[kMaxSceneObjects];
    std::uint32_t n = 0;
    for (std::uint32_t i = 0; i < count; ++i)
        if (objects[i]->visible) {
            const D3DXVECTOR3 c(objects[i]->centre);
            distance[n] = GetDistance(eye, &c);
            seen[n++] = objects[i];
        }
    for (std::uint32_t i = 0; i < n; ++i) {
        CSceneObject* occluder = seen[i];
        if (!occluder->visible || occluder->typeCode != GTYPE_BUILDING || !occluder->BuildOccluderPlanes())
            continue;
        // What is nearer than the occluder stays, as IsOccluded decides.
        for (std::uint32_t j = i + 1; j < n; ++j)
            if (seen[j]->visible && !(distance[i] > distance[j]) && seen[j]->IsInsideOccluderPlanes())
                seen[j]->visible = 0;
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
