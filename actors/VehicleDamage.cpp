// Car damage: how hard a contact was, the dents it leaves in the deformable body, the tint of scratched
// paint, broken glass and dark lamps, the lamp sprites of broken lamps, engine and wheel wear, and repair.

#include "actors/Vehicle.h"

#include "engine/MathHelpers.h"
#include "game/CollisionClass.h"
#include "game/GameTimer.h"
#include "game/PlayerStats.h"
#include "interface/HUD.h"
#include "world/EffectSections.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr float kMinPower = 120.0f;         // weaker cars take hits as if they had this power
constexpr float kRepeatSeconds = 0.125f;    // the same object again within this is no new crash
constexpr float kMinSeverity = 0.1f;
constexpr float kPoliceFactor = 1.5f;
constexpr float kLampBreakDamage = 0.175f;
constexpr float kWearRate = 0.2f;
constexpr int kColourOffset = 24; // in a 36-byte deformable vertex

// Shared by every pass over the deformable vertices (impact, repair, state load).
std::uint8_t g_Visited[kMaxDeformVertices];

D3DXVECTOR3 Rest(const DeformVertex& r) { return D3DXVECTOR3(r.rest[0], r.rest[1], r.rest[2]); }
D3DXVECTOR3 Dented(const DeformVertex& r) { return D3DXVECTOR3(r.dented[0], r.dented[1], r.dented[2]); }

// A zero vector stays zero.
D3DXVECTOR3 Unit(const D3DXVECTOR3& v)
{
    const float length = GetVectorLength(v);
    return length > 0.0f ? v / length : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
}

float Jitter() { return static_cast<float>(std::rand() % 100) * 0.002f - 0.1f; }

// The locked deformable vertices, or none without a buffer (the records still carry the damage).
class LockedVertices {
public:
    explicit LockedVertices(IDirect3DVertexBuffer9* buffer) : buffer_(buffer)
    {
        void* data = nullptr;
        if (buffer_ && SUCCEEDED(buffer_->Lock(0, 0, &data, 0)))
            bytes_ = static_cast<std::uint8_t*>(data);
    }
    ~LockedVertices()
    {
        if (bytes_)
            buffer_->Unlock();
    }
    LockedVertices(const LockedVertices&) = delete;
    LockedVertices& operator=(const LockedVertices&) = delete;

    void SetPosition(std::uint32_t i, const D3DXVECTOR3& p)
    {
        if (bytes_)
            std::memcpy(bytes_ + static_cast<std::size_t>(i) * kDeformVertexSize, &p.x, 12);
    }
    D3DXVECTOR3 Position(std::uint32_t i) const
    {
        D3DXVECTOR3 p(0.0f, 0.0f, 0.0f);
        if (bytes_)
            std::memcpy(&p.x, bytes_ + static_cast<std::size_t>(i) * kDeformVertexSize, 12);
        return p;
    }
    void SetColour(std::uint32_t i, std::uint32_t colour)
    {
        if (bytes_)
            std::memcpy(bytes_ + static_cast<std::size_t>(i) * kDeformVertexSize + kColourOffset, &colour, 4);
    }
    bool Valid() const { return bytes_ != nullptr; }

private:
    IDirect3DVertexBuffer9* buffer_;
    std::uint8_t* bytes_ = nullptr;
};

// The vertex alpha of a damage group at damage d; -1 where the colour stays as it is.
int DamageAlpha(int group, float d)
{
    float a;
    switch (group) {
    case 0: a = std::min(d, 1.0f); break;                 // the scratch texture shows through
    case 2: a = std::max(1.0f - d / 2.0f, 0.0f); break;   // trim
    case 3: a = std::min(20.0f * d, 1.0f); break;         // broken glass already at d 0.05
    case 4: a = std::max(1.0f - d / 2.0f, 0.2f); break;   // lamps never go fully dark
    default: return -1;
    }
    return static_cast<int>(a * 255.0f);
}

void ApplyDamageColour(LockedVertices* vertices, std::uint32_t index, int group, float d)
{
    const int alpha = DamageAlpha(group, d);
    if (alpha >= 0)
        vertices->SetColour(index, static_cast<std::uint32_t>(alpha) << 24 | 0x00FFFFFFu);
}

// A pass over the deformable body: visit(i, record, vertices) for each record not yet moved as another's seam
// twin in this pass, with the car's own copy of the body locked.
template <class Visit>
void ForEachDeformRecord(CVehicle* car, Visit visit)
{
    const std::uint32_t count = car->GetDamageRecordCount();
    if (count == 0)
        return;
    car->OwnDeformMesh();
    std::memset(g_Visited, 0, sizeof g_Visited);
    LockedVertices vertices(car->deformVertexBuffer);
    for (std::uint32_t i = 0; i < count; ++i)
        if (!g_Visited[i])
            visit(i, car->deformRecords[i], &vertices);
}

