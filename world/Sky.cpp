#include "world/Sky.h"

#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/LightManager.h"
#include "engine/MathHelpers.h"
#include "game/GameTimer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

CSky g_Sky;

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kRadiansPerMs = kPi * 1e-6f; // half a turn per 1,000,000 ms
constexpr float kLowestLightY = 0.81f;       // the shadow light never comes in flatter than this
constexpr float kSkyKeyScale = 1.0f / 260.0f;

constexpr DWORD kStarFvf = D3DFVF_XYZ | D3DFVF_TEX1;
constexpr UINT kStarVertexSize = 20;
constexpr DWORD kBillboardFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct StarVertex {
    float x, y, z, u, v;
};
static_assert(sizeof(StarVertex) == kStarVertexSize);
static_assert(sizeof(SkyBillboardVertex) == 24);

constexpr float kQuadU[4] = {0.001f, 0.001f, 0.999f, 0.999f};
constexpr float kQuadV[4] = {0.001f, 0.999f, 0.001f, 0.999f};
constexpr float kQuadX[4] = {1.0f, 1.0f, -1.0f, -1.0f};
constexpr float kQuadY[4] = {1.0f, -1.0f, 1.0f, -1.0f};

D3DXVECTOR3 Transformed(const D3DXMATRIX& m, float x, float y, float z)
{
    return {x * m._11 + y * m._21 + z * m._31 + m._41, x * m._12 + y * m._22 + z * m._32 + m._42,
            x * m._13 + y * m._23 + z * m._33 + m._43};
}

D3DXVECTOR3 Unit(float x, float y, float z)
{
    const D3DXVECTOR3 v(x, y, z);
    D3DXVECTOR3 out;
    NormalizeVector(&out, &v);
    return out;
}

D3DXCOLOR Lerp(const D3DXCOLOR& a, const D3DXCOLOR& b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1.0f};
}

} // namespace

std::uint32_t CSky::TimeOfDay(double gameClock, int editorMode)
{
    if (editorMode)
        return kEditorTimeOfDay;
    // The clock in whole milliseconds as an unsigned 32-bit count (it wraps like the saved one would).
    const double whole = std::floor(std::max(0.0, gameClock));
    const auto ms = static_cast<std::uint32_t>(std::fmod(whole, 4294967296.0));
    return (ms + kDayOffset) % kDayLength;
}

void CSky::SetKeys()
{
    static constexpr float kSun[kColorKeyCount][3] = {
        {0, 0, 0},     {1, 0, 0},     {1, 0.5f, 0},  {1, 1, 0.5f},                {1, 1, 1},
        {1, 0.5f, 0.5f}, {0.5f, 60.0f / 260.0f, 60.0f / 260.0f}, {0.5f, 0, 0}, {0, 0, 0}};
    static constexpr float kSky[kColorKeyCount][3] = {{30, 30, 60}, {60, 60, 30}, {60, 60, 30},
                                                      {60, 60, 90}, {90, 90, 120}, {90, 90, 90},
                                                      {60, 60, 60}, {60, 30, 30}, {30, 30, 60}};
    for (int k = 0; k < kColorKeyCount; ++k) {
        sunKeys[k] = {kSun[k][0], kSun[k][1], kSun[k][2], kSkyKeyScale};
        ambientKeys[k] = {kSky[k][0] * kSkyKeyScale, kSky[k][1] * kSkyKeyScale, kSky[k][2] * kSkyKeyScale,
                          kSkyKeyScale};
    }
}

int CSky::Init()
{
    // The dome joins here with the scene objects.
    dome = nullptr;
    sunTexture = moonTexture = -1;

    for (int i = 0; i < 4; ++i)
        billboard[i] = {0.0f, 0.0f, 0.0f, D3DCOLOR_ARGB(255, 255, 255, 255), kQuadU[i], kQuadV[i]};

    SetKeys();
    sunFactor = 1.0f;
    lightIntensity = 1.0f;
    ambientFactor = 0.0f;
    nightFactor = 0.0f;
    sunDirection = moonDirection = lightDirection = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    glareRadius = 0.0f;
    glareOccluded = 1;
    glareStamp = 0;

    clouds = nullptr;
    cloudTexture = -1;

    stars.Create();
    return 1;
}

