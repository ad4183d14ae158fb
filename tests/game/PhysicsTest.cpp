/*
 * Checks the collision rules and the physics step of CGame, first on bare owner pointers and then
 * with real Bullet bodies. A body's user pointer names its owner; the owner's class decides
 * whether two bodies may pair, and after a step the contact pass marks the owners as hit and
 * reports impacts and knock-downs. RecordingGame overrides those two reports, so the tests can
 * read what the pass found. Owners and shapes must outlive the bodies that point to them, which is
 * why the world is released before they are.
 */
#include "actors/Human.h"
#include "actors/RagDoll.h"
#include "engine/App.h"
#include "engine/Config.h"
#include "game/CollisionClass.h"
#include "world/Landscape.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "game/PhysicsWorld.h"
#include "tests/TestSupport.h"
#include "world/StaticObject.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The game with its contact events recorded instead of sent to cars and pedestrians.
class RecordingGame : public CGame {
public:
    // Car and other are kept as addresses, since the tests ask which object was reported and not
    // what it holds.
    struct Impact {
        CStaticObject* car;
        D3DXVECTOR3 point;
        D3DXVECTOR3 normal;
        void* other;
    };

    std::vector<Impact> impacts;
    std::vector<CStaticObject*> knockDowns;
    // Lets a test change the world from within the contact pass, at the moment the game would do
    // it.
    std::function<void(CStaticObject&)> onKnockDown;

    // Called by the contact pass in place of the game's own reaction, so a recorded impact does
    // not move or damage the car.
    void ApplyImpact(CStaticObject& car, const D3DXVECTOR3& point, const D3DXVECTOR3& normal, void* other) override
    {
        impacts.push_back({&car, point, normal, other});
    }
    void KnockDown(CStaticObject& human) override
    {
        knockDowns.push_back(&human);
        if (onKnockDown)
            onKnockDown(human);
    }
};

// A pedestrian lying as a ragdoll, its parts in no world.
struct LyingHuman {
    CHuman human;
    LyingHuman() { new CRagDoll(&human, btTransform::getIdentity()); } // sets human.ragDoll
    ~LyingHuman() { delete human.ragDoll; }
    // A copy would hold the same ragDoll pointer and delete it a second time.
    LyingHuman(const LyingHuman&) = delete;
    LyingHuman& operator=(const LyingHuman&) = delete;
};

// The terrain's owner is the landscape object, no static object: the pass leaves its bytes as they are.
std::vector<unsigned char> LandscapeBytes()
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(&g_Landscape);
    return {bytes, bytes + sizeof g_Landscape};
}

// ---------------------------------------------------------------------------------------------------------
// The class rule and the matrix, over every kind of owner.

enum class Kind { Null, Landscape, Static, Stone, Tree, Bridge, Building, Decors, LampPost, Vehicle, Wheel,
                  Walker, RagDoll, Effect, Untyped, Between };

// One row per kind of owner, with the class GetCollisionClass has to return. The type code is not
// used for the null owner, the landscape and the ragdoll, which Owner() supplies in another way.
struct KindCase {
    Kind kind;
    const char* name;
    std::int32_t typeCode;
    std::int32_t expectedClass;
};

// The walker and the ragdoll share GTYPE_HUMAN, so the type code alone cannot tell them apart; the
// ragDoll pointer does. A null owner still has a class, COLLIDE_NONE, while wheels, effects and
// unknown codes get kNoCollisionClass.
const KindCase kKinds[] = {
    {Kind::Null, "no owner", 0, COLLIDE_NONE},
    {Kind::Landscape, "landscape", 0, COLLIDE_LANDSCAPE},
    {Kind::Static, "static", GTYPE_STATIC, COLLIDE_STATIC},
    {Kind::Stone, "stone", GTYPE_STONE, COLLIDE_STATIC},
    {Kind::Tree, "tree", GTYPE_TREE, COLLIDE_STATIC},
    {Kind::Bridge, "bridge", GTYPE_BRIDGE, COLLIDE_STATIC},
    {Kind::Building, "building", GTYPE_BUILDING, COLLIDE_STATIC},
    {Kind::Decors, "decors", GTYPE_DECORS, COLLIDE_PROP},
    {Kind::LampPost, "lamp post", GTYPE_LAMPPOST, COLLIDE_PROP},
    {Kind::Vehicle, "vehicle", GTYPE_VEHICLE, COLLIDE_VEHICLE},
    {Kind::Wheel, "wheel", GTYPE_WHEEL, kNoCollisionClass},
    {Kind::Walker, "walking pedestrian", GTYPE_HUMAN, COLLIDE_HUMAN},
    {Kind::RagDoll, "pedestrian with ragdoll", GTYPE_HUMAN, COLLIDE_RAGDOLL},
    {Kind::Effect, "effect", GTYPE_EFFECT, kNoCollisionClass},
    {Kind::Untyped, "type 0", 0, kNoCollisionClass},
    {Kind::Between, "type 300", 300, kNoCollisionClass},
};
constexpr int kKindCount = sizeof kKinds / sizeof kKinds[0];

