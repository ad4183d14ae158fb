/*
 * Brings up the Direct3D 9 object and device, makes and frees the textures, buffers and surfaces
 * the renderer draws with, and presents frames while recovering from device loss. CreateD3D comes
 * first: it settles the format and the mode table that CreateDevice turns into presentParams.
 * Managed resources last until FreeD3DRender, while the default-pool targets and the effect are
 * dropped before a Reset and made again after it. PresentFrame drives that cycle through
 * deviceLost and targetsReleased_, and BeginScene refuses to start a scene while deviceLost is
 * set.
 */
#include "engine/D3DRender.h"

#include "engine/App.h"
#include "engine/BufferUpload.h"
#include "engine/ComRelease.h"
#include "engine/Config.h"
#include "engine/DebugLog.h"
#include "platform/timer/Timer.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

CD3DRender g_Render;

namespace {

const char* const kEnvCubeFile = "Data/Misc/StaticEnvMap.dds";
const char* const kLightMapFile = "Data/Misc/LightMap.bmp";
const char* const kBlackFile = "Data/Misc/Black.bmp";
const char* const kWhiteFile = "Data/Misc/White.bmp";

constexpr UINT kReflectionSize = 512;
constexpr UINT kCubeSize = 256;
constexpr UINT kShadowSize = 1024;
// Direct3D 9 needs a depth surface at least as large as the colour target in use. 512 covers the
// reflection, cube, glow and blur sizes; the 1024 shadow targets need the separate surface made at
// kShadowSize.
constexpr UINT kTargetDepthSize = 512;
constexpr UINT kGlowSize = 256;
constexpr UINT kBlurSize = 512;

// Batch buffers: light sprites 5000 x 48 bytes, ground lights 2500 x 24 bytes, 16-bit indices.
constexpr DWORD kLightSpriteFvf = 0x140342;
constexpr DWORD kGroundLightFvf = 0x142;
constexpr UINT kLightSpriteVertexBytes = 240000;
constexpr UINT kGroundLightVertexBytes = 60000;
// Two bytes per index: 15000 bytes hold 7500 indices and the 7500 below hold 3750, the same limits
// as kLightSpriteIndices and kGroundLightIndices. Change the sizes and those limits together.
constexpr UINT kLightSpriteIndexBytes = 15000;
constexpr UINT kGroundLightIndexBytes = 7500;

// The full-screen quad of the post effects: XYZ | TEX1, a two-triangle strip.
struct QuadVertex {
    float x, y, z, u, v;
};
// Order is top left, bottom left, top right, bottom right, as the strip needs. Texture v runs down
// while y runs up, so (-1, 1) takes texel corner (0, 0) and (1, -1) takes (1, 1).
constexpr QuadVertex kQuad[4] = {
    {-1.0f, 1.0f, 0.0f, 0.0f, 0.0f},
    {-1.0f, -1.0f, 0.0f, 0.0f, 1.0f},
    {1.0f, 1.0f, 0.0f, 1.0f, 0.0f},
    {1.0f, -1.0f, 0.0f, 1.0f, 1.0f},
};
constexpr DWORD kQuadFvf = D3DFVF_XYZ | D3DFVF_TEX1;

const char* const kTextNoDirect3D = "Could not initialize Direct3D!\nYou may want to check that the latest version of\n"
                                    "DirectX is correctly installed on your system.\n";
const char* const kTextNoDeviceType =
    "Check device type failed!\nCould not find any compatible Direct3D devices.\nThis application requires "
    "functionality that is\nnot available on your Direct3D hardware accelerator.";
const char* const kTextNoModes = "Enum and check video modes failed!\nThis application requires functionality that "
                                 "is\nnot available on your Direct3D hardware accelerator.";
const char* const kTextNoDepth = "Check depth buffer match failed!";
const char* const kTextNoCaps = "Check shader support failed!";
const char* const kTextNoDevice = "Could not create Direct3DDevice9!";
const char* const kTextNoTechnique = "Could not create render technique!";
const char* const kTextResetFailed =
    "D3D device is lost,\nand application can't restore it!\nApplication will now exit...";
const char* const kTextPresentFailed = "Present frame failed!";

void Message(const char* text) { ShowMessageBox(text, g_AppName, MB_ICONHAND); }

} // namespace

