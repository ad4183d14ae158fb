/*
 * Builds small vertex arrays on the stack and hands them straight to the device. The usual path is
 * to leave if there is no device, bind the texture (which also picks the blending), set fog,
 * depth, lighting and vertex format, draw, and then add to the triangle count. The order matters
 * for additive drawing, since binding a texture sets its own blend factors and ONE/ONE has to be
 * set after it. Single-colour forms pass their colour on to the gradient forms for all corners, so
 * changes to the drawing belong in the latter. Screen positions are scaled from virtual units to
 * pixels, while bevel cuts and halo offsets are plain pixels.
 */
#include "engine/Primitives2D.h"

#include "engine/Config.h"
#include "engine/D3DRender.h"

namespace {

// A fan of 15 triangles reads 17 vertices, the centre and 16 on the rim, so kDiscVertexCount must
// not be less than 17.
constexpr int kDiscTriangles = 15;
// Corner cuts are pixels and are not scaled: at scaleX 2 a bevelled rectangle doubles in width but
// keeps its 5 pixel corners.
constexpr float kBevelCut = 5.0f;
constexpr int kFrameCut = 5;
constexpr float kHaloCut = 6.0f;

bool Opaque(D3DCOLOR c) { return (c >> 24) == 0xFF; }
bool Opaque(D3DCOLOR a, D3DCOLOR b, D3DCOLOR c, D3DCOLOR d) { return Opaque(a) && Opaque(b) && Opaque(c) && Opaque(d); }
// Halves the alpha and keeps the colour: 0xFF102030 becomes 0x7F102030. The shift drops the lowest
// alpha bit, so alpha 1 becomes 0.
D3DCOLOR HalfAlpha(D3DCOLOR c) { return (((c >> 24) >> 1) << 24) | (c & 0x00FFFFFFu); }

float Sx(float x) { return x * g_Render.scaleX; }
float Sy(float y) { return y * g_Render.scaleY; }

// With rhw 1 the position counts as already transformed, so x and y must be final pixels, scaled
// by the caller where needed.
ScreenVertex Screen(float x, float y, D3DCOLOR c, float u = 0.0f, float v = 0.0f) { return {x, y, 0.0f, 1.0f, c, u, v}; }

// Fog, depth and lighting off for screen-space drawing (world primitives keep the depth states).
void Set2DStates(bool world, DWORD fvf)
{
    g_Render.SetFogEnable(0);
    // World primitives skip this so that the scene can still hide them; depth test and depth write
    // remain as the caller left them.
    if (!world) {
        g_Render.SetZEnable(0);
        g_Render.SetZWrite(0);
    }
    g_Render.SetLighting(0);
    g_Render.device->SetFVF(fvf);
}

void DrawScreen(D3DPRIMITIVETYPE type, UINT count, const ScreenVertex* vertices)
{
    // DrawPrimitiveUP leaves stream 0 unset afterwards, so a later draw from a vertex buffer has
    // to set its stream source again.
    g_Render.device->DrawPrimitiveUP(type, count, vertices, sizeof(ScreenVertex));
}

// Scales the shared unit disc by the radius and the stretch factors around x, y, then to pixels.
// Texture and blending must be set before the call, which is how DrawDisc and DrawGlowDisc share
// it.
void DrawDiscFan(float x, float y, float radius, D3DCOLOR centre, D3DCOLOR rim, float xStretch, float yStretch)
{
    ScreenVertex v[kDiscVertexCount];
    for (int i = 0; i < kDiscVertexCount; ++i) {
        const DiscVertex& t = g_DiscVertices[i];
        // Vertex 0 is the hub of the fan and takes the centre colour; the others take the rim
        // colour, so the device blends from the middle outwards.
        v[i] = Screen(Sx(x + t.x * radius * xStretch), Sy(y + t.y * radius * yStretch), i == 0 ? centre : rim, t.u, t.v);
    }
    Set2DStates(false, kScreenVertexFvf);
    DrawScreen(D3DPT_TRIANGLEFAN, kDiscTriangles, v);
    g_Render.AddTriangleCount(kDiscTriangles);
}

// Draws two triangles with whatever texture and blending the caller has just bound. The strip
// order is top left, bottom left, top right, bottom right.
void DrawRectStrip(float left, float top, float right, float bottom, D3DCOLOR tl, D3DCOLOR bl, D3DCOLOR tr,
                   D3DCOLOR br)
{
    const float l = Sx(left), t = Sy(top), r = Sx(right), b = Sy(bottom);
    // The texture coordinates stop 0.001 short of 0 and 1, which keeps the corners off the exact
    // border, where wrapped filtering would mix in the opposite edge.
    const ScreenVertex v[4] = {Screen(l, t, tl, 0.001f, 0.001f), Screen(l, b, bl, 0.001f, 0.999f),
                               Screen(r, t, tr, 0.999f, 0.001f), Screen(r, b, br, 0.999f, 0.999f)};
    Set2DStates(false, kScreenVertexFvf);
    DrawScreen(D3DPT_TRIANGLESTRIP, 2, v);
    g_Render.AddTriangleCount(2);
}

// Nine points around L, T, R, B (pixels) with the corners cut.
void DrawBevelOutline(float l, float t, float r, float b, float cut, D3DCOLOR lt, D3DCOLOR lb, D3DCOLOR rt,
                      D3DCOLOR rb)
{
    // Walks down the left side, along the bottom, up the right side and back along the top. The
    // ninth point repeats the first, so the 8 lines close the outline.
    const ScreenVertex v[9] = {Screen(l + cut, t, lt), Screen(l, t + cut, lt), Screen(l, b - cut, lb),
                               Screen(l + cut, b, lb), Screen(r - cut, b, rb), Screen(r, b - cut, rb),
                               Screen(r, t + cut, rt), Screen(r - cut, t, rt), Screen(l + cut, t, lt)};
    // Sets the vertex format alone: fog, depth, lighting, texture and blending stay as the caller
    // has them.
    g_Render.device->SetFVF(kScreenVertexFvf);
    DrawScreen(D3DPT_LINESTRIP, 8, v);
    g_Render.AddTriangleCount(6);
}

void DrawWorld(D3DPRIMITIVETYPE type, UINT count, const WorldVertex* v)
{
    Set2DStates(true, kWorldVertexFvf);
    g_Render.device->DrawPrimitiveUP(type, count, v, sizeof(WorldVertex));
}

} // namespace

