#pragma once
// The time of day and the sky. A day is 2,000,000 ms of the game clock, so it stands still in pause and
// carries on across saves; the values of the current frame are read by the lights, fog, shadow pass, water,
// effects, audio and cars.

#include "platform/d3d9/D3D9.h"
#include "platform/d3dx9/D3DX9Math.h"

#include <cstdint>

class CStaticObject;
struct MeshRecord;

class CStarField {
public:
    static constexpr int kStarCount = 100;

    std::int32_t count = 0;
    std::int32_t texture = -1;
    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    IDirect3DIndexBuffer9* indexBuffer = nullptr;

    void Create();
    void Draw(const D3DXVECTOR3& eye, float moonY);
    void Release();
};

// Position, ARGB colour, UV: the quad of the sun and the moon.
struct SkyBillboardVertex {
    float x, y, z;
    std::uint32_t color;
    float u, v;
};

class CSky {
public:
    static constexpr std::uint32_t kDayLength = 2000000;   // ms of game time
    static constexpr std::uint32_t kDayOffset = 500000;    // clock 0 is sunrise
    static constexpr std::uint32_t kEditorTimeOfDay = 1000000; // the sun highest
    static constexpr int kColorKeyCount = 9;
    static constexpr float kGlareTestPeriod = 0.2f; // seconds of game time between occlusion tests

    CStaticObject* dome = nullptr; // owned; drawn only by the sky, never placed in the world
    std::int32_t sunTexture = -1;
    std::int32_t moonTexture = -1;
    SkyBillboardVertex billboard[4] = {};
    D3DXVECTOR3 sunDirection;
    D3DXCOLOR sunKeys[kColorKeyCount] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1},
                                         {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
    D3DXCOLOR sunColor{1, 1, 1, 1};
    float sunFactor = 0.0f;
    D3DXVECTOR3 moonDirection;
    D3DXCOLOR ambientKeys[kColorKeyCount] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1},
                                             {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
    D3DXCOLOR ambientColor{1, 1, 1, 1};
    float ambientFactor = 0.0f;
    D3DXVECTOR3 lightDirection;
    float lightIntensity = 0.0f;
    float nightFactor = 0.0f;
    float glareRadius = 0.0f;
    std::int32_t glareOccluded = 0;
    std::uint32_t glareStamp = 0;
    MeshRecord* clouds = nullptr;
    std::int32_t cloudTexture = -1;
    CStarField stars;

    int Init();
    void Update();
    void Draw();
    void DrawSunGlare();
    void Release();

    void ComputeTimeOfDay();
    // Time of day in ms (0 the sun lowest, 500,000 sunrise) for a game clock.
    static std::uint32_t TimeOfDay(double gameClock, int editorMode);
    // Glare radius aimed at for the sun at (sx, sy) of an 800 x 600 screen; depth < 0 behind the eye.
    static float GlareTargetRadius(float sx, float sy, float depth);
    // The main pass's glare: the occlusion test at most every 0.2 s of game time (sunBlocked tells whether
    // the line from eye to sun hits something), then the radius eased towards its target. Returns it.
    float UpdateGlare(float sx, float sy, float depth,
                      bool (*sunBlocked)(const D3DXVECTOR3& eye, const D3DXVECTOR3& sun), const D3DXVECTOR3& eye,
                      const D3DXVECTOR3& sun);

    // The fog colour the lights give the scene: the sky colour brightened, dimmer while the moon is high.
    D3DXCOLOR FogColor() const;

private:
    void SetKeys();
    void DrawDome(const D3DXVECTOR3& eye);
    void DrawSun(const D3DXVECTOR3& eye, const D3DXVECTOR3& up);
    void DrawMoon(const D3DXVECTOR3& eye);
    void DrawClouds(const D3DXVECTOR3& eye);
    void DrawFogLayer(const D3DXVECTOR3& eye);
    void PlaceBillboard(const D3DXVECTOR3& at, const D3DXVECTOR3& up, const D3DXVECTOR3& eye, float half);
    void DrawBillboard(int texture, bool additive);
};

extern CSky g_Sky;
