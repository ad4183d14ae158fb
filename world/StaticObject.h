#pragma once
// The base record of every object that stands in the world: buildings, props, trees and stones, cars,
// pedestrians, the sky dome. Owners append their own fields after these.

#include "engine/NameTables.h"

#include <cstdint>

class btRigidBody;
class CChromeSection;
class CGlassSection;
class CLightMapSection;
class CSelfIllumSection;
class CDirectLightsSection;
class CSpotsSection;
class CShadowSection;
struct LightSpriteList;

// Every constructed object takes the next number.
inline std::int32_t g_StaticObjectCounter = 0;

// The mesh-object base and the light set join the record with their components.
class CStaticObject {
public:
    char modelPath[260] = {};
    std::int32_t classCode = 0;
    std::int32_t typeCode = 0;
    std::int32_t id = g_StaticObjectCounter++;
    float placement[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    float centre[3] = {0.0f, 0.0f, 0.0f};
    float cameraDistance = 0.0f;
    std::int32_t visible = 0;
    std::int32_t pickable = 1;
    std::int32_t hit = 0; // set by the contact pass when the body touched another owner
    std::int32_t enabled = 1;
    std::int32_t inWorld = 0; // 1 while the owner has the body in the physics world
    std::int32_t lightIndex = -1;
    float (*boxCorners)[3] = nullptr; // eight world corners, bridges and buildings only; owned
    CChromeSection* chrome = nullptr;
    CGlassSection* glass = nullptr;
    CLightMapSection* lightMaps = nullptr;
    CSelfIllumSection* selfIllum = nullptr;
    LightSpriteList* lights = nullptr;
    CDirectLightsSection* directLights = nullptr;
    CSpotsSection* spots = nullptr;
    CShadowSection* shadow = nullptr;
    btRigidBody* body = nullptr;
    float mass = 0.0f; // 0: a static body
    float centroidOffset[3] = {0.0f, 0.0f, 0.0f};
    float linearVelocity[3] = {0.0f, 0.0f, 0.0f};
    float angularVelocity[3] = {0.0f, 0.0f, 0.0f};
    std::uint32_t lastImpactTime = 0;
};
