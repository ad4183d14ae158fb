/*
 * Keeps loaded textures in a fixed table of parallel arrays, where a non-null pointer marks a slot
 * as used and its counter says how many users it has. Loading decodes a file and takes the first
 * empty slot with a count of one; releasing counts down and empties the slot at zero. The two
 * Create methods work outside the table on textures their callers own, writing texels straight
 * into level 0.
 */
#include "engine/TextureManager.h"

#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/DebugLog.h"
#include "engine/FileManager.h"
#include "engine/NameTables.h"
#include "platform/d3dx9/D3DX9Texture.h"

#include <cstring>
#include <new>
#include <vector>

namespace {

// The arguments are passed in the order id, count, name, so a format given here must use its
// placeholders in that order.
void LogSlot(const char* format, int id, int count, const char* name)
{
    const LogArg args[] = {{LogArg::Int, id, nullptr}, {LogArg::Int, count, nullptr}, {LogArg::Text, 0, name}};
    char line[kDebugLineSize];
    FormatLogLine(line, sizeof line, format, args, 3);
    WriteDebugLog(line);
}

bool Is32BitTexels(D3DFORMAT f) { return f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8; }

// Clamps before the narrowing cast, which would otherwise wrap: 200 with factor 1.5 gives about
// 300 and is stored as 255. Fractions are cut off, not rounded.
std::uint8_t Scale(std::uint8_t value, float factor)
{
    const float v = static_cast<float>(value) / 255.0f * factor * 255.0f;
    return static_cast<std::uint8_t>(v <= 0.0f ? 0 : v >= 255.0f ? 255 : static_cast<int>(v));
}

// Values outside 0..1 are clamped and fractions cut off: 0.5 gives 127.5 and is stored as 127.
std::uint8_t ToByte(float v)
{
    const float s = v * 255.0f;
    return static_cast<std::uint8_t>(s <= 0.0f ? 0 : s >= 255.0f ? 255 : static_cast<int>(s));
}

// The whole file of the Textures archive or the loose tree, or false.
bool ReadTextureFile(const char* name, std::vector<std::uint8_t>* bytes)
{
    std::uint32_t size = 0;
    FileHandle h = g_Files.Open(name, kFileKindTextures, &size);
    if (h == -1)
        h = g_Files.Open(name, kFileKindBinary, &size);
    if (h == -1)
        return false;
    // The size comes from the file, so a failed allocation is treated as a failed read, and the
    // handle is closed before returning.
    try {
        bytes->resize(size);
    } catch (const std::bad_alloc&) {
        g_Files.Close(h);
        return false;
    }
    // An empty file and a short read both count as failure, so the decoder is given only whole
    // files.
    const bool read = size > 0 && g_Files.Read(bytes->data(), 1, size, h) == size;
    g_Files.Close(h);
    return read;
}

} // namespace

// Forgets the pointers without releasing them. Slots in use have to go through ReleaseAllTextures
// first, or their textures leak.
void CTextureManager::Clear()
{
    std::memset(names, 0, sizeof names);
    for (int i = 0; i < kMaxTextures; ++i) {
        textures[i] = nullptr;
        references[i] = 0;
    }
}

int CTextureManager::FindTexture(const char* name) const
{
    if (!name)
        return -1;
    for (int i = 0; i < kMaxTextures; ++i)
        if (textures[i] && StringsEqual(names[i], name))
            return i;
    return -1;
}

IDirect3DTexture9* CTextureManager::GetTexture(int id) const
{
    return id >= 0 && id < kMaxTextures ? textures[id] : nullptr;
}

