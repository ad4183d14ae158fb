// The numbers of a street race: prizes and damage limits, target times, requested lengths, grid places,
// the place order while racing, the mini-map band, and what the result sheet books.

#include "actors/RaceInfo.h"
#include "actors/Vehicle.h"
#include "actors/VehicleManager.h"
#include "interface/HUD.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// One row for FillRaceNumbers: first its arguments, then the values it must leave in RaceInfo,
// with the prizes running from first to third place.
struct PrizeCase {
    int timed, difficulty, racers;
    float length;
    std::int32_t reputation;
    std::int32_t prizes[3];
    std::int32_t maxDamage, participants;
};

TEST(RaceNumbers, PrizesFollowKindDifficultyLengthAndRating)
{
    // The rows fit a base of 1500 - k plus 10 per point of reputation. The prizes are 100, 60 and
    // 30 percent of it, each raised to the next multiple of 50. In the first row 2300 gives 2350,
    // 1380 gives 1400 and 690 gives 700, so a share that is already a multiple of 50 still moves
    // up a step.
    const PrizeCase cases[] = {
        // k = -800, base 2300.
        {0, 0, 4, 1200.0f, 0, {2350, 1400, 700}, 50, 4},
        // k = -8 * 1200 * 3 / 6 = -4800, base 6300 + 1000 of rating.
        {0, 2, 8, 1200.0f, 100, {7350, 4400, 2200}, 50, 8},
        // Timed: k = -0.75 * 1200 = -900, base 2400.
        {1, 0, 4, 1200.0f, 0, {2450, 1450, 750}, 75, 1},
        // Timed, hard: k = -3 * 0.75 * 2000 = -4500.
        {1, 2, 6, 2000.0f, 0, {6050, 3650, 1850}, 75, 1},
    };
    for (const PrizeCase& c : cases) {
        RaceInfo info{};
        FillRaceNumbers(&info, c.timed, c.difficulty, c.racers, c.length, c.reputation);
        SCOPED_TRACE(testing::Message() << "timed " << c.timed << " difficulty " << c.difficulty);
        EXPECT_EQ(info.prize1, c.prizes[0]);
        EXPECT_EQ(info.prize2, c.prizes[1]);
        EXPECT_EQ(info.prize3, c.prizes[2]);
        EXPECT_EQ(info.maxDamage, c.maxDamage);
        EXPECT_EQ(info.participantCount, c.participants);
        // A timed race has a single participant, so the racer count passed in must be dropped and
        // not stored.
        EXPECT_EQ(info.racerCount, c.timed ? 0 : c.racers);
    }
}

TEST(RaceNumbers, TimedTargetTimesShrinkByFifteenPercent)
{
    for (int difficulty = 0; difficulty < 3; ++difficulty) {
        RaceInfo info{};
        FillRaceNumbers(&info, 1, difficulty, 4, 1500.0f, 0);
        // The third target is the time at an average speed of 15, 17 or 19, and each better place
        // gets 85 percent of the time after it. At difficulty 0 that is 1500 / 15 = 100, then 85,
        // then 72.25.
        const float t = 1500.0f / static_cast<float>(difficulty * 2 + 15);
        EXPECT_FLOAT_EQ(info.targetTime3, t);
        EXPECT_FLOAT_EQ(info.targetTime2, 0.85f * t);
        EXPECT_FLOAT_EQ(info.targetTime1, 0.85f * 0.85f * t);
    }
}

TEST(RaceNumbers, RequestedLengthGrowsWithWinsUpToSeventyFive)
{
    // The second argument adds 0 to 1000 to the length and wraps at 1001, which is why 1001 gives
    // the bare 800 again. Wins add up to 2500 on top: 75 wins give 800 + 2500 = 3300, and 400 wins
    // add no more than 75 do.
    EXPECT_FLOAT_EQ(RequestedRaceLength(0, 0), 800.0f);
    EXPECT_FLOAT_EQ(RequestedRaceLength(0, 1000), 1800.0f);
    EXPECT_FLOAT_EQ(RequestedRaceLength(0, 1001), 800.0f);
    EXPECT_FLOAT_EQ(RequestedRaceLength(75, 0), 3300.0f);
    EXPECT_FLOAT_EQ(RequestedRaceLength(400, 1000), 4300.0f);
}

TEST(RaceNumbers, GridRowsStandTwoPointsApartWithThePlayerLast)
{
    struct GridCase {
        int participants;
        std::vector<int> points;
    };
    // The points fit (participants - 1 - place) / 2 * 2 in integer division: with eight cars,
    // place 0 gives 7 / 2 * 2 = 6 and place 7 gives 0. Places count from the front, so the last
    // row stands on route point 0.
    const GridCase cases[] = {
        {1, {0}},
        {4, {2, 2, 0, 0}},
        {8, {6, 6, 4, 4, 2, 2, 0, 0}},
    };
    for (const GridCase& c : cases)
        for (int i = 0; i < c.participants; ++i) {
            EXPECT_EQ(GridRoutePoint(i, c.participants), c.points[static_cast<std::size_t>(i)])
                << c.participants << " participants, place " << i;
            EXPECT_EQ(GridSide(i), i % 2 == 0 ? 1 : -1);
        }
}