class CollisionClassTest : public ::testing::Test {
protected:
    CStaticObject records[kKindCount];
    LyingHuman lying;

    void SetUp() override
    {
        for (int i = 0; i < kKindCount; ++i)
            records[i].typeCode = kKinds[i].typeCode;
    }

    // Gives the pointer a body of that kind would carry. The landscape is passed by the address of
    // the global object, and the ragdoll case needs a real CHuman because a bare record has no
    // ragDoll.
    const void* Owner(int i) const
    {
        switch (kKinds[i].kind) {
        case Kind::Null: return nullptr;
        case Kind::Landscape: return &g_Landscape;
        case Kind::RagDoll: return &lying.human;
        default: return &records[i];
        }
    }
};

TEST_F(CollisionClassTest, EachOwnerKindHasItsClass)
{
    for (int i = 0; i < kKindCount; ++i)
        EXPECT_EQ(GetCollisionClass(Owner(i)), kKinds[i].expectedClass) << kKinds[i].name;
}

TEST_F(CollisionClassTest, PairsCollideByTheMatrixSymmetrically)
{
    // Rows and columns: landscape, static, none, prop, walker, ragdoll, vehicle.
    const int expected[kCollisionClassCount][kCollisionClassCount] = {
        {0, 0, 0, 1, 1, 1, 1}, {0, 0, 0, 1, 0, 1, 1}, {0, 0, 0, 0, 0, 0, 0}, {1, 1, 0, 1, 0, 1, 1},
        {1, 0, 0, 0, 0, 0, 1}, {1, 1, 0, 1, 0, 0, 1}, {1, 1, 0, 1, 1, 1, 1},
    };
    for (int i = 0; i < kKindCount; ++i)
        for (int j = 0; j < kKindCount; ++j) {
            const std::int32_t ci = kKinds[i].expectedClass, cj = kKinds[j].expectedClass;
            // The class codes index the matrix directly, so its rows must stay in the order of the
            // constants. kNoCollisionClass is no index and has to be caught first. Example: walker
            // and building read row 4, column 1, which is 0, so pedestrians pass through
            // buildings.
            const int want = ci == kNoCollisionClass || cj == kNoCollisionClass ? 0 : expected[ci][cj];
            EXPECT_EQ(CanObjectsCollide(Owner(i), Owner(j)), want) << kKinds[i].name << " / " << kKinds[j].name;
            // Bullet may hand over a pair in either order, so swapping the owners must not change
            // the answer.
            EXPECT_EQ(CanObjectsCollide(Owner(i), Owner(j)), CanObjectsCollide(Owner(j), Owner(i)))
                << kKinds[i].name << " / " << kKinds[j].name;
        }
}

// ---------------------------------------------------------------------------------------------------------
// Real bodies in the game's world.

class PhysicsWorldTest : public ::testing::Test {
protected:
    RecordingGame game;
    void* const landscape = &g_Landscape;
    // Deques, because bodies keep the addresses of these objects and emplace_back on a deque
    // leaves existing elements where they are. A vector could move them.
    std::deque<CStaticObject> objects;
    std::deque<LyingHuman> lying;
    // Bullet does not own the shapes of its bodies, so they are held here until the world is gone.
    std::vector<std::unique_ptr<btCollisionShape>> shapes;

