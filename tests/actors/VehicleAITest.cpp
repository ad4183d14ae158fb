// The car AI on flat ground with a fake world and fake time: a traffic car stops behind a car, backs out
// after being stuck and drives on; a police car turns to a chase near a wanted player and closes in; the
// physics switch lets far traffic leave the world; traffic keeps its half grip, a finished racer too. Then the
// player's arrest timer and the wanted level's decay.

#include "actors/RaceInfo.h"
#include "actors/VehicleManager.h"

#include "engine/MathHelpers.h"
#include "game/PlayerStats.h"
#include "tests/TestSupport.h"
#include "tests/actors/VehicleFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A straight lane along +z through x 0, and a chase path straight at the target.
struct StraightRoads : FakeWorld {
    int arrests = 0;
    int chasePaths = 1; // 0: no chase path is found
};

class StraightRoadCar : public FakeCar {
public:
    explicit StraightRoadCar(StraightRoads& roads) : FakeCar(roads), roads_(roads) {}

    int MakeCarRoute(const D3DXVECTOR3& start, const D3DXVECTOR3&, D3DXVECTOR3* out, int capacity,
                     int* count) const override
    {
        int n = 0;
        for (float z = start.z; n < 30 && n < capacity; z += 4.0f)
            out[n++] = D3DXVECTOR3(0.0f, 0.0f, z);
        *count = n;
        return 1;
    }
    int FindChasePath(const D3DXVECTOR3&, const D3DXVECTOR3& to, D3DXVECTOR3* out, int, int* count) const override
    {
        *count = 0;
        if (!roads_.chasePaths)
            return 0;
        out[0] = to;
        *count = 1;
        return 1;
    }
    void StartArrest() override { ++roads_.arrests; }

private:
    StraightRoads& roads_;
};

class VehicleAI : public VehicleFixture {
protected:
    StraightRoads roads;
    std::vector<CVehicle*> others;
    // The tests move the traffic centre with their cars; it starts at the cars' start, as a fresh manager's.
    ScopedValue<D3DXVECTOR3> trafficCentre{g_VehicleManager.trafficCentre, D3DXVECTOR3(0.0f, 0.0f, 0.0f)};

    CVehicle* NewCar() override { return new StraightRoadCar(roads); }

    void SetUp() override
    {
        VehicleFixture::SetUp();
        roads.hasEye = 1;
        roads.eye = D3DXVECTOR3(0.0f, 5.0f, -5.0f);
        g_PlayerStats = PlayerStats{};
    }
    void TearDown() override
    {
        g_VehicleManager.RemoveCar(car);
        for (CVehicle* c : others) {
            g_VehicleManager.RemoveCar(c);
            c->Release();
            delete c;
        }
        g_VehicleManager.policeCount = 0;
        VehicleFixture::TearDown();
    }
    // Another car on the same mesh record, listed with the manager.
    CVehicle* MakeOther(VehicleRole role, float x, float z)
    {
        CVehicle* c = NewCar();
        c->mesh = &carMesh;
        for (int k = 0; k < 3; ++k)
            c->boundCentre[k] = carMesh.boundCentre[k];
        c->boundRadius = carMesh.boundRadius;
        c->typeCode = GTYPE_VEHICLE;
        ApplyCarSpec(c, CarSpec{});
        D3DXVECTOR3 p(x, 1.5f, z), t(x, 1.5f, z + 10.0f), up(0.0f, 1.0f, 0.0f);
        c->Spawn(&p, &t, &up, role == ROLE_PLAYER ? CONTROL_PLAYER : CONTROL_NONE, role, 1);
        c->aiTarget = t;
        c->SetPhysics(1);
        others.push_back(c);
        g_VehicleManager.AppendCar(c);
        return c;
    }
    // The player's car, parked at (0, z) in the player's hands.
    CVehicle* MakePlayer(float z)
    {
        CVehicle* player = MakeOther(ROLE_PLAYER, 0.0f, z);
        g_PlayerCar = player;
        player->Park();
        player->controller = CONTROL_PLAYER;
        return player;
    }
    CVehicle* MakeTraffic(VehicleRole role = ROLE_TRAFFIC)
    {
        MakeCar(CarSpec{}, role);
        car->SetAIMode(AI_TRAFFIC);
        g_VehicleManager.AppendCar(car);
        return car;
    }
    // Frames of the whole group: the step, then every car; the camera rides behind the first car.
    void RunAll(float seconds, bool cameraFollows = true)
    {
        for (int i = 0, n = static_cast<int>(std::lround(seconds / kFrame)); i < n; ++i) {
            g_Game.StepPhysics();
            if (cameraFollows)
                roads.eye = Position() + D3DXVECTOR3(0.0f, 4.0f, -6.0f);
            g_VehicleManager.trafficCentre = Position();
            car->Update();
            for (CVehicle* c : others)
                c->Update();
        }
    }
};