void DrawDisc(float x, float y, float radius, D3DCOLOR centre, D3DCOLOR rim, float xStretch, float yStretch,
              IDirect3DBaseTexture9* texture)
{
    if (!g_Render.device)
        return;
    // Blending is turned on as soon as either colour has an alpha below 0xFF; with two opaque
    // colours any alpha in the texture has no effect on the blend.
    g_Render.BindTextureObject(texture, !(Opaque(centre) && Opaque(rim)), 0);
    DrawDiscFan(x, y, radius, centre, rim, xStretch, yStretch);
}

void DrawGlowDisc(float x, float y, float radius, D3DCOLOR centre, D3DCOLOR rim, float xStretch, float yStretch)
{
    if (!g_Render.device)
        return;
    g_Render.BindTextureObject(nullptr, 1, 0);
    // Must follow the bind, which has just set SRCALPHA/INVSRCALPHA. With ONE/ONE the alpha no
    // longer weights the colour, so a fainter glow needs darker colour values.
    g_Render.SetBlendFunc(D3DBLEND_ONE, D3DBLEND_ONE);
    DrawDiscFan(x, y, radius, centre, rim, xStretch, yStretch);
}

void DrawRect(float left, float top, float right, float bottom, D3DCOLOR colour, int textureId)
{
    DrawRectGradient(left, top, right, bottom, colour, colour, colour, colour, textureId);
}

void DrawRectGradient(float left, float top, float right, float bottom, D3DCOLOR topLeft, D3DCOLOR bottomLeft,
                      D3DCOLOR topRight, D3DCOLOR bottomRight, int textureId)
{
    if (!g_Render.device)
        return;
    // Only the corner colours decide about blending here: a textured rectangle with four opaque
    // colours is drawn solid, unlike in DrawTextureRect.
    g_Render.BindTexture(textureId, !Opaque(topLeft, bottomLeft, topRight, bottomRight), 0, 0);
    DrawRectStrip(left, top, right, bottom, topLeft, bottomLeft, topRight, bottomRight);
}