    void SetUp() override
    {
        ASSERT_EQ(game.InitPhysics(), 1);
        g_GameTimer.frameTime = 1.0f / 60.0f;
        g_DebugOut = 0;
        g_KeyDelete = 0;
    }
    void TearDown() override
    {
        game.ReleasePhysics(); // deletes the bodies left in the world with their motion states
        g_DebugOut = 0;
        g_KeyDelete = 0;
    }

    // The type code decides the collision class, while the class code describes the object to the
    // contact pass; the tests vary them separately.
    CStaticObject& Owner(std::int32_t typeCode, std::int32_t classCode = GCLASS_STATIC)
    {
        CStaticObject& o = objects.emplace_back();
        o.typeCode = typeCode;
        o.classCode = classCode;
        return o;
    }

    // A box body added to the world; mass 0 is static.
    btRigidBody* AddBox(void* owner, const btVector3& half, const btVector3& position, float mass)
    {
        shapes.push_back(std::make_unique<btBoxShape>(half));
        btCollisionShape* shape = shapes.back().get();
        // A static body keeps zero inertia; only a moving one needs it worked out from its shape.
        btVector3 inertia(0, 0, 0);
        if (mass > 0)
            shape->calculateLocalInertia(mass, inertia);
        btTransform start;
        start.setIdentity();
        start.setOrigin(position);
        auto* body = new btRigidBody(mass, new btDefaultMotionState(start), shape, inertia);
        // Must come before addRigidBody. Pairs are judged as the body enters the broadphase, and a
        // body without its owner would be taken for one that collides with nothing.
        body->setUserPointer(owner);
        game.dynamicsWorld->addRigidBody(body);
        // The landscape is not a CStaticObject, so writing body and inWorld through the cast would
        // overwrite its memory.
        if (auto* o = static_cast<CStaticObject*>(owner); o && owner != landscape) {
            o->body = body;
            o->inWorld = 1;
        }
        return body;
    }

    void Frames(int count, float frameTime)
    {
        g_GameTimer.frameTime = frameTime;
        for (int i = 0; i < count; ++i)
            game.StepPhysics();
    }

    bool HasPair(const btCollisionObject* a, const btCollisionObject* b) const
    {
        const btBroadphasePairArray& pairs = game.broadphase->getOverlappingPairCache()->getOverlappingPairArray();
        for (int i = 0; i < pairs.size(); ++i) {
            // The client object of a broadphase proxy is the collision object itself. The order
            // within a pair is not fixed, so both are tried.
            const void* p0 = pairs[i].m_pProxy0->m_clientObject;
            const void* p1 = pairs[i].m_pProxy1->m_clientObject;
            if ((p0 == a && p1 == b) || (p0 == b && p1 == a))
                return true;
        }
        return false;
    }

    int ImpactsOf(const CStaticObject& car) const
    {
        int n = 0;
        for (const auto& impact : game.impacts)
            n += impact.car == &car;
        return n;
    }
};

// One kind of ground under the car. The class code and groundHit are read only for a building,
// since the landscape has no hit field.
struct GroundCase {
    const char* name;
    bool terrain;
    std::int32_t classCode; // of a building ground
    float frameTime;
    bool impacts;
    std::int32_t groundHit; // of a building ground
};

