#pragma once
// What both device backends share: the reference count, the recorded state and the stream and index
// bindings. State setters only record; a backend reads the record when it draws.

#include "platform/d3d9/D3D9.h"
#include "platform/d3d9/DeviceState.h"

#include <memory>

class DeviceBase;
class Surface;

// A back buffer or a level of a render-target texture.
bool IsRenderTargetSurface(Surface* surface);

// Held by every resource of a device; outlives the device while resources remain (the GL backend keeps its
// context here, so late releases can still free GL objects).
struct DeviceLink {
    DeviceBase* device = nullptr; // null once the device is gone
    int liveResources = 0;
    int liveDefaultPool = 0; // default-pool resources the application holds; Reset refuses while any live
    virtual ~DeviceLink() = default;
};

// Counts a resource on its link for as long as it lives.
class ResourceTicket {
public:
    ResourceTicket(std::shared_ptr<DeviceLink> link, D3DPOOL pool, bool counted = true);
    ~ResourceTicket();
    ResourceTicket(const ResourceTicket&) = delete;
    ResourceTicket& operator=(const ResourceTicket&) = delete;
    DeviceLink* Link() const { return link_.get(); }
    const std::shared_ptr<DeviceLink>& SharedLink() const { return link_; }
    // Clears the device's bindings of the resource (call from the resource's destructor).
    void Forget(const void* resource) const;

private:
    std::shared_ptr<DeviceLink> link_;
    bool defaultPool_;
    bool counted_;
};

struct StreamBinding {
    IDirect3DVertexBuffer9* buffer = nullptr; // not referenced; cleared when the buffer goes
    UINT offset = 0;
    UINT stride = 0;
};

class DeviceBase : public RefCounted<IDirect3DDevice9> {
public:
    explicit DeviceBase(std::shared_ptr<DeviceLink> link);

    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
    HRESULT GetLight(DWORD index, D3DLIGHT9* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
    HRESULT SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT GetMaterial(D3DMATERIAL9* material) override;
    HRESULT SetClipPlane(DWORD index, const float* plane) override;
    HRESULT GetClipPlane(DWORD index, float* plane) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
    HRESULT SetScissorRect(const RECT* rect) override;
    HRESULT GetScissorRect(RECT* rect) override;
    HRESULT SetFVF(DWORD fvf) override;
    HRESULT GetFVF(DWORD* fvf) override;
    HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count) override;
    HRESULT SetVertexShaderConstantI(UINT start, const int* data, UINT count) override;
    HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) override;
    HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override;
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override;

    const DeviceState& State() const { return state_; }
    const StreamBinding& Stream() const { return stream_; }
    IDirect3DIndexBuffer9* Indices() const { return indices_; }
    // Drops every binding of a resource that is going away.
    void ForgetResource(const void* resource);

protected:
    ~DeviceBase() override;
    // Back to a new device's state (creation and Reset); the viewport covers the back buffer.
    void ResetRecordedState(UINT width, UINT height);

    // Called after the colour target or the depth surface changed.
    virtual void OnTargetsChanged() {}

    // The swap chain both devices keep: the back buffer and, when asked for, its depth surface (each made by
    // the device with its own backing) become the current targets of a device in its starting state.
    void AdoptSwapChain(Surface* backBuffer, Surface* autoDepth, UINT width, UINT height);
    void DropSwapChain();

    std::shared_ptr<DeviceLink> link_;
    DeviceState state_{};
    Surface* backBuffer_ = nullptr;       // referenced
    Surface* autoDepth_ = nullptr;        // referenced
    bool inScene_ = false;
    IDirect3DSurface9* target_ = nullptr; // referenced
    IDirect3DSurface9* depth_ = nullptr;  // referenced
    StreamBinding stream_;
    IDirect3DIndexBuffer9* indices_ = nullptr;
};