// Whether the lamps at a moved vertex go dark past the breaking damage or light again below it.
enum class Lamps { Break, Restore };

// Vertex i to q with the tint of its damage, then its seam twins to the same place with the same damage,
// so the body never tears open along a seam; lamps on any of them follow the damage.
void PlaceDentedVertex(CVehicle* car, LockedVertices* vertices, std::uint32_t i, const D3DXVECTOR3& q, Lamps lamps)
{
    DeformVertex& r = car->deformRecords[i];
    const auto place = [&](std::uint32_t v) {
        vertices->SetPosition(v, q);
        const int group = car->GetDamageGroup(v);
        ApplyDamageColour(vertices, v, group, r.damage);
        if (group != 4)
            return;
        if (lamps == Lamps::Break && r.damage > kLampBreakDamage)
            car->BreakLamps(&r);
        else if (lamps == Lamps::Restore && r.damage < kLampBreakDamage)
            car->RestoreLamps(&r);
    };
    place(i);
    for (int k = 0; k < r.linkCount && k < 4; ++k) {
        const std::uint32_t l = r.links[k];
        if (l >= car->deformVertexCount)
            continue;
        car->deformRecords[l].damage = r.damage;
        g_Visited[l] = 1;
        place(l);
    }
}

// The player's crash record: cars hit and the wanted level they raise, pedestrians hit, injury caused.
void CountPlayerImpact(CVehicle* car, CStaticObject* other, float h)
{
    PlayerStats& stats = g_PlayerStats;
    const CVehicle* otherCar = CVehicle::FromObject(other);
    if (otherCar && !(car->RaceRunning() && otherCar->aiMode == AI_RACE)) { // racers bump each other freely
        if (h > 0.3f && otherCar->role == ROLE_POLICE && stats.wantedLevel < 0.3f)
            stats.wantedLevel = 0.3f;
        if (h > 0.25f) {
            ++stats.carsHit;
            stats.wantedLevel = std::min(stats.wantedLevel + h * 0.0125f, 1.0f);
        }
    }
    if (other->typeCode == GTYPE_HUMAN) {
        if (HasRagDoll(*other))
            return; // already down
        if (car->controller == CONTROL_PLAYER) {
            const float red[4] = {1.0f, 0.3f, 0.3f, 1.0f};
            car->ShowMessage(MSG_CRIMINAL_RISING, 20.0f, red, 0.375f);
        }
        stats.wantedLevel = std::clamp(stats.wantedLevel + 0.2f, 0.26f, 1.0f);
        ++stats.pedestriansHit;
        return;
    }
    stats.injuryCaused += h * 0.025f;
}

// Sizes of sprite i of a list, or null when the list holds no such sprite.
const float* SpriteSize(const LightSpriteList& list, std::uint32_t i)
{
    return i < list.count && list.sizes ? list.sizes[i] : nullptr;
}

} // namespace

CVehicle* CVehicle::FromObject(CStaticObject* object)
{
    if (!object || object->typeCode != GTYPE_VEHICLE || !object->vehicleName)
        return nullptr;
    return static_cast<CVehicle*>(object);
}

std::uint32_t CVehicle::GetDamageRecordCount() const
{
    if (!deformRecords)
        return 0;
    const std::uint64_t n = std::uint64_t(groupVertexStart[4]) + groupVertexCount[4];
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, deformVertexCount));
}

std::int32_t CVehicle::GetDamageGroup(std::uint32_t index) const
{
    for (int k = 0; k < kDamageGroupCount; ++k)
        if (groupVertexStart[k] <= index && std::uint64_t(index) < std::uint64_t(groupVertexStart[k]) + groupVertexCount[k])
            return k;
    return -1;
}

