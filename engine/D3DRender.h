#pragma once
// The renderer: the Direct3D object and device, the off-screen targets and base resources, presentation
// with device-loss recovery, and the render-state cache and effect every component draws through.

#include "engine/TextureManager.h"
#include "platform/d3d9/D3D9.h"
#include "platform/d3dx9/D3DX9Math.h"

#include <cstdint>

class ID3DXEffect;

// A vertex batch filled during a pass and drawn with one call.
struct VertexBatch {
    void* lockedVertices;       // null when not locked
    std::uint16_t* lockedIndices;
    IDirect3DVertexBuffer9* vertexBuffer;
    IDirect3DIndexBuffer9* indexBuffer;
    std::int32_t vertexCount;
    std::int32_t indexCount;
    // Additions refused since the pass began (each too large for the room left), for the log.
    std::int32_t refused;
    std::int32_t refusalReported; // the log names a full batch once
};

class CD3DRender {
public:
    static constexpr int kMaxVideoModes = 512;
    static constexpr int kPassCount = 4; // main, water reflection, cube map, shadow

    // ---- Render-state cache and effect (effect techniques and render states; engine/RenderStates*.cpp) ----
    // Each holds the value last given to the device, or -1 when the next set must reach it.
    std::int32_t textureId;
    std::int32_t zWrite, zEnable, lighting, srcBlend, destBlend, alphaBlend, fogEnable, cullMode, savedCullMode;
    // ---- end of the cache block ----

    VertexBatch lightSpriteBatch, groundLightBatch;
    // ---- Texture manager (engine/TextureManager.h, engine/D3DRenderTextures.cpp) ----
    CTextureManager textures;
    // ---- end ----

    D3DPRESENT_PARAMETERS presentParams;
    std::int32_t deviceLost;
    std::int32_t shaderVS11, shaderPS14, shaderSM20, perStageConstant;
    D3DFORMAT deviceFormat;
    float screenWidth, savedScreenWidth;
    float scaleX, savedScaleX;
    float screenHeight, savedScreenHeight;
    float scaleY, savedScaleY;
    D3DDISPLAYMODE videoModes[kMaxVideoModes];
    D3DDISPLAYMODE desktopMode;
    std::int32_t videoModeCount;
    IDirect3D9* direct3D;
    IDirect3DDevice9* device;
    D3DFILLMODE fillMode;
    D3DSHADEMODE shadeMode;
    // ---- Effect techniques and render states (engine/RenderStates*.cpp) ----
    float fogStart, fogEnd, savedFogStart, savedFogEnd;
    // ---- end ----
    std::int32_t triangleCount[kPassCount];
    // ---- Effect techniques and render states (engine/RenderStates*.cpp) ----
    IDirect3DSurface9* keptRenderTarget;
    IDirect3DSurface9* keptDepthStencil;
    ID3DXEffect* effect;
    const char* technique;
    // ---- end ----
    IDirect3DCubeTexture9* envCubeTexture;
    std::int32_t lightMapTexture, blackTexture, whiteTexture;
    IDirect3DTexture9* reflectionTarget;
    IDirect3DCubeTexture9* cubeTarget;
    IDirect3DTexture9* shadowTargets[3];
    IDirect3DSurface9* shadowDepthSurface;
    IDirect3DSurface9* targetDepthSurface;
    IDirect3DVertexBuffer9* quadVertexBuffer;
    IDirect3DTexture9* glowTextures[2];
    IDirect3DTexture9* blurTexture;
    std::int32_t glowReady, blurReady;
    float motionBlur;

    CD3DRender();

    // The virtual operations, in their slot order.
    virtual HRESULT CreateD3D(int windowed);
    virtual HRESULT CreateDevice(HWND window, int windowed);
    virtual HRESULT FreeD3DRender();
    // ---- Effect techniques and render states (engine/RenderStates*.cpp) ----
    virtual HRESULT SetDefaultStates();
    // Reports its own failures and returns them; it never frees the renderer (its callers decide).
    virtual HRESULT LoadRenderTechniques();
    // ---- end ----
    virtual HRESULT PresentFrame();
    virtual HRESULT ToggleWireframe();
    virtual HRESULT ToggleFlatShading();
    // ---- Texture manager (engine/D3DRenderTextures.cpp) ----
    virtual int LoadTexture(const char* name, UINT mipLevels, D3DPOOL pool);
    virtual void ReleaseAllTextures();
    virtual void ReleaseTexture(int id);
    virtual void ReleaseTextureByName(const char* name);
    // ---- end ----
    // ---- Effect techniques and render states (engine/RenderStates*.cpp) ----
    virtual HRESULT SetZWrite(int on);
    virtual HRESULT SetZEnable(int on);
    virtual HRESULT SetLighting(int on);
    virtual HRESULT SetBlendFunc(D3DBLEND source, D3DBLEND destination);
    virtual HRESULT SetAlphaBlend(int on);
    virtual HRESULT SetFogEnable(int on);
    // ---- end ----
    virtual float GetFPS();
    virtual void SetMousePos(float x, float y);
    // Tests and benchmarks own renderers of their own.
    virtual ~CD3DRender() = default;

