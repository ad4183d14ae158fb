// The light-sprite and ground-light batches, filled during a pass and drawn with one call each, and the
// per-pass triangle counters.

#include "engine/D3DRender.h"

#include "engine/DebugLog.h"
#include "engine/PassFlags.h"
#include "platform/d3dx9/Effect.h"

#include <cstring>

// Defined here, next to AddTriangleCount, which reads them. With all three at 0, triangles go to
// counter 0.
std::int32_t g_WaterPass = 0, g_CubeMapPass = 0, g_ShadowPass = 0;

namespace {

constexpr DWORD kLightSpriteFvf = 0x140342;
// Each stride must equal the vertex size its format describes, because Append also uses it as the
// byte step when copying. For ground lights that is 12 bytes of position, 4 of colour and 8 of
// texture coordinates, 24 in all.
constexpr UINT kLightSpriteStride = 48;
constexpr DWORD kGroundLightFvf = 0x142;
constexpr UINT kGroundLightStride = 24;
// The batches are added onto the picture, so fog has to fade them to black, which adds nothing.
// The scene's fog colour would brighten distant lights instead.
constexpr D3DCOLOR kBlackFog = 0xFF000000u;

// Empties the batch and maps both buffers, or neither. The two locked pointers are set only at the
// end, so after a failure they stay null and Append ignores additions until the next pass.
void LockBatch(VertexBatch& b)
{
    b.vertexCount = b.indexCount = 0;
    b.refused = 0;
    b.lockedVertices = nullptr;
    b.lockedIndices = nullptr;
    if (!b.vertexBuffer || !b.indexBuffer)
        return;
    void* v = nullptr;
    void* i = nullptr;
    if (FAILED(b.vertexBuffer->Lock(0, 0, &v, D3DLOCK_DISCARD)))
        return;
    if (FAILED(b.indexBuffer->Lock(0, 0, &i, D3DLOCK_DISCARD))) {
        // A vertex buffer left locked here would never be unlocked, since UnlockBatch goes by the
        // stored pointer, which is still null.
        b.vertexBuffer->Unlock();
        return;
    }
    b.lockedVertices = v;
    b.lockedIndices = static_cast<std::uint16_t*>(i);
}

// Makes the batch drawable: the draw methods refuse a batch whose vertex pointer is still set. The
// counts are kept for them until the next LockBatch.
void UnlockBatch(VertexBatch& b, const char* name)
{
    // Reported once per batch while refusalReported stays set, so a crowded scene does not write
    // to the log on every pass.
    if (b.refused > 0 && !b.refusalReported) {
        b.refusalReported = 1;
        WriteDebugLogText("The %s batch is full: %d additions of this pass were left out", name, b.refused);
    }
    b.refused = 0;
    if (b.lockedVertices)
        b.vertexBuffer->Unlock();
    if (b.lockedIndices)
        b.indexBuffer->Unlock();
    b.lockedVertices = nullptr;
    b.lockedIndices = nullptr;
}

// Copies one addition whole or not at all. The sums are made in 64 bits so that large counts
// cannot wrap round and pass the check. The vertex total has to stay below its capacity, while the
// indices may fill theirs exactly.
void Append(VertexBatch& b, UINT stride, int vertexCapacity, int indexCapacity, const void* vertices,
            const std::uint16_t* indices, std::uint32_t nv, std::uint32_t ni)
{
    if (!b.lockedVertices || !b.lockedIndices || (!vertices && nv) || (!indices && ni))
        return;
    // A refused addition leaves room for a smaller one after it.
    if (static_cast<std::uint64_t>(b.vertexCount) + nv >= static_cast<std::uint64_t>(vertexCapacity) ||
        static_cast<std::uint64_t>(b.indexCount) + ni > static_cast<std::uint64_t>(indexCapacity)) {
        ++b.refused;
        return;
    }
    std::memcpy(static_cast<std::uint8_t*>(b.lockedVertices) + static_cast<size_t>(b.vertexCount) * stride, vertices,
                static_cast<size_t>(nv) * stride);
    std::uint16_t* out = b.lockedIndices + b.indexCount;
    // Incoming indices count from the addition's own first vertex and are moved to its place in
    // the batch: with 8 vertices already stored, index 2 becomes 10. The vertex count may
    // therefore grow only after this loop. Results must fit in 16 bits.
    for (std::uint32_t k = 0; k < ni; ++k)
        out[k] = static_cast<std::uint16_t>(indices[k] + b.vertexCount);
    b.vertexCount += static_cast<std::int32_t>(nv);
    b.indexCount += static_cast<std::int32_t>(ni);
}

} // namespace

