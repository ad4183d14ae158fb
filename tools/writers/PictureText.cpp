/*
 * Rasterises one-byte-per-character text with stb_truetype and blends it into an ARGB picture.
 * Load comes first and fills two buffers that belong together, because the stb record keeps a
 * pointer into the font bytes. Width and Draw step the pen by the same scaled advance, so a
 * caption can be measured and then placed. Draw turns each glyph into a coverage map and passes
 * its texels to BlendTexel, which clips them to the picture.
 */
#include "tools/writers/PictureText.h"

#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

namespace datagen {

namespace {
const stbtt_fontinfo* Info(const std::vector<unsigned char>& bytes)
{
    return reinterpret_cast<const stbtt_fontinfo*>(bytes.data());
}
} // namespace

void BlendTexel(Picture* picture, int x, int y, std::uint32_t colour, float coverage)
{
    if (x < 0 || y < 0 || x >= static_cast<int>(picture->width) || y >= static_cast<int>(picture->height))
        return;
    // Coverage scales the colour's own alpha: alpha 0x80 at coverage 0.5 gives about 0.25.
    const float a = std::clamp(coverage, 0.0f, 1.0f) * static_cast<float>(colour >> 24) / 255.0f;
    if (a <= 0.0f)
        return;
    std::uint32_t& t = picture->At(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
    const float da = static_cast<float>(t >> 24) / 255.0f;
    const float oa = a + da * (1.0f - a);
    std::uint32_t out = static_cast<std::uint32_t>(std::lround(oa * 255.0f)) << 24;
    for (int k = 0; k < 24; k += 8) {
        const float s = static_cast<float>((colour >> k) & 0xFF), d = static_cast<float>((t >> k) & 0xFF);
        // Channels are not premultiplied, so the weighted sum is divided by the resulting alpha;
        // over a fully transparent texel this yields the source colour unchanged.
        const float c = oa > 0.0f ? (s * a + d * da * (1.0f - a)) / oa : 0.0f;
        out |= static_cast<std::uint32_t>(std::clamp(std::lround(c), 0L, 255L)) << k;
    }
    t = out;
}

bool PictureText::Load(const std::string& ttfPath)
{
    std::ifstream in(ttfPath, std::ios::binary);
    ttf_.assign(std::istreambuf_iterator<char>(in), {});
    info_.assign(sizeof(stbtt_fontinfo), 0);
    auto* info = reinterpret_cast<stbtt_fontinfo*>(info_.data());
    // The empty test must come first, since stb reads the header straight from the bytes.
    return !ttf_.empty() && stbtt_InitFont(info, ttf_.data(), stbtt_GetFontOffsetForIndex(ttf_.data(), 0));
}

float PictureText::Width(std::string_view text, float height, float stretch) const
{
    if (info_.empty())
        return 0.0f;
    const float scale = stbtt_ScaleForPixelHeight(Info(info_), height);
    float w = 0.0f;
    for (char ch : text) {
        int advance, bearing;
        stbtt_GetCodepointHMetrics(Info(info_), static_cast<unsigned char>(ch), &advance, &bearing);
        w += static_cast<float>(advance) * scale * stretch;
    }
    return w;
}

float PictureText::Draw(Picture* picture, float x, float y, std::string_view text, float height, std::uint32_t colour,
                        float stretch) const
{
    if (info_.empty())
        return x;
    const stbtt_fontinfo* info = Info(info_);
    const float scale = stbtt_ScaleForPixelHeight(info, height);
    int ascent, descent, gap;
    stbtt_GetFontVMetrics(info, &ascent, &descent, &gap);
    // stb measures glyph boxes from the baseline, so the scaled ascent moves y from the top of the
    // text down to it.
    const float baseline = y + static_cast<float>(ascent) * scale;
    for (char ch : text) {
        const int c = static_cast<unsigned char>(ch);
        int advance, bearing;
        stbtt_GetCodepointHMetrics(info, c, &advance, &bearing);
        int x0, y0, x1, y1;
        const float sx = scale * stretch;
        stbtt_GetCodepointBitmapBox(info, c, sx, scale, &x0, &y0, &x1, &y1);
        const int w = x1 - x0, h = y1 - y0;
        // A space has an empty box: nothing is painted, but the pen still advances.
        if (w > 0 && h > 0) {
            std::vector<unsigned char> ink(static_cast<std::size_t>(w) * h);
            stbtt_MakeCodepointBitmap(info, ink.data(), w, h, w, sx, scale, c);
            // Only the painted position is rounded; x keeps its fraction, so rounding errors do
            // not add up along the text.
            const int ox = static_cast<int>(std::lround(x)) + x0, oy = static_cast<int>(std::lround(baseline)) + y0;
            for (int j = 0; j < h; ++j)
                for (int i = 0; i < w; ++i)
                    BlendTexel(picture, ox + i, oy + j, colour, static_cast<float>(ink[j * w + i]) / 255.0f);
        }
        x += static_cast<float>(advance) * sx;
    }
    return x;
}

} // namespace datagen
