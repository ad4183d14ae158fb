/*
 * Declares a Direct3D 9 device that callers reach through the ordinary IDirect3DDevice9 interface,
 * so code that draws needs no special path for it. NullDirect3D::CreateDevice makes it from the
 * presentation parameters it has accepted, and the caller then creates resources, binds them, sets
 * state, draws and presents. Results come back as HRESULT codes, with created resources handed out
 * through pointer parameters. The private part holds the presentation parameters and the helpers
 * for the implementation.
 */
#pragma once
// The null device: records, keeps resource contents, answers as NullD3D9Control scripts.

#include "platform/d3d9/DeviceBase.h"

class Surface;

// Being final, the class cannot be extended; a change in behaviour goes here or into DeviceBase.
class NullDevice final : public DeviceBase {
public:
    // Explicit, so a parameter struct never turns into a device by implicit conversion.
    explicit NullDevice(const D3DPRESENT_PARAMETERS& params);

    HRESULT TestCooperativeLevel() override;
    // The pointer is not const, so the signature allows values to be written back to the caller,
    // as NullDirect3D::CreateDevice does with BackBufferCount.
    HRESULT Reset(D3DPRESENT_PARAMETERS* params) override;
    HRESULT Present(const RECT* source, const RECT* dest, HWND overrideWindow, const void* dirty) override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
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

    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override;
    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                        const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* dest) override;

    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    // In Direct3D 9 baseVertex is added to each index and is signed: with baseVertex 100, minIndex
    // 0 and numVertices 4 the draw covers vertices 100 to 103.
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int baseVertex, UINT minIndex, UINT numVertices,
                                 UINT startIndex, UINT primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) override;
    // Both arrays come straight from the caller, so the index format has to travel with the call;
    // no index buffer is there to supply it.
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT primitiveCount,
                                   const void* indices, D3DFORMAT indexFormat, const void* vertices,
                                   UINT stride) override;

    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT SetFVF(DWORD fvf) override;
    // Direct3D 9 counts constants in registers of four components: start 4 and count 2 mean 8
    // floats for registers 4 and 5.
    HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count) override;
    HRESULT SetVertexShaderConstantI(UINT start, const int* data, UINT count) override;
    HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) override;

private:
    // Private, so outside code can neither delete a device nor put one on the stack; its life ends
    // through the reference count.
    ~NullDevice() override;
    void MakeSwapChain();
    bool Fails(D3DRESOURCETYPE type, UINT width, UINT height, DWORD usage);
    // A texture of one face or a cube of six.
    template <class Made, class Interface>
    HRESULT MakeTexture(D3DRESOURCETYPE type, UINT width, UINT height, UINT faces, UINT levels, DWORD usage,
                        D3DFORMAT format, D3DPOOL pool, Interface** out);

    // Held by value, so the struct passed to the constructor need not outlive the call.
    D3DPRESENT_PARAMETERS params_;
};