TEST_F(PhysicsWorldTest, CarOnGroundMakesContactsAndImpactsInEveryFrame)
{
    const GroundCase cases[] = {
        {"terrain", true, 0, 1.0f / 60.0f, true, 0},
        {"terrain at 20 fps", true, 0, 0.05f, true, 0},
        {"building", false, GCLASS_STATIC, 1.0f / 60.0f, true, 1},
        // Three substeps a frame: a contact of the first substep is still new to the pass.
        {"building at 20 fps", false, GCLASS_STATIC, 0.05f, true, 1},
        {"building described as landscape", false, GCLASS_LANDSCAPE, 1.0f / 60.0f, false, 1},
    };
    for (const GroundCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty world. The release comes first because the old bodies
        // still point at the objects and shapes cleared after it.
        game.ReleasePhysics();
        objects.clear();
        shapes.clear();
        game.impacts.clear();
        game.InitPhysics();
        const std::vector<unsigned char> landscapeBefore = LandscapeBytes();

        void* groundOwner = c.terrain ? landscape : &Owner(GTYPE_BUILDING, c.classCode);
        // The ground box reaches up to y = 1 and the car, 0.5 half high at 1.5, starts with its
        // underside exactly there, so it rests instead of dropping.
        AddBox(groundOwner, btVector3(10, 1, 10), btVector3(0, 0, 0), 0);
        CStaticObject& car = Owner(GTYPE_VEHICLE, GCLASS_VEHICLE);
        AddBox(&car, btVector3(1, 0.5f, 2), btVector3(0, 1.5f, 0), 1000);

        Frames(5, c.frameTime); // settle
        ASSERT_GE(game.dispatcher->getNumManifolds(), 1);
        EXPECT_EQ(game.manifoldCount, game.dispatcher->getNumManifolds());
        for (int frame = 0; frame < 8; ++frame) {
            // Cleared before every frame, so the check below proves that a car at rest is reported
            // again each time and not only on first touch.
            game.impacts.clear();
            Frames(1, c.frameTime);
            if (!c.impacts) {
                EXPECT_TRUE(game.impacts.empty());
                continue;
            }
            // One impact per frame for the pair, although a box lying flat can have several
            // contact points.
            ASSERT_EQ(game.impacts.size(), 1u) << "frame " << frame;
            const auto& impact = game.impacts[0];
            EXPECT_EQ(impact.car, &car);
            EXPECT_EQ(impact.other, groundOwner);
            EXPECT_GT(impact.normal.y, 0.9f) << "the normal points toward the car";
        }
        EXPECT_EQ(car.hit, 1);
        if (c.terrain)
            EXPECT_TRUE(LandscapeBytes() == landscapeBefore) << "the landscape object is no static object";
        else
            EXPECT_EQ(static_cast<CStaticObject*>(groundOwner)->hit, c.groundHit);
        EXPECT_TRUE(game.knockDowns.empty());
    }
}

TEST_F(PhysicsWorldTest, TwoCarsBothGetImpactsInPairOrderWithOppositeNormals)
{
    AddBox(landscape, btVector3(20, 1, 20), btVector3(0, 0, 0), 0);
    CStaticObject& left = Owner(GTYPE_VEHICLE, GCLASS_VEHICLE);
    CStaticObject& right = Owner(GTYPE_VEHICLE, GCLASS_VEHICLE);
    AddBox(&left, btVector3(1, 0.5f, 2), btVector3(0, 1.5f, 0), 1000);
    // The left car ends at x = 1 and this one begins at 0.95, so the two overlap by 0.05 and touch
    // in the first step.
    AddBox(&right, btVector3(1, 0.5f, 2), btVector3(1.95f, 1.5f, 0), 1000);

    Frames(1, 1.0f / 60.0f);

    std::vector<RecordingGame::Impact> carImpacts;
    // Both cars also stand on the terrain; only the impacts of car against car matter here.
    for (const auto& impact : game.impacts)
        if (impact.other == &left || impact.other == &right)
            carImpacts.push_back(impact);
    ASSERT_EQ(carImpacts.size(), 2u);
    const void* first = nullptr;
    for (int i = 0; i < game.dispatcher->getNumManifolds(); ++i) {
        const btPersistentManifold* m = game.dispatcher->getManifoldByIndexInternal(i);
        // Which car Bullet makes the first body is its own choice, so the expected order is read
        // from the manifold that does not involve the terrain.
        if (m->getBody1()->getUserPointer() != landscape && m->getBody0()->getUserPointer() != landscape)
            first = m->getBody0()->getUserPointer();
    }
    EXPECT_EQ(carImpacts[0].car, first) << "the manifold's first body is served first";
    EXPECT_NE(carImpacts[0].car, carImpacts[1].car);
    EXPECT_EQ(carImpacts[0].normal, -carImpacts[1].normal);
    for (const auto& impact : carImpacts) {
        // The left car is pushed toward negative x, the right one toward positive x.
        const float toward = impact.car == &left ? -1.0f : 1.0f;
        EXPECT_GT(impact.normal.x * toward, 0.9f) << "each normal points toward its own car";
    }
}

