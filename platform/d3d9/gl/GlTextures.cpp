/*
 * Creates GL storage for Direct3D textures and surfaces, uploads texels into it and hands it out
 * for sampling or as a colour target. GetGlPixelFormat picks the GL layout, which GlTextureGpu
 * keeps and uses for both the allocation and each later Upload. Constructors and uploads work on
 * the context that is already current, while destructors make their own context current before
 * deleting. GlSampleableTexture and AttachGlColor find out which class backs a surface and use its
 * GL name.
 */
#include "platform/d3d9/gl/GlTextures.h"

#include "platform/d3d9/DxtDecoder.h"
#include "platform/d3d9/SurfaceFormat.h"

#include <epoxy/gl.h>

#include <vector>

// Writes out only on success. An empty swizzle leaves four zeros, which the GlTextureGpu
// constructor takes as no swizzle at all.
bool GetGlPixelFormat(D3DFORMAT f, GlPixelFormat* out)
{
    GlPixelFormat p;
    switch (f) {
    // Direct3D's 32-bit formats are B, G, R, A bytes in memory.
    case D3DFMT_A8R8G8B8: p = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, false, {}}; break;
    // The X byte has no defined content, so alpha is made to read as 1 instead of whatever was
    // stored.
    case D3DFMT_X8R8G8B8: p = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, false, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}}; break;
    case D3DFMT_A8B8G8R8: p = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, false, {}}; break;
    case D3DFMT_X8B8G8R8: p = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, false, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}}; break;
    // The packed type takes red from the top five bits, as Direct3D does, so the order is GL_RGB
    // here: 0xF800 is pure red.
    case D3DFMT_R5G6B5: p = {GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, false, {}}; break;
    // The _REV type puts the first component, blue, in the lowest bits and alpha in bit 15, so
    // 0xFC00 is opaque red.
    case D3DFMT_A1R5G5B5: p = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, false, {}}; break;
    case D3DFMT_X1R5G5B5:
        p = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, false, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}};
        break;
    case D3DFMT_A4R4G4B4: p = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, false, {}}; break;
    case D3DFMT_X4R4G4B4:
        p = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, false, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}};
        break;
    // The one channel is repeated into green and blue: a byte of 255 samples as (1, 1, 1, 1) and a
    // byte of 0 as (0, 0, 0, 1).
    case D3DFMT_L8: p = {GL_R8, GL_RED, GL_UNSIGNED_BYTE, false, {GL_RED, GL_RED, GL_RED, GL_ONE}}; break;
    // The stored byte lands in red and is moved to alpha; colour reads as 0.
    case D3DFMT_A8: p = {GL_R8, GL_RED, GL_UNSIGNED_BYTE, false, {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED}}; break;
    case D3DFMT_DXT1: p = {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, true, {}}; break;
    // DXT2 and DXT3 share one block layout and differ only in premultiplied colour, which GL does
    // not track. The same holds for DXT4 and DXT5.
    case D3DFMT_DXT2:
    case D3DFMT_DXT3: p = {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, true, {}}; break;
    case D3DFMT_DXT4:
    case D3DFMT_DXT5: p = {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, true, {}}; break;
    default: return false;
    }
    // Replacing the whole entry also clears compressed, so allocation takes the glTexImage2D path
    // and Upload the decoding one.
    if (p.compressed && !epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc"))
        p = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, false, {}, true};
    *out = p;
    return true;
}