TEST_F(VehicleAI, TrafficStopsBehindACarAndGoesOnWhenItLeaves)
{
    MakeTraffic();
    CVehicle* parked = MakeOther(ROLE_TRAFFIC, 0.0f, 40.0f);
    parked->Park();
    RunAll(12.0f);
    const float gap = parked->world._43 - Position().z;
    EXPECT_LT(std::fabs(car->speedKmh), 2.0f) << "stopped";
    EXPECT_GT(gap, car->boundRadius) << "behind the parked car";
    EXPECT_LT(gap, 16.0f) << "close up";
    EXPECT_EQ(car->aiMode, AI_TRAFFIC) << "a car ahead is no reason to back out";
    EXPECT_LT(std::fabs(Position().x), 1.5f) << "on its lane";

    // The parked car drives off the road: the traffic car goes on.
    D3DXVECTOR3 away(40.0f, 1.5f, 40.0f), ahead(40.0f, 1.5f, 50.0f), up(0.0f, 1.0f, 0.0f);
    parked->Spawn(&away, &ahead, &up, CONTROL_NONE, ROLE_TRAFFIC, 1);
    RunAll(6.0f);
    EXPECT_GT(car->speedKmh, 15.0f);
    EXPECT_GT(Position().z, 40.0f);
}

TEST_F(VehicleAI, TrafficStuckAtAWallBacksOutAndDrivesOn)
{
    // A wall across the lane that is no car: the obstacle test does not see it.
    CStaticObject wallOwner;
    wallOwner.classCode = GCLASS_STATIC;
    wallOwner.typeCode = GTYPE_BUILDING;
    btBoxShape wallShape(btVector3(6.0f, 2.0f, 0.5f));
    btRigidBody wall(0.0f, nullptr, &wallShape);
    btTransform at = btTransform::getIdentity();
    at.setOrigin(btVector3(0.0f, 2.0f, 25.0f));
    wall.setWorldTransform(at);
    wall.setUserPointer(&wallOwner);
    g_Game.dynamicsWorld->addRigidBody(&wall);

    MakeTraffic();
    std::vector<std::int32_t> modes;
    float nearest = 1e9f, least = 1e9f;
    for (int i = 0; i < 20 * 60; ++i) {
        RunAll(kFrame);
        if (modes.empty() || modes.back() != car->aiMode)
            modes.push_back(car->aiMode);
        nearest = std::min(nearest, 25.0f - Position().z);
        if (car->aiMode == AI_REVERSE)
            least = std::min(least, car->speedKmh);
    }
    g_Game.dynamicsWorld->removeRigidBody(&wall);
    ASSERT_GE(modes.size(), 3u);
    EXPECT_EQ(modes[0], AI_TRAFFIC);
    EXPECT_EQ(modes[1], AI_REVERSE);
    EXPECT_EQ(modes[2], AI_TRAFFIC) << "backs out for 2 s and goes on";
    EXPECT_LT(nearest, car->boundRadius + 1.0f) << "it reached the wall";
    EXPECT_LT(least, -1.0f) << "it rolled backwards";
}