struct PairCase {
    const char* name;
    Kind a;
    Kind b;
    bool pair;
};

TEST_F(PhysicsWorldTest, OverlappingBodiesPairOnlyWhenTheirClassesCollide)
{
    const PairCase cases[] = {
        {"pedestrian in a building", Kind::Walker, Kind::Building, false},
        {"car in a building", Kind::Vehicle, Kind::Building, true},
        {"car and a body without owner", Kind::Vehicle, Kind::Null, false},
        {"car and a wheel", Kind::Vehicle, Kind::Wheel, false},
        {"ragdoll and a walking pedestrian", Kind::RagDoll, Kind::Walker, false},
        {"ragdoll in a building", Kind::RagDoll, Kind::Building, true},
        {"pedestrian on the terrain", Kind::Walker, Kind::Landscape, true},
    };
    // Builds an owner of the given kind. The wheel is given the vehicle's class code on purpose:
    // its type code alone must keep it from pairing.
    const auto make = [&](Kind kind) -> void* {
        switch (kind) {
        case Kind::Null: return nullptr;
        case Kind::Landscape: return landscape;
        case Kind::Building: return &Owner(GTYPE_BUILDING);
        case Kind::Vehicle: return &Owner(GTYPE_VEHICLE, GCLASS_VEHICLE);
        case Kind::Wheel: return &Owner(GTYPE_WHEEL, GCLASS_VEHICLE);
        case Kind::Walker: return &Owner(GTYPE_HUMAN, GCLASS_HUMAN);
        case Kind::RagDoll: return &lying.emplace_back().human;
        default: return nullptr;
        }
    };
    // The cases share one world and stand 50 units apart, so bodies of different cases do not
    // meet.
    float x = -400;
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.name);
        void* ownerA = make(c.a);
        void* ownerB = make(c.b);
        // The small moving box starts at the centre of the large static one, so the boxes surely
        // overlap and only the class rule can prevent a pair.
        const btRigidBody* a = AddBox(ownerA, btVector3(0.5f, 0.9f, 0.5f), btVector3(x, 10, 0), 80);
        const btRigidBody* b = AddBox(ownerB, btVector3(3, 3, 3), btVector3(x, 10, 0), 0);
        x += 50;
        Frames(1, 1.0f / 60.0f);
        EXPECT_EQ(HasPair(a, b), c.pair);
        if (!c.pair && ownerA) {
            EXPECT_EQ(static_cast<CStaticObject*>(ownerA)->hit, 0);
        }
    }
}

// The broadphase judges a pair once, when it is made; the near callback judges it again in every step.
TEST_F(PhysicsWorldTest, NearCallbackDropsAPairWhoseOwnerNoLongerCollides)
{
    CStaticObject& car = Owner(GTYPE_VEHICLE, GCLASS_VEHICLE);
    CStaticObject& building = Owner(GTYPE_BUILDING);
    // The car's underside is at 1.95 and the building's top at 2, so they overlap and the pair
    // exists as soon as both are added, before any step.
    const btRigidBody* a = AddBox(&car, btVector3(1, 0.5f, 2), btVector3(0, 2.45f, 0), 1000);
    const btRigidBody* b = AddBox(&building, btVector3(3, 1, 3), btVector3(0, 1, 0), 0);
    ASSERT_TRUE(HasPair(a, b));

    // The type changes while the pair stays in the cache. Only a second look in each step can keep
    // it from making contacts.
    car.typeCode = GTYPE_WHEEL;
    Frames(3, 1.0f / 60.0f);
    EXPECT_EQ(game.dispatcher->getNumManifolds(), 0);
    EXPECT_EQ(car.hit, 0);
    EXPECT_EQ(building.hit, 0);
}