CD3DRender::CD3DRender() { InitMembers(); }

// Overwrites the pointers without releasing them, and CreateD3D runs it again, so a renderer that
// already holds a device must go through FreeD3DRender before it is started anew.
void CD3DRender::InitMembers()
{
    direct3D = nullptr;
    device = nullptr;
    std::memset(&presentParams, 0, sizeof presentParams);
    deviceLost = 0;
    screenWidth = savedScreenWidth = screenHeight = savedScreenHeight = 0.0f;
    scaleX = savedScaleX = scaleY = savedScaleY = 0.0f;
    std::memset(videoModes, 0, sizeof videoModes);
    std::memset(&desktopMode, 0, sizeof desktopMode);
    videoModeCount = 0;
    deviceFormat = D3DFMT_UNKNOWN;
    fillMode = D3DFILL_SOLID;
    shadeMode = D3DSHADE_GOURAUD;
    lightSpriteBatch = {};
    groundLightBatch = {};
    envCubeTexture = nullptr;
    lightMapTexture = blackTexture = whiteTexture = -1;
    textures.Clear();
    for (int& n : triangleCount)
        n = 0;
    shaderVS11 = shaderPS14 = shaderSM20 = perStageConstant = 0;
    textureId = -1;
    zWrite = zEnable = lighting = srcBlend = destBlend = alphaBlend = fogEnable = 0;
    cullMode = savedCullMode = D3DCULL_CW;
    fogStart = fogEnd = savedFogStart = savedFogEnd = 0.0f;
    keptRenderTarget = keptDepthStencil = nullptr;
    effect = nullptr;
    technique = nullptr;
    reflectionTarget = nullptr;
    cubeTarget = nullptr;
    for (auto*& t : shadowTargets)
        t = nullptr;
    shadowDepthSurface = targetDepthSurface = nullptr;
    quadVertexBuffer = nullptr;
    glowTextures[0] = glowTextures[1] = nullptr;
    blurTexture = nullptr;
    glowReady = blurReady = 0;
    motionBlur = 0.0f;
    targetsReleased_ = false;
    presentFailReported_ = false;
    techniquesFailed_ = false;
    fpsCalls_ = 0;
    fpsStamp_ = 0.0;
    fps_ = 0.0f;
}

// Chooses the format before listing modes, because the modes are enumerated for that format. On
// success g_VideoMode is a valid index into videoModes; on failure nothing stays held, as
// FreeD3DRender runs before the message.
HRESULT CD3DRender::CreateD3D(int windowed)
{
    InitMembers();
    direct3D = Direct3DCreate9(D3D_SDK_VERSION);
    if (!direct3D) {
        Message(kTextNoDirect3D);
        return -1;
    }
    WriteDebugLog("Create Direct3D OK\n");
    direct3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &desktopMode);

    // One format serves both display and back buffer. The desktop's own is tried first and the
    // first one accepted wins, so the later entries matter only when the desktop format is
    // refused.
    const D3DFORMAT candidates[] = {desktopMode.Format, D3DFMT_X8R8G8B8, D3DFMT_R8G8B8, D3DFMT_R5G6B5};
    bool found = false;
    for (D3DFORMAT f : candidates)
        if (SUCCEEDED(direct3D->CheckDeviceType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, f, f, windowed))) {
            deviceFormat = f;
            found = true;
            break;
        }
    if (!found) {
        FreeD3DRender();
        Message(kTextNoDeviceType);
        return -1;
    }
    WriteDebugLog("Check device type OK\n");

    // The desktop request is tracked apart: with more than 100 sizes an index found may itself be 100 or more.
    bool desktopPending = g_VideoMode >= kDesktopVideoMode;
    const UINT modes = direct3D->GetAdapterModeCount(D3DADAPTER_DEFAULT, deviceFormat);
    for (UINT i = 0; i < modes; ++i) {
        D3DDISPLAYMODE mode{};
        if (FAILED(direct3D->EnumAdapterModes(D3DADAPTER_DEFAULT, deviceFormat, i, &mode)))
            continue;
        // Of several refresh rates of one size the first enumerated stays.
        if (videoModeCount > 0 && videoModes[videoModeCount - 1].Width == mode.Width &&
            videoModes[videoModeCount - 1].Height == mode.Height)
            continue;
        if (videoModeCount == kMaxVideoModes)
            break; // the table is full; the sizes kept are the smallest ones
        // The duplicate test looks at the last kept entry alone, so it relies on equal sizes being
        // enumerated next to each other: 800 x 600 at 60, 72 and 75 Hz then fills one entry.
        videoModes[videoModeCount] = mode;
        // Must run before the count goes up, as videoModeCount is still the index of the entry
        // just stored. If the desktop size never turns up, or lies past a full table, the request
        // stays pending and the last entry is chosen after the loop.
        if (desktopPending && mode.Width == desktopMode.Width && mode.Height == desktopMode.Height) {
            g_VideoMode = videoModeCount;
            desktopPending = false;
        }
        ++videoModeCount;
    }
    if (videoModeCount == 0) {
        FreeD3DRender();
        Message(kTextNoModes);
        return -1;
    }
    // Also a negative mode from Game.ini: never an index outside the table.
    if (desktopPending || g_VideoMode >= videoModeCount || g_VideoMode < 0)
        g_VideoMode = videoModeCount - 1;
    SaveConfig();
    return 0;
}

