/*
 * Draws a set of characters from a TrueType font into one square picture, with a mask of equal
 * size that marks the cells. Place lays out the cells, and RenderFontFolder repeats it with
 * growing squares until all fit, then fills mask and picture from the same positions. The cells
 * follow the order of the character list, which is stored beside them. AddFontFolder hands the
 * three results to the directory writer, the data files and the picture going to different
 * archives.
 */
#include "tools/writers/FontWriter.h"

#include "tools/writers/ImageWriter.h"

#include <stb/stb_truetype.h>

#include <cmath>
#include <fstream>
#include <iterator>

namespace datagen {

namespace {

constexpr std::uint8_t kBackground = 0xFF;
constexpr std::uint8_t kCell = 0x00;
constexpr std::uint32_t kMaxSize = 2048;

struct Cell {
    unsigned char character;
    int width; // texels
};

// Where each cell goes for a picture of edge n; false when they do not fit.
bool Place(const std::vector<Cell>& cells, std::uint32_t n, std::uint32_t height,
           std::vector<std::pair<std::uint32_t, std::uint32_t>>* at)
{
    // Cells run left to right in bands, starting at texel 1 with one texel between neighbours.
    at->clear();
    std::uint32_t x = 1, band = 1;
    for (const Cell& c : cells) {
        const std::uint32_t w = static_cast<std::uint32_t>(c.width);
        if (x + w > n) {
            x = 1;
            band += height + 1;
        }
        // Catches a cell wider than the picture as well as a band past the bottom. With n 64,
        // height 20 and width 30 two cells fit per band and bands start at 1, 22 and 43; a seventh
        // cell would need a band at 64, so it fails.
        if (x + w > n || band + height > n)
            return false;
        at->push_back({x, band});
        x += w + 1;
    }
    return true;
}

} // namespace

std::string DefaultFontCharacters()
{
    std::string s;
    for (int c = 32; c < 127; ++c)
        s.push_back(static_cast<char>(c));
    return s;
}

bool RenderFontFolder(const std::string& ttfPath, float pixelHeight, std::string_view characters,
                      FontFolderFiles* out, std::string* error)
{
    std::ifstream in(ttfPath, std::ios::binary);
    // A missing file gives an empty buffer, caught below. The buffer has to outlive font, which
    // only points into it.
    const std::vector<unsigned char> ttf{std::istreambuf_iterator<char>(in), {}};
    stbtt_fontinfo font;
    if (ttf.empty() || !stbtt_InitFont(&font, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0))) {
        *error = "cannot read font " + ttfPath;
        return false;
    }
    const float scale = stbtt_ScaleForPixelHeight(&font, pixelHeight);
    int ascent, descent, gap;
    stbtt_GetFontVMetrics(&font, &ascent, &descent, &gap);
    // Ascent and descent are rounded up separately so the baseline falls on a whole row. A scaled
    // ascent of 9.3 and descent of -2.4 give baseline 10 and height 13.
    const int baseline = static_cast<int>(std::ceil(ascent * scale));
    const std::uint32_t height = static_cast<std::uint32_t>(baseline + std::ceil(-descent * scale));

    std::vector<Cell> cells;
    for (char ch : characters) {
        // Through unsigned char, a byte above 127 becomes code point 128 to 255 instead of a
        // negative number.
        const auto c = static_cast<unsigned char>(ch);
        int advance, bearing;
        stbtt_GetCodepointHMetrics(&font, c, &advance, &bearing);
        const int w = static_cast<int>(std::ceil(advance * scale));
        cells.push_back({c, w > 1 ? w : 2});
    }
    std::uint32_t n = 64;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> at;
    // Doubling keeps the edge a power of two; 2048 is still tried before giving up.
    while (!Place(cells, n, height, &at)) {
        n *= 2;
        if (n > kMaxSize) {
            *error = "glyphs do not fit a font picture";
            return false;
        }
    }

    std::vector<std::uint8_t> mask(static_cast<size_t>(n) * n, kBackground);
    // Every texel is white and only alpha carries the ink, so filtering blends no dark fringe into
    // glyph edges.
    Picture picture(n, n, 0x00FFFFFFu);
    for (size_t i = 0; i < cells.size(); ++i) {
        const auto [x0, y0] = at[i];
        const Cell& c = cells[i];
        // The whole cell is marked, not just the ink, so a blank still has its width in the mask.
        for (std::uint32_t y = 0; y < height; ++y)
            for (int x = 0; x < c.width; ++x)
                mask[(y0 + y) * n + x0 + static_cast<std::uint32_t>(x)] = kCell;
        int ix0, iy0, ix1, iy1;
        stbtt_GetCodepointBitmapBox(&font, c.character, scale, scale, &ix0, &iy0, &ix1, &iy1);
        const int bw = ix1 - ix0, bh = iy1 - iy0;
        // A space has an empty box and nothing to draw.
        if (bw <= 0 || bh <= 0)
            continue;
        std::vector<unsigned char> ink(static_cast<size_t>(bw) * bh);
        stbtt_MakeCodepointBitmap(&font, ink.data(), bw, bh, bw, scale, scale, c.character);
        // Ink outside its cell is clipped, so neighbours never bleed into each other.
        for (int y = 0; y < bh; ++y)
            for (int x = 0; x < bw; ++x) {
                // iy0 is negative above the baseline: with baseline 10 and iy0 -7 the ink starts
                // in row 3 of the cell.
                const int cx = ix0 + x, cy = baseline + iy0 + y;
                if (cx < 0 || cx >= c.width || cy < 0 || cy >= static_cast<int>(height))
                    continue;
                const std::uint32_t a = ink[static_cast<size_t>(y) * bw + x];
                picture.At(x0 + static_cast<std::uint32_t>(cx), y0 + static_cast<std::uint32_t>(cy)) =
                    (a << 24) | 0x00FFFFFFu;
            }
    }
    out->characters.assign(characters.begin(), characters.end());
    out->mask = std::move(mask);
    out->texture = WriteDds({picture}, DdsFormat::A8R8G8B8, 1);
    out->size = n;
    out->glyphHeight = height;
    return true;
}

bool AddFontFolder(DataDirectoryWriter& out, const std::string& folder, const FontFolderFiles& files)
{
    // Stops at the first refusal; files added before it stay in the manifest.
    return out.Add(Archive::World, folder + "/Main.dat", files.characters) &&
           out.Add(Archive::World, folder + "/Mask.dat", files.mask) &&
           out.Add(Archive::Textures, folder + "/Main.dds", files.texture);
}

} // namespace datagen
