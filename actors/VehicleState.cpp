// The player car's block of the profile file: its record, paint, upgrade levels, wear and the damage of
// every deformable vertex, from which the dents are rebuilt on load.

#include "actors/Vehicle.h"

#include "engine/DebugLog.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kStateHeadSize = 156;
constexpr int kMaxUpgradeLevel = 3;

// The fixed fields of the block as they lie in the file.
struct StateHead {
    VehicleInfo info;
    float paintColour1[4];
    float paintColour2[4];
    std::int32_t paintFinish;
    std::int32_t upgradeLevels[4];
    float engineDamage;
    float wheelDamage[4];
    std::uint32_t recordCount;
};
static_assert(sizeof(StateHead) == kStateHeadSize);

bool Finite(const float* values, int count)
{
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(values[i]))
            return false;
    return true;
}

bool IsDamage(float d) { return d >= 0.0f && d <= 1.0f; }

// Why the block does not fit this car, or null when it does.
const char* CheckHead(const StateHead& h, std::uint32_t modelRecords)
{
    if (!std::memchr(h.info.name, 0, sizeof h.info.name))
        return "the car's name is not terminated";
    if (!Finite(&h.info.routeDistanceLeft, 1) || !Finite(&h.info.ownedTime, 1) || !Finite(&h.info.raceStartDamage, 1) ||
        !Finite(h.paintColour1, 4) || !Finite(h.paintColour2, 4))
        return "a value is not a number";
    for (std::int32_t level : h.upgradeLevels)
        if (level < 0 || level > kMaxUpgradeLevel)
            return "an upgrade level is out of range";
    if (!IsDamage(h.engineDamage))
        return "the engine damage is out of range";
    for (float w : h.wheelDamage)
        if (!IsDamage(w))
            return "a wheel damage is out of range";
    if (h.recordCount != modelRecords)
        return "its vertex count differs from the car model's";
    return nullptr;
}

const char* CheckRecord(const DeformVertex& r, std::uint32_t vertexCount)
{
    if (!Finite(r.rest, 3) || !Finite(r.dented, 3) || !IsDamage(r.damage))
        return "a vertex value is out of range";
    if (r.linkCount > 4)
        return "a vertex has more than four links";
    for (int l = 0; l < r.linkCount; ++l)
        if (r.links[l] >= vertexCount)
            return "a vertex link lies outside the mesh";
    return nullptr;
}

} // namespace

void CVehicle::WriteState(FileHandle file)
{
    StateHead h{};
    h.info = info;
    std::memcpy(h.paintColour1, paintColour1, sizeof h.paintColour1);
    std::memcpy(h.paintColour2, paintColour2, sizeof h.paintColour2);
    h.paintFinish = paintFinish;
    std::memcpy(h.upgradeLevels, upgradeLevels, sizeof h.upgradeLevels);
    h.engineDamage = engineDamage;
    std::memcpy(h.wheelDamage, wheelDamage, sizeof h.wheelDamage);
    h.recordCount = GetDamageRecordCount();
    g_Files.Write(&h, sizeof h, 1, file);
    if (h.recordCount)
        g_Files.Write(deformRecords.get(), sizeof(DeformVertex), h.recordCount, file);
}

int CVehicle::ReadState(FileHandle file)
{
    const auto refuse = [&](const char* why) -> int {
        const std::string text = std::string(modelPath) + ": " + why;
        WriteDebugLogText("Saved car block refused: %s", text.c_str());
        return 0;
    };
    StateHead h;
    if (g_Files.Read(&h, 1, sizeof h, file) != sizeof h)
        return refuse("cut short");
    // A plausible count is read through even when it does not fit, so the data after the block stays in step.
    std::vector<DeformVertex> records;
    if (h.recordCount <= kMaxDeformVertices) {
        records.resize(h.recordCount);
        if (h.recordCount &&
            g_Files.Read(records.data(), sizeof(DeformVertex), h.recordCount, file) != h.recordCount)
            return refuse("cut short");
    }
    if (const char* why = CheckHead(h, GetDamageRecordCount()))
        return refuse(why);
    for (const DeformVertex& r : records)
        if (const char* why = CheckRecord(r, deformVertexCount))
            return refuse(why);

    info = h.info;
    std::memcpy(paintColour1, h.paintColour1, sizeof paintColour1);
    std::memcpy(paintColour2, h.paintColour2, sizeof paintColour2);
    paintFinish = h.paintFinish;
    std::memcpy(upgradeLevels, h.upgradeLevels, sizeof upgradeLevels);
    engineDamage = h.engineDamage;
    std::memcpy(wheelDamage, h.wheelDamage, sizeof wheelDamage);
    // The records past the lamp group (if any) stay the model's.
    OwnDeformMesh();
    if (!records.empty())
        std::memcpy(deformRecords.get(), records.data(), records.size() * sizeof(DeformVertex));
    RebuildDents();
    UpdatePerformance(1);
    RebuildChassis();
    return 1;
}
