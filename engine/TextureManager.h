#pragma once
// Named, reference-counted textures: the renderer's table of 1024 slots. A texture id is a slot index,
// -1 none.

#include "platform/d3d9/D3D9.h"

#include <cstdint>

class CTextureManager {
public:
    static constexpr int kMaxTextures = 1024;
    static constexpr int kNameSize = 255; // 254 characters and the terminator

    char names[kMaxTextures][kNameSize];
    IDirect3DTexture9* textures[kMaxTextures];
    std::int32_t references[kMaxTextures];

    void Clear();
    // First slot in use loaded under exactly that name; -1 for none or a null name.
    int FindTexture(const char* name) const;
    // Null for -1 and for any id outside the table.
    IDirect3DTexture9* GetTexture(int id) const;
    // A new slot for the file (the Textures archive, then a loose file; with "BMP to JPG" the ".jpg" twin of a
    // ".bmp" name), or -1. Does not look for the name first: the renderer does.
    int LoadTexture(IDirect3DDevice9* device, const char* name, UINT mipLevels, D3DPOOL pool);
    void ReleaseTexture(int id);
    void ReleaseTextureByName(const char* name);
    void ReleaseAllTextures();
    // colour: r, g, b, a in 0..1. Makes a size x size A8R8G8B8 texture when *texture is null, else refills
    // the one there over its own size.
    void CreateColorTexture(IDirect3DTexture9** texture, const float colour[4], int size);
    // A copy of a 32-bit source with every channel scaled by factor (r, g, b, a); other sources are refused.
    void CreateTintedTexture(IDirect3DTexture9* source, IDirect3DTexture9** copy, const float factor[4]);

private:
    void FreeSlot(int id);
    bool InUse(int id) const { return id >= 0 && id < kMaxTextures && textures[id]; }
};