void DrawTextureRect(float left, float top, float right, float bottom, D3DCOLOR colour,
                     IDirect3DBaseTexture9* texture)
{
    if (!g_Render.device)
        return;
    // A texture blends even under an opaque colour, so that its own alpha counts. Without a
    // texture, an opaque colour overwrites the picture.
    if (texture || !Opaque(colour))
        g_Render.BindTextureObject(texture, 1, 0);
    else
        g_Render.BindTextureObject(nullptr, 0, 0);
    DrawRectStrip(left, top, right, bottom, colour, colour, colour, colour);
}

void DrawAdditiveRect(float left, float top, float right, float bottom, D3DCOLOR colour, int textureId)
{
    DrawAdditiveRectGradient(left, top, right, bottom, colour, colour, colour, colour, textureId);
}

void DrawAdditiveRectGradient(float left, float top, float right, float bottom, D3DCOLOR topLeft,
                              D3DCOLOR bottomLeft, D3DCOLOR topRight, D3DCOLOR bottomRight, int textureId)
{
    if (!g_Render.device)
        return;
    g_Render.BindTexture(textureId, 1, 0, 0);
    // Replaces the factors that BindTexture has just chosen, so it cannot move above that call.
    g_Render.SetBlendFunc(D3DBLEND_ONE, D3DBLEND_ONE);
    DrawRectStrip(left, top, right, bottom, topLeft, bottomLeft, topRight, bottomRight);
}

void DrawRectFrame(float left, float top, float right, float bottom, D3DCOLOR colour)
{
    DrawRectFrameGradient(left, top, right, bottom, colour, colour, colour, colour);
}

void DrawRectFrameGradient(float left, float top, float right, float bottom, D3DCOLOR leftTop, D3DCOLOR leftBottom,
                           D3DCOLOR rightTop, D3DCOLOR rightBottom)
{
    if (!g_Render.device)
        return;
    g_Render.BindTexture(-1, !Opaque(leftTop, leftBottom, rightTop, rightBottom), 0, 0);
    const float l = Sx(left), t = Sy(top), r = Sx(right), b = Sy(bottom);
    // The fifth point repeats the first to close the frame with 4 lines.
    const ScreenVertex v[5] = {Screen(l, t, leftTop), Screen(l, b, leftBottom), Screen(r, b, rightBottom),
                               Screen(r, t, rightTop), Screen(l, t, leftTop)};
    Set2DStates(false, kScreenVertexFvf);
    DrawScreen(D3DPT_LINESTRIP, 4, v);
    g_Render.AddTriangleCount(2);
}

void DrawBevelRect(float left, float top, float right, float bottom, D3DCOLOR colour)
{
    DrawBevelRectGradient(left, top, right, bottom, colour, colour, colour, colour);
}

void DrawBevelRectGradient(float left, float top, float right, float bottom, D3DCOLOR leftTop, D3DCOLOR leftBottom,
                           D3DCOLOR rightTop, D3DCOLOR rightBottom)
{
    if (!g_Render.device)
        return;
    g_Render.BindTexture(-1, !Opaque(leftTop, leftBottom, rightTop, rightBottom), 0, 0);
    const float l = Sx(left), t = Sy(top), r = Sx(right), b = Sy(bottom), c = kBevelCut;
    // Four vertical pairs from left to right: the short left edge, two full-height columns 5
    // pixels inside, and the short right edge. The 8 vertices give 6 triangles that fill an
    // octagon. A rectangle narrower or lower than 10 pixels makes these columns or edges cross.
    const ScreenVertex v[8] = {Screen(l, t + c, leftTop),      Screen(l, b - c, leftBottom),
                               Screen(l + c, t, leftTop),      Screen(l + c, b, leftBottom),
                               Screen(r - c, t, rightTop),     Screen(r - c, b, rightBottom),
                               Screen(r, t + c, rightTop),     Screen(r, b - c, rightBottom)};
    Set2DStates(false, kScreenVertexFvf);
    DrawScreen(D3DPT_TRIANGLESTRIP, 6, v);
    g_Render.AddTriangleCount(6);
}

void DrawBevelFrame(float left, float top, float right, float bottom, D3DCOLOR colour, int cut)
{
    DrawBevelFrameGradient(left, top, right, bottom, colour, colour, colour, colour, cut);
}

