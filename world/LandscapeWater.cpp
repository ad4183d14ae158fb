// The landscape's water drawn over the terrain in the main pass: through "techWaterSurface" with the
// reflection and the noise map, or fixed-function with the projected reflection under 32 animated frames.

#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/MathHelpers.h"
#include "engine/WorldCamera.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "platform/d3dx9/Effect.h"
#include "world/Landscape.h"
#include "world/LandscapeSector.h"
#include "world/Sky.h"

namespace {

constexpr UINT kStride = sizeof(SectorMeshVertex);
constexpr float kFramesPerSecond = 20.0f;
constexpr D3DCOLOR kReflectionTint = 0xFF337F99;
constexpr float kNearFraction = 0.4f; // of the greatest view distance: nearer sectors draw their cells
constexpr float kFogNear = 0.2f, kFogFar = 0.8f; // of the view distance, on the effect path

// The world matrix is identity because the water vertices already lie in world space, so one
// product serves as both matViewProj and matWorldViewProj. The effect must not be null; DrawWater
// checks that first.
void SetWaterEffectParameters(ID3DXEffect* effect, int noiseTexture)
{
    D3DXMATRIX identity, viewProj;
    D3DXMatrixIdentity(&identity);
    GetViewProjectionMatrix(&viewProj);
    effect->SetMatrix("matWorld", &identity);
    effect->SetMatrix("matViewProj", &viewProj);
    effect->SetMatrix("matWorldViewProj", &viewProj);

    const D3DXCOLOR sun(g_Sky.sunColor.r + 0.5f, g_Sky.sunColor.g + 0.5f, g_Sky.sunColor.b + 0.5f,
                        g_Sky.sunColor.a + 1.0f);
    D3DXCOLOR limited;
    LimitColor(&limited, &sun, 1.0f);
    const float f = g_Sky.sunFactor;
    const D3DXVECTOR4 specular(limited.r * f, limited.g * f, limited.b * f, limited.a * f);
    effect->SetVector("MatSpecular", &specular);

    // All wave motion derives from the game clock, so the waves stand still when it does. At a
    // clock value of 100000, vecTime.x is 0.5, k is -1.5 and the first component of Wave2Speed is
    // -12, eight times the others.
    const float t = static_cast<float>(static_cast<std::int64_t>(g_GameTimer.gameClock));
    const float k = t * -1.5e-5f;
    const D3DXVECTOR4 time(t * 5e-6f, 0.0f, 0.0f, 0.0f), scale1(0.02f, 0.02f, 0.02f, 1.0f),
        scale2(0.04f, 0.04f, 0.04f, 1.0f), speed1(k, k, k, k), speed2(8.0f * k, k, k, k),
        alphaFactor(60.0f, 0.75f, 0.0f, 0.0f), colour(0.2f, 0.5f, 0.6f, 1.0f);
    effect->SetVector("vecTime", &time);
    effect->SetVector("Wave1Scale", &scale1);
    effect->SetVector("Wave2Scale", &scale2);
    effect->SetVector("Wave1Speed", &speed1);
    effect->SetVector("Wave2Speed", &speed2);
    effect->SetVector("AlphaFactor", &alphaFactor);
    effect->SetVector("WaterColor", &colour);
    g_Render.SetEffectTexture("texBaseMap1", g_Render.reflectionTarget);
    g_Render.SetEffectTexture("texBaseMap2", g_Render.GetTexture(noiseTexture));
}

} // namespace

// The fraction of a frame is kept between calls, so short steps add up: 0.05 seconds moves the
// counter by one frame, 0.01 by a fifth of one.
int CLandscape::AdvanceWaterFrame(float seconds)
{
    waterFrame += seconds * kFramesPerSecond;
    // The negated comparison also catches NaN, which could not be turned into an index for
    // waterTextures.
    if (!(waterFrame >= 0.0f))
        waterFrame = 0.0f;
    const int whole = static_cast<int>(waterFrame);
    // With 32 frames, 31.5 is kept as it is, 32.5 becomes 0 and 70.2 becomes 6: the wrap drops the
    // fraction, and the modulo copes with a step longer than a whole cycle.
    if (whole > kWaterFrameCount - 1)
        waterFrame = static_cast<float>(whole % kWaterFrameCount);
    return static_cast<int>(waterFrame);
}