int CTextureManager::LoadTexture(IDirect3DDevice9* device, const char* name, UINT mipLevels, D3DPOOL pool)
{
    // A name the table cannot hold whole would never be found again.
    if (!device || !name || std::strlen(name) >= static_cast<size_t>(kNameSize))
        return -1;
    char file[kNameSize];
    std::strcpy(file, name);
    // Chosen before the extension is swapped, so a ".bmp" name asks for 16-bit R5G6B5 even when
    // its ".jpg" twin is the file read.
    const D3DFORMAT format = std::strstr(file, ".bmp") ? D3DFMT_R5G6B5 : D3DFMT_UNKNOWN;
    if (g_BmpToJpg)
        if (char* bmp = std::strstr(file, ".bmp")) {
            // "road.bmp" becomes "road.jpg". The new extension is as long as the old, so the
            // buffer still fits, and whatever followed it is cut off.
            std::memcpy(bmp, ".jpg", 4);
            bmp[4] = '\0';
        }

    IDirect3DTexture9* texture = nullptr;
    HRESULT hr;
    if (g_FileManager) {
        std::vector<std::uint8_t> bytes;
        if (!ReadTextureFile(file, &bytes))
            return -1;
        hr = D3DXCreateTextureFromFileInMemoryEx(device, bytes.data(), static_cast<UINT>(bytes.size()), D3DX_DEFAULT,
                                                 D3DX_DEFAULT, mipLevels, 0, format, pool, D3DX_DEFAULT,
                                                 D3DX_DEFAULT, 0, nullptr, nullptr, &texture);
    } else {
        if (!IsSafeLoosePath(file))
            return -1;
        hr = D3DXCreateTextureFromFileExA(device, file, D3DX_DEFAULT, D3DX_DEFAULT, mipLevels, 0, format, pool,
                                          D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &texture);
    }
    if (FAILED(hr) || !texture)
        return -1;
    for (int i = 0; i < kMaxTextures; ++i)
        if (!textures[i]) {
            // Stored under the name the caller asked for, not the ".jpg" one, so FindTexture
            // matches the same request next time. The length check at the top makes this copy fit.
            std::strcpy(names[i], name);
            textures[i] = texture;
            references[i] = 1;
            return i;
        }
    // The table is full, so the new texture has no owner and must be released here.
    texture->Release();
    return -1;
}

// The slot must be in use, as the pointer is not checked. Clearing the pointer is what makes the
// slot free for LoadTexture.
void CTextureManager::FreeSlot(int id)
{
    textures[id]->Release();
    textures[id] = nullptr;
    references[id] = 0;
    names[id][0] = '\0';
}

void CTextureManager::ReleaseTexture(int id)
{
    if (!InUse(id))
        return;
    // A texture with no references left to give is logged and kept, so the counter does not go
    // below zero.
    if (references[id] <= 0) {
        LogSlot("Texture reference counter in use! (ID: %d; REF: %d; Name: %s", id, 0, names[id]);
        return;
    }
    if (--references[id] == 0)
        FreeSlot(id);
}

void CTextureManager::ReleaseTextureByName(const char* name)
{
    if (!name)
        return;
    for (int i = 0; i < kMaxTextures; ++i) {
        if (!textures[i] || !StringsEqual(names[i], name))
            continue;
        if (references[i] <= 0) {
            LogSlot("Texture reference counter in use! (ID: %d; REF: %d; Name: %s", i, 0, names[i]);
            return;
        }
        if (--references[i] == 0) {
            FreeSlot(i);
            return;
        }
    }
}

// Frees each used slot whatever its count, so ids still kept by others are stale afterwards. Every
// slot found in use is logged with its remaining count.
void CTextureManager::ReleaseAllTextures()
{
    WriteDebugLog("\tCTextureManager::ReleaseAllTextures() start...");
    for (int i = 0; i < kMaxTextures; ++i)
        if (textures[i]) {
            LogSlot("\t\tTexture lost! (ID: %d; REF: %d; Name: %s", i, references[i], names[i]);
            FreeSlot(i);
        }
    WriteDebugLog("\tCTextureManager::ReleaseAllTextures() done!");
}

