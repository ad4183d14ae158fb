/*
 * Builds a jointed figure of boxes from two layout tables and adds it to the physics world. The
 * constructor places every body by the given transform before it makes the joints, which refer to
 * the bodies by table row. Collision shapes are shared between ragdolls and must outlive them;
 * bodies, motion states and joints belong to one ragdoll. RemoveFromWorld stops the simulation but
 * frees nothing, while the destructor takes down joints first and bodies after.
 */
#include "actors/RagDoll.h"

#include "actors/Human.h"
#include "game/Game.h"

#include <btBulletDynamicsCommon.h>

// Half extents, then the centre in the pedestrian's frame. Row order matters, because kJoints
// names bodies by index. Neighbours overlap on purpose of the layout: the left upper leg spans y
// -0.60 to -0.06 and the lower one -1.04 to -0.50.
const RagDollBodyLayout g_RagDollBodies[kRagDollBodies] = {
    {{0.126f, 0.18f, 0.126f}, {0.0f, -0.1f, 0.0f}},      // pelvis
    {{0.126f, 0.27f, 0.126f}, {0.0f, 0.17f, 0.0f}},      // spine
    {{0.084f, 0.12f, 0.084f}, {0.0f, 0.45f, 0.0f}},      // head
    {{0.0672f, 0.27f, 0.0672f}, {-0.08f, -0.33f, 0.0f}}, // left upper leg
    {{0.0672f, 0.27f, 0.0672f}, {-0.1f, -0.77f, 0.01f}}, // left lower leg
    {{0.0672f, 0.27f, 0.0672f}, {0.08f, -0.33f, 0.0f}},  // right upper leg
    {{0.0672f, 0.27f, 0.0672f}, {0.1f, -0.77f, 0.01f}},  // right lower leg
    {{0.0672f, 0.192f, 0.0672f}, {-0.2f, 0.15f, 0.0f}},  // left upper arm
    {{0.0672f, 0.24f, 0.0672f}, {-0.2f, -0.15f, 0.0f}},  // left lower arm
    {{0.0672f, 0.192f, 0.0672f}, {0.2f, 0.15f, 0.0f}},   // right upper arm
    {{0.0672f, 0.24f, 0.0672f}, {0.22f, -0.15f, 0.0f}},  // right lower arm
};

btCollisionShape* g_RagDollShapes[kRagDollBodies] = {};

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kShapeMargin = 0.05f;

// Each frame is local to its own body, so the two origins of a joint should meet at nearly the
// same place.
struct JointLayout {
    bool hinge;
    int bodyA, bodyB;
    float anglesA[3], originA[3];
    float anglesB[3], originB[3];
    float limits[3]; // hinge: low, high; cone-twist: swing 1, swing 2, twist
};

// Moving a body's centre means moving its joint origins too. For spine and head, 0.17 + 0.21 and
// 0.45 - 0.07 both give y 0.38.
const JointLayout kJoints[kRagDollJoints] = {
    {true, 0, 1, {0, -kPi / 2, 0}, {0, 0.1f, 0}, {0, -kPi / 2, 0}, {0, -0.18f, 0}, {0, kPi / 4, 0}},
    {false, 1, 2, {0, 0, kPi / 2}, {0, 0.21f, 0}, {0, 0, -kPi / 2}, {0, -0.07f, 0}, {kPi / 4, kPi / 4, kPi / 4}},
    {false, 0, 3, {0, 0, -5 * kPi / 4}, {-0.08f, -0.06f, 0}, {0, 0, 5 * kPi / 4}, {0, 0.2f, 0}, {kPi / 4, kPi / 4, 0}},
    {true, 3, 4, {0, -kPi / 2, 0}, {-0.02f, -0.22f, 0}, {0, -kPi / 2, 0}, {0, 0.22f, 0}, {0, kPi / 2, 0}},
    {false, 0, 5, {0, 0, kPi / 4}, {0.08f, -0.06f, 0}, {0, 0, -kPi / 4}, {0, 0.2f, 0}, {kPi / 4, kPi / 4, 0}},
    {true, 5, 6, {0, -kPi / 2, 0}, {0.02f, -0.22f, 0}, {0, -kPi / 2, 0}, {0, 0.22f, 0}, {0, kPi / 2, 0}},
    {false, 1, 7, {0, 0, 0}, {-0.2f, 0.12f, 0}, {0, 0, -kPi / 2}, {0, 0.13f, 0}, {kPi / 2, kPi / 2, 0}},
    {true, 7, 8, {0, kPi / 2, 0}, {0, -0.15f, 0}, {0, kPi / 2, 0}, {0, 0.17f, 0}, {0, kPi / 2, 0}},
    {false, 1, 9, {0, 0, kPi}, {0.2f, 0.12f, 0}, {0, 0, -kPi / 2}, {0, 0.13f, 0}, {kPi / 2, kPi / 2, 0}},
    {true, 9, 10, {0, kPi / 2, 0}, {0.02f, -0.15f, 0}, {0, kPi / 2, 0}, {0, 0.17f, 0}, {0, kPi / 2, 0}},
};

btTransform JointFrame(const float* angles, const float* origin)
{
    btTransform frame;
    frame.setIdentity();
    // The angles are radians about x, y and z, in that argument order.
    frame.getBasis().setEulerZYX(angles[0], angles[1], angles[2]);
    frame.setOrigin(btVector3(origin[0], origin[1], origin[2]));
    return frame;
}

} // namespace

