/*
 * Implements the level storage shared by 2D and cube textures and the lock cycle that feeds the
 * GPU side. A lock hands out a pointer into a level's memory, and the matching unlock passes that
 * level to TextureGpu::Upload when there is one. Texture works on face 0 and CubeTexture passes
 * its face through; both hand out cached Surface objects that lead back to the same images.
 */
#include "platform/d3d9/Texture.h"

#include "platform/d3d9/Surface.h"
#include "platform/d3d9/SurfaceFormat.h"

TextureImages::TextureImages(UINT width, UINT height, UINT faces, UINT levels, D3DFORMAT format, DWORD usage,
                             D3DPOOL pool, bool keepMemory)
    : width_(width), height_(height), faces_(faces), levels_(levels), format_(format), usage_(usage), pool_(pool),
      keepMemory_(keepMemory)
{
    // Level records exist even without memory, so range checks work the same; their byte vectors
    // then stay empty.
    images_.resize(static_cast<size_t>(faces) * levels);
    if (keepMemory_)
        for (UINT f = 0; f < faces; ++f)
            for (UINT l = 0; l < levels; ++l)
                images_[f * levels + l].bytes.assign(
                    static_cast<size_t>(FormatPitch(format, Width(l))) * FormatRows(format, Height(l)), 0);
}

UINT TextureImages::Width(UINT level) const
{
    // Shifting a 32-bit value by 32 or more is undefined, hence the guard. A side that reaches
    // zero counts as 1: width 20 gives 2 at level 3 and 1 at level 5.
    const UINT w = level < 32 ? width_ >> level : 0;
    return w ? w : 1;
}

UINT TextureImages::Height(UINT level) const
{
    const UINT h = level < 32 ? height_ >> level : 0;
    return h ? h : 1;
}

UINT TextureImages::Pitch(UINT level) const { return FormatPitch(format_, Width(level)); }

// The one range check for face and level; the callers rely on null for anything outside.
TextureImages::Level* TextureImages::Find(UINT face, UINT level)
{
    if (face >= faces_ || level >= levels_)
        return nullptr;
    return &images_[face * levels_ + level];
}

std::uint8_t* TextureImages::Bytes(UINT face, UINT level)
{
    Level* l = Find(face, level);
    return l && keepMemory_ ? l->bytes.data() : nullptr;
}

HRESULT TextureImages::Desc(UINT level, D3DSURFACE_DESC* desc) const
{
    if (!desc || level >= levels_)
        return D3DERR_INVALIDCALL;
    *desc = {};
    desc->Format = format_;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = usage_;
    desc->Pool = pool_;
    desc->Width = Width(level);
    desc->Height = Height(level);
    return D3D_OK;
}

// Allows one lock at a time per level, and changes nothing when it fails. The flags are ignored.
HRESULT TextureImages::Lock(UINT face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD)
{
    Level* l = Find(face, level);
    // Render targets and depth surfaces live only on the device side, as in Direct3D.
    if (!l || !locked || !keepMemory_ || (usage_ & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) || l->locked)
        return D3DERR_INVALIDCALL;
    size_t offset = 0;
    if (rect) {
        // The signs are tested before the casts to UINT, where a negative edge would turn into a
        // huge value. Empty rectangles are refused as well.
        if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
            static_cast<UINT>(rect->right) > Width(level) || static_cast<UINT>(rect->bottom) > Height(level))
            return D3DERR_INVALIDCALL;
        // DXT offsets count whole blocks. For DXT1, left 8 and top 4 give one pitch plus 2 * 8
        // bytes; an edge inside a block rounds down to the block's start.
        const UINT block = IsBlockCompressed(format_) ? 4 : 1;
        offset = static_cast<size_t>(rect->top / block) * Pitch(level) +
                 static_cast<size_t>(rect->left / block) * FormatUnitBytes(format_);
    }
    l->locked = true;
    locked->Pitch = static_cast<int>(Pitch(level));
    locked->pBits = l->bytes.data() + offset;
    return D3D_OK;
}

HRESULT TextureImages::Unlock(UINT face, UINT level, TextureGpu* gpu)
{
    Level* l = Find(face, level);
    if (!l || !l->locked)
        return D3DERR_INVALIDCALL;
    l->locked = false;
    // The whole level is sent even if only a rectangle was locked, because no record of the
    // rectangle is kept.
    if (gpu)
        gpu->Upload(face, level, l->bytes.data());
    return D3D_OK;
}

