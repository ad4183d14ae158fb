#pragma once
// The base record of every object that stands in the world: buildings, props, trees and stones, cars,
// pedestrians, the sky dome. Owners append their own fields after these.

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

// Object class codes (the GCLASS line of a description file), tested as bit masks.
constexpr std::int32_t GCLASS_LANDSCAPE = 1;
constexpr std::int32_t GCLASS_STATIC = 2;
constexpr std::int32_t GCLASS_VEHICLE = 4;
constexpr std::int32_t GCLASS_HUMAN = 8;
constexpr std::int32_t GCLASS_EFFECT = 16;

// Object type codes (the GTYPE line), bits so that passes and queries select by mask.
constexpr std::int32_t GTYPE_STATIC = 16;
constexpr std::int32_t GTYPE_STONE = 32;
constexpr std::int32_t GTYPE_TREE = 64;
constexpr std::int32_t GTYPE_BRIDGE = 128;
constexpr std::int32_t GTYPE_BUILDING = 256;
constexpr std::int32_t GTYPE_DECORS = 512;
constexpr std::int32_t GTYPE_LAMPPOST = 1024;
constexpr std::int32_t GTYPE_VEHICLE = 2048;
constexpr std::int32_t GTYPE_WHEEL = 4096;
constexpr std::int32_t GTYPE_HUMAN = 8192;
constexpr std::int32_t GTYPE_EFFECT = 0x10000000;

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