void CTextureManager::CreateColorTexture(IDirect3DTexture9** texture, const float colour[4], int size)
{
    if (!texture || !colour)
        return;
    if (!*texture) {
        if (size <= 0)
            return;
        D3DXCreateTexture(g_Render.device, static_cast<UINT>(size), static_cast<UINT>(size), 1, 0, D3DFMT_A8R8G8B8,
                          D3DPOOL_MANAGED, texture);
        if (!*texture)
            return;
    }
    // Filled over the texture's own size, whatever size the caller passed for a texture already there.
    D3DSURFACE_DESC desc;
    if (FAILED((*texture)->GetLevelDesc(0, &desc)) || !Is32BitTexels(desc.Format))
        return;
    D3DLOCKED_RECT locked;
    if (FAILED((*texture)->LockRect(0, &locked, nullptr, 0)))
        return;
    // An A8R8G8B8 texel lies in memory as blue, green, red, alpha, while colour is given as r, g,
    // b, a.
    const std::uint8_t texel[4] = {ToByte(colour[2]), ToByte(colour[1]), ToByte(colour[0]), ToByte(colour[3])};
    for (UINT y = 0; y < desc.Height; ++y) {
        // Rows are stepped by Pitch, which may be larger than Width * 4.
        std::uint8_t* row = static_cast<std::uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch;
        for (UINT x = 0; x < desc.Width; ++x)
            std::memcpy(row + x * 4, texel, 4);
    }
    (*texture)->UnlockRect(0);
}

void CTextureManager::CreateTintedTexture(IDirect3DTexture9* source, IDirect3DTexture9** copy, const float factor[4])
{
    if (!source || !copy || !factor)
        return;
    D3DSURFACE_DESC desc;
    if (FAILED(source->GetLevelDesc(0, &desc)) || !Is32BitTexels(desc.Format))
        return;
    if (!*copy) {
        D3DXCreateTexture(g_Render.device, desc.Width, desc.Height, 0, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8,
                          D3DPOOL_MANAGED, copy);
        if (!*copy)
            return;
    }
    // The loop below runs over the source's size on both textures, so an existing copy of another
    // size or texel width would be written out of bounds.
    D3DSURFACE_DESC target;
    if (FAILED((*copy)->GetLevelDesc(0, &target)) || !Is32BitTexels(target.Format) || target.Width != desc.Width ||
        target.Height != desc.Height)
        return;
    D3DLOCKED_RECT from, to;
    if (FAILED(source->LockRect(0, &from, nullptr, D3DLOCK_READONLY)))
        return;
    // The source is already locked here and has to be unlocked on this way out too.
    if (FAILED((*copy)->LockRect(0, &to, nullptr, 0))) {
        source->UnlockRect(0);
        return;
    }
    // The fourth byte of an X8R8G8B8 texel carries no meaning, so such a source counts as fully
    // opaque before the alpha factor is applied.
    const bool opaqueSource = desc.Format == D3DFMT_X8R8G8B8;
    for (UINT y = 0; y < desc.Height; ++y) {
        const std::uint8_t* s = static_cast<const std::uint8_t*>(from.pBits) + static_cast<size_t>(y) * from.Pitch;
        std::uint8_t* d = static_cast<std::uint8_t*>(to.pBits) + static_cast<size_t>(y) * to.Pitch;
        for (UINT x = 0; x < desc.Width; ++x) {
            // Texel bytes run b, g, r and factor runs r, g, b, hence the indices 2, 1, 0.
            d[x * 4 + 0] = Scale(s[x * 4 + 0], factor[2]);
            d[x * 4 + 1] = Scale(s[x * 4 + 1], factor[1]);
            d[x * 4 + 2] = Scale(s[x * 4 + 2], factor[0]);
            d[x * 4 + 3] = Scale(opaqueSource ? 0xFF : s[x * 4 + 3], factor[3]);
        }
    }
    // Unlocked first, so the mips are built from the new texels.
    (*copy)->UnlockRect(0);
    source->UnlockRect(0);
    (*copy)->GenerateMipSubLevels();
}