// ticket_ is declared before images_, so the pool is read from the parameter before its contents
// are moved out. Reordering those members would break this.
TextureCommon::TextureCommon(std::shared_ptr<DeviceLink> link, TextureImages images,
                             std::unique_ptr<TextureGpu> gpu)
    : ticket_(std::move(link), images.Pool()), images_(std::move(images)), gpu_(std::move(gpu))
{
    surfaces_.resize(static_cast<size_t>(images_.Faces()) * images_.Levels());
}

// Defined here because Surface is only forward-declared in the header, and destroying surfaces_
// needs the complete type.
TextureCommon::~TextureCommon() = default;

// Makes the surface on first request and returns the same object afterwards. The vector owns it;
// its reference calls go to the container, so no count is added here.
Surface* TextureCommon::SurfaceOf(IUnknown* container, UINT face, UINT level)
{
    if (face >= images_.Faces() || level >= images_.Levels())
        return nullptr;
    auto& s = surfaces_[face * images_.Levels() + level];
    if (!s)
        s.reset(new Surface(container, this, face, level));
    return s.get();
}

Texture::Texture(std::shared_ptr<DeviceLink> link, TextureImages images, std::unique_ptr<TextureGpu> gpu)
    : TextureCommon(std::move(link), std::move(images), std::move(gpu))
{
}

// Forget gets the base-interface pointer, while ticket_, a base class member, is still alive.
Texture::~Texture() { ticket_.Forget(static_cast<IDirect3DBaseTexture9*>(this)); }

void Texture::GenerateMipSubLevels()
{
    if (gpu_)
        gpu_->GenerateMips();
}

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) { return images_.Desc(level, desc); }

HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface)
{
    if (!surface)
        return D3DERR_INVALIDCALL;
    // An out-of-range level leaves null in the caller's pointer along with the error.
    Surface* s = SurfaceOf(this, 0, level);
    *surface = s;
    if (!s)
        return D3DERR_INVALIDCALL;
    // This reference lands on the texture, since a level surface forwards its count.
    s->AddRef();
    return D3D_OK;
}

HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
{
    return images_.Lock(0, level, locked, rect, flags);
}

HRESULT Texture::UnlockRect(UINT level) { return images_.Unlock(0, level, gpu_.get()); }

CubeTexture::CubeTexture(std::shared_ptr<DeviceLink> link, TextureImages images, std::unique_ptr<TextureGpu> gpu)
    : TextureCommon(std::move(link), std::move(images), std::move(gpu))
{
}

CubeTexture::~CubeTexture() { ticket_.Forget(static_cast<IDirect3DBaseTexture9*>(this)); }

void CubeTexture::GenerateMipSubLevels()
{
    if (gpu_)
        gpu_->GenerateMips();
}

HRESULT CubeTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) { return images_.Desc(level, desc); }

HRESULT CubeTexture::GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface)
{
    if (!surface)
        return D3DERR_INVALIDCALL;
    // A face value outside the cube, negative ones included after the cast, fails the range check
    // in SurfaceOf.
    Surface* s = SurfaceOf(this, static_cast<UINT>(face), level);
    *surface = s;
    if (!s)
        return D3DERR_INVALIDCALL;
    s->AddRef();
    return D3D_OK;
}

HRESULT CubeTexture::LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                              DWORD flags)
{
    return images_.Lock(static_cast<UINT>(face), level, locked, rect, flags);
}

HRESULT CubeTexture::UnlockRect(D3DCUBEMAP_FACES face, UINT level)
{
    return images_.Unlock(static_cast<UINT>(face), level, gpu_.get());
}

// The interface and TextureCommon are separate bases, so the concrete class is found first and the
// return converts to its shared part.
TextureCommon* AsTextureCommon(IDirect3DBaseTexture9* texture)
{
    if (!texture)
        return nullptr;
    if (auto* t = dynamic_cast<Texture*>(texture))
        return t;
    if (auto* c = dynamic_cast<CubeTexture*>(texture))
        return c;
    return nullptr;
}
