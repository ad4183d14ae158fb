/*
 * Converts texture levels between their stored formats and a common form of four bytes a texel,
 * and halves or resizes images in that form. Packed formats go through one table of bit fields, L8
 * and A8 have loops of their own, and block formats go to DecodeDxtLevel one way and to stb_dxt
 * the other. Nothing is kept between calls, so a mip chain is built by feeding each halved image
 * back in and encoding it.
 */
#include "platform/d3dx9/TexelConvert.h"

#include "platform/d3d9/DxtDecoder.h"
#include "platform/d3d9/SurfaceFormat.h"

#include <stb/stb_dxt.h>

#include <cstring>

namespace {

// Bit fields of a packed texel: shift and width of R, G, B, A (width 0: absent, reads as opaque).
struct PackedLayout {
    unsigned bytes;
    unsigned rs, rw, gs, gw, bs, bw, as, aw;
};

bool LayoutOf(D3DFORMAT f, PackedLayout* l)
{
    // Shifts count bits in the value put together low byte first. X8, X1 and X4 rows have alpha
    // width 0 but keep the shift of the unused bits, which EncodeFromRgba needs to fill them.
    switch (f) {
    case D3DFMT_A8R8G8B8: *l = {4, 16, 8, 8, 8, 0, 8, 24, 8}; return true;
    case D3DFMT_X8R8G8B8: *l = {4, 16, 8, 8, 8, 0, 8, 24, 0}; return true;
    case D3DFMT_A8B8G8R8: *l = {4, 0, 8, 8, 8, 16, 8, 24, 8}; return true;
    case D3DFMT_X8B8G8R8: *l = {4, 0, 8, 8, 8, 16, 8, 24, 0}; return true;
    case D3DFMT_R8G8B8: *l = {3, 16, 8, 8, 8, 0, 8, 0, 0}; return true;
    case D3DFMT_R5G6B5: *l = {2, 11, 5, 5, 6, 0, 5, 0, 0}; return true;
    case D3DFMT_X1R5G5B5: *l = {2, 10, 5, 5, 5, 0, 5, 15, 0}; return true;
    case D3DFMT_A1R5G5B5: *l = {2, 10, 5, 5, 5, 0, 5, 15, 1}; return true;
    case D3DFMT_A4R4G4B4: *l = {2, 8, 4, 4, 4, 0, 4, 12, 4}; return true;
    case D3DFMT_X4R4G4B4: *l = {2, 8, 4, 4, 4, 0, 4, 12, 0}; return true;
    default: return false;
    }
}

std::uint8_t Widen(std::uint32_t v, unsigned width)
{
    if (width == 0)
        return 255;
    const std::uint32_t max = (1u << width) - 1;
    // Scales to 0..255 with rounding, so 0 stays 0 and the field's maximum becomes 255. A 5-bit 16
    // gives (4080 + 15) / 31 = 132.
    return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
}

std::uint32_t Narrow(std::uint8_t v, unsigned width)
{
    if (width == 0)
        return 0;
    const std::uint32_t max = (1u << width) - 1;
    // Inverse of Widen with the same rounding: 132 at 5 bits gives (4092 + 127) / 255 = 16 again.
    // The result never exceeds max, so it cannot spill into a neighbouring field.
    return (static_cast<std::uint32_t>(v) * max + 127) / 255;
}

void EncodeDxtBlocks(D3DFORMAT f, const std::uint8_t* rgba, UINT width, UINT height, std::uint8_t* dst)
{
    // Partly covered blocks count as whole ones: a width of 5 takes 2 blocks. A zero side gives no
    // blocks, so the width - 1 and height - 1 below are never reached with 0.
    const UINT bw = (width + 3) / 4, bh = (height + 3) / 4;
    const UINT unit = FormatUnitBytes(f);
    for (UINT by = 0; by < bh; ++by)
        for (UINT bx = 0; bx < bw; ++bx) {
            // Texels beyond the level's edge repeat the last row and column.
            unsigned char block[64];
            for (UINT y = 0; y < 4; ++y)
                for (UINT x = 0; x < 4; ++x) {
                    const UINT px = bx * 4 + x < width ? bx * 4 + x : width - 1;
                    const UINT py = by * 4 + y < height ? by * 4 + y : height - 1;
                    std::memcpy(block + (y * 4 + x) * 4, rgba + (static_cast<size_t>(py) * width + px) * 4, 4);
                }
            std::uint8_t* out = dst + (static_cast<size_t>(by) * bw + bx) * unit;
            // With a third argument of 0, stb writes just the 8-byte colour block; with 1 it
            // writes an interpolated alpha block first, 16 bytes together.
            if (f == D3DFMT_DXT1) {
                stb_compress_dxt_block(out, block, 0, STB_DXT_NORMAL);
            } else if (f == D3DFMT_DXT2 || f == D3DFMT_DXT3) {
                // Explicit alpha is 4 bits a texel, two texels a byte with the earlier one in the
                // low half. Adding 8 rounds to the nearest step of 17: 128 gives 136 / 17 = 8.
                for (int i = 0; i < 8; ++i) {
                    const unsigned lo = (block[(2 * i) * 4 + 3] + 8) / 17, hi = (block[(2 * i + 1) * 4 + 3] + 8) / 17;
                    out[i] = static_cast<std::uint8_t>(lo | (hi << 4));
                }
                stb_compress_dxt_block(out + 8, block, 0, STB_DXT_NORMAL);
            } else {
                stb_compress_dxt_block(out, block, 1, STB_DXT_NORMAL);
            }
        }
}

} // namespace