class RacePlaces : public testing::Test {
protected:
    // Owns the cars in the order they were made. The manager's list holds plain pointers and gets
    // reordered, so the tests name a car by its index here.
    std::vector<std::unique_ptr<CVehicle>> cars;
    void SetUp() override
    {
        g_RaceInfo = RaceInfo{};
        g_VehicleManager.placeOffset = 0;
    }
    void TearDown() override
    {
        // The cars are freed with the fixture after this, so the global list must drop its
        // pointers now or the next test would find dangling ones.
        std::fill(std::begin(g_VehicleManager.participants), std::end(g_VehicleManager.participants), nullptr);
        g_RaceInfo = RaceInfo{};
        g_VehicleManager.placeOffset = 0;
    }
    // Fills the participants from slot 0, one car for each distance. Call it once per test and
    // with no more distances than the array has slots.
    void Field(const std::vector<float>& left)
    {
        g_RaceInfo.participantCount = static_cast<int>(left.size());
        for (std::size_t i = 0; i < left.size(); ++i) {
            cars.push_back(std::make_unique<CVehicle>());
            cars.back()->info.routeDistanceLeft = left[i];
            g_VehicleManager.participants[i] = cars.back().get();
        }
    }
};

TEST_F(RacePlaces, SortedByDistanceLeftWithTiesKeepingTheirOrder)
{
    Field({300.0f, 100.0f, 200.0f, 100.0f});
    g_VehicleManager.UpdatePlaces();
    // Cars 1 and 3 tie at 100, and car 1 entered the list first, so it must stay ahead; this needs
    // a stable order.
    const CVehicle* expected[] = {cars[1].get(), cars[3].get(), cars[2].get(), cars[0].get()};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(g_VehicleManager.participants[i], expected[i]) << "place " << i;
        EXPECT_EQ(g_VehicleManager.participants[i]->info.racePlace, i);
    }
}

TEST_F(RacePlaces, AFinishedRacerLeavesAndTheOthersRankBehindIt)
{
    Field({10.0f, 50.0f, 80.0f});
    g_VehicleManager.UpdatePlaces();
    g_VehicleManager.RemoveRacer(cars[0].get());
    EXPECT_EQ(g_RaceInfo.participantCount, 2);
    // The offset counts the racers that have left. It is added to the index in the shortened list,
    // so the remaining cars get places 1 and 2 and place 0 stays with the finisher.
    EXPECT_EQ(g_VehicleManager.placeOffset, 1);
    EXPECT_EQ(cars[0]->role, ROLE_TRAFFIC);
    g_VehicleManager.UpdatePlaces();
    EXPECT_EQ(cars[1]->info.racePlace, 1);
    EXPECT_EQ(cars[2]->info.racePlace, 2);
}

TEST_F(RacePlaces, TimedRacePlaceComesFromTheTargetTimes)
{
    Field({0.0f});
    g_RaceInfo.timed = 1;
    g_RaceInfo.targetTime1 = 10.0f;
    g_RaceInfo.targetTime2 = 20.0f;
    g_RaceInfo.targetTime3 = 30.0f;
    // A time equal to a target still earns its place: 10 gives place 0 and 30 gives place 2.
    // Beyond the third target the place is 3, outside the prizes.
    const std::pair<float, int> cases[] = {{5.0f, 0}, {10.0f, 0}, {15.0f, 1}, {30.0f, 2}, {31.0f, 3}};
    for (const auto& [elapsed, place] : cases) {
        g_RaceInfo.elapsed = elapsed;
        g_VehicleManager.UpdatePlaces();
        EXPECT_EQ(cars[0]->info.racePlace, place) << elapsed << " s";
    }
}

