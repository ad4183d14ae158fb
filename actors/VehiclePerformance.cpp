// The car's working driving values from the bases of its file, the upgrade levels and the damage.

#include "actors/Vehicle.h"

#include <cstdlib>

namespace {
constexpr float kTrafficGripFactor = 0.5f;
constexpr std::int32_t kRacerVeteranWins = 8; // more wins than this and the opponents upgrade once more
}

void CVehicle::UpdatePerformance(std::int32_t applyDamage)
{
    const float f = applyDamage ? 1.0f : 0.0f;
    const std::int32_t* L = upgradeLevels;
    const float a0 = static_cast<float>(L[1]) * 0.2f + accelerationBase;
    const float s0 = static_cast<float>(L[2]) * 0.1f + steeringSpeedBase + static_cast<float>(L[3]) * 0.1f;
    const float front0 = frontGripBase + static_cast<float>(L[3]) * 0.2f;
    const float rear0 = rearGripBase + static_cast<float>(L[3]) * 0.2f;
    lowering = static_cast<float>(L[2]) * 0.25f;
    maxEngineForce = (static_cast<float>(L[0]) * 200.0f + maxEngineForceBase) * (1.0f - engineDamage * 0.5f * f);
    power = maxEngineForce * 0.001f * 60.0f;
    const int r = rearDrive ? 1 : 0; // the driven axle's wheels
    acceleration = ((1.0f - engineDamage * 0.3f * f) - (wheelDamage[2 * r] + wheelDamage[2 * r + 1]) * 0.1f * f) * a0;
    const float g = 1.0f - (wheelDamage[0] + wheelDamage[1]) * 0.25f * f;
    frontGrip = g * front0;
    steeringSpeed = g * s0;
    rearGrip = (1.0f - (wheelDamage[2] + wheelDamage[3]) * 0.25f * f) * rear0;
    // Traffic drives on half grip, whatever recomputes the values.
    if (role == ROLE_TRAFFIC) {
        frontGrip *= kTrafficGripFactor;
        rearGrip *= kTrafficGripFactor;
    }
}

void CVehicle::MatchRacerToPlayer(const CVehicle& player, std::int32_t racesWon, std::int32_t difficulty)
{
    const std::int32_t b = racesWon > kRacerVeteranWins ? 1 : 0, d = difficulty;
    const std::int32_t* L = player.upgradeLevels;
    upgradeLevels[0] = L[0] + b;
    upgradeLevels[1] = L[1] + d + b;
    upgradeLevels[2] = L[2] + 1 + d + b;
    upgradeLevels[3] = L[3] + 1 + d + b;
    // One draw each, in this order.
    const auto share = [] { return static_cast<float>(std::rand() % 201) * 0.001f + 0.8f; };
    maxEngineForceBase = share() * player.maxEngineForceBase;
    accelerationBase = share() * player.accelerationBase;
    steeringSpeedBase = share() * player.steeringSpeedBase;
    frontGripBase = share() * player.frontGripBase;
    rearGripBase = share() * player.rearGripBase;
    UpdatePerformance(1);
}

std::int32_t CVehicle::GetPrice(std::int32_t applyDamage)
{
    UpdatePerformance(applyDamage);
    return static_cast<std::int32_t>(((frontGrip + rearGrip) * 0.25f + steeringSpeed + acceleration) * power * 20.0f);
}

// Dents alone cost nothing: only the engine and wheel wear enter the price.
std::int32_t CVehicle::GetRepairCost()
{
    const std::int32_t undamaged = GetPrice(0);
    const std::int32_t damaged = GetPrice(1);
    return static_cast<std::int32_t>(static_cast<float>(undamaged - damaged) * 0.2f);
}