// Needs a successful CreateD3D. From the depth check on, a failure that returns early has freed
// the whole renderer, direct3D included, so a new attempt must begin with CreateD3D again.
HRESULT CD3DRender::CreateDevice(HWND window, int windowed)
{
    if (!direct3D) {
        Message(kTextNoDevice);
        return -1;
    }
    // The first match wins. D32, D24X8 and D16 carry no stencil bits, so drawing to the back
    // buffer cannot count on a stencil; the off-screen depth surfaces ask for D24S8 on their own.
    const D3DFORMAT depthFormats[] = {D3DFMT_D32, D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D24X4S4, D3DFMT_D16};
    D3DFORMAT depthFormat = D3DFMT_UNKNOWN;
    for (D3DFORMAT f : depthFormats)
        if (SUCCEEDED(direct3D->CheckDepthStencilMatch(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, deviceFormat, deviceFormat,
                                                       f))) {
            depthFormat = f;
            break;
        }
    if (depthFormat == D3DFMT_UNKNOWN) {
        FreeD3DRender();
        Message(kTextNoDepth);
        return -1;
    }

    D3DCAPS9 caps{};
    if (FAILED(direct3D->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps))) {
        FreeD3DRender();
        Message(kTextNoCaps);
        return -1;
    }
    // The version words hold the major number above the minor one, so a plain >= orders them: 2.0
    // ends in 0x0200 and ranks above 1.4, which ends in 0x0104.
    shaderVS11 = caps.VertexShaderVersion >= D3DVS_VERSION(1, 1) ? 1 : 0;
    // Pixel shader 1.4 counts only together with vertex shader 1.1; otherwise the flag keeps the 0
    // from InitMembers.
    if (shaderVS11)
        shaderPS14 = caps.PixelShaderVersion >= D3DPS_VERSION(1, 4) ? 1 : 0;
    shaderSM20 =
        caps.VertexShaderVersion >= D3DVS_VERSION(2, 0) && caps.PixelShaderVersion >= D3DPS_VERSION(2, 0) ? 1 : 0;
    // These ceilings have to be in place before ClampSettings is called, and so before
    // CreateRenderTargets reads the settings to decide which targets to make.
    if (!shaderSM20) {
        g_MaxWater = 1;
        g_MaxGlow = 0;
        g_MaxBlur = 0;
    }
    if (!shaderVS11)
        g_MaxShadows = 0;
    ClampSettings();
    perStageConstant = (caps.PrimitiveMiscCaps & D3DPMISCCAPS_PERSTAGECONSTANT) ? 1 : 0;

    std::memset(&presentParams, 0, sizeof presentParams);
    // An index outside the table becomes the last entry: 25 with 20 modes gives 19. With an empty
    // table the result is -1, which selects 800 x 600 below.
    const int mode = g_VideoMode >= 0 && g_VideoMode < videoModeCount ? g_VideoMode : videoModeCount - 1;
    presentParams.BackBufferWidth = mode >= 0 ? videoModes[mode].Width : 800;
    presentParams.BackBufferHeight = mode >= 0 ? videoModes[mode].Height : 600;
    presentParams.BackBufferFormat = deviceFormat;
    presentParams.BackBufferCount = 2;
    presentParams.MultiSampleType = D3DMULTISAMPLE_NONE;
    presentParams.SwapEffect = D3DSWAPEFFECT_FLIP;
    presentParams.hDeviceWindow = window;
    presentParams.Windowed = windowed;
    // The device makes this depth buffer itself and makes it again on Reset, so it is not among
    // the objects ReleaseTargetObjects has to drop.
    presentParams.EnableAutoDepthStencil = TRUE;
    presentParams.AutoDepthStencilFormat = depthFormat;
    // Zero leaves the rate to the driver and is the one value allowed for a windowed device.
    presentParams.FullScreen_RefreshRateInHz = 0;
    // Present does not wait for the vertical retrace, so the display's refresh rate does not cap
    // the frame rate.
    presentParams.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;

    const DWORD hardware = D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE;
    const DWORD mixed = D3DCREATE_MIXED_VERTEXPROCESSING | D3DCREATE_PUREDEVICE;
    // Direct3D may write into presentParams, so an attempt starts from what the previous one left.
    // The values that finally succeed are the ones PresentFrame later hands to Reset.
    const auto create = [&](DWORD flags) {
        return direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, flags, &presentParams, &device);
    };
    HRESULT hr = create(hardware);
    // A failed call may have lowered the back-buffer count to what the device can give: try that once.
    if (FAILED(hr) && presentParams.BackBufferCount != 2)
        hr = create(hardware);
    if (FAILED(hr))
        hr = create(mixed);
    if (FAILED(hr)) {
        // The copy swap effect permits a single back buffer, so the count must drop with it. The
        // discard attempts further down keep that count of 1.
        presentParams.BackBufferCount = 1;
        presentParams.SwapEffect = D3DSWAPEFFECT_COPY;
        hr = create(hardware);
        if (FAILED(hr))
            hr = create(mixed);
    }
    if (FAILED(hr)) {
        presentParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
        hr = create(hardware);
        if (FAILED(hr))
            hr = create(mixed);
    }
    if (FAILED(hr)) {
        // Keeps FreeD3DRender from meeting a pointer left behind by a failed call.
        device = nullptr;
        FreeD3DRender();
        Message(kTextNoDevice);
        return hr;
    }

    // A failure here ends the start before textures, buffers or targets are made.
    // CreateRenderTargets loads the techniques once more, because it also serves the recovery
    // after a Reset, where the effect has been released.
    hr = LoadRenderTechniques();
    if (FAILED(hr)) {
        FreeD3DRender();
        Message(kTextNoTechnique);
        return hr;
    }
    LoadCubeTexture(kEnvCubeFile, &envCubeTexture);
    SetEffectTexture("texCubeMap1", envCubeTexture);

    screenWidth = savedScreenWidth = static_cast<float>(presentParams.BackBufferWidth);
    screenHeight = savedScreenHeight = static_cast<float>(presentParams.BackBufferHeight);
    // The factors are 1/800 and 1/600: they map an 800 x 600 layout to the real screen, so 1024 x
    // 768 gives 1.28 for both. The editor works in real pixels and keeps 1.
    scaleX = savedScaleX = g_EditorMode ? 1.0f : screenWidth * 0.00125f;
    scaleY = savedScaleY = g_EditorMode ? 1.0f : screenHeight * 0.0016666667f;

    CreateBaseResources();
    hr = CreateRenderTargets();
    // At start only the techniques are fatal; missing targets are tested by their users.
    if (FAILED(hr) && techniquesFailed_) {
        FreeD3DRender();
        Message(kTextNoTechnique);
        return hr;
    }
    D3DXMATRIX identity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    device->SetTransform(D3DTS_WORLD, &identity);
    SetLighting(1);
    SetDefaultStates();
    return 0;
}