void CD3DRender::AddTriangleCount(int n)
{
    // If several flags are set at once, water wins over cube map and cube map over shadow.
    const int pass = g_WaterPass ? 1 : g_CubeMapPass ? 2 : g_ShadowPass ? 3 : 0;
    triangleCount[pass] += n;
}

// Opens a pass: additions are accepted from here until EndBatches, and the draw methods work only
// after that. Anything left from the previous pass is dropped.
void CD3DRender::BeginBatches()
{
    LockBatch(lightSpriteBatch);
    LockBatch(groundLightBatch);
}

void CD3DRender::EndBatches()
{
    UnlockBatch(lightSpriteBatch, "light sprite");
    UnlockBatch(groundLightBatch, "ground light");
}

void CD3DRender::AddLightSprites(const void* vertices, const std::uint16_t* indices, std::uint32_t vertexCount,
                                 std::uint32_t indexCount)
{
    Append(lightSpriteBatch, kLightSpriteStride, kLightSpriteVertices, kLightSpriteIndices, vertices, indices,
           vertexCount, indexCount);
}

void CD3DRender::AddGroundLights(const void* vertices, const std::uint16_t* indices, std::uint32_t vertexCount,
                                 std::uint32_t indexCount)
{
    Append(groundLightBatch, kGroundLightStride, kGroundLightVertices, kGroundLightIndices, vertices, indices,
           vertexCount, indexCount);
}

void CD3DRender::DrawLightSprites()
{
    VertexBatch& b = lightSpriteBatch;
    // A batch that is still locked is skipped, because drawing from a mapped buffer is not
    // allowed.
    if (!device || !effect || b.vertexCount <= 0 || !shaderVS11 || b.lockedVertices)
        return;
    SetTechnique("techDirectLights", 0);
    SetEffectTexture("texBaseMap1", GetTexture(lightMapTexture));
    D3DXMATRIX view, projection;
    device->GetTransform(D3DTS_VIEW, &view);
    device->GetTransform(D3DTS_PROJECTION, &projection);
    // The vertices get no world matrix, so they must already be in world space. Row-vector order
    // puts the view before the projection.
    const D3DXMATRIX viewProj = view * projection;
    effect->SetMatrix("matViewProj", &viewProj);

    device->SetRenderState(D3DRS_FOGCOLOR, kBlackFog);
    SetCullMode(D3DCULL_NONE);
    SetFogEnable(1);
    SetZEnable(1);
    // The sprites are tested against the scene's depth but do not write their own, so overlapping
    // lights add up instead of hiding each other.
    SetZWrite(0);
    SetLighting(0);
    SetAlphaBlend(1);
    SetBlendFunc(D3DBLEND_ONE, D3DBLEND_ONE);

    device->SetFVF(kLightSpriteFvf);
    device->SetStreamSource(0, b.vertexBuffer, 0, kLightSpriteStride);
    device->SetIndices(b.indexBuffer);
    UINT passes = 0;
    if (SUCCEEDED(effect->Begin(&passes, 0))) {
        effect->BeginPass(0);
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(b.vertexCount), 0,
                                     static_cast<UINT>(b.indexCount / 3));
        effect->EndPass();
        effect->End();
    }
    // This method does not save the cull mode itself: it returns to whatever was last saved, which
    // is D3DCULL_CW after SetDefaultStates.
    SetCullMode(static_cast<D3DCULL>(savedCullMode));
    RestoreSceneFogColor();
    AddTriangleCount(b.indexCount / 3);
}

void CD3DRender::DrawGroundLights()
{
    VertexBatch& b = groundLightBatch;
    if (!device || b.vertexCount <= 0 || b.lockedVertices)
        return;
    // The next line sets stage 0 past the cache. Without this reset, BindTexture could take an old
    // id as still bound and skip the call.
    textureId = -1;
    device->SetTexture(0, fillMode == D3DFILL_WIREFRAME ? nullptr : GetTexture(lightMapTexture));
    const D3DXMATRIX identity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    // The vertices are already in world space. The identity stays set afterwards, so later draws
    // must set their own world transform.
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetRenderState(D3DRS_FOGCOLOR, kBlackFog);
    SetFogEnable(1);
    SetZEnable(1);
    SetZWrite(0);
    SetLighting(0);
    SetAlphaBlend(1);
    SetBlendFunc(D3DBLEND_ONE, D3DBLEND_ONE);
    device->SetFVF(kGroundLightFvf);
    device->SetStreamSource(0, b.vertexBuffer, 0, kGroundLightStride);
    device->SetIndices(b.indexBuffer);
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(b.vertexCount), 0,
                                 static_cast<UINT>(b.indexCount / 3));
    // The fog colour is written straight to the device and has no cached setter, so it has to be
    // put back by hand.
    RestoreSceneFogColor();
    AddTriangleCount(b.indexCount / 3);
}
