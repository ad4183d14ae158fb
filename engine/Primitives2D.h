#pragma once
// Immediate-mode primitives: discs, rectangles and outlines in the virtual 800 x 600 screen (scaled by the
// renderer's scaleX / scaleY), and world-space quads and lines. Each sets its own texture, blending and
// states through the renderer's cache and draws from memory.
//
// Blending: a primitive whose colours all have alpha 0xFF draws without blending (ONE/ZERO), others with
// SRCALPHA/INVSRCALPHA; the additive ones always blend ONE/ONE. In wireframe nothing is textured or blended.

#include "platform/d3d9/D3D9.h"
#include "platform/d3dx9/D3DX9Math.h"

#include <cstdint>

// The screen vertex (FVF XYZRHW | DIFFUSE | TEX1) and world vertex (XYZ | DIFFUSE | TEX1) of the primitives.
struct ScreenVertex {
    float x, y, z, rhw;
    std::uint32_t color;
    float u, v;
};
struct WorldVertex {
    float x, y, z;
    std::uint32_t color;
    float u, v;
};
constexpr DWORD kScreenVertexFvf = 0x144;
constexpr DWORD kWorldVertexFvf = 0x142;

void DrawDisc(float x, float y, float radius, D3DCOLOR centre, D3DCOLOR rim, float xStretch, float yStretch,
              IDirect3DBaseTexture9* texture);
void DrawGlowDisc(float x, float y, float radius, D3DCOLOR centre, D3DCOLOR rim, float xStretch, float yStretch);
void DrawRect(float left, float top, float right, float bottom, D3DCOLOR colour, int textureId);
// An untextured, blended strip of pre-transformed vertices.
void DrawScreenStrip(const ScreenVertex* vertices, int triangles);
void DrawRectGradient(float left, float top, float right, float bottom, D3DCOLOR topLeft, D3DCOLOR bottomLeft,
                      D3DCOLOR topRight, D3DCOLOR bottomRight, int textureId);
void DrawTextureRect(float left, float top, float right, float bottom, D3DCOLOR colour,
                     IDirect3DBaseTexture9* texture);
void DrawAdditiveRect(float left, float top, float right, float bottom, D3DCOLOR colour, int textureId);
void DrawAdditiveRectGradient(float left, float top, float right, float bottom, D3DCOLOR topLeft,
                              D3DCOLOR bottomLeft, D3DCOLOR topRight, D3DCOLOR bottomRight, int textureId);
void DrawRectFrame(float left, float top, float right, float bottom, D3DCOLOR colour);
void DrawRectFrameGradient(float left, float top, float right, float bottom, D3DCOLOR leftTop, D3DCOLOR leftBottom,
                           D3DCOLOR rightTop, D3DCOLOR rightBottom);
void DrawBevelRect(float left, float top, float right, float bottom, D3DCOLOR colour);
void DrawBevelRectGradient(float left, float top, float right, float bottom, D3DCOLOR leftTop, D3DCOLOR leftBottom,
                           D3DCOLOR rightTop, D3DCOLOR rightBottom);
// cut 5 (every caller's): the outline and two fainter halo outlines, with its own states; any other cut: one
// outline in pixels with the states as they are.
void DrawBevelFrame(float left, float top, float right, float bottom, D3DCOLOR colour, int cut);
void DrawBevelFrameGradient(float left, float top, float right, float bottom, D3DCOLOR leftTop,
                            D3DCOLOR leftBottom, D3DCOLOR rightTop, D3DCOLOR rightBottom, int cut);
// World transform as the caller set it.
void DrawWorldQuad(const D3DXVECTOR3 corners[4], D3DCOLOR colour, int textureId);
void DrawWorldQuadGradient(const D3DXVECTOR3 corners[4], D3DCOLOR colour0, D3DCOLOR colour1, D3DCOLOR colour2,
                           D3DCOLOR colour3, int textureId);
void DrawWorldLine(const D3DXVECTOR3* a, const D3DXVECTOR3* b, D3DCOLOR colour);
void DrawWorldLineGradient(const D3DXVECTOR3* a, const D3DXVECTOR3* b, D3DCOLOR colourA, D3DCOLOR colourB);
