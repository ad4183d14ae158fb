/*
 * Turns image bytes from memory or disk into filled Direct3D textures and cube textures, and also
 * makes empty ones. The two path-based loaders read the whole file and hand it to the in-memory
 * loaders, which parse it into an ImageFile, settle size, levels and format in Plan, and build the
 * texel data in system memory with BuildFace. Only then is the device asked for a texture, whose
 * levels are locked, filled by CopyRows and unlocked in turn. A load clears the out pointer first
 * and sets it after the last level is filled, so a failed load leaves it null.
 */
#include "platform/d3dx9/D3DX9Texture.h"

#include "platform/d3d9/SurfaceFormat.h"
#include "platform/d3dx9/TexelConvert.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Size, level count and format after Plan has replaced the default markers; BuildFace and the
// upload loops must use the same plan, because they derive the same row sizes from it.
struct TexturePlan {
    UINT width, height, levels;
    D3DFORMAT format;
};

bool IsDefault(UINT v) { return v == 0 || v == D3DX_DEFAULT || v == D3DX_DEFAULT_NONPOW2 || v == D3DX_FROM_FILE; }

// What the caller's arguments make of the file's properties.
bool Plan(const ImageFile& img, UINT width, UINT height, UINT mipLevels, D3DFORMAT format, TexturePlan* plan)
{
    plan->width = IsDefault(width) ? img.width : width;
    plan->height = IsDefault(height) ? img.height : height;
    if (plan->width > kMaxImageEdge || plan->height > kMaxImageEdge)
        return false;
    // The limit follows the planned size, not the file's: a 256x256 file with 9 levels loaded at
    // 64x64 is held to 7.
    const UINT full = FullMipCount(plan->width, plan->height);
    if (mipLevels == D3DX_FROM_FILE)
        plan->levels = img.levels < full ? img.levels : full;
    else if (mipLevels == 0 || mipLevels == D3DX_DEFAULT)
        plan->levels = full;
    else
        plan->levels = mipLevels < full ? mipLevels : full;
    // A 24-bit format becomes X8R8G8B8 whether it came from the file or from the caller. The
    // planned format then differs from a 24-bit file's own, so BuildFace converts instead of
    // copying bytes.
    plan->format = format == D3DFMT_UNKNOWN || format == D3DFMT_FROM_FILE ? img.format : format;
    // Textures have no 24-bit format.
    if (plan->format == D3DFMT_R8G8B8)
        plan->format = D3DFMT_X8R8G8B8;
    // The planned format must be one a texture can have and one that can be encoded; the file's
    // format must be one that can be decoded.
    return IsTextureFormat(plan->format) && IsConvertibleFormat(plan->format) && IsConvertibleFormat(img.format);
}

// Compares all four channels, alpha included, on texels stored as R, G, B, A bytes. Key 0xFFFF00FF
// matches the bytes FF 00 FF FF, while 0x00FF00FF leaves that opaque magenta alone.
void ApplyColorKey(D3DCOLOR key, Bytes* rgba)
{
    for (size_t i = 0; i + 3 < rgba->size(); i += 4) {
        std::uint8_t* p = rgba->data() + i;
        const D3DCOLOR c = D3DCOLOR_ARGB(p[3], p[0], p[1], p[2]);
        if (c == key)
            std::memset(p, 0, 4);
    }
}

