/*
 * Routes each surface call to one of two stores: the images of a texture, addressed by face and
 * level, or a single-level image set the surface owns. Whether texture_ is set makes that choice,
 * and container_ likewise decides whose reference count is used.
 */
#include "platform/d3d9/Surface.h"

Surface::Surface(IUnknown* container, TextureCommon* texture, UINT face, UINT level)
    : kind_(SurfaceKind::TextureLevel), container_(container), texture_(texture), face_(face), level_(level)
{
}

// The usage derived from the kind matters later: TextureImages::Lock refuses depth-stencil and
// render-target usage, so only plain surfaces with memory can be locked.
Surface::Surface(std::shared_ptr<DeviceLink> link, SurfaceKind kind, UINT width, UINT height, D3DFORMAT format,
                 D3DPOOL pool, bool keepMemory, std::unique_ptr<SurfaceGpu> gpu, bool counted)
    : kind_(kind), ticket_(std::make_unique<ResourceTicket>(std::move(link), pool, counted)),
      own_(std::make_unique<TextureImages>(width, height, 1, 1, format,
                                           kind == SurfaceKind::DepthStencil ? D3DUSAGE_DEPTHSTENCIL
                                           : kind == SurfaceKind::BackBuffer ? D3DUSAGE_RENDERTARGET
                                                                             : 0,
                                           pool, keepMemory)),
      gpu_(std::move(gpu))
{
}

Surface::~Surface() = default;

// Counting on the container keeps the whole texture alive while a caller holds one of its levels.
ULONG Surface::AddRef() { return container_ ? container_->AddRef() : ++refs_; }

ULONG Surface::Release()
{
    if (container_)
        return container_->Release();
    // The count is copied first because refs_ is gone after the delete.
    const ULONG left = --refs_;
    if (left == 0)
        delete this;
    return left;
}

TextureImages* Surface::Images() { return texture_ ? &texture_->Images() : own_.get(); }

UINT Surface::Width() const { return texture_ ? texture_->Images().Width(level_) : own_->Width(0); }
UINT Surface::Height() const { return texture_ ? texture_->Images().Height(level_) : own_->Height(0); }
D3DFORMAT Surface::Format() const { return texture_ ? texture_->Images().Format() : own_->Format(); }

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc)
{
    return texture_ ? texture_->Images().Desc(level_, desc) : own_->Desc(0, desc);
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
{
    return Images()->Lock(face_, texture_ ? level_ : 0, locked, rect, flags);
}

HRESULT Surface::UnlockRect()
{
    // A texture level passes its GPU side, so unlocking uploads it; an own surface passes null and
    // only ends the lock.
    return texture_ ? texture_->Images().Unlock(face_, level_, texture_->Gpu()) : own_->Unlock(0, 0, nullptr);
}

Surface* AsSurface(IDirect3DSurface9* surface) { return surface ? dynamic_cast<Surface*>(surface) : nullptr; }
