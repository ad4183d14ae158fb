/*
 * Builds a pedestrian's ragdoll in a real Bullet world and follows it from creation through
 * falling and sleep to removal. The fixture starts the physics, adds flat ground and counts the
 * objects already there, so each test can tell whether the ragdoll's bodies entered or left the
 * world. CHuman owns the ragdoll: SetRagDoll makes or deletes it, and freezing takes it out of the
 * world but keeps it alive. The human must be released before the physics world goes.
 */
#include "actors/Human.h"
#include "actors/RagDoll.h"
#include "game/Game.h"
#include "game/CollisionClass.h"
#include "tests/FlatGround.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

constexpr float kPi = 3.14159265f;

class RagDollTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(g_Game.InitPhysics(), 1);
        ASSERT_TRUE(ground.Add());
        // Counted after the ground is added, so later counts differ from this one by the ragdoll's
        // bodies alone.
        baseObjects = g_Game.dynamicsWorld->getNumCollisionObjects();
    }
    void TearDown() override
    {
        // Release takes any remaining ragdoll out of the world, so it has to run while that world
        // still exists.
        human.Release();
        g_Game.ReleasePhysics();
    }

    // The pedestrian standing with its feet at the height, facing +z.
    void Stand(float feet)
    {
        D3DXMatrixIdentity(&human.world);
        human.world._42 = feet;
        // The bodies are placed around the centroid and not the feet, so the offset must be set
        // before SetRagDoll is called.
        human.centroidOffset[1] = kHumanCentroidHeight;
    }

    bool RagDollPairTouches() const
    {
        const std::set<const btCollisionObject*> parts(human.ragDoll->bodies, human.ragDoll->bodies + kRagDollBodies);
        btDispatcher* dispatcher = g_Game.dynamicsWorld->getDispatcher();
        for (int i = 0; i < dispatcher->getNumManifolds(); ++i) {
            const btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
            // Bullet keeps a manifold for pairs whose bounding boxes merely overlap, so only one
            // with contact points counts as touching. Both bodies must be parts; contact with the
            // ground has just one and is passed over.
            if (m->getNumContacts() > 0 && parts.count(m->getBody0()) && parts.count(m->getBody1()))
                return true;
        }
        return false;
    }

    FlatGround ground;
    CHuman human;
    int baseObjects = 0;
};