// The buffers and textures here are in the managed pool, which Direct3D restores after a Reset.
// That is why they are absent from CreateRenderTargets and go only with FreeD3DRender.
void CD3DRender::CreateBaseResources()
{
    lightMapTexture = LoadTexture(kLightMapFile, 0, D3DPOOL_MANAGED);
    blackTexture = LoadTexture(kBlackFile, 0, D3DPOOL_MANAGED);
    whiteTexture = LoadTexture(kWhiteFile, 0, D3DPOOL_MANAGED);
    if (!device)
        return;
    device->CreateVertexBuffer(kLightSpriteVertexBytes, 0, kLightSpriteFvf, D3DPOOL_MANAGED,
                               &lightSpriteBatch.vertexBuffer, nullptr);
    device->CreateVertexBuffer(kGroundLightVertexBytes, 0, kGroundLightFvf, D3DPOOL_MANAGED,
                               &groundLightBatch.vertexBuffer, nullptr);
    device->CreateIndexBuffer(kLightSpriteIndexBytes, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                              &lightSpriteBatch.indexBuffer, nullptr);
    device->CreateIndexBuffer(kGroundLightIndexBytes, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                              &groundLightBatch.indexBuffer, nullptr);
}

void CD3DRender::ReleaseBaseResources()
{
    ReleaseTexture(lightMapTexture);
    ReleaseTexture(blackTexture);
    ReleaseTexture(whiteTexture);
    // Forgetting the ids keeps a later call from giving back references that are no longer held.
    lightMapTexture = blackTexture = whiteTexture = -1;
    for (VertexBatch* b : {&lightSpriteBatch, &groundLightBatch}) {
        ReleaseCom(b->vertexBuffer);
        ReleaseCom(b->indexBuffer);
        // Both pointers lead into the buffers just released and would dangle.
        b->lockedVertices = nullptr;
        b->lockedIndices = nullptr;
        b->vertexCount = b->indexCount = 0;
    }
}