bool IsConvertibleFormat(D3DFORMAT f)
{
    // The layout is scratch here; the return value alone matters.
    PackedLayout l;
    return LayoutOf(f, &l) || f == D3DFMT_L8 || f == D3DFMT_A8 || IsBlockCompressed(f);
}

bool DecodeToRgba(D3DFORMAT f, const std::uint8_t* src, UINT width, UINT height, std::vector<std::uint8_t>* rgba)
{
    // Sized and zeroed before the format is checked, so a format without a layout returns false
    // with a zero-filled image.
    rgba->assign(static_cast<size_t>(width) * height * 4, 0);
    if (IsBlockCompressed(f))
        return DecodeDxtLevel(f, src, width, height, rgba->data());
    std::uint8_t* out = rgba->data();
    const size_t count = static_cast<size_t>(width) * height;
    if (f == D3DFMT_L8 || f == D3DFMT_A8) {
        for (size_t i = 0; i < count; ++i) {
            const std::uint8_t v = src[i];
            // L8 spreads its value over R, G and B and is opaque; A8 becomes black with the value
            // as alpha.
            out[i * 4 + 0] = out[i * 4 + 1] = out[i * 4 + 2] = f == D3DFMT_L8 ? v : 0;
            out[i * 4 + 3] = f == D3DFMT_L8 ? 255 : v;
        }
        return true;
    }
    PackedLayout l;
    if (!LayoutOf(f, &l))
        return false;
    for (size_t i = 0; i < count; ++i) {
        std::uint32_t v = 0;
        // Building the value byte by byte makes the result independent of the host's byte order
        // and also handles 3-byte texels.
        for (unsigned b = 0; b < l.bytes; ++b)
            v |= static_cast<std::uint32_t>(src[i * l.bytes + b]) << (8 * b);
        out[i * 4 + 0] = Widen((v >> l.rs) & ((1u << l.rw) - 1), l.rw);
        out[i * 4 + 1] = Widen((v >> l.gs) & ((1u << l.gw) - 1), l.gw);
        out[i * 4 + 2] = Widen((v >> l.bs) & ((1u << l.bw) - 1), l.bw);
        out[i * 4 + 3] = l.aw ? Widen((v >> l.as) & ((1u << l.aw) - 1), l.aw) : 255;
    }
    return true;
}