// A heavy car takes more than a second to 5 km/h from a standstill: it is pulling away, not stuck.
TEST_F(VehicleAI, AHeavyCarPullsAwayWithoutBackingOut)
{
    CarSpec heavy;
    heavy.mass = 1500.0f;
    heavy.maxEngineForce = 2900.0f;
    heavy.acceleration = 0.8f;
    heavy.stiffness = 60.0f;
    MakeCar(heavy, ROLE_TRAFFIC);
    g_VehicleManager.AppendCar(car);
    car->Park();
    RunAll(1.5f); // settled on its wheels
    car->ResetControls();
    car->SetAIMode(AI_TRAFFIC);
    float afterASecond = 0.0f;
    for (int i = 1; i <= 4 * 60; ++i) {
        RunAll(kFrame);
        ASSERT_NE(car->aiMode, AI_REVERSE) << "at " << car->speedKmh << " km/h after " << i << " frames";
        if (i == 60)
            afterASecond = car->speedKmh;
    }
    EXPECT_LT(afterASecond, 5.0f) << "a slow start";
    EXPECT_GT(car->speedKmh, 10.0f);
}

TEST_F(VehicleAI, PoliceChasesAWantedPlayerAndClosesIn)
{
    CVehicle* player = MakePlayer(30.0f);
    MakeTraffic(ROLE_POLICE);

    g_PlayerStats.wantedLevel = 0.2f; // not enough
    RunAll(0.5f, false);
    EXPECT_EQ(car->aiMode, AI_TRAFFIC);

    g_PlayerStats.wantedLevel = 0.6f;
    RunAll(0.2f, false);
    EXPECT_EQ(car->aiMode, AI_CHASE);
    const D3DXVECTOR3 target(player->centre);
    const D3DXVECTOR3 start(car->centre);
    const float first = GetDistance(&start, &target);
    RunAll(8.0f, false);
    const D3DXVECTOR3 now(car->centre);
    const float last = GetDistance(&now, &target);
    EXPECT_LT(last, first * 0.5f) << first << " -> " << last;
    EXPECT_LT(last, 14.0f);
    EXPECT_TRUE(car->aiMode == AI_CHASE || car->previousAIMode == AI_CHASE);
    EXPECT_EQ(g_VehicleManager.FindChasingPolice(target, 60.0f), car);
}

// The frame in which a police car gives up as stuck still runs the rest of its step: in traffic it turns to
// a chase of the wanted player it sees, and a chaser wrecked that frame is still taken out of the chase.
TEST_F(VehicleAI, AStuckPoliceCarStillChasesOrGivesUpThatFrame)
{
    MakePlayer(30.0f);
    MakeTraffic(ROLE_POLICE);
    g_PlayerStats.wantedLevel = 0.6f;
    const auto stuckFor = [&](float seconds) {
        car->speedKmh = car->stuckFromKmh = 0.0f;
        car->engineForce = 500.0f;
        car->stuckTimer = seconds;
    };

    stuckFor(1.0f);
    car->DriveTraffic();
    EXPECT_EQ(car->aiMode, AI_CHASE);
    EXPECT_EQ(car->previousAIMode, AI_REVERSE) << "it was stuck";

    car->engineDamage = 1.0f;
    stuckFor(2.0f);
    car->DriveChase();
    EXPECT_EQ(car->previousAIMode, AI_REVERSE) << "it was stuck";
    EXPECT_EQ(car->aiMode, AI_NONE) << "and is parked";
    EXPECT_EQ(car->role, ROLE_TRAFFIC);
    EXPECT_EQ(g_PlayerStats.money, 200);
}

// Far from the camera, traffic that rests on the road leaves the physics world; police never does.
TEST_F(VehicleAI, FarTrafficLeavesThePhysicsWorldPoliceStays)
{
    for (VehicleRole role : {ROLE_TRAFFIC, ROLE_POLICE}) {
        MakeCar(CarSpec{}, role);
        roads.eye = Position() + D3DXVECTOR3(0.0f, 4.0f, -6.0f);
        for (int i = 0; i < 60; ++i)
            Frame();
        ASSERT_EQ(car->physicsEnabled, 1) << "near the camera it is simulated";
        roads.eye = Position() + D3DXVECTOR3(0.0f, 4.0f, -200.0f);
        g_VehicleManager.trafficCentre = Position();
        for (int i = 0; i < 60; ++i)
            Frame();
        EXPECT_EQ(car->physicsEnabled, role == ROLE_POLICE ? 1 : 0) << role;
        EXPECT_EQ(car->enabled, 1);
        car->Release();
        delete car;
        car = nullptr;
    }
}

