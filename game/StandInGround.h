#pragma once
// A flat, endless ground at height 0 in the physics world, so cars have something to stand on while the
// world has no terrain of its own; the landscape's terrain takes its place when it lands. The vehicle
// world queries answer for the same flat ground (actors/VehicleSurroundings.h).

class btRigidBody;
class btStaticPlaneShape;

class CStandInGround {
public:
    // Adds a new ground body to the game's physics world; the world owns it from then on (the world unload
    // deletes it with every other body). 1 on success.
    int Create();
    // Frees the shape; call after the physics world is gone.
    void Release();

private:
    btStaticPlaneShape* shape = nullptr;
};

extern CStandInGround g_StandInGround;