// Runs at start and after a Reset. It carries on past a failed target so that the others still get
// made, and returns the first error met.
HRESULT CD3DRender::CreateRenderTargets()
{
    HRESULT result = LoadRenderTechniques();
    // Kept apart from the result because the two mean different things to the callers: failed
    // techniques end the start or the program, while a missing target costs only its effect.
    techniquesFailed_ = FAILED(result);
    SetDefaultStates();
    EnableSceneLights();
    // Forgets the last bound texture, since a device that has been reset has none bound and a
    // matching id would wrongly look current.
    textureId = -1;
    RestoreInfoScreenTargets();
    targetsReleased_ = false;
    if (!device)
        return FAILED(result) ? result : E_FAIL;

    ReleaseTargetObjects(); // none are held here; a second call must not leak them
    // Keeps the earliest failure: if the techniques failed and a texture fails later, the
    // techniques' code is what the caller gets.
    const auto note = [&result](HRESULT hr) {
        if (FAILED(hr) && SUCCEEDED(result))
            result = hr;
    };
    const D3DFORMAT format = presentParams.BackBufferFormat;
    // Made whatever the settings say, like the 512 depth surface and the quad. The cube, shadow,
    // glow and blur targets depend on their settings at the time of this call.
    note(device->CreateTexture(kReflectionSize, kReflectionSize, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT,
                               &reflectionTarget, nullptr));
    if (g_Reflect > 0)
        note(device->CreateCubeTexture(kCubeSize, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT, &cubeTarget,
                                       nullptr));
    if (g_Shadows > 0) {
        for (auto*& t : shadowTargets)
            note(device->CreateTexture(kShadowSize, kShadowSize, 1, D3DUSAGE_RENDERTARGET, D3DFMT_R5G6B5,
                                       D3DPOOL_DEFAULT, &t, nullptr));
        note(device->CreateDepthStencilSurface(kShadowSize, kShadowSize, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                               &shadowDepthSurface, nullptr));
    }
    note(device->CreateDepthStencilSurface(kTargetDepthSize, kTargetDepthSize, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0,
                                           FALSE, &targetDepthSurface, nullptr));

    // The vertices are constant, but a default-pool buffer does not outlive a Reset, so it is
    // filled afresh from kQuad each time. A null result is turned into E_FAIL for the returned
    // code.
    quadVertexBuffer =
        CreateFilledVertexBuffer(device, kQuad, sizeof kQuad, 0, kQuadFvf, D3DPOOL_DEFAULT, D3DLOCK_DISCARD);
    note(quadVertexBuffer ? D3D_OK : E_FAIL);

    // Once made, the post effects stay ready; they test their textures themselves, so a target that could
    // not be made leaves its effect undrawn.
    if (g_Glow > 0) {
        for (auto*& t : glowTextures)
            note(device->CreateTexture(kGlowSize, kGlowSize, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT, &t,
                                       nullptr));
        glowReady = 1;
    }
    if (g_Blur > 0) {
        note(device->CreateTexture(kBlurSize, kBlurSize, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT,
                                   &blurTexture, nullptr));
        blurReady = 1;
    }
    return result;
}