    void InitMembers();
    void CreateBaseResources();
    void ReleaseBaseResources();
    // Also reloads the techniques and default states; a failure of the techniques or of a target the
    // settings ask for is returned, and a target that failed stays null.
    HRESULT CreateRenderTargets();
    void ReleaseRenderTargets();
    void LoadCubeTexture(const char* name, IDirect3DCubeTexture9** cube);
    D3DXMATRIX* GetCubeFaceView(D3DXMATRIX* out, int face);
    IDirect3DTexture9* GetTexture(int id);

    // ---- Effect techniques and render states (engine/RenderStates*.cpp) ----
    HRESULT SetEffectTexture(const char* parameter, IDirect3DBaseTexture9* texture);
    // Releases and nulls the effect (technique := null).
    void ReleaseEffect();
    // The technique file of the device's shader level.
    const char* TechniqueFileName() const;
    void SetCullMode(D3DCULL mode);
    void SaveCullMode();
    void RestoreCullMode();
    void SetFogRange(float start, float end);
    void SaveFogRange();
    void RestoreFogRange();
    void SetMaterial(const D3DMATERIAL9* material);
    // Sampler -1: samplers 0 and 1.
    void SetMipBias(float bias, int sampler);
    void SetColorStage(DWORD stage, DWORD operation, DWORD arg1, DWORD arg2, DWORD arg0, DWORD result);
    void SetAlphaStage(DWORD stage, DWORD operation, DWORD arg1, DWORD arg2, DWORD arg0);
    void SetTechnique(const char* name, int force);
    void BindTexture(int id, int alphaBlend, int stage, int force);
    void BindTextureObject(IDirect3DBaseTexture9* texture, int alphaBlend, int stage);
    void SaveRenderTarget();
    void RestoreRenderTarget();
    void SaveDepthStencil();
    void RestoreDepthStencil();
    void DrawGlow();
    void DrawMotionBlur();
    void DrawSmoothSurface(IDirect3DTexture9* source, IDirect3DTexture9* target, float texelOffset, float weight);
    // The full-screen quad through pass 0 of the selected technique.
    void DrawScreenQuad();
    // ---- end ----

    // Scene brackets of the frame; false (nothing may draw) without a device or while it is lost.
    bool BeginScene();
    void EndScene();

    // Width and height of entry g_VideoMode of the mode table (800 x 600 before there is one).
    int ModeWidth() const;
    int ModeHeight() const;

    // ---- Render batches and triangle counters (engine/RenderBatches.cpp) ----
    static constexpr int kLightSpriteVertices = 5000, kLightSpriteIndices = 7500;
    static constexpr int kGroundLightVertices = 2500, kGroundLightIndices = 3750;
    // Into the counter of the pass that runs (the pass flags of engine/PassFlags.h).
    void AddTriangleCount(int n);
    void BeginBatches();
    void EndBatches();
    void AddLightSprites(const void* vertices, const std::uint16_t* indices, std::uint32_t vertexCount,
                         std::uint32_t indexCount);
    void AddGroundLights(const void* vertices, const std::uint16_t* indices, std::uint32_t vertexCount,
                         std::uint32_t indexCount);
    void DrawLightSprites();
    void DrawGroundLights();
    // ---- end ----

private:
    // Calls into other components, each made from here only (engine/D3DRenderLinks.cpp).
    void EnableSceneLights();
    void DisableSceneLights();
    void RestoreInfoScreenTargets();
    void ReleaseInfoScreenTargets();
    void ReleaseMeshCache();
    void RestoreSceneFogColor();

    HRESULT RecoverAfterReset();
    void ReleaseTargetObjects();

    bool targetsReleased_ = false;
    bool presentFailReported_ = false;
    bool techniquesFailed_ = false;
    // GetFPS: the calls since the last stamp, the stamp in seconds, the rate then. A renderer started again
    // counts from nothing.
    int fpsCalls_ = 0;
    double fpsStamp_ = 0.0;
    float fps_ = 0.0f;
};

extern CD3DRender g_Render;
