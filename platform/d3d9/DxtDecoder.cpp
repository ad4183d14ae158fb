/*
 * Unpacks DXT-compressed texture levels into tightly packed 8-bit RGBA. DecodeDxtLevel walks the 4
 * x 4 blocks row by row, decodes each into a small local array and copies out the texels that lie
 * inside the level. The colour half is decoded first and writes all four channels; for formats
 * other than DXT1 an alpha decoder then replaces the fourth.
 */
#include "platform/d3d9/DxtDecoder.h"

#include "platform/LittleEndian.h"
#include "platform/d3d9/SurfaceFormat.h"

#include <cstring>

namespace {

// The top bits are repeated in the low ones so the range stays full: 31 becomes 248 | 7 = 255, and
// 0 stays 0.
void Expand565(std::uint16_t c, std::uint8_t out[4])
{
    const unsigned r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    out[0] = static_cast<std::uint8_t>((r << 3) | (r >> 2));
    out[1] = static_cast<std::uint8_t>((g << 2) | (g >> 4));
    out[2] = static_cast<std::uint8_t>((b << 3) | (b >> 2));
    out[3] = 255;
}

// The colour half of a block: 4 x 4 texels into block[16][4]. DXT1 alone has the three-colour mode with
// transparent black.
void DecodeColourBlock(const std::uint8_t* p, bool dxt1, std::uint8_t block[16][4])
{
    const std::uint16_t c0 = ReadU16(p), c1 = ReadU16(p + 2);
    std::uint8_t palette[4][4];
    Expand565(c0, palette[0]);
    Expand565(c1, palette[1]);
    for (int ch = 0; ch < 3; ++ch) {
        const int a = palette[0][ch], b = palette[1][ch];
        // The order of the two raw 16-bit endpoints selects the mode. Channel values 255 and 0
        // give 170 and 85 here, or 127 and 0 in the three-colour mode.
        if (c0 > c1 || !dxt1) {
            palette[2][ch] = static_cast<std::uint8_t>((2 * a + b) / 3);
            palette[3][ch] = static_cast<std::uint8_t>((a + 2 * b) / 3);
        } else {
            palette[2][ch] = static_cast<std::uint8_t>((a + b) / 2);
            palette[3][ch] = 0;
        }
    }
    palette[2][3] = 255;
    palette[3][3] = (c0 > c1 || !dxt1) ? 255 : 0;
    const std::uint32_t bits = ReadU32(p + 4);
    // Two bits per texel, lowest first, in row order.
    for (int i = 0; i < 16; ++i)
        std::memcpy(block[i], palette[(bits >> (2 * i)) & 3], 4);
}

void DecodeExplicitAlpha(const std::uint8_t* p, std::uint8_t block[16][4])
{
    for (int i = 0; i < 16; ++i) {
        // Two texels share a byte, the even one in the low half. Multiplying by 17 spreads 0..15
        // over 0..255, so 10 becomes 170.
        const unsigned a = (p[i / 2] >> ((i & 1) * 4)) & 15;
        block[i][3] = static_cast<std::uint8_t>(a * 17);
    }
}

void DecodeInterpolatedAlpha(const std::uint8_t* p, std::uint8_t block[16][4])
{
    const unsigned a0 = p[0], a1 = p[1];
    unsigned palette[8] = {a0, a1};
    // The endpoint order picks six blended steps, or four plus fixed 0 and 255. Endpoints 200 and
    // 60 give (6 * 200 + 60) / 7 = 180 as the first step; 60 and 200 give (4 * 60 + 200) / 5 = 88.
    if (a0 > a1) {
        for (int i = 1; i < 7; ++i)
            palette[i + 1] = ((7 - i) * a0 + i * a1) / 7;
    } else {
        for (int i = 1; i < 5; ++i)
            palette[i + 1] = ((5 - i) * a0 + i * a1) / 5;
        palette[6] = 0;
        palette[7] = 255;
    }
    // Sixteen 3-bit indices fill 48 bits, and an index can straddle two bytes, so all six bytes
    // are joined first.
    std::uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= static_cast<std::uint64_t>(p[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i)
        block[i][3] = static_cast<std::uint8_t>(palette[(bits >> (3 * i)) & 7]);
}

} // namespace

bool DecodeDxtLevel(D3DFORMAT format, const std::uint8_t* blocks, UINT width, UINT height, std::uint8_t* rgba)
{
    if (!IsBlockCompressed(format) || !blocks || !rgba)
        return false;
    const UINT unit = FormatUnitBytes(format);
    // Rounded up, so a level 5 texels wide still has 2 blocks per row.
    const UINT bw = (width + 3) / 4, bh = (height + 3) / 4;
    for (UINT by = 0; by < bh; ++by)
        for (UINT bx = 0; bx < bw; ++bx) {
            const std::uint8_t* p = blocks + (static_cast<size_t>(by) * bw + bx) * unit;
            std::uint8_t block[16][4];
            if (format == D3DFMT_DXT1) {
                DecodeColourBlock(p, true, block);
            } else {
                // The alpha half comes first in the block, with the colour 8 bytes in.
                DecodeColourBlock(p + 8, false, block);
                if (format == D3DFMT_DXT2 || format == D3DFMT_DXT3)
                    DecodeExplicitAlpha(p, block);
                else
                    DecodeInterpolatedAlpha(p, block);
            }
            for (UINT y = 0; y < 4; ++y)
                for (UINT x = 0; x < 4; ++x) {
                    const UINT px = bx * 4 + x, py = by * 4 + y;
                    // Edge blocks carry texels beyond the level; copying them would spill into the
                    // next row or past the end of the output.
                    if (px < width && py < height)
                        std::memcpy(rgba + (static_cast<size_t>(py) * width + px) * 4, block[y * 4 + x], 4);
                }
        }
    return true;
}
