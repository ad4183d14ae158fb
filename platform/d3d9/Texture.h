#pragma once
// Textures and cube textures of both backends. Levels keep their bytes in memory where they can be locked;
// a backend's GPU side (none on the null backend) receives each level as it is unlocked.

#include "platform/d3d9/DeviceBase.h"

#include <cstdint>
#include <memory>
#include <vector>

class Surface;

// The backend's copy of a texture: level bytes arrive whole, top row first.
class TextureGpu {
public:
    virtual ~TextureGpu() = default;
    virtual void Upload(UINT face, UINT level, const std::uint8_t* bytes) = 0;
    virtual void GenerateMips() = 0;
};

// Faces x levels of one format, with the lock bookkeeping.
class TextureImages {
public:
    TextureImages(UINT width, UINT height, UINT faces, UINT levels, D3DFORMAT format, DWORD usage, D3DPOOL pool,
                  bool keepMemory);

    UINT Levels() const { return levels_; }
    UINT Faces() const { return faces_; }
    D3DFORMAT Format() const { return format_; }
    DWORD Usage() const { return usage_; }
    D3DPOOL Pool() const { return pool_; }
    UINT Width(UINT level) const;
    UINT Height(UINT level) const;
    UINT Pitch(UINT level) const;
    bool HasMemory() const { return keepMemory_; }
    // Bytes of a level, null without memory or for a level or face out of range.
    std::uint8_t* Bytes(UINT face, UINT level);

    HRESULT Desc(UINT level, D3DSURFACE_DESC* desc) const;
    HRESULT Lock(UINT face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    HRESULT Unlock(UINT face, UINT level, TextureGpu* gpu);

private:
    struct Level {
        std::vector<std::uint8_t> bytes;
        bool locked = false;
    };
    Level* Find(UINT face, UINT level);

    UINT width_, height_, faces_, levels_;
    D3DFORMAT format_;
    DWORD usage_;
    D3DPOOL pool_;
    bool keepMemory_;
    std::vector<Level> images_; // face-major
};

// What the device needs to know about a texture it binds or renders into.
class TextureCommon {
public:
    TextureImages& Images() { return images_; }
    TextureGpu* Gpu() { return gpu_.get(); }
    DeviceLink* Link() const { return ticket_.Link(); }

protected:
    TextureCommon(std::shared_ptr<DeviceLink> link, TextureImages images, std::unique_ptr<TextureGpu> gpu);
    ~TextureCommon();
    Surface* SurfaceOf(IUnknown* container, UINT face, UINT level);

    ResourceTicket ticket_;
    TextureImages images_;
    std::unique_ptr<TextureGpu> gpu_;
    std::vector<std::unique_ptr<Surface>> surfaces_; // made on first request, face-major
};

class Texture final : public RefCounted<IDirect3DTexture9>, public TextureCommon {
public:
    Texture(std::shared_ptr<DeviceLink> link, TextureImages images, std::unique_ptr<TextureGpu> gpu);

    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override { return images_.Levels(); }
    void GenerateMipSubLevels() override;
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;

private:
    ~Texture() override;
};

class CubeTexture final : public RefCounted<IDirect3DCubeTexture9>, public TextureCommon {
public:
    CubeTexture(std::shared_ptr<DeviceLink> link, TextureImages images, std::unique_ptr<TextureGpu> gpu);

    D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
    DWORD GetLevelCount() override { return images_.Levels(); }
    void GenerateMipSubLevels() override;
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                     DWORD flags) override;
    HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override;

private:
    ~CubeTexture() override;
};

// The shared part of a texture object of either kind, or null for anything else.
TextureCommon* AsTextureCommon(IDirect3DBaseTexture9* texture);
