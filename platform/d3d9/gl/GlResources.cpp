/*
 * Finds the GL objects behind Direct3D interface pointers. Each function narrows its pointer to
 * the GL class with dynamic_cast, and a null pointer or an object of another backend ends in an
 * empty name, null, false or no action, so callers need not check the backend first.
 */
#include "platform/d3d9/gl/GlResources.h"

#include "platform/d3d9/gl/GlBuffers.h"
#include "platform/d3d9/gl/GlDevice.h"
#include "platform/d3d9/gl/GlTextures.h"

GlTextureName GetGlTexture(IDirect3DBaseTexture9* texture)
{
    TextureCommon* t = AsTextureCommon(texture);
    auto* gpu = t ? dynamic_cast<GlTextureGpu*>(t->Gpu()) : nullptr;
    // Valid() also turns away a texture whose GL allocation failed, so a nonzero target comes only
    // with a nonzero name.
    if (!gpu || !gpu->Valid())
        return {};
    return {gpu->Name(), gpu->Target()};
}

unsigned GetGlBuffer(IDirect3DVertexBuffer9* buffer)
{
    VertexBuffer* b = AsVertexBuffer(buffer);
    auto* gpu = b ? dynamic_cast<GlBufferGpu*>(b->Store().Gpu()) : nullptr;
    return gpu ? gpu->Name() : 0;
}

unsigned GetGlBuffer(IDirect3DIndexBuffer9* buffer)
{
    IndexBuffer* b = AsIndexBuffer(buffer);
    auto* gpu = b ? dynamic_cast<GlBufferGpu*>(b->Store().Gpu()) : nullptr;
    return gpu ? gpu->Name() : 0;
}

bool IsGlDevice(IDirect3DDevice9* device) { return device && dynamic_cast<GlDevice*>(device); }

void SetGlEffectPass(IDirect3DDevice9* device, GlEffectPass* pass)
{
    if (auto* d = device ? dynamic_cast<GlDevice*>(device) : nullptr)
        d->SetEffectPass(pass);
}

GlDrawPath* GetGlDrawPath(IDirect3DDevice9* device)
{
    auto* d = device ? dynamic_cast<GlDevice*>(device) : nullptr;
    return d ? d->DrawPath() : nullptr;
}

void MakeGlDeviceCurrent(IDirect3DDevice9* device)
{
    if (auto* d = device ? dynamic_cast<GlDevice*>(device) : nullptr)
        d->MakeCurrent();
}

bool ReadGlWindowPixels(IDirect3DDevice9* device, std::vector<std::uint32_t>* pixels, int* width, int* height)
{
    auto* d = device ? dynamic_cast<GlDevice*>(device) : nullptr;
    // The chain stops at the first null, so ReadWindowPixels runs only with a GL device and three
    // places to write to.
    return d && pixels && width && height && d->ReadWindowPixels(pixels, width, height);
}
