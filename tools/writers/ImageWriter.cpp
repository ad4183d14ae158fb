/*
 * Turns ARGB pictures into the bytes of BMP, JPG and DDS files in memory. BMP and JPG drop the
 * alpha and go through stb_image_write, which hands its output to Collect. WriteDds writes the 128
 * bytes of magic and header itself, then encodes each face with EncodeDdsLevel and shrinks it with
 * HalvePicture until the chain is complete.
 */
#include "tools/writers/ImageWriter.h"

#include <stb/stb_dxt.h>
#include <stb/stb_image_write.h>

#include <cstring>

namespace datagen {

namespace {

// Low byte first, as DDS stores its numbers, whatever the byte order of the machine.
void Append(std::vector<std::uint8_t>* out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out->push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The write callback for stb, which may call it many times for one file; each piece therefore goes
// to the end of the vector passed as context.
void Collect(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* p = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}

std::vector<std::uint8_t> RgbBytes(const Picture& picture)
{
    std::vector<std::uint8_t> rgb;
    rgb.reserve(picture.texels.size() * 3);
    for (std::uint32_t c : picture.texels) {
        rgb.push_back(static_cast<std::uint8_t>(c >> 16));
        rgb.push_back(static_cast<std::uint8_t>(c >> 8));
        rgb.push_back(static_cast<std::uint8_t>(c));
    }
    return rgb;
}

// Counts the levels down to 1 x 1, where a side that has reached 1 stays there: 64 x 16 gives 7.
// It must halve exactly as HalvePicture does, or the header would announce sizes that the data
// does not have.
std::uint32_t LevelCount(std::uint32_t w, std::uint32_t h)
{
    std::uint32_t n = 1;
    while (w > 1 || h > 1) {
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
        ++n;
    }
    return n;
}

bool IsDxt(DdsFormat f) { return f == DdsFormat::DXT1 || f == DdsFormat::DXT3 || f == DdsFormat::DXT5; }

// The first character lands in the low byte, so Append writes the four in reading order. The
// string needs at least four characters.
std::uint32_t FourCC(const char* s)
{
    return static_cast<std::uint32_t>(s[0]) | (static_cast<std::uint32_t>(s[1]) << 8) |
           (static_cast<std::uint32_t>(s[2]) << 16) | (static_cast<std::uint32_t>(s[3]) << 24);
}

} // namespace

Picture HalvePicture(const Picture& p)
{
    const std::uint32_t w = p.width > 1 ? p.width / 2 : 1, h = p.height > 1 ? p.height / 2 : 1;
    // A side of 1 is sampled once instead of twice, so a 4 x 1 picture averages pairs and does not
    // read past its only row. With an odd side the last column or row is left out: width 5 becomes
    // 2 and uses columns 0 to 3.
    const std::uint32_t sx = p.width > 1 ? 2 : 1, sy = p.height > 1 ? 2 : 1;
    Picture out(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint32_t sum[4] = {};
            for (std::uint32_t dy = 0; dy < sy; ++dy)
                for (std::uint32_t dx = 0; dx < sx; ++dx) {
                    const std::uint32_t c = p.At(x * sx + dx, y * sy + dy);
                    for (int k = 0; k < 4; ++k)
                        sum[k] += (c >> (8 * k)) & 0xFF;
                }
            std::uint32_t c = 0;
            for (int k = 0; k < 4; ++k)
                c |= ((sum[k] + sx * sy / 2) / (sx * sy)) << (8 * k);
            out.At(x, y) = c;
        }
    return out;
}

std::vector<std::uint8_t> WriteBmp(const Picture& picture)
{
    std::vector<std::uint8_t> out;
    const auto rgb = RgbBytes(picture);
    stbi_write_bmp_to_func(&Collect, &out, static_cast<int>(picture.width), static_cast<int>(picture.height), 3,
                           rgb.data());
    return out;
}

std::vector<std::uint8_t> WriteJpg(const Picture& picture, int quality)
{
    std::vector<std::uint8_t> out;
    const auto rgb = RgbBytes(picture);
    stbi_write_jpg_to_func(&Collect, &out, static_cast<int>(picture.width), static_cast<int>(picture.height), 3,
                           rgb.data(), quality);
    return out;
}

std::vector<std::uint8_t> EncodeDdsLevel(const Picture& p, DdsFormat format)
{
    std::vector<std::uint8_t> out;
    if (!IsDxt(format)) {
        for (std::uint32_t c : p.texels) {
            if (format == DdsFormat::R5G6B5) {
                const std::uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
                // Scales each channel to 5 or 6 bits with rounding, so 255 reaches the full 31 or
                // 63. Mid grey 128 gives 16, 32, 16, which packs to 0x8410 and is stored low byte
                // first.
                const std::uint16_t v = static_cast<std::uint16_t>(((r * 31 + 127) / 255 << 11) |
                                                                   ((g * 63 + 127) / 255 << 5) | ((b * 31 + 127) / 255));
                out.push_back(static_cast<std::uint8_t>(v));
                out.push_back(static_cast<std::uint8_t>(v >> 8));
            } else {
                Append(&out, format == DdsFormat::X8R8G8B8 ? (c | 0xFF000000u) : c);
            }
        }
        return out;
    }
    // Sizes are rounded up to whole 4 x 4 blocks, so even a 1 x 1 level takes one full block.
    const std::uint32_t bw = (p.width + 3) / 4, bh = (p.height + 3) / 4;
    for (std::uint32_t by = 0; by < bh; ++by)
        for (std::uint32_t bx = 0; bx < bw; ++bx) {
            unsigned char rgba[64];
            for (std::uint32_t y = 0; y < 4; ++y)
                for (std::uint32_t x = 0; x < 4; ++x) {
                    // Texels beyond the edge repeat the last column or row, so padding brings no
                    // foreign colour into the block. At width 6, columns 6 and 7 of the second
                    // block read column 5.
                    const std::uint32_t px = bx * 4 + x < p.width ? bx * 4 + x : p.width - 1;
                    const std::uint32_t py = by * 4 + y < p.height ? by * 4 + y : p.height - 1;
                    const std::uint32_t c = p.At(px, py);
                    unsigned char* t = rgba + (y * 4 + x) * 4;
                    t[0] = static_cast<unsigned char>(c >> 16);
                    t[1] = static_cast<unsigned char>(c >> 8);
                    t[2] = static_cast<unsigned char>(c);
                    t[3] = static_cast<unsigned char>(c >> 24);
                }
            unsigned char block[16];
            if (format == DdsFormat::DXT1) {
                // The third argument turns stb's alpha block off, which leaves 8 bytes of colour;
                // the picture's alpha is lost in this format.
                stb_compress_dxt_block(block, rgba, 0, STB_DXT_NORMAL);
                out.insert(out.end(), block, block + 8);
            } else if (format == DdsFormat::DXT3) {
                // DXT3 keeps a plain 4-bit alpha per texel, which is packed here because stb
                // writes only the interpolated DXT5 kind. Two texels share a byte, the left one in
                // the low half; (a + 8) / 17 rounds, so 128 gives 8 and 255 gives 15. The colour
                // block must follow these 8 bytes.
                for (int i = 0; i < 8; ++i)
                    block[i] = static_cast<unsigned char>(((rgba[(2 * i) * 4 + 3] + 8) / 17) |
                                                          (((rgba[(2 * i + 1) * 4 + 3] + 8) / 17) << 4));
                stb_compress_dxt_block(block + 8, rgba, 0, STB_DXT_NORMAL);
                out.insert(out.end(), block, block + 16);
            } else {
                stb_compress_dxt_block(block, rgba, 1, STB_DXT_NORMAL);
                out.insert(out.end(), block, block + 16);
            }
        }
    return out;
}

// Size and level count come from the first face alone, so all faces must have the same size. No
// faces give an empty result, and a level count above the full chain is cut down to it.
std::vector<std::uint8_t> WriteDds(const std::vector<Picture>& faces, DdsFormat format, std::uint32_t levels)
{
    if (faces.empty())
        return {};
    const Picture& first = faces.front();
    const std::uint32_t full = LevelCount(first.width, first.height);
    const std::uint32_t n = levels == 0 || levels > full ? full : levels;
    const bool cube = faces.size() == 6;

    std::vector<std::uint8_t> out;
    Append(&out, FourCC("DDS "));
    Append(&out, 124);
    // CAPS | HEIGHT | WIDTH | PIXELFORMAT, MIPMAPCOUNT with a chain, LINEARSIZE or PITCH.
    Append(&out, 0x1007u | (n > 1 ? 0x20000u : 0) | (IsDxt(format) ? 0x80000u : 0x8u));
    Append(&out, first.height);
    Append(&out, first.width);
    const std::uint32_t unit = format == DdsFormat::DXT1 ? 8 : 16;
    // Compressed formats store the byte size of the whole top level here, the others the bytes of
    // one row: 64 x 64 in DXT1 gives 16 * 16 * 8 = 2048.
    Append(&out, IsDxt(format) ? ((first.width + 3) / 4) * ((first.height + 3) / 4) * unit
                               : first.width * (format == DdsFormat::R5G6B5 ? 2 : 4));
    Append(&out, 0);
    Append(&out, n);
    for (int i = 0; i < 11; ++i)
        Append(&out, 0);
    // Pixel format.
    Append(&out, 32);
    // Every case must write seven values after the structure size: flags, four-character code, bit
    // count and four channel masks. One more or fewer would shift the caps and all texel data
    // behind them.
    switch (format) {
    case DdsFormat::A8R8G8B8:
        Append(&out, 0x41), Append(&out, 0), Append(&out, 32);
        Append(&out, 0xFF0000), Append(&out, 0xFF00), Append(&out, 0xFF), Append(&out, 0xFF000000u);
        break;
    case DdsFormat::X8R8G8B8:
        Append(&out, 0x40), Append(&out, 0), Append(&out, 32);
        Append(&out, 0xFF0000), Append(&out, 0xFF00), Append(&out, 0xFF), Append(&out, 0);
        break;
    case DdsFormat::R5G6B5:
        Append(&out, 0x40), Append(&out, 0), Append(&out, 16);
        Append(&out, 0xF800), Append(&out, 0x7E0), Append(&out, 0x1F), Append(&out, 0);
        break;
    default:
        Append(&out, 0x4);
        Append(&out, FourCC(format == DdsFormat::DXT1 ? "DXT1" : format == DdsFormat::DXT3 ? "DXT3" : "DXT5"));
        for (int i = 0; i < 5; ++i)
            Append(&out, 0);
        break;
    }
    // Caps: TEXTURE, with COMPLEX | MIPMAP for a chain and COMPLEX for a cube; caps2 the cube and its faces.
    Append(&out, 0x1000u | (n > 1 ? 0x400008u : 0) | (cube ? 0x8u : 0));
    // 0x200 marks a cube map and 0x400 to 0x8000 its six faces, together 0xFE00.
    Append(&out, cube ? 0xFE00u : 0);
    for (int i = 0; i < 3; ++i)
        Append(&out, 0);

    // DDS expects the whole mip chain of one face before the next face begins. Each level is
    // halved from the unencoded picture above it, so compression losses do not add up down the
    // chain.
    for (const Picture& face : faces) {
        Picture level = face;
        for (std::uint32_t l = 0; l < n; ++l) {
            const auto bytes = EncodeDdsLevel(level, format);
            out.insert(out.end(), bytes.begin(), bytes.end());
            if (l + 1 < n)
                level = HalvePicture(level);
        }
    }
    return out;
}

} // namespace datagen
