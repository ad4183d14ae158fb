#pragma once
// Captions painted into pictures from a TrueType font at generation time: the labels that the game's
// panels carry in their pictures rather than drawing them as text.

#include "tools/writers/ImageWriter.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace datagen {

class PictureText {
public:
    // False when the font file cannot be read.
    bool Load(const std::string& ttfPath);
    // Width in texels of the text at a glyph height in texels; stretch widens the letters (a picture that
    // the game draws narrower than it is wide).
    float Width(std::string_view text, float height, float stretch = 1.0f) const;
    // Paints the text with its top-left corner at (x, y), blended over what is there. Returns the end x.
    float Draw(Picture* picture, float x, float y, std::string_view text, float height, std::uint32_t colour,
               float stretch = 1.0f) const;

private:
    std::vector<unsigned char> ttf_;
    std::vector<unsigned char> info_; // the stb font record, kept opaque
};

// Source-over blend of an ARGB colour with coverage 0..1 onto a texel.
void BlendTexel(Picture* picture, int x, int y, std::uint32_t colour, float coverage);

} // namespace datagen
