// Texture files from memory, as the texture manager hands them to the loaders: DDS, BMP and JPG as 2D
// textures in their own format and forced to 32 bits, and as cube textures; every level locked and read.

#include "fuzz/FuzzSupport.h"
#include "platform/d3d9/SurfaceFormat.h"

#include "platform/d3dx9/D3DX9Texture.h"

namespace {

void Touch(IDirect3DTexture9* t)
{
    for (DWORD level = 0; level < t->GetLevelCount(); ++level) {
        D3DSURFACE_DESC desc{};
        D3DLOCKED_RECT r{};
        if (t->GetLevelDesc(level, &desc) != D3D_OK || t->LockRect(level, &r, nullptr, D3DLOCK_READONLY) != D3D_OK)
            continue;
        const UINT rows = FormatRows(desc.Format, desc.Height); // every block format, DXT2 and DXT4 too
        volatile unsigned sum = 0;
        const auto* bits = static_cast<const std::uint8_t*>(r.pBits);
        for (UINT y = 0; y < rows; ++y)
            for (int x = 0; x < r.Pitch; ++x)
                sum = sum + bits[static_cast<std::size_t>(y) * r.Pitch + x];
        t->UnlockRect(level);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Setup();
    IDirect3DDevice9* device = g_Render.device;
    for (D3DFORMAT format : {D3DFMT_UNKNOWN, D3DFMT_A8R8G8B8}) {
        IDirect3DTexture9* t = nullptr;
        if (SUCCEEDED(D3DXCreateTextureFromFileInMemoryEx(device, data, static_cast<UINT>(size), D3DX_DEFAULT,
                                                          D3DX_DEFAULT, 0, 0, format, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                                          D3DX_DEFAULT, 0, nullptr, nullptr, &t)) &&
            t) {
            Touch(t);
            t->Release();
        }
    }
    IDirect3DCubeTexture9* cube = nullptr;
    if (SUCCEEDED(D3DXCreateCubeTextureFromFileInMemoryEx(device, data, static_cast<UINT>(size), D3DX_DEFAULT, 0, 0,
                                                          D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                                          D3DX_DEFAULT, 0, nullptr, nullptr, &cube)) &&
        cube)
        cube->Release();
    return 0;
}