void CreateRagDollShapes()
{
    for (int i = 0; i < kRagDollBodies; ++i) {
        // Existing shapes stay, so repeated calls neither leak nor replace a shape that bodies are
        // using.
        if (g_RagDollShapes[i])
            continue;
        const float* e = g_RagDollBodies[i].halfExtents;
        auto* box = new btBoxShape(btVector3(e[0], e[1], e[2]));
        // Bullet keeps a box's margin inside its extents; 0.05 still fits the thinnest half
        // extent, 0.0672.
        box->setMargin(kShapeMargin);
        g_RagDollShapes[i] = box;
    }
}

void DeleteRagDollShapes()
{
    for (btCollisionShape*& shape : g_RagDollShapes) {
        delete shape;
        // Nulling the entry lets CreateRagDollShapes build it again later.
        shape = nullptr;
    }
}

CRagDoll::CRagDoll(CHuman* owner, const btTransform& transform)
{
    if (owner)
        owner->ragDoll = this;
    CreateRagDollShapes(); // a no-op once the manager has them
    for (int i = 0; i < kRagDollBodies; ++i) {
        const float* c = g_RagDollBodies[i].centre;
        btTransform local;
        local.setIdentity();
        local.setOrigin(btVector3(c[0], c[1], c[2]));
        // The local centre is applied first, then the transform: with a pure move of (10, 0, 5)
        // the head's box starts at (10, 0.45, 5).
        btRigidBody* body = CreateBody(kRagDollBodyMass, transform * local, g_RagDollShapes[i], owner);
        body->setFriction(0.75f);
        body->setRestitution(0.0f);
        body->setDamping(0.2f, 1.0f); // Bullet holds angular damping to 1 at most
        body->setActivationState(ACTIVE_TAG);
        body->forceActivationState(ACTIVE_TAG);
        body->setDeactivationTime(0.25f);
        // Linear and angular speed limits below which a body may fall asleep, the state IsAsleep
        // looks for.
        body->setSleepingThresholds(2.0f, 4.0f);
        body->setLinearVelocity(btVector3(0, 0, 0));
        body->setAngularVelocity(btVector3(0, 0, 0));
        bodies[i] = body;
    }
    for (int j = 0; j < kRagDollJoints; ++j) {
        const JointLayout& l = kJoints[j];
        const btTransform frameA = JointFrame(l.anglesA, l.originA);
        const btTransform frameB = JointFrame(l.anglesB, l.originB);
        btRigidBody& a = *bodies[l.bodyA];
        btRigidBody& b = *bodies[l.bodyB];
        if (l.hinge) {
            auto* hinge = new btHingeConstraint(a, b, frameA, frameB);
            // After the two angles come softness, bias and relaxation, as in the cone-twist call
            // below.
            hinge->setLimit(l.limits[0], l.limits[1], 0.9f, 0.3f, 1.0f);
            joints[j] = hinge;
        } else {
            auto* cone = new btConeTwistConstraint(a, b, frameA, frameB);
            cone->setLimit(l.limits[0], l.limits[1], l.limits[2], 0.8f, 0.3f, 1.0f);
            joints[j] = cone;
        }
        // The true turns off collisions between the two linked bodies, whose overlapping boxes
        // would otherwise push each other apart.
        if (g_Game.dynamicsWorld)
            g_Game.dynamicsWorld->addConstraint(joints[j], true);
    }
    inWorld = g_Game.dynamicsWorld != nullptr;
}

btRigidBody* CRagDoll::CreateBody(float mass, const btTransform& transform, btCollisionShape* shape, void* owner)
{
    btVector3 inertia(0, 0, 0);
    // Needed before the body is built: Bullet treats zero inertia as unable to turn.
    shape->calculateLocalInertia(mass, inertia);
    auto* motion = new btDefaultMotionState(transform);
    auto* body = new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(mass, motion, shape, inertia));
    // Every box carries the same owner, so a hit on any of them leads back to the pedestrian.
    body->setUserPointer(owner);
    if (g_Game.dynamicsWorld)
        g_Game.dynamicsWorld->addRigidBody(body);
    return body;
}

void CRagDoll::RemoveFromWorld()
{
    if (!inWorld)
        return;
    // Cleared before the removals, so a second call returns at once.
    inWorld = false;
    if (!g_Game.dynamicsWorld)
        return;
    // Joints leave first because they refer to the bodies.
    for (btTypedConstraint* joint : joints)
        if (joint)
            g_Game.dynamicsWorld->removeConstraint(joint);
    for (btRigidBody* body : bodies)
        if (body)
            g_Game.dynamicsWorld->removeRigidBody(body);
}

int CRagDoll::IsAsleep() const
{
    for (const btRigidBody* body : bodies) {
        if (!body)
            continue;
        const int state = body->getActivationState();
        // One body in another state, even one merely waiting to be deactivated, makes the whole
        // ragdoll count as awake. Null entries are passed over.
        if (state != ISLAND_SLEEPING && state != DISABLE_SIMULATION)
            return 0;
    }
    return 1;
}

// Removing what is no longer in the world is harmless, so a frozen ragdoll takes the same path.
CRagDoll::~CRagDoll()
{
    btDiscreteDynamicsWorld* world = g_Game.dynamicsWorld;
    for (btTypedConstraint*& joint : joints) {
        if (world && joint)
            world->removeConstraint(joint);
        delete joint;
        joint = nullptr;
    }
    for (btRigidBody*& body : bodies) {
        if (!body)
            continue;
        if (world)
            world->removeRigidBody(body);
        // The body does not own its motion state, which is reached through it and so goes first.
        // The shape is left for the other ragdolls.
        delete body->getMotionState();
        delete body;
        body = nullptr;
    }
}
