#pragma once
// A knocked-down pedestrian in the physics world: eleven boxes joined by hinges and cone-twists, built around
// the standing body's transform at the moment of the hit. The box shapes are shared by every ragdoll.

#include <LinearMath/btTransform.h>

class btRigidBody;
class btTypedConstraint;
class btCollisionShape;
class CHuman;

constexpr int kRagDollBodies = 11;
constexpr int kRagDollJoints = 10;
constexpr float kRagDollBodyMass = 10.0f;

enum RagDollPart {
    RAGDOLL_PELVIS = 0,
    RAGDOLL_SPINE,
    RAGDOLL_HEAD,
    RAGDOLL_LEFT_UPPER_LEG,
    RAGDOLL_LEFT_LOWER_LEG,
    RAGDOLL_RIGHT_UPPER_LEG,
    RAGDOLL_RIGHT_LOWER_LEG,
    RAGDOLL_LEFT_UPPER_ARM,
    RAGDOLL_LEFT_LOWER_ARM,
    RAGDOLL_RIGHT_UPPER_ARM,
    RAGDOLL_RIGHT_LOWER_ARM,
};

// Each body's box half extents and its centre in the frame of the standing body's transform.
struct RagDollBodyLayout {
    float halfExtents[3];
    float centre[3];
};
extern const RagDollBodyLayout g_RagDollBodies[kRagDollBodies];

// The shared shapes: built by the pedestrian manager's init, deleted by its release.
extern btCollisionShape* g_RagDollShapes[kRagDollBodies];
void CreateRagDollShapes();
void DeleteRagDollShapes();

class CRagDoll {
public:
    btRigidBody* bodies[kRagDollBodies] = {};
    btTypedConstraint* joints[kRagDollJoints] = {};

    // The owner counts as fallen from the first body on: its bodies enter the broadphase as ragdoll parts.
    CRagDoll(CHuman* owner, const btTransform& transform);
    ~CRagDoll();
    CRagDoll(const CRagDoll&) = delete;
    CRagDoll& operator=(const CRagDoll&) = delete;

    btRigidBody* CreateBody(float mass, const btTransform& transform, btCollisionShape* shape, void* owner);
    // Takes the joints and bodies out of the world, keeping them.
    void RemoveFromWorld();
    // 1 when every body sleeps or is out of the simulation.
    int IsAsleep() const;
    bool InWorld() const { return inWorld; }

private:
    bool inWorld = false;
};
