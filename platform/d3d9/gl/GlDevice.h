#pragma once
// The GL device: an OpenGL 3.3 core context in the game window. The back buffer is an off-screen colour
// texture with its own depth-stencil; Present draws it into the window. Draws go to the draw path.

#include "platform/d3d9/DeviceBase.h"
#include "platform/d3d9/gl/GlContext.h"
#include "platform/d3d9/gl/GlDrawPath.h"
#include "platform/d3d9/gl/GlSpanTimer.h"

#include <cstdint>
#include <vector>

class Surface;

class GlDevice final : public DeviceBase {
public:
    // Null with *result set when the context or the back buffer cannot be made.
    static GlDevice* Create(SDL_Window* window, const D3DPRESENT_PARAMETERS& params, const D3DCAPS9& caps,
                            HRESULT* result);

    HRESULT TestCooperativeLevel() override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* params) override;
    HRESULT Present(const RECT* source, const RECT* dest, HWND overrideWindow, const void* dirty) override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;

    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* shared) override;
    HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DCubeTexture9** texture, HANDLE* shared) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                               HANDLE* shared) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** buffer, HANDLE* shared) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                      DWORD quality, BOOL discard, IDirect3DSurface9** surface,
                                      HANDLE* shared) override;
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface, HANDLE* shared) override;

    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                        const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* dest) override;

    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int baseVertex, UINT minIndex, UINT numVertices,
                                 UINT startIndex, UINT primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT primitiveCount,
                                   const void* indices, D3DFORMAT indexFormat, const void* vertices,
                                   UINT stride) override;

    void SetEffectPass(GlEffectPass* pass) { effectPass_ = pass; }
    GlDrawPath* DrawPath() const { return drawPath_.get(); }
    void MakeCurrent() const { context_->MakeCurrent(); }
    SDL_Window* Window() const { return context_->window; }
    GlSpanTimer& SpanTimer() { return spanTimer_; }
    // What Present puts in the window, drawn again into the window's back buffer and read, top row first.
    bool ReadWindowPixels(std::vector<std::uint32_t>* pixels, int* width, int* height);
    // Starts the timer's span of the current target.
    void TimeCurrentTarget();

private:
    void OnTargetsChanged() override;
    GlDevice(std::shared_ptr<GlContext> context, const D3DPRESENT_PARAMETERS& params, const D3DCAPS9& caps);
    ~GlDevice() override;
    bool MakeSwapChain();
    // Binds the draw framebuffer with the current target and depth surface; false when incomplete.
    bool BindTarget();
    void DrawToWindow();
    GlDrawCall BeginDraw(D3DPRIMITIVETYPE type, UINT primitiveCount);

    std::shared_ptr<GlContext> context_;
    D3DPRESENT_PARAMETERS params_;
    D3DCAPS9 caps_;
    std::unique_ptr<GlDrawPath> drawPath_;
    unsigned framebuffer_ = 0, readFramebuffer_ = 0, drawFramebuffer_ = 0;
    bool targetDirty_ = true, targetComplete_ = false;
    GlEffectPass* effectPass_ = nullptr;
    GlSpanTimer spanTimer_;
};