bool EncodeFromRgba(D3DFORMAT f, const std::uint8_t* rgba, UINT width, UINT height, std::uint8_t* dst)
{
    if (IsBlockCompressed(f)) {
        EncodeDxtBlocks(f, rgba, width, height, dst);
        return true;
    }
    const size_t count = static_cast<size_t>(width) * height;
    if (f == D3DFMT_L8 || f == D3DFMT_A8) {
        for (size_t i = 0; i < count; ++i) {
            const std::uint8_t* p = rgba + i * 4;
            // The weights add up to 256, so white stays 255 after the shift.
            dst[i] = f == D3DFMT_A8 ? p[3] : static_cast<std::uint8_t>((p[0] * 77 + p[1] * 150 + p[2] * 29) >> 8);
        }
        return true;
    }
    PackedLayout l;
    if (!LayoutOf(f, &l))
        return false;
    for (size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = rgba + i * 4;
        std::uint32_t v = (Narrow(p[0], l.rw) << l.rs) | (Narrow(p[1], l.gw) << l.gs) | (Narrow(p[2], l.bw) << l.bs);
        // X formats store their unused bits set, as Direct3D's loaders write them.
        if (l.aw)
            v |= Narrow(p[3], l.aw) << l.as;
        else if (l.bytes == 4 || f == D3DFMT_X1R5G5B5 || f == D3DFMT_X4R4G4B4)
            v |= (l.bytes == 4 ? 0xFFu : (f == D3DFMT_X1R5G5B5 ? 1u : 0xFu)) << l.as;
        // Low byte first, matching how DecodeToRgba reads it.
        for (unsigned b = 0; b < l.bytes; ++b)
            dst[i * l.bytes + b] = static_cast<std::uint8_t>(v >> (8 * b));
    }
    return true;
}

void HalveRgba(const std::vector<std::uint8_t>& src, UINT width, UINT height, std::vector<std::uint8_t>* dst)
{
    // An odd side rounds down: 5 columns become 2, made from columns 0 to 3. A side of 1 stays 1
    // and is sampled once.
    const UINT w = width > 1 ? width / 2 : 1, h = height > 1 ? height / 2 : 1;
    const UINT sx = width > 1 ? 2 : 1, sy = height > 1 ? 2 : 1;
    // The target is cleared before the source is read, so the two must be different vectors.
    dst->assign(static_cast<size_t>(w) * h * 4, 0);
    for (UINT y = 0; y < h; ++y)
        for (UINT x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                unsigned sum = 0;
                for (UINT dy = 0; dy < sy; ++dy)
                    for (UINT dx = 0; dx < sx; ++dx)
                        sum += src[((static_cast<size_t>(y) * sy + dy) * width + x * sx + dx) * 4 + c];
                // 4, 2 or 1 texels were summed; adding half of n rounds to nearest, so a sum of 10
                // over 4 gives 3.
                const unsigned n = sx * sy;
                (*dst)[(static_cast<size_t>(y) * w + x) * 4 + c] = static_cast<std::uint8_t>((sum + n / 2) / n);
            }
}

void ResizeRgba(const std::vector<std::uint8_t>& src, UINT width, UINT height, UINT newWidth, UINT newHeight,
                std::vector<std::uint8_t>* dst)
{
    dst->assign(static_cast<size_t>(newWidth) * newHeight * 4, 0);
    for (UINT y = 0; y < newHeight; ++y) {
        // The 64-bit product cannot overflow, and y < newHeight keeps the result below height.
        // Going from 4 rows to 2 picks rows 0 and 2.
        const UINT yy = static_cast<UINT>(static_cast<std::uint64_t>(y) * height / newHeight);
        for (UINT x = 0; x < newWidth; ++x) {
            const UINT xx = static_cast<UINT>(static_cast<std::uint64_t>(x) * width / newWidth);
            std::memcpy(dst->data() + (static_cast<size_t>(y) * newWidth + x) * 4,
                        src.data() + (static_cast<size_t>(yy) * width + xx) * 4, 4);
        }
    }
}