void CVehicle::ApplyImpact(const D3DXVECTOR3* point, const D3DXVECTOR3* normal, CStaticObject* other, float strength)
{
    if (!point || !normal)
        return;
    const D3DXVECTOR3 p = *point;
    const D3DXVECTOR3 n = *normal;
    const D3DXVECTOR3 velocity(linearVelocity);

    // Severity.
    float h = strength;
    if (strength == 0.0f) {
        const float m = mass;
        const float ownPower = std::max(power, kMinPower);
        h = 0.0f;
        if (!other || other->mass == 0.0f) {
            const float ref = ownPower * 0.2f * m;
            const float k = GetVectorLength(Unit(velocity) - n) / 2.0f; // 1 head-on, 0 moving away along n
            if (ref > 0.0f)
                h = GetVectorLength(velocity) * k * m / ref;
        } else {
            const float mo = other->mass;
            const CVehicle* otherCar = FromObject(other);
            const float ref = otherCar ? (std::max(otherCar->power, kMinPower) + ownPower) * 0.2f * 0.5f * mo * m
                                       : ownPower * 0.2f * 0.5f * mo * m;
            const float energy = GetVectorLength(velocity - D3DXVECTOR3(other->linearVelocity)) * 0.5f * mo * m;
            if (ref > 0.0f && m > 0.0f)
                h = (std::sqrt(mo) / std::sqrt(m)) * energy / ref;
        }
    }
    h = std::min(h, 1.0f);

    // Sparks.
    if (!other) {
        if (roadFactor >= 0.5f) {
            D3DXVECTOR3 w;
            D3DXVec3TransformCoord(&w, &p, &world);
            w.y = GroundAltitude(w.x, w.z) + 0.1f;
            AddGroundSpark(w);
        }
    } else if (other->typeCode != GTYPE_HUMAN && other->typeCode != GTYPE_TREE) {
        AddImpactSpark(p, std::max(h * 0.25f, 0.05f));
    }

    if (other && this == g_PlayerCar)
        CountPlayerImpact(this, other, h);

    // Contacts that do no damage.
    if (strength == 0.0f && !other && this == g_PlayerCar && IsNearJumpRamp())
        return;
    if (other && (IsDirectorSecondaryObject(other) || other->typeCode == GTYPE_BRIDGE))
        return;
    if (strength == 0.0f && g_GameTimer.GetGameSecondsSince(lastCrashTime) < kRepeatSeconds && other == lastCrashObject)
        return;

    lastCrashTime = g_GameTimer.GameMark();
    lastCrashObject = other;
    if (!other)
        h *= 0.5f;
    if (h < kMinSeverity)
        return;
    if (role == ROLE_POLICE)
        h = std::min(h * kPoliceFactor, 1.0f);

    // Dents.
    const float R = h + 0.5f;
    ForEachDeformRecord(this, [&](std::uint32_t i, DeformVertex& r, LockedVertices* vertices) {
        if (r.damage >= 1.0f)
            return;
        const D3DXVECTOR3 rest = Rest(r);
        const float dist = GetVectorLength(rest - p);
        if (dist >= R)
            return;
        const float f = std::clamp((rest.y - 0.45f) * 2.0f + 1.0f, 1.0f, 2.0f); // higher parts dent more
        const float t = 1.0f - dist / R;
        r.damage = std::min(r.damage + t * h * 1.25f * f, 1.0f);
        const float jx = Jitter(), jy = Jitter(), jz = Jitter();
        const D3DXVECTOR3 q = rest + (Dented(r) - rest) * r.damage + D3DXVECTOR3(jx, jy, jz) * (t * h * 0.75f);
        PlaceDentedVertex(this, vertices, i, q, Lamps::Break);
    });

    // Engine and wheel wear.
    const float wear = role == ROLE_POLICE ? std::min(h * kPoliceFactor, 1.0f) : h * 0.75f;
    const float reach = 2.0f * R;
    if (mesh) {
        const int wheelPoints = std::min<int>(mesh->pointCount[kWheelPointList], kWheelCount);
        for (int k = 0; k < wheelPoints && static_cast<std::size_t>(k) < mesh->points[kWheelPointList].size(); ++k) {
            const MeshPoint& c = mesh->points[kWheelPointList][static_cast<std::size_t>(k)];
            const float dist = GetVectorLength(p - D3DXVECTOR3(c[0], c[1], c[2]));
            if (dist < reach)
                wheelDamage[k] = std::min(wheelDamage[k] + (1.0f - dist / reach) * wear * kWearRate, 1.0f);
        }
        if (mesh->pointCount[kEnginePointList] > 0 && !mesh->points[kEnginePointList].empty()) {
            const MeshPoint& e = mesh->points[kEnginePointList][0];
            const float dist = GetVectorLength(p - D3DXVECTOR3(e[0], e[1], e[2]));
            if (dist < reach)
                engineDamage = std::min(engineDamage + (1.0f - dist / reach) * wear * kWearRate, 1.0f);
        }
    }
    UpdatePerformance(1);

    if (g_GameTimer.GetGameSecondsSince(lastImpactTime) > kRepeatSeconds && (!other || other->typeCode != GTYPE_HUMAN))
        PlayImpactSound(std::min(wear * 100.0f + 70.0f, 100.0f));
}

void CVehicle::AddRandomDamage(std::int32_t count, float strength)
{
    const std::uint32_t records = GetDamageRecordCount();
    if (records == 0)
        return; // no vertex to aim at
    for (std::int32_t i = 0; i < count; ++i) {
        const DeformVertex& r = deformRecords[static_cast<std::uint32_t>(std::rand()) % records];
        const D3DXVECTOR3 point = Rest(r), normal = -Rest(r);
        ApplyImpact(&point, &normal, nullptr, strength);
    }
}

