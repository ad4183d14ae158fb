#pragma once
// For the GL side of the platform layer (draw path, effects): the GL objects behind device resources.

#include "platform/d3d9/D3D9.h"

class GlDrawPath;

struct GlTextureName {
    unsigned name = 0;
    unsigned target = 0; // GL_TEXTURE_2D or GL_TEXTURE_CUBE_MAP; 0 for none or a non-GL texture
};

GlTextureName GetGlTexture(IDirect3DBaseTexture9* texture);
// GL buffer names; 0 for null or a non-GL buffer.
unsigned GetGlBuffer(IDirect3DVertexBuffer9* buffer);
unsigned GetGlBuffer(IDirect3DIndexBuffer9* buffer);

bool IsGlDevice(IDirect3DDevice9* device);
// The program of the effect pass in progress (0: back to fixed function); carried into every draw.
void SetGlEffectProgram(IDirect3DDevice9* device, unsigned program);
unsigned GetGlEffectProgram(IDirect3DDevice9* device);
// The device's draw path; null for a non-GL device.
GlDrawPath* GetGlDrawPath(IDirect3DDevice9* device);
// Makes the device's context current (after another library changed it).
void MakeGlDeviceCurrent(IDirect3DDevice9* device);
