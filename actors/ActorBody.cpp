/*
 * Gives a Bullet body fixed surface, motion and sleep settings; the transform is left alone, so
 * the caller moves the body itself.
 */
#include "actors/ActorBody.h"

#include <btBulletDynamicsCommon.h>

void ResetActorBody(btRigidBody* body, float friction, float damping, CStaticObject* owner)
{
    body->setFriction(friction);
    body->setDamping(damping, damping);
    body->setRestitution(0.0f);
    body->setLinearVelocity(btVector3(0, 0, 0));
    body->setAngularVelocity(btVector3(0, 0, 0));
    body->setActivationState(DISABLE_DEACTIVATION);
    // setActivationState does not override DISABLE_SIMULATION, whereas the forced call sets the
    // state regardless.
    body->forceActivationState(DISABLE_DEACTIVATION);
    body->setDeactivationTime(0.8f);
    body->setSleepingThresholds(1.6f, 2.5f);
    // The physics world reads its owners as plain objects.
    body->setUserPointer(owner);
}