TEST_F(RagDollTest, BodiesAndJointsFollowTheLayout)
{
    Stand(0.0f);
    human.SetRagDoll(1);
    ASSERT_NE(human.ragDoll, nullptr);
    const CRagDoll& r = *human.ragDoll;
    EXPECT_EQ(g_Game.dynamicsWorld->getNumCollisionObjects(), baseObjects + kRagDollBodies);
    EXPECT_EQ(g_Game.dynamicsWorld->getNumConstraints(), kRagDollJoints);
    EXPECT_EQ(GetCollisionClass(&human), COLLIDE_RAGDOLL);

    for (int i = 0; i < kRagDollBodies; ++i) {
        SCOPED_TRACE(i);
        const btRigidBody* b = r.bodies[i];
        ASSERT_NE(b, nullptr);
        EXPECT_NEAR(1.0f / b->getInvMass(), 10.0f, 1e-4f);
        EXPECT_EQ(b->getUserPointer(), &human);
        EXPECT_FLOAT_EQ(b->getFriction(), 0.75f);
        EXPECT_FLOAT_EQ(b->getLinearDamping(), 0.2f);
        // Bullet scales speed by (1 - damping) to the power of the step time. A value of 1
        // therefore wipes out the spin at every step, while 0.2 leaves 80 percent of the linear
        // speed after one second.
        EXPECT_FLOAT_EQ(b->getAngularDamping(), 1.0f);
        EXPECT_FLOAT_EQ(b->getLinearSleepingThreshold(), 2.0f);
        EXPECT_FLOAT_EQ(b->getAngularSleepingThreshold(), 4.0f);
        const auto* box = static_cast<const btBoxShape*>(b->getCollisionShape());
        // Bullet stores a box shrunk by its margin, so the margin has to be added back before
        // comparing with the layout's half extents.
        const btVector3 e = box->getHalfExtentsWithMargin();
        const float* want = g_RagDollBodies[i].halfExtents;
        EXPECT_NEAR(e.x(), want[0], 1e-5f);
        EXPECT_NEAR(e.y(), want[1], 1e-5f);
        EXPECT_NEAR(e.z(), want[2], 1e-5f);
        EXPECT_FLOAT_EQ(box->getMargin(), 0.05f);
        // The standing body's centre rides 0.95 above the feet.
        const btVector3 o = b->getWorldTransform().getOrigin();
        const float* c = g_RagDollBodies[i].centre;
        EXPECT_NEAR(o.x(), c[0], 1e-5f);
        EXPECT_NEAR(o.y(), 0.95f + c[1], 1e-5f);
        EXPECT_NEAR(o.z(), c[2], 1e-5f);
    }
    // The arms are not mirror images: the right elbow joint sits 0.02 further out on its upper
    // arm, which takes the lower arm to 0.2 + 0.02 = 0.22, against -0.2 on the left.
    EXPECT_NEAR(r.bodies[RAGDOLL_LEFT_LOWER_ARM]->getWorldTransform().getOrigin().x(), -0.2f, 1e-5f);
    EXPECT_NEAR(r.bodies[RAGDOLL_RIGHT_LOWER_ARM]->getWorldTransform().getOrigin().x(), 0.22f, 1e-5f);

    struct Joint {
        bool hinge;
        int a, b;
        float originA[3], originB[3];
        // A hinge uses the first two as its lower and upper angle and leaves the third unused. A
        // cone twist reads them as swing span 1, swing span 2 and twist span.
        float limits[3];
    };
    const Joint joints[kRagDollJoints] = {
        {true, 0, 1, {0, 0.1f, 0}, {0, -0.18f, 0}, {0, kPi / 4, 0}},
        {false, 1, 2, {0, 0.21f, 0}, {0, -0.07f, 0}, {kPi / 4, kPi / 4, kPi / 4}},
        {false, 0, 3, {-0.08f, -0.06f, 0}, {0, 0.2f, 0}, {kPi / 4, kPi / 4, 0}},
        {true, 3, 4, {-0.02f, -0.22f, 0}, {0, 0.22f, 0}, {0, kPi / 2, 0}},
        {false, 0, 5, {0.08f, -0.06f, 0}, {0, 0.2f, 0}, {kPi / 4, kPi / 4, 0}},
        {true, 5, 6, {0.02f, -0.22f, 0}, {0, 0.22f, 0}, {0, kPi / 2, 0}},
        {false, 1, 7, {-0.2f, 0.12f, 0}, {0, 0.13f, 0}, {kPi / 2, kPi / 2, 0}},
        {true, 7, 8, {0, -0.15f, 0}, {0, 0.17f, 0}, {0, kPi / 2, 0}},
        {false, 1, 9, {0.2f, 0.12f, 0}, {0, 0.13f, 0}, {kPi / 2, kPi / 2, 0}},
        {true, 9, 10, {0.02f, -0.15f, 0}, {0, 0.17f, 0}, {0, kPi / 2, 0}},
    };
    for (int j = 0; j < kRagDollJoints; ++j) {
        SCOPED_TRACE(j);
        const Joint& w = joints[j];
        btTypedConstraint* c = r.joints[j];
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(&c->getRigidBodyA(), r.bodies[w.a]);
        EXPECT_EQ(&c->getRigidBodyB(), r.bodies[w.b]);
        btTransform frameA, frameB;
        if (w.hinge) {
            // The type is asserted before the static_cast, which checks nothing itself; reading a
            // joint of the other kind through it would be undefined.
            ASSERT_EQ(c->getConstraintType(), HINGE_CONSTRAINT_TYPE);
            auto* h = static_cast<btHingeConstraint*>(c);
            EXPECT_NEAR(h->getLowerLimit(), w.limits[0], 1e-5f);
            EXPECT_NEAR(h->getUpperLimit(), w.limits[1], 1e-5f);
            EXPECT_FLOAT_EQ(h->getLimitSoftness(), 0.9f);
            frameA = h->getAFrame();
            frameB = h->getBFrame();
        } else {
            ASSERT_EQ(c->getConstraintType(), CONETWIST_CONSTRAINT_TYPE);
            auto* k = static_cast<btConeTwistConstraint*>(c);
            EXPECT_NEAR(k->getSwingSpan1(), w.limits[0], 1e-5f);
            EXPECT_NEAR(k->getSwingSpan2(), w.limits[1], 1e-5f);
            EXPECT_NEAR(k->getTwistSpan(), w.limits[2], 1e-5f);
            frameA = k->getAFrame();
            frameB = k->getBFrame();
        }
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR(frameA.getOrigin()[a], w.originA[a], 1e-5f);
            EXPECT_NEAR(frameB.getOrigin()[a], w.originB[a], 1e-5f);
        }
    }
}

