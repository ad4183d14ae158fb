// DXT blocks decoded on the CPU (GL without S3TC, format conversions): hand-made blocks with known texels.

#include "platform/d3d9/DxtDecoder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

using Texel = std::array<int, 4>;

Texel At(const std::vector<std::uint8_t>& rgba, UINT width, UINT x, UINT y)
{
    const std::uint8_t* p = rgba.data() + (y * width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Colour half: c0, c1 (RGB565, little-endian) and 2-bit indices, texel 0 in the lowest bits.
void ColourBlock(std::uint8_t* p, std::uint16_t c0, std::uint16_t c1, std::uint32_t indices)
{
    p[0] = static_cast<std::uint8_t>(c0), p[1] = static_cast<std::uint8_t>(c0 >> 8);
    p[2] = static_cast<std::uint8_t>(c1), p[3] = static_cast<std::uint8_t>(c1 >> 8);
    for (int i = 0; i < 4; ++i)
        p[4 + i] = static_cast<std::uint8_t>(indices >> (8 * i));
}

TEST(DxtDecoder, Dxt1FourAndThreeColourBlocks)
{
    // Two blocks side by side: red > blue (four colours), then blue < red order (three colours + transparent).
    std::uint8_t blocks[16];
    ColourBlock(blocks, 0xF800, 0x001F, 0b11'10'01'00);  // texels 0..3 use indices 0, 1, 2, 3
    ColourBlock(blocks + 8, 0x001F, 0xF800, 0b11'10'01'00);
    std::vector<std::uint8_t> rgba(8 * 4 * 4);
    ASSERT_TRUE(DecodeDxtLevel(D3DFMT_DXT1, blocks, 8, 4, rgba.data()));
    EXPECT_EQ(At(rgba, 8, 0, 0), (Texel{255, 0, 0, 255}));
    EXPECT_EQ(At(rgba, 8, 1, 0), (Texel{0, 0, 255, 255}));
    EXPECT_EQ(At(rgba, 8, 2, 0), (Texel{170, 0, 85, 255}));
    EXPECT_EQ(At(rgba, 8, 3, 0), (Texel{85, 0, 170, 255}));
    EXPECT_EQ(At(rgba, 8, 6, 0), (Texel{127, 0, 127, 255})) << "three-colour mode: the mean";
    EXPECT_EQ(At(rgba, 8, 7, 0), (Texel{0, 0, 0, 0})) << "three-colour mode: transparent black";
    EXPECT_EQ(At(rgba, 8, 0, 3), (Texel{255, 0, 0, 255})) << "index 0 in the last row";
}

TEST(DxtDecoder, Dxt3AndDxt5Alpha)
{
    std::uint8_t dxt3[16] = {0x10, 0xF0};  // texels 0..3 alpha 0, 1, 0, 15 (4 bits each)
    ColourBlock(dxt3 + 8, 0xFFFF, 0x0000, 0);
    std::vector<std::uint8_t> rgba(4 * 4 * 4);
    ASSERT_TRUE(DecodeDxtLevel(D3DFMT_DXT3, dxt3, 4, 4, rgba.data()));
    EXPECT_EQ(At(rgba, 4, 0, 0), (Texel{255, 255, 255, 0}));
    EXPECT_EQ(At(rgba, 4, 1, 0), (Texel{255, 255, 255, 17}));
    EXPECT_EQ(At(rgba, 4, 3, 0)[3], 255);

    // a0 255 > a1 0: eight steps; texel 0 index 0, texel 1 index 1, texel 2 index 2 (6/7 of a0).
    std::uint8_t dxt5[16] = {255, 0};
    const std::uint64_t bits = 0u | (1u << 3) | (2u << 6) | (7u << 9);
    for (int i = 0; i < 6; ++i)
        dxt5[2 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
    ColourBlock(dxt5 + 8, 0x07E0, 0x0000, 0);
    ASSERT_TRUE(DecodeDxtLevel(D3DFMT_DXT5, dxt5, 4, 4, rgba.data()));
    EXPECT_EQ(At(rgba, 4, 0, 0), (Texel{0, 255, 0, 255}));
    EXPECT_EQ(At(rgba, 4, 1, 0)[3], 0);
    EXPECT_EQ(At(rgba, 4, 2, 0)[3], 218);
    EXPECT_EQ(At(rgba, 4, 3, 0)[3], 36);

    // a0 0 <= a1 255: six steps with 0 and 255 at indices 6 and 7.
    std::uint8_t six[16] = {0, 255};
    const std::uint64_t ends = 6u | (7u << 3);
    six[2] = static_cast<std::uint8_t>(ends);
    six[3] = static_cast<std::uint8_t>(ends >> 8);
    ColourBlock(six + 8, 0, 0, 0);
    ASSERT_TRUE(DecodeDxtLevel(D3DFMT_DXT5, six, 4, 4, rgba.data()));
    EXPECT_EQ(At(rgba, 4, 0, 0)[3], 0);
    EXPECT_EQ(At(rgba, 4, 1, 0)[3], 255);
}

TEST(DxtDecoder, LevelsSmallerThanABlockAndOtherFormats)
{
    std::uint8_t block[8];
    ColourBlock(block, 0xFFFF, 0xFFFF, 0);
    std::vector<std::uint8_t> rgba(2 * 1 * 4, 0x55);
    ASSERT_TRUE(DecodeDxtLevel(D3DFMT_DXT1, block, 2, 1, rgba.data()));
    EXPECT_EQ(At(rgba, 2, 1, 0), (Texel{255, 255, 255, 255}));
    EXPECT_FALSE(DecodeDxtLevel(D3DFMT_A8R8G8B8, block, 2, 1, rgba.data()));
}

} // namespace