TEST_F(VehicleAI, TrafficKeepsHalfGripAfterItsValuesAreWorkedOutAgain)
{
    MakeCar(CarSpec{}, ROLE_TRAFFIC);
    EXPECT_FLOAT_EQ(car->frontGrip, 0.8f);
    EXPECT_FLOAT_EQ(car->rearGrip, 0.75f);
    car->UpdatePerformance(1); // as after an impact
    EXPECT_FLOAT_EQ(car->frontGrip, 0.8f);
    EXPECT_FLOAT_EQ(car->rearGrip, 0.75f);
}

// ---- pursuit and arrest --------------------------------------------------------------------------------

struct PursuitCase {
    const char* what;
    float wanted;
    float policeDistance; // < 0: no chasing police
    float speedKmh;
    float seconds;
    float timer;      // the arrest timer afterwards
    float wantedLeft; // the wanted level afterwards
    int arrested;
};
void PrintTo(const PursuitCase& c, std::ostream* os) { *os << c.what; }

class PursuitTest : public testing::TestWithParam<PursuitCase> {
protected:
    StraightRoads roads;
    StraightRoadCar player{roads}, police{roads};
    void SetUp() override
    {
        g_PlayerStats = PlayerStats{};
        g_VehicleManager.AppendCar(&player);
        g_VehicleManager.AppendCar(&police);
    }
    void TearDown() override
    {
        g_VehicleManager.RemoveCar(&player);
        g_VehicleManager.RemoveCar(&police);
    }
};

TEST_P(PursuitTest, ArrestTimerAndWantedDecay)
{
    const PursuitCase& c = GetParam();
    g_PlayerStats.wantedLevel = c.wanted;
    player.speedKmh = c.speedKmh;
    police.centre[2] = c.policeDistance;
    police.aiMode = c.policeDistance >= 0.0f ? AI_CHASE : AI_TRAFFIC;
    if (c.policeDistance < 0.0f)
        police.centre[2] = 500.0f;
    g_GameTimer.frameTime = 0.05f;
    const int frames = static_cast<int>(std::lround(c.seconds / 0.05f));
    for (int i = 0; i < frames; ++i)
        player.UpdatePursuit();
    EXPECT_NEAR(g_PlayerStats.bustedTimer, c.timer, 1e-3f);
    EXPECT_NEAR(g_PlayerStats.wantedLevel, c.wantedLeft, 1e-3f);
    EXPECT_EQ(roads.arrests > 0, c.arrested != 0);
    EXPECT_EQ(g_PlayerStats.timesArrested > 0, c.arrested != 0);
    const bool chased = c.policeDistance >= 0.0f && c.policeDistance < 60.0f && c.wanted > 0.0f;
    EXPECT_EQ(g_PlayerStats.pursuitCount, chased ? 1 : 0);
}

const PursuitCase kPursuitCases[] = {
    {"no police: the level falls by 0.025 a second", 0.5f, -1.0f, 0.0f, 10.0f, 0.0f, 0.25f, 0},
    {"the level stops at 0", 0.1f, -1.0f, 0.0f, 10.0f, 0.0f, 0.0f, 0},
    {"standing by a chaser counts up and keeps the level", 0.5f, 5.0f, 0.0f, 4.0f, 4.0f, 0.5f, 0},
    {"more than 5 s by a chaser is an arrest", 0.5f, 5.0f, 0.0f, 5.05f, 5.05f, 0.5f, 1},
    {"8 away is too far", 0.5f, 8.5f, 0.0f, 6.0f, 0.0f, 0.5f, 0},
    {"driving at 10 km/h resets it", 0.5f, 5.0f, 10.0f, 6.0f, 0.0f, 0.5f, 0},
    {"a level of 0.25 is no arrest", 0.25f, 5.0f, 0.0f, 6.0f, 0.0f, 0.25f, 0},
    {"a chaser beyond 60 does not count", 0.5f, 61.0f, 0.0f, 4.0f, 0.0f, 0.4f, 0},
};
INSTANTIATE_TEST_SUITE_P(Cases, PursuitTest, testing::ValuesIn(kPursuitCases));

} // namespace

