#pragma once
// Sparks, spark emitters, dust and flames: camera-facing quads of the light vertex, animated in packed
// arrays (a dead particle is replaced by the last live one) and drawn last in the main pass.

#include "platform/d3d9/D3D9.h"
#include "platform/d3dx9/D3DX9Math.h"

#include <cstdint>

class CStaticObject;

struct Spark {
    std::int32_t active;
    float position[3];
    float velocity[3]; // with an owner: a position in the owner's local space
    float axis[3];
    float life;
    float age;
    float size;
    float colour[4];
    CStaticObject* owner;
};

struct SparkEmitter {
    std::int32_t active;
    float position[3];
    float velocity[3];
    float size;
    float colour[4];
    float timer;
};

struct Dust {
    std::int32_t active;
    float position[3];
    float velocity[3];
    float axis[3];
    float spin;
    float life, age, size, growth;
    float cameraDistance;
    float baseColour[4];
    float colour[4];
};

struct Flame {
    std::int32_t active;
    CStaticObject* owner;
    float anchor[3];
    float position[3];
    float velocity[3]; // with a car owner: a position in the car's local space
    float axis[3];
    float spin, life, age, size, growth, cameraDistance;
    float baseColour[4];
    float colour[4];
    std::int32_t hot;
};

class CParticleManager {
public:
    static constexpr int kMaxSparks = 256, kMaxEmitters = 128, kMaxDusts = 256, kMaxFlames = 256;
    static constexpr int kQuadCapacity = 256;
    static constexpr DWORD kVertexFvf = 0x140342; // XYZ | DIFFUSE | TEX3 (2, 3, 3 floats)

    std::int32_t sparkTexture = -1, dustTexture = -1, flameTexture = -1;
    IDirect3DVertexBuffer9* sparkBuffer = nullptr;
    IDirect3DVertexBuffer9* dustBuffer = nullptr;
    IDirect3DVertexBuffer9* flameBuffer = nullptr;
    IDirect3DIndexBuffer9* indexBuffer = nullptr;

    Spark sparks[kMaxSparks] = {};
    std::int32_t sparkCount = 0;
    std::int32_t sparkQuadCount = 0;
    SparkEmitter emitters[kMaxEmitters] = {};
    Dust* dustDrawList[kMaxDusts] = {};
    Dust dusts[kMaxDusts] = {};
    std::int32_t dustCount = 0, dustDrawCount = 0;
    Flame* flameDrawList[kMaxFlames] = {};
    Flame flames[kMaxFlames] = {};
    std::int32_t flameCount = 0, flameDrawCount = 0;

    int Init();
    void AddSpark(const float* position, const float* velocity, float size, const float* colour,
                  CStaticObject* owner);
    int StartEmitter(const float* position, const float* velocity, float size, const float* colour);
    void StopEmitter(int index);
    void RemoveSparksOf(const CStaticObject* owner);
    void AddDust(const float* position, const float* velocity, float size, float life, float growth,
                 const float* colour);
    void AddFlame(const float* position, const float* velocity, float size, float life, float growth,
                  const float* colour, int hot, CStaticObject* owner);
    void Update();
    void Draw();
    void Clear();
    void Release();

private:
    void BirthSpark(const float* position, const float* velocity, float size, const float* colour,
                    CStaticObject* owner);
    // Each returns false when the particle died; a drawn spark writes its quad at `quads` + sparkQuadCount.
    bool UpdateSpark(Spark& spark, float dt, void* quads);
    bool UpdateDust(Dust& dust, float dt);
    bool UpdateFlame(Flame& flame, float dt);
    void DrawList(IDirect3DVertexBuffer9* buffer, int textureId, int quadCount, bool additive);
};

extern CParticleManager g_ParticleManager;
