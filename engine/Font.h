#pragma once
// Bitmap fonts: a folder with the character list (Main.dat), the glyph picture (Main.dds or Main.bmp) and a
// mask of the same size (Mask.dat) that tells where each glyph lies. Text is one batch of screen quads in
// the virtual 800 x 600 screen.

#include "engine/Primitives2D.h"

#include <cstdint>

struct Glyph {
    float uLeft, vTop, uRight, vBottom; // texture coordinates
    float width;                        // run length in texels - 1
    float height;                       // glyph height - 1
    char character;
};

class CFont {
public:
    static constexpr int kMaxCharacters = 255;
    static constexpr int kMaxDrawn = 254;
    static constexpr int kVertexCount = kMaxCharacters * 4;
    static constexpr std::uint16_t kNoGlyph = 0xFFFF;

    char folder[256];
    std::uint32_t characterCount;
    char characters[256];
    Glyph glyphs[kMaxCharacters];
    std::uint32_t glyphCount; // glyphs the mask gave, at most characterCount
    std::uint16_t glyphMap[256];
    std::int32_t textureId;
    float glyphHeight;
    float fixedAdvance;
    float spacing;
    ScreenVertex vertices[kVertexCount];
    std::uint16_t indices[kMaxCharacters * 6];

    CFont();
    // Shows "Font error!" on a missing list or mask; the font then has no glyphs.
    void Load(const char* folderPath);
    float UpdateAdvance();
    float PrintTextGradient(float x, float y, const char* text, D3DCOLOR top, D3DCOLOR bottom, float size, int fixed);
    float PrintText(float x, float y, const char* text, D3DCOLOR colour, float size, int fixed);
    float PrintGlowText(float x, float y, const char* text, D3DCOLOR colour, D3DCOLOR glow, float size);
    float GetTextWidth(const char* text, float size, int fixed) const;
    float GetTextHeight(float size) const { return size * glyphHeight; }
    std::uint16_t FindGlyph(char character) const { return glyphMap[static_cast<unsigned char>(character)]; }
    void Release();

private:
    void ClearGlyphs();
};
