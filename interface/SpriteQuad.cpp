/*
 * Draws a textured rectangle from four vertices kept in the object. SetRegion comes first: it
 * resets the vertices and sets the texture coordinates, which later draws reuse. The draw calls
 * fill in scaled positions and colours, then hand over to Submit, which sets the render state and
 * sends the strip.
 */
#include "interface/SpriteQuad.h"

#include "engine/D3DRender.h"

namespace {
constexpr float kQuadRhw = 2.0f;
constexpr float kTexelInset = 0.5f;
} // namespace

void SpriteQuad::SetRegion(int textureId, float x0, float y0, float regionWidth, float regionHeight, float size)
{
    for (ScreenVertex& v : vertices)
        v = {0.0f, 0.0f, 0.0f, kQuadRhw, 0u, 0.0f, 0.0f};
    texture = textureId;
    width = regionWidth;
    height = regionHeight;
    textureSize = size;
    // Avoids a division by zero; the texture coordinates then stay 0.
    if (size <= 0.0f)
        return;
    // For x0 = 64 and a width of 32 in a 256 texture, the edges are 64.5 / 256 and 96.5 / 256.
    const float left = (x0 + kTexelInset) / size, right = (x0 + regionWidth + kTexelInset) / size;
    const float top = (y0 + kTexelInset) / size, bottom = (y0 + regionHeight + kTexelInset) / size;
    vertices[0].u = vertices[1].u = left;
    vertices[2].u = vertices[3].u = right;
    vertices[0].v = vertices[2].v = top;
    vertices[1].v = vertices[3].v = bottom;
}

void SpriteQuad::Draw(float left, float top, float right, float bottom, std::uint32_t colourTopLeft,
                      std::uint32_t colourBottomLeft, std::uint32_t colourTopRight, std::uint32_t colourBottomRight)
{
    const float sx = g_Render.scaleX, sy = g_Render.scaleY;
    vertices[0].x = vertices[1].x = left * sx;
    vertices[2].x = vertices[3].x = right * sx;
    vertices[0].y = vertices[2].y = top * sy;
    vertices[1].y = vertices[3].y = bottom * sy;
    vertices[0].color = colourTopLeft;
    vertices[1].color = colourBottomLeft;
    vertices[2].color = colourTopRight;
    vertices[3].color = colourBottomRight;
    Submit(0);
}

// The z values stay in the vertices, since the other draws don't write z.
void SpriteQuad::DrawCorners(const float corners[12], std::uint32_t colour)
{
    const float sx = g_Render.scaleX, sy = g_Render.scaleY;
    for (int i = 0; i < 4; ++i) {
        vertices[i].x = corners[i * 3] * sx;
        vertices[i].y = corners[i * 3 + 1] * sy;
        vertices[i].z = corners[i * 3 + 2];
        vertices[i].color = colour;
    }
    Submit(0);
}

void SpriteQuad::DrawAdditive(float left, float top, float right, float bottom, std::uint32_t colour)
{
    const float sx = g_Render.scaleX, sy = g_Render.scaleY;
    vertices[0].x = vertices[1].x = left * sx;
    vertices[2].x = vertices[3].x = right * sx;
    vertices[0].y = vertices[2].y = top * sy;
    vertices[1].y = vertices[3].y = bottom * sy;
    for (ScreenVertex& v : vertices)
        v.color = colour;
    Submit(1);
}

void SpriteQuad::Submit(int additive)
{
    if (!g_Render.device)
        return;
    g_Render.SetZEnable(0);
    g_Render.SetZWrite(0);
    g_Render.SetLighting(0);
    g_Render.BindTexture(texture, 1, 0, 0);
    if (additive)
        g_Render.SetBlendFunc(D3DBLEND_ONE, D3DBLEND_ONE);
    g_Render.device->SetFVF(kScreenVertexFvf);
    // DrawPrimitiveUP reads the vertices during the call, so they may be changed for the next draw
    // straight afterwards.
    g_Render.device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, vertices, sizeof(ScreenVertex));
    g_Render.AddTriangleCount(2);
}