GlTextureGpu::GlTextureGpu(std::shared_ptr<GlContext> context, bool cube, const TextureImages& images)
    : context_(std::move(context)), target_(cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D), width_(images.Width(0)),
      height_(images.Height(0)), d3dFormat_(images.Format())
{
    // An unsupported format leaves name_ at 0, which Upload, GenerateMips and the destructor treat
    // as nothing to do.
    if (!GetGlPixelFormat(images.Format(), &format_))
        return;
    while (glGetError() != GL_NO_ERROR) {
    } // only this allocation's errors count below
    glGenTextures(1, &name_);
    glBindTexture(target_, name_);
    glTexParameteri(target_, GL_TEXTURE_BASE_LEVEL, 0);
    // GL's default maximum is level 1000, and with a mipmapping filter a shorter chain would count
    // as incomplete. Four levels give a maximum of 3.
    glTexParameteri(target_, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(images.Levels()) - 1);
    glTexParameteri(target_, GL_TEXTURE_MIN_FILTER, images.Levels() > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(target_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // GL_ZERO is itself 0, so the A8 swizzle starts with zeros; only all four together tell it
    // from the identity.
    if ((format_.swizzle[0] | format_.swizzle[1] | format_.swizzle[2] | format_.swizzle[3]) != 0) {
        glTexParameteri(target_, GL_TEXTURE_SWIZZLE_R, format_.swizzle[0]);
        glTexParameteri(target_, GL_TEXTURE_SWIZZLE_G, format_.swizzle[1]);
        glTexParameteri(target_, GL_TEXTURE_SWIZZLE_B, format_.swizzle[2]);
        glTexParameteri(target_, GL_TEXTURE_SWIZZLE_A, format_.swizzle[3]);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (UINT face = 0; face < images.Faces(); ++face)
        for (UINT level = 0; level < images.Levels(); ++level) {
            const GLsizei w = static_cast<GLsizei>(images.Width(level));
            const GLsizei h = static_cast<GLsizei>(images.Height(level));
            if (format_.compressed) {
                // GL rejects a size that does not match the format and dimensions. An 8 x 8 DXT1
                // level is four blocks of 8 bytes, 32 in all.
                const GLsizei size =
                    static_cast<GLsizei>(FormatPitch(images.Format(), w) * FormatRows(images.Format(), h));
                glCompressedTexImage2D(FaceTarget(face), static_cast<GLint>(level), format_.internalFormat, w, h, 0,
                                       size, nullptr);
            } else {
                glTexImage2D(FaceTarget(face), static_cast<GLint>(level), static_cast<GLint>(format_.internalFormat),
                             w, h, 0, format_.format, format_.type, nullptr);
            }
        }
    // One check covers every face and level: if any allocation failed, the whole texture is given
    // up and Valid() turns false.
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &name_);
        name_ = 0;
    }
}

GlTextureGpu::~GlTextureGpu()
{
    if (name_) {
        // Texture names belong to a context, so deleting with another one current could hit an
        // unrelated texture.
        context_->MakeCurrent();
        glDeleteTextures(1, &name_);
    }
}

unsigned GlTextureGpu::FaceTarget(UINT face) const
{
    // The six face targets are consecutive values in Direct3D's own face order, so face 2 is
    // positive Y in both.
    return target_ == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : target_;
}

// The level's first row goes to t = 0, so Direct3D's texture coordinates address it unchanged.
void GlTextureGpu::Upload(UINT face, UINT level, const std::uint8_t* bytes)
{
    if (!name_ || !bytes)
        return;
    // Sizes halve per level, rounding down but not below 1: a 16 x 4 texture at level 3 shifts to
    // 2 x 0 and becomes 2 x 1.
    UINT w = width_ >> level, h = height_ >> level;
    w = w ? w : 1;
    h = h ? h : 1;
    glBindTexture(target_, name_);
    // Rows are read as following each other without padding; GL's default alignment of 4 would
    // skip a byte after a three-texel L8 row.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (format_.decodeDxt) {
        std::vector<std::uint8_t> rgba(static_cast<size_t>(w) * h * 4);
        DecodeDxtLevel(d3dFormat_, bytes, w, h, rgba.data());
        glTexSubImage2D(FaceTarget(face), static_cast<GLint>(level), 0, 0, static_cast<GLsizei>(w),
                        static_cast<GLsizei>(h), format_.format, format_.type, rgba.data());
    } else if (format_.compressed) {
        const GLsizei size = static_cast<GLsizei>(FormatPitch(d3dFormat_, w) * FormatRows(d3dFormat_, h));
        glCompressedTexSubImage2D(FaceTarget(face), static_cast<GLint>(level), 0, 0, static_cast<GLsizei>(w),
                                  static_cast<GLsizei>(h), format_.internalFormat, size, bytes);
    } else {
        glTexSubImage2D(FaceTarget(face), static_cast<GLint>(level), 0, 0, static_cast<GLsizei>(w),
                        static_cast<GLsizei>(h), format_.format, format_.type, bytes);
    }
}

