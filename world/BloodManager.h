#pragma once
// Blood splashes: thrown as small camera-facing quads, falling under gravity, landing on the terrain as
// stains smeared along their travel that spread early in their life and fade late in it.

#include "world/EffectSections.h"

#include <cstdint>

class IDirect3DVertexBuffer9;
class IDirect3DIndexBuffer9;

constexpr int kMaxBloodSplashes = 512;
constexpr int kBloodVertexCapacity = 2048;
constexpr int kBloodIndexCount = 3072;
constexpr float kBloodDrawDistance = 30.0f;

struct BloodSplash {
    std::int32_t active = 0;
    float position[3] = {};
    float velocity[3] = {};
    float colour[4] = {};
    float size = 0.0f;
    float life = 0.0f;
    float remaining = 0.0f;
    std::int32_t landed = 0;
    std::int32_t visible = 0;
    LightVertex flyingQuad[4] = {};
    GroundVertex groundQuad[4] = {};
    float atlasU = 0.0f, atlasV = 0.0f;
    std::int32_t groundQuadBuilt = 0;
};

class CBloodManager {
public:
    BloodSplash splashes[kMaxBloodSplashes];
    std::int32_t bloodTexture = -1;
    IDirect3DVertexBuffer9* flyingVertices = nullptr;
    IDirect3DVertexBuffer9* groundVertices = nullptr;
    IDirect3DIndexBuffer9* quadIndices = nullptr;
    std::int32_t flyingVertexCount = 0, groundVertexCount = 0;
    LightVertex* flyingWrite = nullptr;
    GroundVertex* groundWrite = nullptr;

    CBloodManager() = default;
    CBloodManager(const CBloodManager&) = delete;
    CBloodManager& operator=(const CBloodManager&) = delete;

    int Init();
    BloodSplash* AddSplash(const float position[3], const float velocity[3], const float colour[4]);
    void Update();
    void Draw();
    void Clear();
    void Release();

    // The terrain under a point.
    float GroundHeight(float x, float z);

private:
    void UpdateSplash(BloodSplash& s, float dt);
};

extern CBloodManager g_BloodManager;
