// The DDS container: "DDS ", a 124-byte header with its pixel format, then every face's mip chain.

#include "platform/d3dx9/DdsReader.h"

#include "platform/LittleEndian.h"
#include "platform/d3d9/SurfaceFormat.h"

#include <cstring>

namespace {

constexpr std::uint32_t kDdsMagic = MakeFourCC('D', 'D', 'S', ' ');
constexpr std::uint32_t kHeaderSize = 124;
constexpr std::uint32_t kPixelFormatSize = 32;
// Texel data starts at byte 128: the 4-byte magic plus the 124-byte header.
constexpr std::size_t kDataStart = 4 + kHeaderSize;

constexpr std::uint32_t DDSD_MIPMAPCOUNT = 0x20000;
constexpr std::uint32_t DDPF_ALPHAPIXELS = 0x1;
constexpr std::uint32_t DDPF_ALPHA = 0x2;
constexpr std::uint32_t DDPF_FOURCC = 0x4;
constexpr std::uint32_t DDPF_RGB = 0x40;
constexpr std::uint32_t DDPF_LUMINANCE = 0x20000;
constexpr std::uint32_t DDSCAPS2_CUBEMAP = 0x200;
// Six bits, 0x400 to 0x8000, one for each face.
constexpr std::uint32_t DDSCAPS2_CUBEMAP_ALLFACES = 0xFC00;

// Field order matches the order in the file after the size field, which the brace initialisation
// in ReadDdsFile depends on.
struct PixelFormat {
    std::uint32_t flags, fourCC, bits, r, g, b, a;
};

// Maps the file's description to a D3DFORMAT, with D3DFMT_UNKNOWN for any combination not listed.
// A FourCC takes precedence over the masks.
D3DFORMAT FormatOf(const PixelFormat& pf)
{
    if (pf.flags & DDPF_FOURCC) {
        switch (pf.fourCC) {
        case D3DFMT_DXT1:
        case D3DFMT_DXT2:
        case D3DFMT_DXT3:
        case D3DFMT_DXT4:
        // The D3DFMT_DXT values are the FourCC codes themselves, so the cast is the whole
        // conversion.
        case D3DFMT_DXT5: return static_cast<D3DFORMAT>(pf.fourCC);
        default: return D3DFMT_UNKNOWN;
        }
    }
    // An alpha mask counts only when its flag is set; otherwise a 32-bit file with mask 0xFF000000
    // becomes X8R8G8B8, not A8R8G8B8.
    const std::uint32_t a = (pf.flags & DDPF_ALPHAPIXELS) ? pf.a : 0;
    if (pf.flags & DDPF_RGB) {
        if (pf.bits == 32 && pf.r == 0xFF0000 && pf.g == 0xFF00 && pf.b == 0xFF)
            return a == 0xFF000000u ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
        if (pf.bits == 32 && pf.r == 0xFF && pf.g == 0xFF00 && pf.b == 0xFF0000)
            return a == 0xFF000000u ? D3DFMT_A8B8G8R8 : D3DFMT_X8B8G8R8;
        if (pf.bits == 24 && pf.r == 0xFF0000 && pf.g == 0xFF00 && pf.b == 0xFF)
            return D3DFMT_R8G8B8;
        if (pf.bits == 16 && pf.r == 0xF800 && pf.g == 0x7E0 && pf.b == 0x1F)
            return D3DFMT_R5G6B5;
        if (pf.bits == 16 && pf.r == 0x7C00 && pf.g == 0x3E0 && pf.b == 0x1F)
            return a == 0x8000 ? D3DFMT_A1R5G5B5 : D3DFMT_X1R5G5B5;
        if (pf.bits == 16 && pf.r == 0xF00 && pf.g == 0xF0 && pf.b == 0xF)
            return a == 0xF000 ? D3DFMT_A4R4G4B4 : D3DFMT_X4R4G4B4;
        return D3DFMT_UNKNOWN;
    }
    if ((pf.flags & DDPF_LUMINANCE) && pf.bits == 8)
        return D3DFMT_L8;
    if ((pf.flags & DDPF_ALPHA) && pf.bits == 8)
        return D3DFMT_A8;
    return D3DFMT_UNKNOWN;
}

// Returns false in every case, so a caller can store the reason and leave in one statement; error
// may be null.
bool Fail(std::string* error, const char* why)
{
    if (error)
        *error = why;
    return false;
}

} // namespace