namespace {

// Route reads never run past either end: a racer on the last point of its route with a car ahead keeps the
// plain target, and the chase reads no trail point the player has not left yet.
TEST_F(VehicleAI, RouteEndsAndAnEmptyTrailAreNeverReadPast)
{
    MakeCar(CarSpec{}, ROLE_RACER);
    g_VehicleManager.AppendCar(car);
    CVehicle* ahead = MakeOther(ROLE_TRAFFIC, 0.0f, 6.0f);
    car->routeCount = 3;
    for (int i = 0; i < 3; ++i)
        car->route[i] = D3DXVECTOR3(0.0f, 0.0f, 2.0f * static_cast<float>(i));
    for (int i = 3; i < 8; ++i)
        car->route[i] = D3DXVECTOR3(1000.0f, 0.0f, 1000.0f); // stale points past the end
    car->routeIndex = 2;
    car->SetAIMode(AI_RACE);
    EXPECT_EQ(car->FindNearestRoutePoint(&car->route[0]), -1);
    EXPECT_EQ(&car->RoutePoint(5), &car->route[2]);
    EXPECT_EQ(&car->RoutePoint(-1), &car->route[0]);
    car->DriveRace();
    EXPECT_LT(std::fabs(car->aiTarget.x), 100.0f) << "no stale point became the target";
    EXPECT_LT(std::fabs(car->aiTarget.z), 100.0f);
    (void)ahead;

    // A chase without a path, the player ahead and moving away, but no trail yet.
    g_VehicleManager.RemoveCar(car);
    car->Release();
    delete car;
    car = nullptr;
    CVehicle* player = others[0];
    g_PlayerCar = player;
    player->controller = CONTROL_PLAYER;
    player->trailCount = 0;
    for (D3DXVECTOR3& p : player->trail)
        p = D3DXVECTOR3(1000.0f, 0.0f, 1000.0f);
    MakeCar(CarSpec{}, ROLE_POLICE, 0.0f, -40.0f);
    car->SetAIMode(AI_CHASE);
    roads.chasePaths = 0;
    car->DriveChase();
    EXPECT_LT(std::fabs(car->aiTarget.x), 100.0f);
    EXPECT_LT(std::fabs(car->aiTarget.z), 100.0f);
}

// A racer reaching its route's end drives on as traffic on its own levels and traffic's half grip, not on the
// catch-up boost of its last frame behind the player.
TEST_F(VehicleAI, AFinishedRacerDrivesOnWithoutItsCatchUpBoost)
{
    MakeCar(CarSpec{}, ROLE_RACER);
    g_VehicleManager.AppendCar(car);
    car->routeCount = 20;
    for (int i = 0; i < 20; ++i)
        car->route[i] = D3DXVECTOR3(0.0f, 0.0f, 60.0f + 4.0f * static_cast<float>(i));
    car->routeIndex = 0;
    car->SetAIMode(AI_RACE);
    ScopedValue<std::int32_t> routePoints(g_VehicleManager.raceRouteCount, 20);
    ScopedValue<CVehicle*> entered(g_VehicleManager.participants[0], car);
    ScopedValue<std::int32_t> field(g_RaceInfo.participantCount, 1);
    ScopedValue<std::int32_t> placeOffset(g_VehicleManager.placeOffset);
    CVehicle* player = MakePlayer(-20.0f);
    player->info.routeDistanceLeft = 0.0f; // at the line already

    car->DriveRace();
    ASSERT_FLOAT_EQ(car->maxEngineForce, 3400.0f) << "some 60 behind: two engine levels more for the frame";

    car->routeIndex = 16;
    car->DriveRace();
    EXPECT_EQ(car->role, ROLE_TRAFFIC);
    EXPECT_EQ(g_RaceInfo.participantCount, 0);
    EXPECT_FLOAT_EQ(car->maxEngineForce, 3000.0f);
    EXPECT_FLOAT_EQ(car->frontGrip, 0.8f);
    EXPECT_FLOAT_EQ(car->rearGrip, 0.75f);
}

} // namespace