void DrawBevelFrameGradient(float left, float top, float right, float bottom, D3DCOLOR leftTop,
                            D3DCOLOR leftBottom, D3DCOLOR rightTop, D3DCOLOR rightBottom, int cut)
{
    if (!g_Render.device)
        return;
    // This path passes the coordinates on unscaled, so they are pixels here and not virtual units.
    if (cut != kFrameCut) {
        DrawBevelOutline(left, top, right, bottom, static_cast<float>(cut), leftTop, leftBottom, rightTop,
                         rightBottom);
        return;
    }
    // Blending is on even for opaque colours, because the halos drawn below have half the alpha.
    g_Render.BindTextureObject(nullptr, 1, 0);
    Set2DStates(false, kScreenVertexFvf);
    const float l = Sx(left), t = Sy(top), r = Sx(right), b = Sy(bottom);
    DrawBevelOutline(l, t, r, b, static_cast<float>(cut), leftTop, leftBottom, rightTop, rightBottom);
    const D3DCOLOR hlt = HalfAlpha(leftTop), hlb = HalfAlpha(leftBottom), hrt = HalfAlpha(rightTop),
                   hrb = HalfAlpha(rightBottom);
    // The halos lie 1 and 1.5 pixels outside the main outline, at half its alpha. Both use a cut
    // of 6 instead of 5.
    DrawBevelOutline(l - 1.0f, t - 1.0f, r + 1.0f, b + 1.0f, kHaloCut, hlt, hlb, hrt, hrb);
    DrawBevelOutline(l - 1.5f, t - 1.5f, r + 1.5f, b + 1.5f, kHaloCut, hlt, hlb, hrt, hrb);
}

void DrawWorldQuad(const D3DXVECTOR3 corners[4], D3DCOLOR colour, int textureId)
{
    DrawWorldQuadGradient(corners, colour, colour, colour, colour, textureId);
}

void DrawWorldQuadGradient(const D3DXVECTOR3 corners[4], D3DCOLOR colour0, D3DCOLOR colour1, D3DCOLOR colour2,
                           D3DCOLOR colour3, int textureId)
{
    if (!g_Render.device || !corners)
        return;
    // Only an untextured quad with four opaque colours skips blending; a textured one always asks
    // for it.
    if (textureId == -1 && Opaque(colour0, colour1, colour2, colour3))
        g_Render.BindTexture(-1, 0, 0, 0);
    else
        g_Render.BindTexture(textureId, 1, 0, 0);
    const D3DCOLOR c[4] = {colour0, colour1, colour2, colour3};
    // Corners come in strip order, with 1 and 2 on the shared diagonal: texture (0,0), (0,1),
    // (1,0), (1,1). Corners given in order around the edge would fold the quad over itself.
    const float uv[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    WorldVertex v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = {corners[i].x, corners[i].y, corners[i].z, c[i], uv[i][0], uv[i][1]};
    DrawWorld(D3DPT_TRIANGLESTRIP, 2, v);
    g_Render.AddTriangleCount(2);
}

void DrawWorldLine(const D3DXVECTOR3* a, const D3DXVECTOR3* b, D3DCOLOR colour)
{
    DrawWorldLineGradient(a, b, colour, colour);
}

void DrawWorldLineGradient(const D3DXVECTOR3* a, const D3DXVECTOR3* b, D3DCOLOR colourA, D3DCOLOR colourB)
{
    if (!g_Render.device || !a || !b)
        return;
    g_Render.BindTexture(-1, !(Opaque(colourA) && Opaque(colourB)), 0, 0);
    // The line has no texture, so its coordinates stay 0. Unlike the quads, lines add nothing to
    // the triangle count.
    const WorldVertex v[2] = {{a->x, a->y, a->z, colourA, 0, 0}, {b->x, b->y, b->z, colourB, 0, 0}};
    DrawWorld(D3DPT_LINELIST, 1, v);
}

void DrawScreenStrip(const ScreenVertex* vertices, int triangles)
{
    // The array must hold triangles + 2 vertices, for example 6 for 4 triangles. Positions are
    // taken as pixels, with no virtual-screen scaling.
    if (!g_Render.device || !vertices || triangles < 1)
        return;
    g_Render.BindTexture(-1, 1, 0, 0);
    Set2DStates(false, kScreenVertexFvf);
    DrawScreen(D3DPT_TRIANGLESTRIP, static_cast<UINT>(triangles), vertices);
    g_Render.AddTriangleCount(triangles);
}