void CSky::ComputeTimeOfDay()
{
    const float c = static_cast<float>(TimeOfDay(g_GameTimer.gameClock, g_EditorMode));
    const float theta = c * kRadiansPerMs;

    D3DXMATRIX m;
    const D3DXVECTOR3 sunAxis = Unit(0.0f, 1.0f, 1.0f);
    const D3DXVECTOR3 sunStart = Unit(0.0f, 1.0f, -1.0f);
    D3DXMatrixRotationAxis(&m, &sunAxis, theta);
    D3DXVec3TransformNormal(&sunDirection, &sunStart, &m);
    const D3DXVECTOR3 moonAxis = Unit(0.0f, 1.0f, -1.0f);
    const D3DXVECTOR3 moonStart = Unit(0.0f, 1.0f, 1.0f);
    D3DXMatrixRotationAxis(&m, &moonAxis, -(c + static_cast<float>(kEditorTimeOfDay)) * kRadiansPerMs);
    D3DXVec3TransformNormal(&moonDirection, &moonStart, &m);

    lightDirection = sunDirection.y < 0.0f ? -sunDirection : -moonDirection;
    if (lightDirection.y < kLowestLightY) {
        lightDirection.y = kLowestLightY;
        NormalizeVector(&lightDirection, &lightDirection);
    }

    const float sy = sunDirection.y;
    sunFactor = sy <= 0.2f ? std::min(1.0f, std::fabs(5.0f * sy - 1.0f)) : 0.0f;
    ambientFactor = moonDirection.y <= 0.0f ? std::min(1.0f, -5.0f * moonDirection.y) : 0.0f;
    lightIntensity = std::fabs(sy) < 0.2f ? 5.0f * std::fabs(sy) : 1.0f;
    if (sy > 0.0f)
        lightIntensity *= 0.8f;
    nightFactor = std::clamp(sy + 0.5f, 0.0f, 1.0f);

    const float p = c * 0.0004f;
    const int k = std::clamp(static_cast<int>(p * 0.01f), 0, kColorKeyCount - 2);
    const float t = (p - 100.0f * static_cast<float>(k)) * 0.01f;
    sunColor = Lerp(sunKeys[k], sunKeys[k + 1], t);
    ambientColor = Lerp(ambientKeys[k], ambientKeys[k + 1], t);
}

void CSky::Update()
{
    ComputeTimeOfDay();
}

void CSky::Draw()
{
    g_LightManager.DisableSpotLight();
    IDirect3DDevice9* device = g_Render.device;
    if (!device)
        return;
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_ARGB(0, 0, 0, 0), 1.0f, 0);
    if (g_Render.fillMode == D3DFILL_WIREFRAME)
        return;
    g_LightManager.ApplyLightSet(nullptr);
}

void CSky::DrawSunGlare() {}

void CSky::Release()
{
    dome = nullptr;
    clouds = nullptr;
    stars.Release();
}

void CStarField::Create()
{
    count = kStarCount;
    const float radius = g_CameraFar - 100.0f;
    StarVertex vertices[kStarCount * 4];
    std::uint16_t indices[kStarCount * 6];
    const D3DXVECTOR3 origin(0.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f);
    for (int j = 0; j < count; ++j) {
        const float s = static_cast<float>(std::rand() % 101) * 0.030303031f + 4.0f;
        D3DXVECTOR3 d;
        do {
            const float dx = static_cast<float>(std::rand() % 1001 - 500);
            const float dy = static_cast<float>(std::rand() % 501);
            const float dz = static_cast<float>(std::rand() % 1001 - 500);
            d = D3DXVECTOR3(dx, dy, dz);
        } while (GetVectorLength(&d) == 0.0f);
        D3DXVECTOR3 p;
        NormalizeVector(&p, &d);
        p *= radius;
        D3DXMATRIX m;
        BuildLookMatrix(&m, &p, &origin, &up);
        for (int i = 0; i < 4; ++i) {
            const D3DXVECTOR3 v = Transformed(m, kQuadX[i] * s, kQuadY[i] * s, 0.0f);
            vertices[4 * j + i] = {v.x, v.y, v.z, kQuadU[i], kQuadV[i]};
        }
        const auto b = static_cast<std::uint16_t>(4 * j);
        const std::uint16_t quad[6] = {b, static_cast<std::uint16_t>(b + 1), static_cast<std::uint16_t>(b + 2),
                                       static_cast<std::uint16_t>(b + 2), static_cast<std::uint16_t>(b + 1),
                                       static_cast<std::uint16_t>(b + 3)};
        std::memcpy(&indices[6 * j], quad, sizeof quad);
    }

    IDirect3DDevice9* device = g_Render.device;
    if (!device)
        return;
    const UINT vbBytes = static_cast<UINT>(count) * 4 * kStarVertexSize;
    const UINT ibBytes = static_cast<UINT>(count) * 6 * sizeof(std::uint16_t);
    void* data = nullptr;
    if (device->CreateVertexBuffer(vbBytes, 0, kStarFvf, D3DPOOL_MANAGED, &vertexBuffer, nullptr) == D3D_OK &&
        vertexBuffer->Lock(0, 0, &data, 0) == D3D_OK) {
        std::memcpy(data, vertices, vbBytes);
        vertexBuffer->Unlock();
    }
    if (device->CreateIndexBuffer(ibBytes, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indexBuffer, nullptr) == D3D_OK &&
        indexBuffer->Lock(0, 0, &data, 0) == D3D_OK) {
        std::memcpy(data, indices, ibBytes);
        indexBuffer->Unlock();
    }
}

void CStarField::Draw(const D3DXVECTOR3&, float) {}

void CStarField::Release()
{
    if (vertexBuffer)
        vertexBuffer->Release();
    if (indexBuffer)
        indexBuffer->Release();
    vertexBuffer = nullptr;
    indexBuffer = nullptr;
    count = 0;
}