// Every level of one face in the planned format; the file's bytes are copied as they are where nothing
// changes, everything else goes through R, G, B, A texels.
bool BuildFace(const ImageFile& img, UINT face, const TexturePlan& plan, D3DCOLOR colorKey, std::vector<Bytes>* out)
{
    out->clear();
    Bytes rgba;
    // Whenever rw is not 0, rgba holds the texels of the level just built, ready to be halved for
    // the next one.
    UINT rw = 0, rh = 0; // size of rgba, 0 while it holds nothing
    for (UINT level = 0; level < plan.levels; ++level) {
        // A side stops at 1 while the other keeps shrinking: level 7 of a 256x64 texture is 2x1.
        const UINT w = plan.width >> level ? plan.width >> level : 1;
        const UINT h = plan.height >> level ? plan.height >> level : 1;
        // The file's levels are usable only at the file's own size. After a resize, level 0 is
        // scaled from the file's level 0 and the lower levels are halved from that.
        const bool stored = level < img.levels && plan.width == img.width && plan.height == img.height;
        // Sized for the planned format, so it is both the expected length for the straight copy
        // and the target buffer for the encoder.
        Bytes bytes(static_cast<size_t>(FormatPitch(plan.format, w)) * FormatRows(plan.format, h));
        // A colour key of 0 means no key; any other key forces each level through RGBA so that its
        // texels can be compared.
        if (stored && plan.format == img.format && colorKey == 0) {
            const Bytes& src = img.Image(face, level);
            if (src.size() != bytes.size())
                return false;
            bytes = src;
            // The copied level was never decoded, so whatever rgba holds belongs to no current
            // level; 0 makes a following generated level decode its parent first.
            rw = 0;
        } else {
            if (stored) {
                if (!DecodeToRgba(img.format, img.Image(face, level).data(), w, h, &rgba))
                    return false;
            } else if (level == 0) {
                Bytes source;
                if (!DecodeToRgba(img.format, img.Image(face, 0).data(), img.width, img.height, &source))
                    return false;
                ResizeRgba(source, img.width, img.height, w, h, &rgba);
            } else {
                // Reached when the file's chain is shorter than the plan and the parent was copied
                // as it was. For a 256x256 DXT1 file with one level, level 1 decodes level 0 here
                // and halves it; level 2 then halves level 1's RGBA texels directly, so
                // compression loss does not build up from level to level.
                if (rw == 0) {
                    const UINT pw = plan.width >> (level - 1) ? plan.width >> (level - 1) : 1;
                    const UINT ph = plan.height >> (level - 1) ? plan.height >> (level - 1) : 1;
                    if (!DecodeToRgba(plan.format, out->back().data(), pw, ph, &rgba))
                        return false;
                    rw = pw;
                    rh = ph;
                }
                Bytes half;
                HalveRgba(rgba, rw, rh, &half);
                rgba.swap(half);
            }
            rw = w;
            rh = h;
            // Keying comes before encoding and before the next halving, so a generated level
            // averages texels that are already transparent black instead of the key colour.
            if (colorKey != 0)
                ApplyColorKey(colorKey, &rgba);
            if (!EncodeFromRgba(plan.format, rgba.data(), w, h, bytes.data()))
                return false;
        }
        // Levels are appended in order, which is what makes out->back() the parent of the next
        // level.
        out->push_back(std::move(bytes));
    }
    return true;
}

// Copies a level's bytes into a locked rectangle, row by row at the lock's pitch.
void CopyRows(const D3DLOCKED_RECT& locked, const Bytes& bytes, D3DFORMAT format, UINT width, UINT height)
{
    // For block-compressed formats a row is a row of 4x4 blocks: a 16x16 DXT1 level is 4 rows of
    // 32 bytes. The lock's pitch may be wider than that, so the two offsets advance separately.
    const UINT pitch = FormatPitch(format, width), rows = FormatRows(format, height);
    auto* dst = static_cast<std::uint8_t*>(locked.pBits);
    for (UINT r = 0; r < rows; ++r)
        std::memcpy(dst + static_cast<size_t>(r) * locked.Pitch, bytes.data() + static_cast<size_t>(r) * pitch,
                    pitch);
}

// Reports the file's own size, levels and format, which can differ from those of the texture made.
// It runs after the upload, so info stays untouched when a load fails.
void FillInfo(const ImageFile& img, D3DXIMAGE_INFO* info)
{
    if (!info)
        return;
    info->Width = img.width;
    info->Height = img.height;
    info->Depth = 1;
    info->MipLevels = img.levels;
    info->Format = img.format;
    info->ResourceType = img.IsCube() ? D3DRTYPE_CUBETEXTURE : D3DRTYPE_TEXTURE;
    info->ImageFileFormat = img.fileFormat;
}

