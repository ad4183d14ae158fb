#pragma once
// For the GL side of the platform layer (draw path, effects): the GL objects behind device resources.

#include "platform/d3d9/D3D9.h"

#include <cstdint>
#include <vector>

class GlDrawPath;
class GlEffectPass;

struct GlTextureName {
    unsigned name = 0;
    unsigned target = 0; // GL_TEXTURE_2D or GL_TEXTURE_CUBE_MAP; 0 for none or a non-GL texture
};

GlTextureName GetGlTexture(IDirect3DBaseTexture9* texture);
// GL buffer names; 0 for null or a non-GL buffer.
unsigned GetGlBuffer(IDirect3DVertexBuffer9* buffer);
unsigned GetGlBuffer(IDirect3DIndexBuffer9* buffer);

bool IsGlDevice(IDirect3DDevice9* device);
// The effect pass in progress (null: back to fixed function); carried into every draw.
void SetGlEffectPass(IDirect3DDevice9* device, GlEffectPass* pass);
// The device's draw path; null for a non-GL device.
GlDrawPath* GetGlDrawPath(IDirect3DDevice9* device);
// What Present puts in the window (drawn again into the window's back buffer, before any swap), as
// 0xAARRGGBB with the top row first; false for a non-GL device.
bool ReadGlWindowPixels(IDirect3DDevice9* device, std::vector<std::uint32_t>* pixels, int* width, int* height);
// Makes the device's context current (after another library changed it).
void MakeGlDeviceCurrent(IDirect3DDevice9* device);