void GlTextureGpu::GenerateMips()
{
    // Block-compressed textures, including those decoded to RGBA8, keep the levels Upload gave
    // them.
    if (!name_ || format_.compressed || format_.decodeDxt)
        return;
    glBindTexture(target_, name_);
    // Rebuilds the levels below the top one from level 0, overwriting what was uploaded there.
    glGenerateMipmap(target_);
}

GlRenderbuffer::GlRenderbuffer(std::shared_ptr<GlContext> context, unsigned internalFormat, UINT width,
                               UINT height)
    : context_(std::move(context))
{
    glGenRenderbuffers(1, &name_);
    glBindRenderbuffer(GL_RENDERBUFFER, name_);
    glRenderbufferStorage(GL_RENDERBUFFER, internalFormat, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
}

GlRenderbuffer::~GlRenderbuffer()
{
    context_->MakeCurrent();
    glDeleteRenderbuffers(1, &name_);
}

GlColorBuffer::GlColorBuffer(std::shared_ptr<GlContext> context, unsigned internalFormat, UINT width, UINT height)
    : context_(std::move(context))
{
    glGenTextures(1, &name_);
    glBindTexture(GL_TEXTURE_2D, name_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // The texture has one level only, so the chain must end at 0 to be complete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // With no source data the contents are undefined until the first clear or draw.
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), static_cast<GLsizei>(width),
                 static_cast<GLsizei>(height), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
}

GlColorBuffer::~GlColorBuffer()
{
    context_->MakeCurrent();
    glDeleteTextures(1, &name_);
}

unsigned GlSampleableTexture(Surface* surface)
{
    if (!surface)
        return 0;
    if (surface->Kind() == SurfaceKind::TextureLevel) {
        auto* gpu = dynamic_cast<GlTextureGpu*>(surface->Texture()->Gpu());
        // Cube textures and lower levels give 0, because a caller sampling level 0 of a 2D texture
        // would read a different image.
        return gpu && gpu->Valid() && gpu->Target() == GL_TEXTURE_2D && surface->Level() == 0 ? gpu->Name() : 0;
    }
    auto* buffer = dynamic_cast<GlColorBuffer*>(surface->Gpu());
    return buffer ? buffer->Name() : 0;
}

bool AttachGlColor(unsigned framebufferTarget, Surface* surface)
{
    if (!surface)
        return false;
    if (surface->Kind() == SurfaceKind::TextureLevel) {
        auto* gpu = dynamic_cast<GlTextureGpu*>(surface->Texture()->Gpu());
        if (!gpu || !gpu->Valid())
            return false;
        // FaceTarget yields GL_TEXTURE_2D or the cube face, so one call serves both kinds.
        glFramebufferTexture2D(framebufferTarget, GL_COLOR_ATTACHMENT0, gpu->FaceTarget(surface->Face()), gpu->Name(),
                               static_cast<GLint>(surface->Level()));
        return true;
    }
    if (auto* buffer = dynamic_cast<GlColorBuffer*>(surface->Gpu())) {
        glFramebufferTexture2D(framebufferTarget, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, buffer->Name(), 0);
        return true;
    }
    auto* rb = dynamic_cast<GlRenderbuffer*>(surface->Gpu());
    // Depth surfaces are refused here by their kind, which keeps depth storage off the colour
    // attachment.
    if (!rb || surface->Kind() == SurfaceKind::DepthStencil)
        return false;
    glFramebufferRenderbuffer(framebufferTarget, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb->Name());
    return true;
}