void CVehicle::Repair(float fraction)
{
    const float x = std::clamp(fraction, 0.0f, 1.0f);
    ForEachDeformRecord(this, [&](std::uint32_t i, DeformVertex& r, LockedVertices* vertices) {
        if (!(r.damage > 0.0f))
            return;
        r.damage -= r.damage * x;
        const D3DXVECTOR3 rest = Rest(r);
        D3DXVECTOR3 q = rest;
        if (vertices->Valid()) {
            const D3DXVECTOR3 now = vertices->Position(i);
            q = now + (rest - now) * x;
        }
        PlaceDentedVertex(this, vertices, i, q, Lamps::Restore);
    });
    for (float& w : wheelDamage)
        w -= w * x;
    engineDamage -= engineDamage * x;
    UpdatePerformance(1);
}

void CVehicle::RebuildDents()
{
    ForEachDeformRecord(this, [&](std::uint32_t i, const DeformVertex& r, LockedVertices* vertices) {
        if (!(r.damage > 0.0f))
            return;
        const D3DXVECTOR3 rest = Rest(r);
        const float jx = Jitter(), jy = Jitter(), jz = Jitter();
        const D3DXVECTOR3 q = rest + (Dented(r) - rest) * r.damage + D3DXVECTOR3(jx, jy, jz) * 0.25f;
        vertices->SetPosition(i, q);
        const int group = GetDamageGroup(i);
        ApplyDamageColour(vertices, i, group, r.damage);
        if (group == 4 && r.damage > kLampBreakDamage)
            BreakLamps(&r);
        for (int k = 0; k < r.linkCount && k < 4; ++k) {
            const std::uint32_t l = r.links[k];
            if (l >= deformVertexCount)
                continue;
            vertices->SetPosition(l, q);
            g_Visited[l] = 1;
            ApplyDamageColour(vertices, l, GetDamageGroup(l), r.damage);
        }
    });
}

float CVehicle::GetDeformation() const
{
    const std::uint32_t count = GetDamageRecordCount();
    if (count == 0)
        return 0.0f;
    double sum = 0.0;
    for (std::uint32_t i = 0; i < count; ++i)
        sum += deformRecords[i].damage;
    return static_cast<float>(sum / count);
}

float CVehicle::GetDamage() const
{
    return (GetDeformation() + engineDamage + (wheelDamage[0] + wheelDamage[1] + wheelDamage[2] + wheelDamage[3]) * 0.25f) *
           0.33333334f;
}

// Point list 1 takes its night lamps (list 1) and glare (list 0) together; lists 2 and 3 their own.
void CVehicle::BreakLamps(const DeformVertex* record)
{
    if (!directLights || !mesh || !record)
        return;
    const D3DXVECTOR3 rest = Rest(*record);
    const float hidden[3] = {0.0f, 0.0f, 0.0f};
    for (int listIndex = 1; listIndex <= 3; ++listIndex) {
        LightSpriteList& list = directLights->lists[listIndex];
        const std::vector<MeshPoint>& points = mesh->points[listIndex];
        const std::uint32_t n = static_cast<std::uint32_t>(
            std::min<std::size_t>(points.size(), static_cast<std::size_t>(std::max(mesh->pointCount[listIndex], 0))));
        for (std::uint32_t i = 0; i < n; ++i) {
            const float* size = SpriteSize(list, i);
            if (!size)
                continue;
            const MeshPoint& pt = points[i];
            if (GetVectorLength(rest - D3DXVECTOR3(pt[0], pt[1], pt[2])) < 3.0f * size[1]) {
                list.SetPoint(i, hidden);
                if (listIndex == 1)
                    directLights->lists[0].SetPoint(i, hidden);
            }
        }
    }
}

void CVehicle::RestoreLamps(const DeformVertex* record)
{
    if (!directLights || !mesh || !record)
        return;
    const D3DXVECTOR3 rest = Rest(*record);
    for (int listIndex = 1; listIndex <= 3; ++listIndex) {
        LightSpriteList& list = directLights->lists[listIndex];
        const std::vector<MeshPoint>& points = mesh->points[listIndex];
        const std::uint32_t n = static_cast<std::uint32_t>(
            std::min<std::size_t>(points.size(), static_cast<std::size_t>(std::max(mesh->pointCount[listIndex], 0))));
        for (std::uint32_t i = 0; i < n && i < list.count; ++i) {
            const MeshPoint& pt = points[i];
            if (GetVectorLength(rest - D3DXVECTOR3(pt[0], pt[1], pt[2])) < 3.0f * list.size[1]) {
                list.SetPoint(i, list.size);
                if (listIndex == 1)
                    directLights->lists[0].SetPoint(i, directLights->lists[0].size);
            }
        }
    }
}
