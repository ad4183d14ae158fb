#pragma once
// Bitmap font folders rendered from a TrueType font at generation time: "Main.dat" (the characters in mask
// order), "Mask.dat" (N x N bytes, 0xFF background, 0 where a glyph's cell lies) and "Main.dds" (N x N
// A8R8G8B8, white with the glyph coverage as alpha). Cells sit in bands of one glyph height starting at row 1,
// one background row between bands; cells start at column 1 and are one background column apart.

#include "tools/writers/DataDirectoryWriter.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace datagen {

struct FontFolderFiles {
    std::vector<std::uint8_t> characters; // Main.dat
    std::vector<std::uint8_t> mask;       // Mask.dat
    std::vector<std::uint8_t> texture;    // Main.dds
    std::uint32_t size = 0;               // N
    std::uint32_t glyphHeight = 0;        // band height in texels
};

// Printable ASCII, blank first.
std::string DefaultFontCharacters();

// False with a reason when the font file cannot be read or the glyphs do not fit a 2048 x 2048 picture.
bool RenderFontFolder(const std::string& ttfPath, float pixelHeight, std::string_view characters,
                      FontFolderFiles* out, std::string* error);

// The list and mask into the World archive, the picture into the Textures archive, under folder + "/...".
bool AddFontFolder(DataDirectoryWriter& out, const std::string& folder, const FontFolderFiles& files);

} // namespace datagen
