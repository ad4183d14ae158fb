#pragma once
// The GL side of textures and of surfaces of their own (renderbuffers, colour buffers).

#include "platform/d3d9/Surface.h"
#include "platform/d3d9/gl/GlContext.h"

#include <memory>

struct GlPixelFormat {
    unsigned internalFormat = 0;
    unsigned format = 0; // 0 for compressed formats
    unsigned type = 0;
    bool compressed = false;
    int swizzle[4] = {0, 0, 0, 0}; // 0: identity
    bool decodeDxt = false;        // DXT held as RGBA8, decoded on the CPU at upload (no S3TC)
};

// False for formats the backend cannot hold.
bool GetGlPixelFormat(D3DFORMAT format, GlPixelFormat* out);

class GlTextureGpu final : public TextureGpu {
public:
    // Allocates every level (and face) of the texture; check Valid().
    GlTextureGpu(std::shared_ptr<GlContext> context, bool cube, const TextureImages& images);
    ~GlTextureGpu() override;
    bool Valid() const { return name_ != 0; }
    void Upload(UINT face, UINT level, const std::uint8_t* bytes) override;
    void GenerateMips() override;
    unsigned Name() const { return name_; }
    unsigned Target() const { return target_; }
    // GL target of one face (the texture target for a 2D texture).
    unsigned FaceTarget(UINT face) const;

private:
    std::shared_ptr<GlContext> context_;
    unsigned name_ = 0;
    unsigned target_ = 0;
    UINT width_, height_;
    D3DFORMAT d3dFormat_;
    GlPixelFormat format_;
};

class GlRenderbuffer final : public SurfaceGpu {
public:
    GlRenderbuffer(std::shared_ptr<GlContext> context, unsigned internalFormat, UINT width, UINT height);
    ~GlRenderbuffer() override;
    unsigned Name() const { return name_; }

private:
    std::shared_ptr<GlContext> context_;
    unsigned name_ = 0;
};

// A colour surface of its own (the back buffer) held as a one-level 2D texture, so copies out of it can
// sample it.
class GlColorBuffer final : public SurfaceGpu {
public:
    GlColorBuffer(std::shared_ptr<GlContext> context, unsigned internalFormat, UINT width, UINT height);
    ~GlColorBuffer() override;
    unsigned Name() const { return name_; }

private:
    std::shared_ptr<GlContext> context_;
    unsigned name_ = 0;
};

// The GL 2D texture a colour surface can be sampled from at level 0 (a texture's top level or a colour
// buffer); 0 for other surfaces.
unsigned GlSampleableTexture(Surface* surface);

// Attaches a colour surface (texture level or renderbuffer) to GL_COLOR_ATTACHMENT0 of the bound framebuffer
// target; false for a surface that cannot be a target.
bool AttachGlColor(unsigned framebufferTarget, Surface* surface);
