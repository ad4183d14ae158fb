// Effect techniques, the render-state cache, texture binding, target save and restore, and the post effects.

#include "engine/App.h"
#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/DebugLog.h"
#include "engine/FileManager.h"
#include "game/GameTimer.h"
#include "platform/d3dx9/Effect.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Candidates from the highest shader support to the lowest; TechniqueFileName picks exactly one
// and there is no second try if it fails to load.
constexpr const char* kTechniques20 = "Data/Misc/RenderTechniques_20.dat";
constexpr const char* kTechniques14 = "Data/Misc/RenderTechniques_14.dat";
constexpr const char* kTechniques11 = "Data/Misc/RenderTechniques_11.dat";
constexpr const char* kTechniques00 = "Data/Misc/RenderTechniques_00.dat";
// Far beyond any technique file; a directory entry claiming more is damaged.
constexpr std::uint32_t kMaxTechniqueFileSize = 16u << 20;
constexpr DWORD kQuadFvf = D3DFVF_XYZ | D3DFVF_TEX1;
// Three position floats and two texture coordinates, 12 + 8 bytes, to match kQuadFvf.
constexpr UINT kQuadStride = 20;
constexpr int kDefaultStages = 7;

// Render and sampler states take floats as their raw bits in a DWORD: 1.0f has to arrive as
// 0x3F800000, while a plain cast would pass 1.
DWORD FloatBits(float f)
{
    DWORD d = 0;
    std::memcpy(&d, &f, sizeof d);
    return d;
}

} // namespace

// Tested from the most capable down, so a card with several flags set gets the best file. The
// flags must be set before the techniques are loaded.
const char* CD3DRender::TechniqueFileName() const
{
    if (shaderSM20)
        return kTechniques20;
    if (shaderPS14)
        return kTechniques14;
    if (shaderVS11)
        return kTechniques11;
    return kTechniques00;
}

// Reads the chosen file into memory and compiles it into the effect. A failure while reading
// leaves the previous effect in use; once compiling has begun the old one is gone, and a failure
// leaves none.
HRESULT CD3DRender::LoadRenderTechniques()
{
    const char* name = TechniqueFileName();
    std::uint32_t size = 0;
    const FileHandle file = g_Files.Open(name, kFileKindWorld, &size);
    if (file == -1)
        return E_FAIL;
    // The size is checked before the allocation, so a damaged entry cannot ask for a huge buffer.
    // The file has to be closed on this path too.
    if (size == 0 || size > kMaxTechniqueFileSize) {
        g_Files.Close(file);
        WriteDebugLogText("Technique file %s has a bad size", name);
        return E_FAIL;
    }
    std::vector<char> bytes(size);
    const std::size_t got = g_Files.Read(bytes.data(), 1, size, file);
    g_Files.Close(file);
    if (got != size) {
        WriteDebugLogText("Technique file %s is cut short", name);
        return E_FAIL;
    }

    // Released only now that the new bytes are complete. It also clears the technique name, so
    // that the next SetTechnique reaches the new effect.
    ReleaseEffect();
    ID3DXBuffer* errors = nullptr;
    const HRESULT hr = D3DXCreateEffect(device, bytes.data(), size, nullptr, nullptr, 0, nullptr, &effect, &errors);
    if (FAILED(hr)) {
        // Methods that use the effect test this pointer, so it must be null after a failed
        // creation.
        effect = nullptr;
        if (errors) {
            const std::string text = std::string("Create render techniques failed!\n") +
                                     static_cast<const char*>(errors->GetBufferPointer());
            ShowMessageBox(text.c_str(), g_AppName, MB_ICONHAND);
            errors->Release();
        }
        // The caller frees the renderer: freeing it here as well would free it twice.
        return hr;
    }
    // The buffer can also come back on success, holding warnings, and must still be released.
    if (errors)
        errors->Release();
    effect->OnResetDevice();
    // A new effect starts without its parameter values, so an existing cube map has to be handed
    // over again.
    if (envCubeTexture)
        SetEffectTexture("texCubeMap1", envCubeTexture);
    return 0;
}

void CD3DRender::ReleaseEffect()
{
    if (effect)
        effect->Release();
    effect = nullptr;
    // A name left over would make SetTechnique believe that a newly loaded effect already has that
    // technique selected.
    technique = nullptr;
}