// Reads in 64 KB chunks without asking for the size beforehand. An empty file counts as read and
// gives an empty buffer.
bool ReadWholeFile(const char* path, Bytes* out)
{
    if (!path)
        return false;
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    out->clear();
    std::uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        out->insert(out->end(), chunk, chunk + n);
    // fread returns 0 both at the end and on an error, so the stream's error flag decides, and it
    // has to be read before fclose.
    const bool ok = !std::ferror(f);
    std::fclose(f);
    // The limit keeps the callers' cast of the size to UINT lossless.
    return ok && out->size() <= 0xFFFFFFFFu;
}

} // namespace

HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT dataSize, UINT width,
                                            UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format,
                                            D3DPOOL pool, DWORD, DWORD, D3DCOLOR colorKey, D3DXIMAGE_INFO* info,
                                            PALETTEENTRY*, IDirect3DTexture9** texture)
{
    if (!texture)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (!device || !data)
        return D3DERR_INVALIDCALL;
    ImageFile img;
    if (!ReadImageFile(static_cast<const std::uint8_t*>(data), dataSize, &img, nullptr))
        return D3DXERR_INVALIDDATA;
    TexturePlan plan;
    if (!Plan(img, width, height, mipLevels, format, &plan))
        return D3DXERR_INVALIDDATA;
    std::vector<Bytes> levels;
    // All levels are ready before the device is involved, so damaged data never leaves a texture
    // to release.
    if (!BuildFace(img, 0, plan, colorKey, &levels))
        return D3DXERR_INVALIDDATA;
    IDirect3DTexture9* made = nullptr;
    HRESULT hr = device->CreateTexture(plan.width, plan.height, plan.levels, usage, plan.format, pool, &made, nullptr);
    if (FAILED(hr))
        return hr;
    // Copies no more levels than both sides have: the texture may report fewer than planned, and
    // levels holds only plan.levels entries.
    const UINT count = made->GetLevelCount() < plan.levels ? made->GetLevelCount() : plan.levels;
    for (UINT l = 0; l < count; ++l) {
        D3DLOCKED_RECT locked;
        hr = made->LockRect(l, &locked, nullptr, 0);
        if (FAILED(hr)) {
            // Earlier levels are already unlocked here, so dropping the single reference is all
            // the cleanup needed.
            made->Release();
            return hr;
        }
        CopyRows(locked, levels[l], plan.format, plan.width >> l ? plan.width >> l : 1,
                 plan.height >> l ? plan.height >> l : 1);
        made->UnlockRect(l);
    }
    FillInfo(img, info);
    *texture = made;
    return D3D_OK;
}

// A null path, a missing file and a read error all give D3DERR_NOTFOUND; later failures keep the
// in-memory loader's codes. The buffer lives until that call returns.
HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice9* device, const char* path, UINT width, UINT height,
                                     UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                     DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* info,
                                     PALETTEENTRY* palette, IDirect3DTexture9** texture)
{
    if (!texture)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    Bytes bytes;
    if (!ReadWholeFile(path, &bytes))
        return D3DERR_NOTFOUND;
    return D3DXCreateTextureFromFileInMemoryEx(device, bytes.data(), static_cast<UINT>(bytes.size()), width, height,
                                               mipLevels, usage, format, pool, filter, mipFilter, colorKey, info,
                                               palette, texture);
}