// Reset fails while default-pool objects are still held, so this must come before it. The flag
// tells PresentFrame that the release is done and that the targets must be rebuilt before drawing
// resumes.
void CD3DRender::ReleaseRenderTargets()
{
    DisableSceneLights();
    ReleaseInfoScreenTargets();
    ReleaseEffect();
    ReleaseTargetObjects();
    targetsReleased_ = true;
}

// The counterpart of the creation calls in CreateRenderTargets: a target added there has to be
// released here as well, or it leaks and blocks the next Reset.
void CD3DRender::ReleaseTargetObjects()
{
    ReleaseCom(reflectionTarget);
    ReleaseCom(cubeTarget);
    for (auto*& t : shadowTargets)
        ReleaseCom(t);
    ReleaseCom(shadowDepthSurface);
    ReleaseCom(targetDepthSurface);
    ReleaseCom(glowTextures[0]);
    ReleaseCom(glowTextures[1]);
    ReleaseCom(blurTexture);
    ReleaseCom(quadVertexBuffer);
}

// The eye sits at the origin, so the matrix only rotates; moving the scene to the cube's centre is
// left to the caller. A face outside 0 to 5 leaves the matrix untouched and still returns it, so
// the return value does not reveal the error.
D3DXMATRIX* CD3DRender::GetCubeFaceView(D3DXMATRIX* out, int face)
{
    // Indexed in the order of D3DCUBEMAP_FACES: +X, -X, +Y, -Y, +Z, -Z.
    static const D3DXVECTOR3 kAt[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    // The up vector may not be parallel to the view direction, so the two vertical faces use the z
    // axis: face 2 looks along (0, 1, 0) with (0, 0, -1) as up.
    static const D3DXVECTOR3 kUp[6] = {{0, 1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {0, 1, 0}};
    if (!out || face < 0 || face > 5)
        return out;
    const D3DXVECTOR3 eye(0.0f, 0.0f, 0.0f);
    D3DXMatrixLookAtLH(out, &eye, &kAt[face], &kUp[face]);
    return out;
}

// Also the cleanup of a start that stopped halfway, so it runs with some members still null.
// Whatever was made from the device goes before it, and the device before direct3D.
HRESULT CD3DRender::FreeD3DRender()
{
    WriteDebugLog("\nCD3DRender::FreeD3DRender() start...");
    ReleaseBaseResources();
    ReleaseMeshCache();
    ReleaseAllTextures();
    ReleaseEffect();
    ReleaseCom(envCubeTexture);
    ReleaseRenderTargets();
    ReleaseCom(keptRenderTarget);
    ReleaseCom(keptDepthStencil);
    ReleaseCom(device);
    ReleaseCom(direct3D);
    deviceLost = 0;
    // ReleaseRenderTargets has just set this, but here the device is gone too and no rebuild is
    // due.
    targetsReleased_ = false;
    WriteDebugLog("CD3DRender::FreeD3DRender() done!\n");
    return 0;
}

// After a reset: targets, techniques and states again. A target that cannot be made again is gone until the
// next reset (its users test for it); without the techniques nothing can be drawn at all.
HRESULT CD3DRender::RecoverAfterReset()
{
    CreateRenderTargets();
    if (techniquesFailed_) {
        Message(kTextResetFailed);
        g_Quit = 1;
        return E_FAIL;
    }
    // Cleared only once the techniques are back, so BeginScene keeps refusing until there is
    // something to draw with.
    deviceLost = 0;
    return 0;
}

// A loss shows up as the result of Present and sets deviceLost. Later calls then poll the device:
// still lost means wait, ready for reset means release, Reset and rebuild. E_FAIL is returned only
// when recovery has failed and g_Quit is set.
HRESULT CD3DRender::PresentFrame()
{
    if (!device)
        return 0;
    if (deviceLost) {
        HRESULT hr = device->TestCooperativeLevel();
        if (hr == D3DERR_DEVICELOST)
            return 0;
        if (hr == D3DERR_DEVICENOTRESET) {
            // An earlier Reset may itself have reported a lost device, leaving the targets
            // released already; they must not be released a second time.
            if (!targetsReleased_)
                ReleaseRenderTargets();
            hr = device->Reset(&presentParams);
            if (hr == D3DERR_DEVICELOST)
                return 0; // the targets stay released and nothing draws until a reset succeeds
            if (FAILED(hr)) {
                Message(kTextResetFailed);
                g_Quit = 1;
                return E_FAIL;
            }
            return RecoverAfterReset(); // this frame is not presented
        }
        // The device needs no Reset any more, yet an earlier attempt dropped the targets, so they
        // are rebuilt before drawing goes on.
        if (targetsReleased_)
            return RecoverAfterReset();
        // The loss passed without a Reset and the targets are intact, so this frame is presented
        // as usual.
        deviceLost = 0;
    }
    const HRESULT hr = device->Present(nullptr, nullptr, nullptr, nullptr);
    if (hr == D3DERR_DEVICELOST) {
        deviceLost = 1;
        return 0;
    }
    if (FAILED(hr)) {
        // One message for a run of failures: fail, fail, success, fail shows two. Without the flag
        // a lasting fault would raise a box every frame.
        if (!presentFailReported_)
            Message(kTextPresentFailed);
        presentFailReported_ = true;
    } else {
        presentFailReported_ = false;
    }
    // Counting starts over after a Present that did not report a loss, even a failed one; the
    // early returns above leave the counts as they are.
    for (int& n : triangleCount)
        n = 0;
    return 0;
}

HRESULT CD3DRender::ToggleWireframe()
{
    fillMode = fillMode == D3DFILL_SOLID ? D3DFILL_WIREFRAME : D3DFILL_SOLID;
    if (device)
        device->SetRenderState(D3DRS_FILLMODE, static_cast<DWORD>(fillMode));
    return 0;
}

HRESULT CD3DRender::ToggleFlatShading()
{
    shadeMode = shadeMode == D3DSHADE_GOURAUD ? D3DSHADE_FLAT : D3DSHADE_GOURAUD;
    if (device)
        device->SetRenderState(D3DRS_SHADEMODE, static_cast<DWORD>(shadeMode));
    return 0;
}

// Counts its own calls, so it gives the frame rate only if called once per frame. The value
// changes after more than a second: 90 calls in 1.5 seconds give 60, and the calls between return
// the previous rate.
float CD3DRender::GetFPS()
{
    // Seconds in double: a float of the millisecond clock loses the fractions after a few hours.
    const double t = static_cast<double>(timeGetTime()) * 0.001;
    ++fpsCalls_;
    if (t - fpsStamp_ > 1.0) {
        fps_ = static_cast<float>(fpsCalls_ / (t - fpsStamp_));
        fpsCalls_ = 0;
        fpsStamp_ = t;
    }
    return fps_;
}

// Takes layout coordinates. The system cursor gets them scaled, while g_MouseX and g_MouseY stay
// unscaled: at a width of 1024, x = 400 puts the cursor at 512 and g_MouseX at 400.
void CD3DRender::SetMousePos(float x, float y)
{
    SetCursorPos(static_cast<int>(x * scaleX), static_cast<int>(y * scaleY));
    g_MouseX = static_cast<int>(x);
    g_MouseY = static_cast<int>(y);
}

bool CD3DRender::BeginScene()
{
    if (!device || deviceLost)
        return false;
    return SUCCEEDED(device->BeginScene());
}

// Belongs after a BeginScene that returned true; it does not test deviceLost itself.
void CD3DRender::EndScene()
{
    if (device)
        device->EndScene();
}

// Follows the setting, not the back buffer: once g_VideoMode changes, the new mode's width is
// returned at once, even if the device still runs at another size.
int CD3DRender::ModeWidth() const
{
    return (g_VideoMode >= 0 && g_VideoMode < videoModeCount) ? static_cast<int>(videoModes[g_VideoMode].Width) : 800;
}

int CD3DRender::ModeHeight() const
{
    return (g_VideoMode >= 0 && g_VideoMode < videoModeCount) ? static_cast<int>(videoModes[g_VideoMode].Height)
                                                              : 600;
}