// Sets the common state once, lets DrawWaterPatch draw each active sector, then undoes what the
// chosen path changed. Depth is tested but not written, so the terrain hides the water while the
// water blocks nothing drawn later.
void CLandscape::DrawWater()
{
    IDirect3DDevice9* device = g_Render.device;
    if (!device || sectorCount == 0 || activeCount == 0)
        return;
    g_Render.SetFogEnable(1);
    g_Render.SetZEnable(1);
    g_Render.SetZWrite(0);
    g_Render.SetLighting(1);
    device->SetFVF(kSectorMeshFvf);

    const int effectPath = g_Water >= 2 && g_Render.effect ? 1 : 0;
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    if (effectPath) {
        g_Render.SetTechnique("techWaterSurface", 0);
        g_Render.SaveFogRange();
        g_Render.SetFogRange(static_cast<float>(g_Distance) * kFogNear, static_cast<float>(g_Distance) * kFogFar);
        SetWaterEffectParameters(g_Render.effect, surfaceTextures[kSurfaceNoiseMap]);
        g_Render.SetAlphaBlend(1);
        g_Render.SetBlendFunc(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    } else {
        g_Render.SetMaterial(&materials[kMaterialWater]);
        device->SetTransform(D3DTS_WORLD, &identity);
        // Only this path moves the frame counter, once per call, so a second DrawWater in the same
        // frame would speed up the animation.
        const int frame = AdvanceWaterFrame(g_GameTimer.frameTime);

        g_Render.BindTextureObject(g_Render.reflectionTarget, 1, 0);
        g_Render.SetColorStage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTA_CURRENT, D3DTA_CURRENT);
        device->SetRenderState(D3DRS_TEXTUREFACTOR, kReflectionTint);
        // The reflection is looked up where the water lies on the screen: camera space through the
        // projection into texture space.
        D3DXMATRIX scale, offset, projected = identity;
        // Maps x from -1..1 to 0..1 and y likewise but flipped, so the top left corner (-1, 1)
        // lands on (0, 0). The matrix product multiplies the offset by w, and the division that
        // the PROJECTED flag asks for brings it back to 0.5.
        D3DXMatrixScaling(&scale, 0.5f, -0.5f, 1.0f);
        D3DXMatrixTranslation(&offset, 0.5f, 0.5f, 0.0f);
        if (const CWorldCamera* camera = g_Game.currentCamera)
            projected = camera->projection * scale * offset;
        device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
        device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT4 | D3DTTFF_PROJECTED);
        device->SetTransform(D3DTS_TEXTURE0, &projected);

        g_Render.BindTexture(waterTextures[frame], 1, 1, 0);
        device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
        // Stage 1 puts the tinted reflection times the frame into TEMP and leaves the reflection
        // in CURRENT, for stage 2 to add both. ADDSMOOTH gives a + b - a * b, so 0.4 and 0.2 make
        // 0.52 and the sum cannot pass 1.
        g_Render.SetColorStage(1, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_CURRENT, D3DTA_TEMP);
        g_Render.BindTexture(waterTextures[frame], 1, 2, 0);
        device->SetTextureStageState(2, D3DTSS_TEXCOORDINDEX, 0);
        g_Render.SetColorStage(2, D3DTOP_ADDSMOOTH, D3DTA_CURRENT, D3DTA_TEMP, D3DTA_CURRENT, D3DTA_CURRENT);
        // The alpha stays the reflection's times the vertex alpha through both frame stages.
        g_Render.SetAlphaStage(1, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT, D3DTA_CURRENT);
        g_Render.SetAlphaStage(2, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT, D3DTA_CURRENT);
    }

    for (int s = 0; s < activeCount; ++s)
        DrawWaterPatch(activeSectors[s], effectPath);

    if (effectPath) {
        g_Render.RestoreFogRange();
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
        device->SetSamplerState(0, D3DSAMP_ADDRESSW, D3DTADDRESS_WRAP);
    } else {
        // Stage 0 must lose its camera-space coordinates and projective transform, or later
        // fixed-function draws would look up their textures by screen position.
        g_Render.SetColorStage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_CURRENT, D3DTA_CURRENT);
        g_Render.SetAlphaStage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_CURRENT);
        for (DWORD stage : {1u, 2u}) {
            device->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
            device->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
            device->SetTexture(stage, nullptr);
        }
        device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
        device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        device->SetTransform(D3DTS_TEXTURE0, &identity);
    }
}

void CLandscape::DrawWaterPatch(CLandscapeSector* sector, int effectPath)
{
    IDirect3DDevice9* device = g_Render.device;
    if (!device || !sector || (!sector->waterIndexBuffer && !sector->waterPatchBuffer) || !sector->visible)
        return;
    // Sectors without an index list of their own take the coarse patch at any distance. With a
    // greatest view distance of 1000, the others switch to it beyond 400.
    const bool near = sector->waterIndexBuffer &&
                      sector->distance <= kNearFraction * static_cast<float>(g_MaxDistance);
    // A missing buffer for the chosen shape skips the sector; there is no fallback to the other
    // shape. Checking before Begin means that no return leaves the effect open.
    if (near ? !waterVertexBuffer : (!sector->waterPatchBuffer || !waterPatchIndexBuffer))
        return;
    ID3DXEffect* effect = g_Render.effect;
    UINT passes = 0;
    if (effectPath && (!effect || FAILED(effect->Begin(&passes, 0))))
        return;
    if (effectPath)
        effect->BeginPass(0);
    int triangles;
    if (near) {
        device->SetStreamSource(0, waterVertexBuffer, 0, kStride);
        device->SetIndices(sector->waterIndexBuffer);
        triangles = sector->waterTriangleCount;
        // firstVertex is added to each index, so the sector's list can count from its own corner
        // of the vertex buffer that the sectors share.
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, sector->firstVertex, 0,
                                     static_cast<UINT>(waterVertexCount), 0, static_cast<UINT>(triangles));
    } else {
        device->SetStreamSource(0, sector->waterPatchBuffer, 0, kStride);
        device->SetIndices(waterPatchIndexBuffer);
        triangles = waterPatchTriangleCount;
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(waterPatchVertexCount), 0,
                                     static_cast<UINT>(triangles));
    }
    if (effectPath) {
        effect->EndPass();
        effect->End();
    }
    g_Render.AddTriangleCount(triangles);
}