// Works like the 2D loader but builds all six faces before creating anything. The one size stands
// for both width and height, and a file that is not a cube is refused as invalid data.
HRESULT D3DXCreateCubeTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT dataSize,
                                                UINT size, UINT mipLevels, DWORD usage, D3DFORMAT format,
                                                D3DPOOL pool, DWORD, DWORD, D3DCOLOR colorKey,
                                                D3DXIMAGE_INFO* info, PALETTEENTRY*,
                                                IDirect3DCubeTexture9** texture)
{
    if (!texture)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (!device || !data)
        return D3DERR_INVALIDCALL;
    ImageFile img;
    if (!ReadImageFile(static_cast<const std::uint8_t*>(data), dataSize, &img, nullptr) || !img.IsCube())
        return D3DXERR_INVALIDDATA;
    TexturePlan plan;
    if (!Plan(img, size, size, mipLevels, format, &plan))
        return D3DXERR_INVALIDDATA;
    std::vector<Bytes> faces[6];
    for (UINT f = 0; f < 6; ++f)
        if (!BuildFace(img, f, plan, colorKey, &faces[f]))
            return D3DXERR_INVALIDDATA;
    IDirect3DCubeTexture9* made = nullptr;
    HRESULT hr = device->CreateCubeTexture(plan.width, plan.levels, usage, plan.format, pool, &made, nullptr);
    if (FAILED(hr))
        return hr;
    const UINT count = made->GetLevelCount() < plan.levels ? made->GetLevelCount() : plan.levels;
    for (UINT f = 0; f < 6; ++f)
        for (UINT l = 0; l < count; ++l) {
            // Direct3D numbers the cube faces 0 to 5 as +X, -X, +Y, -Y, +Z, -Z, the order in which
            // a DDS file stores them, so the index converts directly.
            const auto face = static_cast<D3DCUBEMAP_FACES>(f);
            D3DLOCKED_RECT locked;
            hr = made->LockRect(face, l, &locked, nullptr, 0);
            if (FAILED(hr)) {
                made->Release();
                return hr;
            }
            const UINT edge = plan.width >> l ? plan.width >> l : 1;
            CopyRows(locked, faces[f][l], plan.format, edge, edge);
            made->UnlockRect(face, l);
        }
    FillInfo(img, info);
    *texture = made;
    return D3D_OK;
}

HRESULT D3DXCreateCubeTextureFromFileExA(IDirect3DDevice9* device, const char* path, UINT size, UINT mipLevels,
                                         DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                         DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* info,
                                         PALETTEENTRY* palette, IDirect3DCubeTexture9** texture)
{
    if (!texture)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    Bytes bytes;
    if (!ReadWholeFile(path, &bytes))
        return D3DERR_NOTFOUND;
    return D3DXCreateCubeTextureFromFileInMemoryEx(device, bytes.data(), static_cast<UINT>(bytes.size()), size,
                                                   mipLevels, usage, format, pool, filter, mipFilter, colorKey, info,
                                                   palette, texture);
}

// No file is involved, so a default size becomes 256 and both level markers become 0, which
// CreateTexture takes as the full chain. The device's result is returned unchanged.
HRESULT D3DXCreateTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT mipLevels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture)
{
    if (!texture)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (!device)
        return D3DERR_INVALIDCALL;
    width = IsDefault(width) ? 256 : width;
    height = IsDefault(height) ? 256 : height;
    if (mipLevels == D3DX_DEFAULT || mipLevels == D3DX_FROM_FILE)
        mipLevels = 0;
    return device->CreateTexture(width, height, mipLevels, usage, format, pool, texture, nullptr);
}

// Same defaults as D3DXCreateTexture, with one edge length for all faces.
HRESULT D3DXCreateCubeTexture(IDirect3DDevice9* device, UINT size, UINT mipLevels, DWORD usage, D3DFORMAT format,
                              D3DPOOL pool, IDirect3DCubeTexture9** texture)
{
    if (!texture)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (!device)
        return D3DERR_INVALIDCALL;
    size = IsDefault(size) ? 256 : size;
    if (mipLevels == D3DX_DEFAULT || mipLevels == D3DX_FROM_FILE)
        mipLevels = 0;
    return device->CreateCubeTexture(size, mipLevels, usage, format, pool, texture, nullptr);
}
