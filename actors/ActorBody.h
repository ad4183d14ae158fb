#pragma once
// What a pedestrian's and a car's rigid body are set to each time the owner is put down: standing still,
// never put to sleep, with the owner's friction and damping, and the owner as the physics world reads it.

class btRigidBody;
class CStaticObject;

void ResetActorBody(btRigidBody* body, float friction, float damping, CStaticObject* owner);
