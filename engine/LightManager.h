#pragma once
// The scene lights: the eight device light slots, the sun and sky lights driven by the time of day, the
// player car's headlight spot, up to five fading point lights placed by scene objects, the ambient and fog
// colours. Everything set on the device is mirrored into the effect so techniques light like the fixed
// pipeline does.

#include "platform/d3d9/D3D9.h"
#include "platform/d3dx9/D3DX9Math.h"

#include <cstdint>

constexpr int kLightSlotCount = 8;
constexpr int kMaxPointLights = 5;

// The point lights an object or a landscape sector is drawn with.
struct LightSetEntry {
    std::int32_t light;  // the light manager's slot
    float position[4];   // x, y, z, range
    float diffuse[4];    // r, g, b, attenuation 1
    float specular[4];
};

struct LightSet {
    static constexpr int kFirstPointEntry = 2; // entries 0 and 1 stand for the directional lights
    LightSetEntry entries[8];
    std::int32_t directionalCount;
    std::int32_t pointCount; // entries 2 .. 2 + pointCount - 1
};

class CLight {
public:
    enum Kind : std::int32_t { kNone = 0, kPoint = 1, kDirectional = 2, kSpot = 3 };

    std::int32_t deviceIndex = -1; // -1: the slot is free
    Kind kind = kNone;
    D3DLIGHT9 light{};
    std::int32_t enabled = 0;

    void Setup(int slot, Kind lightKind, const D3DXVECTOR3* position, float range);
    // Diffuse and specular.
    void SetColor(const float colour[4]);
    void SetDirection(const D3DXVECTOR3* direction);
    void SetPosition(const D3DXVECTOR3* position);
    void Enable(int on);
    void Free();
    bool InUse() const { return deviceIndex != -1; }
    // Hands the slot's record to the device.
    void Apply();
};

class CLightManager {
public:
    CLight lights[kLightSlotCount];
    std::int32_t dirLight1 = 0, dirLight2 = 1, spotLight = 7;
    float savedColor1[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float savedColor2[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float savedDir1[3] = {0.0f, 0.0f, 0.0f};
    float savedDir2[3] = {0.0f, 0.0f, 0.0f};
    std::int32_t savedEnabled1 = 0, savedEnabled2 = 0;
    std::int32_t pointCount = 0;
    std::int32_t pointLights[kMaxPointLights] = {-1, -1, -1, -1, -1};
    float pointAges[kMaxPointLights] = {};
    float pointColors[kMaxPointLights][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
    void* pointOwners[kMaxPointLights] = {};
    std::uint32_t stamp = 0; // game-clock mark (ms) of the last update

    static constexpr float kUpdatePeriod = 0.05f; // seconds of game time between light updates
    static constexpr float kPointFadeTime = 0.1f;

    int Init();
    void Update();
    void Release();

    // Index 0..4, or -1 when five lights are already in use. The light fades in.
    int AddPointLight(const D3DXVECTOR3* position, const float colour[4], float range, void* owner);
    // The light fades out and is freed by a later update.
    int RemovePointLight(int index);
    void GetNearbyLights(const D3DXVECTOR3* point, float radius, LightSet* out) const;
    void ApplyLightSet(const LightSet* set);
    void GetLightColorAt(float out[4], const D3DXVECTOR3* point) const;
    void DisablePointLights();
    void EnableSpotLight();
    void DisableSpotLight();
    // Around a device reset.
    void DisableAll();
    void EnableAll();

    void SetDirLight1Color(const float colour[4]);
    void SetDirLight2Color(const float colour[4]);
    void SetDirLight1Direction(const D3DXVECTOR3* direction);
    void SetDirLight2Direction(const D3DXVECTOR3* direction);
    void SetDirLight1Enabled(int on);
    void SaveDirLight1();
    void SaveDirLight2();
    void RestoreDirLight1();
    void RestoreDirLight2();
    void SetFogColor(const float colour[4]);
    // Back to the fog colour of the last update (after draws that fog in black).
    void RestoreFogColor();

private:
    float fogColor_[4] = {0.0f, 0.0f, 0.0f, 1.0f};

    void UpdatePointLights();
    // Directional light k: 0 for DirLight1, 1 for DirLight2, each with its own effect parameters.
    int DirLightSlot(int k) const { return k == 0 ? dirLight1 : dirLight2; }
    void SetDirLightColor(int k, const float colour[4]);
    void SetDirLightDirection(int k, const D3DXVECTOR3* direction);
    void SaveDirLight(int k, float colour[4], float direction[3], std::int32_t* enabled) const;
    void RestoreDirLight(int k, const float colour[4], const float direction[3], std::int32_t enabled);
    int FreeSlot() const;
    // Calls into other components (engine/LightManagerLinks.cpp).
    static int PlayerCarHeadlight();
    // The sky's light of the moment: the sun, the ambient sky and the moon, and the fog colour they give.
    struct SkyLight {
        float sunFactor;
        D3DXCOLOR sunColor;
        D3DXVECTOR3 sunDirection;
        float ambientFactor;
        D3DXCOLOR ambientColor;
        D3DXVECTOR3 moonDirection;
        D3DXCOLOR fogColor;
    };
    static SkyLight ReadSky();
    static float NightFactor();
};

extern CLightManager g_LightManager;