// A body without owner collides with nothing, but the class rule applies to pairs of bodies only.
// A ray has its own filter and must still find it.
TEST_F(PhysicsWorldTest, RayTestsStillHitBodiesWithoutOwner)
{
    const btRigidBody* body = AddBox(nullptr, btVector3(1, 1, 1), btVector3(5, 0, 5), 0);
    btCollisionWorld::ClosestRayResultCallback ray(btVector3(5, 10, 5), btVector3(5, -10, 5));
    game.dynamicsWorld->rayTest(btVector3(5, 10, 5), btVector3(5, -10, 5), ray);
    ASSERT_TRUE(ray.hasHit());
    EXPECT_EQ(ray.m_collisionObject, body);
}

// A pedestrian hit by two cars turns into a ragdoll: its standing body leaves the world inside the pass.
TEST_F(PhysicsWorldTest, KnockDownInsideThePassSkipsNoManifold)
{
    // Takes the standing body out in the middle of the pass. Bullet fills the gap of a released
    // manifold with the last one of its list, so a pass that walked the live list by index would
    // miss the one that moved.
    game.onKnockDown = [&](CStaticObject& human) {
        if (!human.body)
            return; // already down

        // The body leaves the world while it is still valid, and its motion state is deleted
        // through it before the body itself goes. ReleasePhysics frees only what is left in the
        // world.
        game.dynamicsWorld->removeRigidBody(human.body);
        delete human.body->getMotionState();
        delete human.body;
        human.body = nullptr;
        human.inWorld = 0;
    };
    // The pedestrian's pairs come first in the dispatcher's list, the others after them.
    AddBox(landscape, btVector3(40, 1, 40), btVector3(0, 0, 0), 0);
    CStaticObject& walker = Owner(GTYPE_HUMAN, GCLASS_HUMAN);
    AddBox(&walker, btVector3(0.2f, 0.85f, 0.15f), btVector3(0, 1.85f, 0), 80);
    CStaticObject& carLeft = Owner(GTYPE_VEHICLE, GCLASS_VEHICLE);
    CStaticObject& carRight = Owner(GTYPE_VEHICLE, GCLASS_VEHICLE);
    // Each car reaches 0.05 into the pedestrian: the left one ends at x = -0.15, the pedestrian
    // begins at -0.2. Between the cars 0.3 stays free, so they do not touch each other.
    AddBox(&carLeft, btVector3(1, 0.5f, 2), btVector3(-1.15f, 1.5f, 0), 1000);
    AddBox(&carRight, btVector3(1, 0.5f, 2), btVector3(1.15f, 1.5f, 0), 1000);
    CStaticObject& building = Owner(GTYPE_BUILDING);
    CStaticObject& carParked = Owner(GTYPE_VEHICLE, GCLASS_VEHICLE);
    CStaticObject& carAway = Owner(GTYPE_VEHICLE, GCLASS_VEHICLE);
    AddBox(&building, btVector3(3, 3, 3), btVector3(20, 4, 0), 0);
    // This car ends at x = 17.05 and the building begins at 17, which gives a contact far from the
    // pedestrian.
    AddBox(&carParked, btVector3(1, 0.5f, 2), btVector3(16.05f, 1.5f, 0), 1000);
    AddBox(&carAway, btVector3(1, 0.5f, 2), btVector3(-20, 1.5f, 0), 1000);
    const int bodies = game.dynamicsWorld->getNumCollisionObjects();

    Frames(1, 1.0f / 60.0f);

    // Both cars touch the pedestrian in the same pass, but the second contact must not report
    // another fall.
    EXPECT_EQ(game.knockDowns, std::vector<CStaticObject*>{&walker}) << "two cars, one fall";
    EXPECT_EQ(game.dynamicsWorld->getNumCollisionObjects(), bodies - 1);
    // The late entries of the list count here: a skipped manifold would leave the parked or the
    // far car without its hit or impact.
    for (const CStaticObject* o : {&walker, &carLeft, &carRight, &building, &carParked, &carAway})
        EXPECT_EQ(o->hit, 1);
    for (const CStaticObject* car : {&carLeft, &carRight, &carParked, &carAway})
        EXPECT_GE(ImpactsOf(*car), 1);
    // The pass empties the manifolds it has handled. One with contacts left would be one it had
    // not reached.
    for (int i = 0; i < game.dispatcher->getNumManifolds(); ++i)
        EXPECT_EQ(game.dispatcher->getManifoldByIndexInternal(i)->getNumContacts(), 0) << "manifold " << i;

    Frames(3, 1.0f / 60.0f); // the world goes on without the standing body
    EXPECT_EQ(game.knockDowns.size(), 1u);
}