// Brings the device and the cached copies of its states to a common known start. The order
// matters: the table is written directly, then the cache is invalidated, and only then do the
// cached setters run.
HRESULT CD3DRender::SetDefaultStates()
{
    if (!device)
        return 0;
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    static const struct {
        D3DRENDERSTATETYPE state;
        DWORD value;
    } kStates[] = {
        {D3DRS_AMBIENT, 0xFF000000u},      {D3DRS_CULLMODE, D3DCULL_CW},
        {D3DRS_ZENABLE, D3DZB_TRUE},       {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
        {D3DRS_FILLMODE, D3DFILL_SOLID},   {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
        {D3DRS_LASTPIXEL, TRUE},           {D3DRS_DITHERENABLE, TRUE},
        {D3DRS_SPECULARENABLE, TRUE},      {D3DRS_COLORVERTEX, TRUE},
        {D3DRS_NORMALIZENORMALS, TRUE},    {D3DRS_LOCALVIEWER, TRUE},
        {D3DRS_ALPHAREF, 128},             {D3DRS_ALPHATESTENABLE, FALSE},
        {D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL}, {D3DRS_ALPHABLENDENABLE, TRUE},
        {D3DRS_FOGCOLOR, 0xFF000000u},     {D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR},
        {D3DRS_RANGEFOGENABLE, TRUE},
    };
    for (const auto& s : kStates)
        device->SetRenderState(s.state, s.value);

    textureId = -1;
    // -1 is a value no state takes, so the next call of each cached setter differs from it and is
    // certain to reach the device.
    zWrite = zEnable = lighting = srcBlend = destBlend = alphaBlend = fogEnable = cullMode = savedCullMode = -1;

    SetFogEnable(0);
    // Fog begins at half the view distance: with a far plane of 1000 it runs from 500 to 1000.
    SetFogRange(g_CameraFar * 0.5f, g_CameraFar);
    SetCullMode(D3DCULL_CW);
    // Set as well so that restoring the cull mode before any save gives a valid mode.
    savedCullMode = D3DCULL_CW;

    // Stages 0 to 6 get the same setup, all reading the first set of texture coordinates.
    for (DWORD stage = 0; stage < kDefaultStages; ++stage) {
        device->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, 0);
        device->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(stage, D3DTSS_COLORARG0, D3DTA_TEMP);
        device->SetTextureStageState(stage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(stage, D3DTSS_COLORARG2, D3DTA_CURRENT);
        device->SetTextureStageState(stage, D3DTSS_RESULTARG, D3DTA_CURRENT);
        device->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        device->SetTextureStageState(stage, D3DTSS_ALPHAARG0, D3DTA_TEMP);
        device->SetTextureStageState(stage, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(stage, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
        device->SetSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(stage, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        device->SetSamplerState(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
        device->SetSamplerState(stage, D3DSAMP_ADDRESSW, D3DTADDRESS_WRAP);
        device->SetSamplerState(stage, D3DSAMP_BORDERCOLOR, 0xFF000000u);
        // Only stage 0 stays active. The others have just been given MODULATE like it, and this
        // turns them off again, so these lines must come after the ones above.
        if (stage > 0) {
            device->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
            device->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        }
        device->SetSamplerState(stage, D3DSAMP_MIPMAPLODBIAS, FloatBits(0.0f));
    }

    D3DMATERIAL9 material{};
    material.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    material.Ambient = {1.0f, 1.0f, 1.0f, 1.0f};
    // The material has no specular colour, so SetMaterial turns specular off again although the
    // table above turned it on.
    SetMaterial(&material);
    return 0;
}

// ---- The cached setters: the device hears of a state only when it changes ----

HRESULT CD3DRender::SetZWrite(int on)
{
    // The cached value changes only together with the device. Code that sets this state directly
    // leaves the cache stale, and a later call may then be skipped. The same holds for the setters
    // below.
    if (device && on != zWrite) {
        device->SetRenderState(D3DRS_ZWRITEENABLE, static_cast<DWORD>(on));
        zWrite = on;
    }
    return 0;
}

HRESULT CD3DRender::SetZEnable(int on)
{
    if (device && on != zEnable) {
        device->SetRenderState(D3DRS_ZENABLE, static_cast<DWORD>(on));
        zEnable = on;
    }
    return 0;
}

HRESULT CD3DRender::SetLighting(int on)
{
    if (device && on != lighting) {
        device->SetRenderState(D3DRS_LIGHTING, static_cast<DWORD>(on));
        lighting = on;
    }
    return 0;
}

// The two factors are cached separately: going from ONE/ZERO to ONE/ONE sends only the
// destination. The factors take effect only while alpha blending is on.
HRESULT CD3DRender::SetBlendFunc(D3DBLEND source, D3DBLEND destination)
{
    if (!device)
        return 0;
    if (static_cast<int>(source) != srcBlend) {
        device->SetRenderState(D3DRS_SRCBLEND, source);
        srcBlend = source;
    }
    if (static_cast<int>(destination) != destBlend) {
        device->SetRenderState(D3DRS_DESTBLEND, destination);
        destBlend = destination;
    }
    return 0;
}

HRESULT CD3DRender::SetAlphaBlend(int on)
{
    if (device && on != alphaBlend) {
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, static_cast<DWORD>(on));
        alphaBlend = on;
    }
    return 0;
}

HRESULT CD3DRender::SetFogEnable(int on)
{
    if (device && on != fogEnable) {
        device->SetRenderState(D3DRS_FOGENABLE, static_cast<DWORD>(on));
        fogEnable = on;
    }
    return 0;
}

void CD3DRender::SetCullMode(D3DCULL mode)
{
    if (device && static_cast<int>(mode) != cullMode) {
        device->SetRenderState(D3DRS_CULLMODE, mode);
        cullMode = mode;
    }
}

// There is a single slot, so a second save before the restore overwrites the first.
void CD3DRender::SaveCullMode() { savedCullMode = cullMode; }

// Writes to the device without comparing, so it also repairs a cull mode that was changed past the
// cache.
void CD3DRender::RestoreCullMode()
{
    cullMode = savedCullMode;
    if (device)
        device->SetRenderState(D3DRS_CULLMODE, static_cast<DWORD>(cullMode));
}

// Keeps the range in three places: the fields for saving, the fixed-function fog states, and the
// effect's FogParam for shaders. Without a device or an effect the fields are still updated.
void CD3DRender::SetFogRange(float start, float end)
{
    fogStart = start;
    fogEnd = end;
    if (device) {
        device->SetRenderState(D3DRS_FOGSTART, FloatBits(start));
        device->SetRenderState(D3DRS_FOGEND, FloatBits(end));
    }
    if (effect) {
        const D3DXVECTOR4 param(start, end, 0.0f, 1.0f);
        effect->SetVector("FogParam", &param);
    }
}

void CD3DRender::SaveFogRange()
{
    savedFogStart = fogStart;
    savedFogEnd = fogEnd;
}

// Goes through SetFogRange so that the device and the effect both get the old range back. The slot
// is not cleared, so restoring twice is harmless.
void CD3DRender::RestoreFogRange() { SetFogRange(savedFogStart, savedFogEnd); }

void CD3DRender::SetMaterial(const D3DMATERIAL9* material)
{
    if (!device || !material)
        return;
    const D3DCOLORVALUE& s = material->Specular;
    // Specular lighting is switched on only for a material with some specular colour, so this
    // state follows the last material set.
    device->SetRenderState(D3DRS_SPECULARENABLE, (s.r != 0.0f || s.g != 0.0f || s.b != 0.0f) ? TRUE : FALSE);
    device->SetMaterial(material);
}

void CD3DRender::SetMipBias(float bias, int sampler)
{
    if (!device)
        return;
    // -1 stands for samplers 0 and 1 together. A negative bias picks more detailed mip levels, a
    // positive one blurrier ones.
    if (sampler == -1) {
        device->SetSamplerState(0, D3DSAMP_MIPMAPLODBIAS, FloatBits(bias));
        device->SetSamplerState(1, D3DSAMP_MIPMAPLODBIAS, FloatBits(bias));
    } else {
        device->SetSamplerState(static_cast<DWORD>(sampler), D3DSAMP_MIPMAPLODBIAS, FloatBits(bias));
    }
}

// The parameters are not in the device's order: arg0, which only three-operand operations read,
// comes after arg1 and arg2.
void CD3DRender::SetColorStage(DWORD stage, DWORD operation, DWORD arg1, DWORD arg2, DWORD arg0, DWORD result)
{
    if (!device)
        return;
    device->SetTextureStageState(stage, D3DTSS_COLOROP, operation);
    device->SetTextureStageState(stage, D3DTSS_COLORARG0, arg0);
    device->SetTextureStageState(stage, D3DTSS_COLORARG1, arg1);
    device->SetTextureStageState(stage, D3DTSS_COLORARG2, arg2);
    device->SetTextureStageState(stage, D3DTSS_RESULTARG, result);
}

void CD3DRender::SetAlphaStage(DWORD stage, DWORD operation, DWORD arg1, DWORD arg2, DWORD arg0)
{
    if (!device)
        return;
    device->SetTextureStageState(stage, D3DTSS_ALPHAOP, operation);
    device->SetTextureStageState(stage, D3DTSS_ALPHAARG0, arg0);
    device->SetTextureStageState(stage, D3DTSS_ALPHAARG1, arg1);
    device->SetTextureStageState(stage, D3DTSS_ALPHAARG2, arg2);
}

// Skips the call when the same name is already selected, unless force is set. Names are compared
// by their text.
void CD3DRender::SetTechnique(const char* name, int force)
{
    if (!effect || !name)
        return;
    if (!force && technique && std::strcmp(technique, name) == 0)
        return;
    effect->SetTechnique(name);
    // Only the pointer is kept, so the name must stay alive as long as it is current; string
    // literals do.
    technique = name;
}

// ---- Texture binding ----

void CD3DRender::BindTexture(int id, int alphaBlend, int stage, int force)
{
    // Binds a texture by id and sets blending to match. The parameter alphaBlend hides the cached
    // field of the same name, which SetAlphaBlend compares and updates.
    if (!device || stage < 0 || stage >= kMaxTextureStages)
        return;
    const DWORD s = static_cast<DWORD>(stage);
    if (fillMode == D3DFILL_WIREFRAME) {
        device->SetTexture(s, nullptr);
        textureId = -1;
        SetAlphaBlend(0);
        return;
    }
    // The cache covers stage 0 alone: other stages are set on every call, and so is -1, which
    // empties the stage. Force is needed when the texture behind an unchanged id has been
    // replaced.
    if (id == -1)
        device->SetTexture(s, nullptr);
    else if (stage != 0 || id != textureId || force)
        device->SetTexture(s, GetTexture(id));
    if (stage == 0)
        textureId = id;
    // Blending belongs to the whole draw and not to a stage, so when several stages are bound the
    // last call decides.
    SetAlphaBlend(alphaBlend);
    if (alphaBlend)
        SetBlendFunc(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    else
        SetBlendFunc(D3DBLEND_ONE, D3DBLEND_ZERO);
}

void CD3DRender::BindTextureObject(IDirect3DBaseTexture9* texture, int alphaBlend, int stage)
{
    // An object has no id to remember. Clearing the cache makes the next BindTexture with a real
    // id set stage 0 again.
    textureId = -1;
    if (!device || stage < 0 || stage >= kMaxTextureStages)
        return;
    const DWORD s = static_cast<DWORD>(stage);
    if (fillMode == D3DFILL_WIREFRAME) {
        // Wireframe draws untextured: stage 0 goes empty whatever stage was asked for, and so does that one.
        device->SetTexture(0, nullptr);
        if (s != 0)
            device->SetTexture(s, nullptr);
        SetAlphaBlend(0);
        return;
    }
    device->SetTexture(s, texture);
    SetAlphaBlend(alphaBlend);
    if (alphaBlend)
        SetBlendFunc(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    else
        SetBlendFunc(D3DBLEND_ONE, D3DBLEND_ZERO);
}

HRESULT CD3DRender::SetEffectTexture(const char* parameter, IDirect3DBaseTexture9* texture)
{
    // The effect binds its textures itself when a pass begins, behind the cache, so the remembered
    // id can no longer be relied on.
    textureId = -1;
    if (!effect)
        return 0;
    if (fillMode == D3DFILL_WIREFRAME) {
        effect->SetTexture(parameter, nullptr);
        SetAlphaBlend(0);
        return 0;
    }
    effect->SetTexture(parameter, texture);
    return 0;
}

// ---- Targets ----

void CD3DRender::SaveRenderTarget()
{
    if (!device)
        return;
    // One slot: a save that was not restored gives up its reference here, so repeated saves do not
    // leak, but the earlier target is lost.
    if (keptRenderTarget)
        keptRenderTarget->Release();
    keptRenderTarget = nullptr;
    // The returned surface carries a reference of its own, which RestoreRenderTarget or the next
    // save gives back.
    device->GetRenderTarget(0, &keptRenderTarget);
}

void CD3DRender::RestoreRenderTarget()
{
    if (!device || !keptRenderTarget)
        return;
    // Setting target 0 also resets the viewport to the whole surface, so a smaller viewport has to
    // be set again afterwards.
    device->SetRenderTarget(0, keptRenderTarget);
    keptRenderTarget->Release();
    keptRenderTarget = nullptr;
}

void CD3DRender::SaveDepthStencil()
{
    if (!device)
        return;
    if (keptDepthStencil)
        keptDepthStencil->Release();
    keptDepthStencil = nullptr;
    // If no depth surface is set the slot stays null, and the matching restore then does nothing.
    device->GetDepthStencilSurface(&keptDepthStencil);
}

void CD3DRender::RestoreDepthStencil()
{
    if (!device || !keptDepthStencil)
        return;
    device->SetDepthStencilSurface(keptDepthStencil);
    keptDepthStencil->Release();
    keptDepthStencil = nullptr;
}

// ---- Post effects ----

namespace {

// Level 0 of a texture as render target 0; false when there is none.
bool TargetTextureLevel(IDirect3DDevice9* device, IDirect3DTexture9* texture)
{
    IDirect3DSurface9* level = nullptr;
    if (!texture || FAILED(texture->GetSurfaceLevel(0, &level)))
        return false;
    const HRESULT hr = device->SetRenderTarget(0, level);
    // The device holds its own reference to a bound target, so the one from GetSurfaceLevel can go
    // at once, whether the call worked or not.
    level->Release();
    return SUCCEEDED(hr);
}

// The frame in render target 0, stretched into level 0 of a texture.
bool CopyFrame(IDirect3DDevice9* device, IDirect3DTexture9* texture)
{
    IDirect3DSurface9* frame = nullptr;
    IDirect3DSurface9* level = nullptr;
    bool ok = false;
    // The texture is used unchecked, so callers have to rule out null. Sizes may differ, since the
    // copy is scaled with linear filtering.
    if (SUCCEEDED(device->GetRenderTarget(0, &frame)) && SUCCEEDED(texture->GetSurfaceLevel(0, &level)))
        ok = SUCCEEDED(device->StretchRect(frame, nullptr, level, nullptr, D3DTEXF_LINEAR));
    // Either surface may have been fetched before a later step failed, so each is released on its
    // own test.
    if (level)
        level->Release();
    if (frame)
        frame->Release();
    return ok;
}

} // namespace

// Runs the first pass of the current technique over the quad. Target, blending, technique,
// textures and shader constants must all be set beforehand.
void CD3DRender::DrawScreenQuad()
{
    if (!device || !effect || !quadVertexBuffer)
        return;
    device->SetFVF(kQuadFvf);
    device->SetStreamSource(0, quadVertexBuffer, 0, kQuadStride);
    UINT passes = 0;
    if (FAILED(effect->Begin(&passes, 0)))
        return;
    if (passes > 0 && SUCCEEDED(effect->BeginPass(0))) {
        device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        effect->EndPass();
    }
    // Every successful Begin needs its End, even when the pass could not be started.
    effect->End();
}

// Copies the frame to texture 0, draws it through techGlowScreen into texture 1, smooths that back
// into texture 0, and finally adds the smoothed result onto the frame.
void CD3DRender::DrawGlow()
{
    if (!glowReady || !g_Glow || (g_DebugOut && g_KeyCtrl) || !device || !glowTextures[0] || !glowTextures[1])
        return;
    if (!CopyFrame(device, glowTextures[0])) {
        // A failed copy turns the glow off and saves that setting, so it is not tried again on
        // every frame.
        g_Glow = 0;
        SaveConfig();
        return;
    }
    // Must come before the first change of target, because the last step needs the frame's own
    // target back.
    SaveRenderTarget();
    SetFogEnable(0);
    SetZEnable(0);
    SetZWrite(0);
    SetLighting(0);
    // Inside the textures each step replaces the old contents; only the final step onto the frame
    // adds.
    SetAlphaBlend(0);
    SetBlendFunc(D3DBLEND_ONE, D3DBLEND_ZERO);
    // The smoothing reads four stages at offsets past the picture's edge: every one of them clamps, or the
    // far edge wraps in and smears the bright top and left along the bottom and right.
    for (DWORD stage = 0; stage < 4; ++stage) {
        device->SetSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        device->SetSamplerState(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    }

    if (TargetTextureLevel(device, glowTextures[1])) {
        SetTechnique("techGlowScreen", 0);
        device->SetTexture(0, glowTextures[0]);
        textureId = -1;
        DrawScreenQuad();
        DrawSmoothSurface(glowTextures[1], glowTextures[0], 0.004f, 0.25f);
    }
    // From here on drawing goes to the frame again, so the next DrawSmoothSurface gets a null
    // target and leaves the target alone.
    RestoreRenderTarget();
    SetAlphaBlend(1);
    SetBlendFunc(D3DBLEND_ONE, D3DBLEND_ONE);
    DrawSmoothSurface(glowTextures[0], nullptr, 0.004f, 0.25f);
    // Wrap is what SetDefaultStates chose, and the address modes are not cached, so they have to
    // be put back by hand.
    for (DWORD stage = 0; stage < 4; ++stage) {
        device->SetSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        device->SetSamplerState(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    }
}

// Draws the copied frame over itself through techMotionBlur while motionBlur is above 0. That
// value is both the strength and the time left.
void CD3DRender::DrawMotionBlur()
{
    if (!g_Blur || !blurReady || motionBlur <= 0.0f || !device || !blurTexture)
        return;
    if (!CopyFrame(device, blurTexture)) {
        g_Blur = 0;
        SaveConfig();
        return;
    }
    SetFogEnable(0);
    SetZEnable(0);
    SetZWrite(0);
    SetLighting(0);
    SetAlphaBlend(1);
    SetBlendFunc(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);

    // Four registers are written from each start, from arrays that hold all four.
    const float m = motionBlur * -0.008f;
    // The offset shrinks with the remaining time: at motionBlur 0.5, m is -0.004. It goes to
    // vertex register 0 and pixel register 1.
    const float vertexConstants[4][4] = {{m, m, m, 0.0f}, {}, {}, {}};
    const float pixelConstants[4][4] = {{3.0f, 3.0f, 3.0f, 0.0f}, {m, m, m, 0.0f}, {}, {}};
    device->SetVertexShaderConstantF(0, &vertexConstants[0][0], 4);
    device->SetPixelShaderConstantF(0, &pixelConstants[0][0], 4);

    SetTechnique("techMotionBlur", 0);
    device->SetTexture(0, blurTexture);
    textureId = -1;
    DrawScreenQuad();
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    // Counts down in frame time, so the effect lasts equally long at any frame rate. The early
    // returns skip this, and the value then stays as it is.
    motionBlur -= g_GameTimer.realFrameTime;
}

// Draws the source through techSmoothSurface into the target, or into the current target if that
// is null. A given target stays set afterwards, so the caller has to save and restore, and
// blending is also left to the caller.
void CD3DRender::DrawSmoothSurface(IDirect3DTexture9* source, IDirect3DTexture9* target, float texelOffset,
                                   float weight)
{
    if (!source || !device)
        return;
    if (target && !TargetTextureLevel(device, target))
        return;
    SetZEnable(0);
    SetZWrite(0);
    const float o = texelOffset;
    // Offsets for the four samples, in texture coordinates and not pixels: with 0.004 they are
    // (0.002, -0.002), (-0.002, 0.002), (0.006, 0.002) and (0.002, 0.006). They go to vertex
    // registers 32 to 35.
    const float offsets[4][4] = {{0.5f * o, -0.5f * o, 0.0f, 0.0f},
                                 {-0.5f * o, 0.5f * o, 0.0f, 0.0f},
                                 {1.5f * o, 0.5f * o, 0.0f, 0.0f},
                                 {0.5f * o, 1.5f * o, 0.0f, 0.0f}};
    device->SetVertexShaderConstantF(32, &offsets[0][0], 4);
    const float weights[4] = {weight, weight, weight, 0.0f};
    device->SetPixelShaderConstantF(0, weights, 1);
    SetTechnique("techSmoothSurface", 0);
    // The same picture goes on all four stages, one for each offset, and stays bound after the
    // draw.
    for (DWORD stage = 0; stage < 4; ++stage)
        device->SetTexture(stage, source);
    textureId = -1;
    DrawScreenQuad();
}