// Checks the header, then slices the data into one image per face and level. The result is
// gathered in a local ImageFile, so out is untouched on failure.
bool ReadDdsFile(const std::uint8_t* data, std::size_t size, ImageFile* out, std::string* error)
{
    if (!data || size < kDataStart)
        return Fail(error, "DDS file shorter than its header");
    if (ReadU32(data) != kDdsMagic || ReadU32(data + 4) != kHeaderSize)
        return Fail(error, "not a DDS file");
    // Offsets below count from the header, after the magic; height comes before width.
    const std::uint8_t* h = data + 4;
    const std::uint32_t flags = ReadU32(h + 4);
    const std::uint32_t height = ReadU32(h + 8), width = ReadU32(h + 12);
    const std::uint32_t mipCount = ReadU32(h + 24);
    const std::uint8_t* pfp = h + 72;
    if (ReadU32(pfp) != kPixelFormatSize)
        return Fail(error, "DDS pixel format damaged");
    const PixelFormat pf{ReadU32(pfp + 4),  ReadU32(pfp + 8),  ReadU32(pfp + 12), ReadU32(pfp + 16),
                         ReadU32(pfp + 20), ReadU32(pfp + 24), ReadU32(pfp + 28)};
    const std::uint32_t caps2 = ReadU32(h + 108);
    if (width == 0 || height == 0 || width > kMaxImageEdge || height > kMaxImageEdge)
        return Fail(error, "DDS size out of range");
    const D3DFORMAT format = FormatOf(pf);
    if (format == D3DFMT_UNKNOWN)
        return Fail(error, "DDS pixel format not supported");
    UINT faces = 1;
    if (caps2 & DDSCAPS2_CUBEMAP) {
        if ((caps2 & DDSCAPS2_CUBEMAP_ALLFACES) != DDSCAPS2_CUBEMAP_ALLFACES)
            return Fail(error, "DDS cube without all six faces");
        if (width != height)
            return Fail(error, "DDS cube faces not square");
        faces = 6;
    }
    const UINT full = FullMipCount(width, height);
    // The count is used only if its flag is set, and 0 or 1 both mean a single level. A 64x64 file
    // may have up to 7; 8 is refused.
    UINT levels = (flags & DDSD_MIPMAPCOUNT) && mipCount > 1 ? mipCount : 1;
    if (levels > full)
        return Fail(error, "DDS mip count beyond the full chain");

    ImageFile img;
    img.width = width;
    img.height = height;
    img.levels = levels;
    img.faces = faces;
    img.format = format;
    img.fileFormat = D3DXIFF_DDS;
    std::size_t offset = kDataStart;
    // Each face's whole mip chain is stored before the next face begins, so faces must be the
    // outer loop.
    for (UINT f = 0; f < faces; ++f)
        for (UINT l = 0; l < levels; ++l) {
            const UINT w = width >> l ? width >> l : 1, hh = height >> l ? height >> l : 1;
            // Rows are packed without padding, and compressed levels never go below one block: an
            // 8x8 DXT1 face with 4 levels takes 32 + 8 + 8 + 8 = 56 bytes.
            const std::size_t bytes = static_cast<std::size_t>(FormatPitch(format, w)) * FormatRows(format, hh);
            // offset starts at kDataStart, which size is known to reach, and grows only after this
            // check, so the subtraction cannot wrap. Bytes left after the last level are ignored.
            if (bytes > size - offset)
                return Fail(error, "DDS file truncated");
            img.images.emplace_back(data + offset, data + offset + bytes);
            offset += bytes;
        }
    *out = std::move(img);
    return true;
}
