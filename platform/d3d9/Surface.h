#pragma once
// Surfaces: a level (and face) of a texture, sharing its reference count, or a surface of its own — a
// depth-stencil surface, an off-screen plain surface, the back buffer.

#include "platform/d3d9/Texture.h"

enum class SurfaceKind { TextureLevel, DepthStencil, OffscreenPlain, BackBuffer };

// The backend's object behind a surface of its own (the GL backend: a renderbuffer).
class SurfaceGpu {
public:
    virtual ~SurfaceGpu() = default;
};

class Surface final : public IDirect3DSurface9 {
public:
    // A level of a texture.
    Surface(IUnknown* container, TextureCommon* texture, UINT face, UINT level);
    // A surface of its own; counted surfaces are the application's (the back buffer is the device's).
    Surface(std::shared_ptr<DeviceLink> link, SurfaceKind kind, UINT width, UINT height, D3DFORMAT format,
            D3DPOOL pool, bool keepMemory, std::unique_ptr<SurfaceGpu> gpu, bool counted);

    ULONG AddRef() override;
    ULONG Release() override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    SurfaceKind Kind() const { return kind_; }
    UINT Face() const { return face_; }
    UINT Level() const { return level_; }
    UINT Width() const;
    UINT Height() const;
    D3DFORMAT Format() const;
    TextureCommon* Texture() const { return texture_; }
    SurfaceGpu* Gpu() const { return gpu_.get(); }
    TextureImages* Images();

    ~Surface() override; // by Release, or by the owning texture for its levels

private:

    SurfaceKind kind_;
    IUnknown* container_ = nullptr;
    TextureCommon* texture_ = nullptr;
    UINT face_ = 0, level_ = 0;
    std::unique_ptr<ResourceTicket> ticket_;
    std::unique_ptr<TextureImages> own_;
    std::unique_ptr<SurfaceGpu> gpu_;
    ULONG refs_ = 1;
};

Surface* AsSurface(IDirect3DSurface9* surface);