// The number of substeps is not read from the world but worked out from the speed a falling body
// has gained.
struct StepCase {
    const char* name;
    float frameTime;
    int frames;
    int substeps; // fixed 1/60 s substeps that should have run
};

TEST_F(PhysicsWorldTest, StepRunsFixedSubstepsOfTheGameFrameTime)
{
    const StepCase cases[] = {
        {"one frame at 60 fps", 1.0f / 60.0f, 1, 1},
        {"a 50 ms frame", 0.05f, 1, 3},
        {"a short frame waits", 0.01f, 1, 0},
        {"two short frames", 0.01f, 2, 1},
        {"a long frame stops at ten", 0.5f, 1, 10},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for every case also drops the time left over from short frames, which would
        // otherwise count toward the next case.
        game.ReleasePhysics();
        shapes.clear();
        game.InitPhysics();
        btRigidBody* body = AddBox(nullptr, btVector3(1, 1, 1), btVector3(0, 100, 0), 1);
        Frames(c.frames, c.frameTime);
        // Each substep adds 10/60 to the falling speed, and without an owner nothing stops the
        // body. 50 ms hold three substeps, so the speed is -0.5. One frame of 10 ms is shorter
        // than 1/60 s and runs none, two together run one. Half a second would hold 30 but stops
        // at ten, giving about -1.67.
        EXPECT_NEAR(body->getLinearVelocity().y(), -10.0f * c.substeps / 60.0f, 1e-4);
    }
}

TEST_F(PhysicsWorldTest, DeveloperFreezeAndActiveBodyCount)
{
    AddBox(landscape, btVector3(10, 1, 10), btVector3(0, 0, 0), 0);
    btRigidBody* falling = AddBox(nullptr, btVector3(1, 1, 1), btVector3(0, 50, 0), 1);

    Frames(1, 1.0f / 60.0f);
    EXPECT_EQ(game.activeBodyCount, 0) << "counted only with Debug out";

    g_DebugOut = 1;
    Frames(1, 1.0f / 60.0f);
    EXPECT_EQ(game.activeBodyCount, 1) << "the sleeping terrain does not count";

    // With Debug out and Delete both set, the step leaves the world standing, so the position must
    // stay exactly the same.
    g_KeyDelete = 1;
    const btVector3 before = falling->getWorldTransform().getOrigin();
    Frames(5, 1.0f / 60.0f);
    EXPECT_EQ(falling->getWorldTransform().getOrigin(), before);

    g_DebugOut = 0; // Delete alone freezes nothing
    Frames(1, 1.0f / 60.0f);
    EXPECT_LT(falling->getWorldTransform().getOrigin().y(), before.y());
}

TEST_F(PhysicsWorldTest, BodyPastTheBroadphaseCapacityIsRefusedAndLogged)
{
    // The log is written into a temporary folder, where the test reads it back.
    ScopedTempDir dir;
    g_DebugLog = 1;
    btBoxShape box(btVector3(0.5f, 0.5f, 0.5f));
    std::vector<btRigidBody*> bodies;
    for (int i = 0; i < kMaxPhysicsBodies; ++i) {
        bodies.push_back(new btRigidBody(0, nullptr, &box));
        // A grid of 100 per row with 2 units between centres. The boxes are 1 wide, so they do not
        // overlap, and only their number can fill the broadphase.
        bodies.back()->getWorldTransform().setOrigin(btVector3(float(i % 100) * 2, 0, float(i / 100) * 2));
        game.dynamicsWorld->addRigidBody(bodies.back());
    }
    ASSERT_EQ(game.dynamicsWorld->getNumCollisionObjects(), kMaxPhysicsBodies);

    auto* extra = new btRigidBody(1, nullptr, &box);
    game.dynamicsWorld->addRigidBody(extra);
    EXPECT_EQ(game.dynamicsWorld->getNumCollisionObjects(), kMaxPhysicsBodies);
    // The missing broadphase handle is how a caller can tell that the body was refused. It does
    // not belong to the world then, and the test still owns it.
    EXPECT_EQ(extra->getBroadphaseHandle(), nullptr);
    game.dynamicsWorld->removeRigidBody(extra); // what an owner does later: harmless
    g_DebugLog = 0;

    std::ifstream log(dir.File("debug.txt"));
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find("Physics world full (" + std::to_string(kMaxPhysicsBodies) + " bodies)"),
              std::string::npos);

    // Room again after a removal.
    game.dynamicsWorld->removeRigidBody(bodies.back());
    delete bodies.back();
    game.dynamicsWorld->addRigidBody(extra);
    EXPECT_NE(extra->getBroadphaseHandle(), nullptr);
    game.StepPhysics();
    game.ReleasePhysics(); // before the shape goes
}