// An opponent made to match the player's car: the levels over the player's by the difficulty and, after
// more than eight wins, by one more; the five bases a share of the player's drawn in a fixed order (the
// shares below are those of the C library's generator seeded with 1: 0.819, 0.9, 0.947, 0.984, 0.955).
TEST(RaceOpponents, LevelsFollowDifficultyAndWinsAndBasesAreDrawnSharesOfThePlayers)
{
    CVehicle player;
    const std::int32_t levels[4] = {1, 0, 2, 1};
    std::copy(levels, levels + 4, player.upgradeLevels);
    player.maxEngineForceBase = 3000.0f;
    player.accelerationBase = 1.2f;
    player.steeringSpeedBase = 1.5f;
    player.frontGripBase = 1.6f;
    player.rearGripBase = 1.5f;
    struct Case {
        std::int32_t wins, difficulty;
        std::int32_t levels[4];
        float maxEngineForce, frontGrip; // the working values of those levels
    };
    // The rows fit these rules: part 0 gains only the extra level for more than eight wins, part 1
    // gains that and the difficulty, and parts 2 and 3 gain one more still. For 9 wins at
    // difficulty 2, {1, 0, 2, 1} becomes {1 + 1, 0 + 3, 2 + 4, 1 + 4}.
    const Case cases[] = {
        {0, 0, {1, 0, 3, 2}, 2657.0f, 1.9744f},
        {0, 2, {1, 2, 5, 4}, 2657.0f, 2.3744f},
        {8, 1, {1, 1, 4, 3}, 2657.0f, 2.1744f},
        {9, 0, {2, 1, 4, 3}, 2857.0f, 2.1744f},
        {9, 2, {2, 3, 6, 5}, 2857.0f, 2.5744f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.wins << " wins, difficulty " << c.difficulty);
        CVehicle racer;
        racer.role = ROLE_RACER;
        // Seeding again for each case restarts the sequence, so the five bases come out alike in
        // all rows. Another draw, or a changed order of draws, inside MatchRacerToPlayer would
        // shift the shares.
        std::srand(1);
        racer.MatchRacerToPlayer(player, c.wins, c.difficulty);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(racer.upgradeLevels[k], c.levels[k]) << "part " << k;
        EXPECT_FLOAT_EQ(racer.maxEngineForceBase, 2457.0f);
        EXPECT_FLOAT_EQ(racer.accelerationBase, 1.08f);
        EXPECT_FLOAT_EQ(racer.steeringSpeedBase, 1.4205f);
        EXPECT_FLOAT_EQ(racer.frontGripBase, 1.5744f);
        EXPECT_FLOAT_EQ(racer.rearGripBase, 1.4325f);
        // The working values must be refreshed from the new bases and levels: 2457 + 200 for each
        // level of part 0, and 1.5744 + 0.2 for each level of part 3.
        EXPECT_FLOAT_EQ(racer.maxEngineForce, c.maxEngineForce);
        EXPECT_FLOAT_EQ(racer.frontGrip, c.frontGrip);
    }
}

TEST(RaceMiniMap, TheBandStopsAtItsRecordsAndAShortRouteDrawsNothing)
{
    auto info = std::make_unique<RaceInfo>();
    std::vector<D3DXVECTOR3> route(kMaxRoutePoints);
    for (std::size_t i = 0; i < route.size(); ++i)
        route[i] = D3DXVECTOR3(static_cast<float>(i), 0.0f, static_cast<float>(i % 7));
    info->radius = 1000.0f;
    EXPECT_EQ(BuildMiniMapStrip(info.get(), route.data(), kMaxRoutePoints, 1.0f, 1.0f), kMiniMapRecords);
    // This reuses the info that the longer route has just filled, so the zero checked in record 2
    // also shows that records left from an earlier build are cleared.
    EXPECT_EQ(BuildMiniMapStrip(info.get(), route.data(), 7, 1.0f, 1.0f), 2);
    EXPECT_EQ(info->miniMapStrip[2].a.rhw, 0.0f) << "records past the route stay zero";
    EXPECT_EQ(info->miniMapStrip[0].a.color >> 24, 92u);
}

struct OutcomeCase {
    const char* what;
    int place, difficulty;
    std::int32_t cars, pedestrians;
    float injury;
    std::int32_t money, points;
};

TEST(RaceOutcome, MoneyAndPointsOfTheResultSheet)
{
    const std::int32_t prizes[3] = {1000, 600, 300};
    // A finisher gets the prize of places 0 to 2, 100 for hitting no car and 100 for hitting no
    // pedestrian; each pedestrian hit costs 50. Place -1 means the race was left: no prize and no
    // bonuses, but the pedestrians are still charged. Points fit 3 - place + difficulty for a
    // finisher, so the hard win gives 5.
    const OutcomeCase cases[] = {
        {"hard race won cleanly", 0, 2, 0, 0, 0.0f, 1200, 5},
        {"left the race", -1, 2, 0, 0, 0.0f, 0, 0},
        {"left after hitting people", -1, 0, 2, 3, 0.0f, -150, 0},
        {"three pedestrians", 1, 0, 0, 3, 0.0f, 100 - 150 + 600, 2},
        {"small injury costs nothing", 3, 0, 1, 0, 0.6f, 100, 0},
        {"injury 4.5 costs 45", 3, 0, 1, 0, 4.5f, 55, 0},
        {"third place, easy", 2, 0, 1, 0, 0.0f, 400, 1},
    };
    for (const OutcomeCase& c : cases) {
        const RaceOutcome o = ComputeRaceOutcome(c.place, c.difficulty, prizes, c.cars, c.pedestrians, c.injury);
        EXPECT_EQ(o.money, c.money) << c.what;
        EXPECT_EQ(o.points, c.points) << c.what;
    }
}

} // namespace