TEST_F(RagDollTest, ComesToRestOnFlatGroundAndLeavesTheWorld)
{
    Stand(0.15f);
    human.SetRagDoll(1);
    ASSERT_NE(human.ragDoll, nullptr);
    // A push sideways, as from a car.
    for (btRigidBody* b : human.ragDoll->bodies)
        b->setLinearVelocity(btVector3(3.0f, 1.0f, 0.0f));
    float seconds = 0.0f;
    bool linkedTouched = false;
    // The cap of 8 seconds ends the loop if the ragdoll never sleeps. It lies above the 5 seconds
    // allowed below, so a slow rest and no rest at all fail with different messages.
    while (seconds < 8.0f && !human.ragDoll->IsAsleep()) {
        g_Game.dynamicsWorld->stepSimulation(1.0f / 60.0f, 1, 1.0f / 60.0f);
        // Contacts come and go, so the pairs are checked after every step and one touch is
        // remembered to the end.
        linkedTouched = linkedTouched || RagDollPairTouches();
        seconds += 1.0f / 60.0f;
    }
    EXPECT_FALSE(linkedTouched) << "two parts of the ragdoll collided";
    ASSERT_TRUE(human.ragDoll->IsAsleep()) << "still moving after " << seconds << " s";
    EXPECT_LT(seconds, 5.0f);
    for (const btRigidBody* b : human.ragDoll->bodies)
        EXPECT_GT(b->getWorldTransform().getOrigin().y(), 0.0f) << "a part fell through the ground";

    // Freezing works only on a sleeping ragdoll, hence the assertion above. It removes bodies and
    // joints from the world but does not free them, so their transforms can still be read below.
    human.FreezeRagDollIfAsleep();
    EXPECT_FALSE(human.ragDoll->InWorld());
    EXPECT_EQ(human.inWorld, 0);
    EXPECT_EQ(g_Game.dynamicsWorld->getNumCollisionObjects(), baseObjects);
    EXPECT_EQ(g_Game.dynamicsWorld->getNumConstraints(), 0);
    // Frozen, the pedestrian still lies where the pelvis lies.
    human.SyncBody();
    EXPECT_NEAR(human.placedPosition.y, human.ragDoll->bodies[0]->getWorldTransform().getOrigin().y(), 1e-5f);
}

TEST_F(RagDollTest, MadeOnceAndRemovedBeforeItIsFreed)
{
    Stand(0.0f);
    human.SetRagDoll(1);
    CRagDoll* first = human.ragDoll;
    human.SetRagDoll(1); // a second hit of the same fall
    // The same pointer alone would not rule out bodies added twice, so the object count is checked
    // as well.
    EXPECT_EQ(human.ragDoll, first);
    EXPECT_EQ(g_Game.dynamicsWorld->getNumCollisionObjects(), baseObjects + kRagDollBodies);
    human.SetRagDoll(0);
    EXPECT_EQ(human.ragDoll, nullptr);
    EXPECT_EQ(g_Game.dynamicsWorld->getNumCollisionObjects(), baseObjects);
    EXPECT_EQ(g_Game.dynamicsWorld->getNumConstraints(), 0);
    // Stepping now must not touch freed bodies (the sanitizer run watches this).
    g_Game.dynamicsWorld->stepSimulation(1.0f / 60.0f, 1, 1.0f / 60.0f);
    human.SetRagDoll(1);
    // The second way out: Release must clean up a ragdoll that is still in the world. TearDown
    // calls it again, so it must also cope with having none left.
    human.Release(); // deletes the ragdoll out of the world
    EXPECT_EQ(human.ragDoll, nullptr);
    EXPECT_EQ(g_Game.dynamicsWorld->getNumCollisionObjects(), baseObjects);
    g_Game.dynamicsWorld->stepSimulation(1.0f / 60.0f, 1, 1.0f / 60.0f);
}

} // namespace