TEST_F(PhysicsWorldTest, UnloadEmptiesTheWorldButKeepsItAndTheMotionStates)
{
    btBoxShape box(btVector3(1, 1, 1));
    // The three bodies share this one, and it lives on the stack. If UnloadWorld deleted motion
    // states as ReleasePhysics does, the test would break here.
    btDefaultMotionState state; // an owner's, not the world's
    for (int i = 0; i < 3; ++i)
        game.dynamicsWorld->addRigidBody(new btRigidBody(1, &state, &box));

    game.UnloadWorld();

    EXPECT_EQ(game.dynamicsWorld->getNumCollisionObjects(), 0);
    EXPECT_EQ(game.dispatcher->getNumManifolds(), 0);
    ASSERT_NE(game.dynamicsWorld, nullptr);
    // The world has to be usable right after unloading: it takes a new body and steps without
    // another InitPhysics.
    game.dynamicsWorld->addRigidBody(new btRigidBody(1, nullptr, &box));
    game.StepPhysics();
    EXPECT_EQ(game.dynamicsWorld->getNumCollisionObjects(), 1);

    // The release has to come while the box still exists, since the last body uses it. The release
    // in TearDown then finds no world and does nothing.
    game.ReleasePhysics();
    EXPECT_EQ(game.dynamicsWorld, nullptr);
    EXPECT_EQ(game.broadphase, nullptr);
    EXPECT_EQ(game.dispatcher, nullptr);
    EXPECT_EQ(game.vehicleRaycaster, nullptr);
}

// Part of the game set up over a running one: its InitPhysics shares the running world, its ReleasePhysics
// leaves the world to the first user with the bodies in it, and the last release frees it once.
TEST(PhysicsSetUp, ASecondInitSharesTheWorldAndTheLastReleaseFreesIt)
{
    // A plain CGame without the fixture, because the test itself must control how many times the
    // world is set up and released.
    CGame game;
    ASSERT_EQ(game.InitPhysics(), 1);
    btDiscreteDynamicsWorld* world = game.dynamicsWorld;
    btBoxShape box(btVector3(1, 1, 1));
    auto* body = new btRigidBody(1.0f, new btDefaultMotionState(), &box, btVector3(1, 1, 1));
    world->addRigidBody(body);

    // The second user gets the running world. From here two releases are needed before it is
    // freed.
    ASSERT_EQ(game.InitPhysics(), 1);
    EXPECT_EQ(game.dynamicsWorld, world) << "no second world over the first";
    game.ReleasePhysics();
    ASSERT_EQ(game.dynamicsWorld, world) << "the first user's world stays";
    EXPECT_EQ(world->getNumCollisionObjects(), 1);
    // The world must still step with its body in it after one of the two users has left.
    game.StepPhysics();

    game.ReleasePhysics(); // deletes the body left in it
    EXPECT_EQ(game.dynamicsWorld, nullptr);
    EXPECT_EQ(game.broadphase, nullptr);
    game.ReleasePhysics(); // without a world: nothing
    // The extra release before this must not upset the count of users: this call has to build a
    // new, empty world.
    ASSERT_EQ(game.InitPhysics(), 1);
    EXPECT_EQ(game.dynamicsWorld->getNumCollisionObjects(), 0) << "a fresh world after the last release";
    game.ReleasePhysics();
}

} // namespace
