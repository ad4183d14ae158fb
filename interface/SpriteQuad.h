#pragma once
// One textured screen rectangle of the HUD, the cursor and the info screens: four pre-transformed vertices
// in strip order (top-left, bottom-left, top-right, bottom-right) cut from a region of a square texture.
// Positions are in the virtual 800 x 600 screen and scaled to the back buffer when drawn.

#include "engine/Primitives2D.h"

#include <cstdint>

struct SpriteQuad {
    ScreenVertex vertices[4]{};
    std::int32_t texture = -1;
    float width = 0.0f, height = 0.0f;
    float textureSize = 0.0f;

    // The region whose top-left texel is (x0, y0), half a texel inside its edges.
    void SetRegion(int textureId, float x0, float y0, float regionWidth, float regionHeight, float size);
    void Draw(float left, float top, float right, float bottom, std::uint32_t colourTopLeft,
              std::uint32_t colourBottomLeft, std::uint32_t colourTopRight, std::uint32_t colourBottomRight);
    void Draw(float left, float top, float right, float bottom, std::uint32_t colour)
    {
        Draw(left, top, right, bottom, colour, colour, colour, colour);
    }
    // Corners as (x, y, z) triples in vertex order.
    void DrawCorners(const float corners[12], std::uint32_t colour);
    void DrawAdditive(float left, float top, float right, float bottom, std::uint32_t colour);

private:
    void Submit(int additive);
};
