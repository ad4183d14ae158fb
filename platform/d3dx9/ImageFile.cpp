#include "platform/d3dx9/ImageFile.h"

#include "platform/d3dx9/DdsReader.h"
#include "platform/d3dx9/StbImage.h"
#include "platform/LittleEndian.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kBmpFileHeader = 14;
// One bit per 8 x 8 block is 512 pixels a byte, the least any JPEG spends; twice that is the limit.
constexpr std::uint64_t kJpegPixelsPerByte = 1024;

bool Fail(std::string* error, const char* why)
{
    if (error)
        *error = why;
    return false;
}

// stb_image reads past a short BMP as zeros; the header's sizes are checked against the file first.
bool CheckBmpHeader(const std::uint8_t* data, std::size_t size, std::string* error)
{
    if (size < kBmpFileHeader + 12)
        return Fail(error, "BMP file shorter than its header");
    const std::uint32_t dataOffset = ReadU32(data + 10);
    const std::uint32_t infoSize = ReadU32(data + 14);
    if (infoSize < 12 || infoSize > size - kBmpFileHeader)
        return Fail(error, "BMP header size out of range");
    std::int64_t width, height;
    unsigned bits;
    std::uint32_t compression = 0;
    if (infoSize == 12) {
        width = ReadU16(data + 18);
        height = ReadU16(data + 20);
        bits = ReadU16(data + 24);
    } else {
        if (infoSize < 40)
            return Fail(error, "BMP header size out of range");
        width = static_cast<std::int32_t>(ReadU32(data + 18));
        height = static_cast<std::int32_t>(ReadU32(data + 22));
        bits = ReadU16(data + 28);
        compression = ReadU32(data + 30);
    }
    if (height < 0)
        height = -height;
    if (width <= 0 || height <= 0 || width > kMaxImageEdge || height > kMaxImageEdge)
        return Fail(error, "BMP size out of range");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return Fail(error, "BMP bit count not supported");
    if (dataOffset < kBmpFileHeader + infoSize || dataOffset >= size)
        return Fail(error, "BMP data offset out of range");
    // Plain and bit-field rows are all the decoder reads (it refuses RLE, and would take a compression it
    // does not know for plain rows); every row must be in the file.
    if (compression != 0 && compression != 3)
        return Fail(error, "BMP compression not supported");
    const std::uint64_t row = ((static_cast<std::uint64_t>(width) * bits + 31) / 32) * 4;
    if (row * static_cast<std::uint64_t>(height) > size - dataOffset)
        return Fail(error, "BMP file truncated");
    return true;
}

// The decoder writes a Huffman table's code lengths and symbols into fixed arrays of 256 without checking the
// table's symbol count. Every place the decoder could take for a table definition (bytes FF C4, wherever they
// stand) is checked here; the decoder reads zeros past the end of the file, and zeros are a valid table.
bool CheckJpegHuffmanTables(const std::uint8_t* data, std::size_t size, std::string* error)
{
    constexpr std::size_t kMaxSymbols = 256;
    auto byte = [&](std::size_t at) -> unsigned { return at < size ? data[at] : 0u; };
    for (std::size_t at = 0; at + 1 < size; ++at) {
        if (data[at] != 0xFF || data[at + 1] != 0xC4)
            continue;
        std::size_t p = at + 2;
        long left = static_cast<long>((byte(p) << 8) | byte(p + 1)) - 2;
        p += 2;
        while (left > 0 && p < size) {
            std::size_t symbols = 0;
            for (std::size_t i = 0; i < 16; ++i)
                symbols += byte(p + 1 + i);
            if (symbols > kMaxSymbols)
                return Fail(error, "JPEG Huffman table has too many symbols");
            p += 17 + symbols;
            left -= static_cast<long>(17 + symbols);
        }
    }
    return true;
}

bool ReadWithStb(const std::uint8_t* data, std::size_t size, D3DXIMAGE_FILEFORMAT kind, ImageFile* out,
                 std::string* error)
{
    if (size > 0x7FFFFFFF)
        return Fail(error, "image file too large");
    int w = 0, h = 0, channels = 0;
    // A JPEG spends at least a bit on every 8 x 8 block: a file too small for the size its header declares is
    // cut short, and decoding it would make up the missing gigabytes of pixels.
    if (kind == D3DXIFF_JPG && StbInfo(data, static_cast<int>(size), &w, &h, &channels) &&
        static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) > static_cast<std::uint64_t>(size) * kJpegPixelsPerByte)
        return Fail(error, "JPEG file truncated");
    unsigned char* pixels = StbDecodeRgba(data, static_cast<int>(size), &w, &h, &channels);
    if (!pixels)
        return Fail(error, StbFailureReason() ? StbFailureReason() : "image not decodable");
    if (w <= 0 || h <= 0 || static_cast<UINT>(w) > kMaxImageEdge || static_cast<UINT>(h) > kMaxImageEdge) {
        StbFree(pixels);
        return Fail(error, "image size out of range");
    }
    ImageFile img;
    img.width = static_cast<UINT>(w);
    img.height = static_cast<UINT>(h);
    img.levels = 1;
    img.faces = 1;
    img.fileFormat = kind;
    img.format = channels == 4 ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    // R, G, B, A bytes to Direct3D's B, G, R, A.
    const std::size_t count = static_cast<std::size_t>(w) * h;
    std::vector<std::uint8_t> bgra(count * 4);
    for (std::size_t i = 0; i < count; ++i) {
        bgra[i * 4 + 0] = pixels[i * 4 + 2];
        bgra[i * 4 + 1] = pixels[i * 4 + 1];
        bgra[i * 4 + 2] = pixels[i * 4 + 0];
        bgra[i * 4 + 3] = channels == 4 ? pixels[i * 4 + 3] : 255;
    }
    StbFree(pixels);
    img.images.push_back(std::move(bgra));
    *out = std::move(img);
    return true;
}

} // namespace

bool ReadImageFile(const std::uint8_t* data, std::size_t size, ImageFile* out, std::string* error)
{
    if (!data || size == 0)
        return Fail(error, "empty image file");
    if (size >= 4 && std::memcmp(data, "DDS ", 4) == 0)
        return ReadDdsFile(data, size, out, error);
    if (size >= 2 && data[0] == 'B' && data[1] == 'M')
        return CheckBmpHeader(data, size, error) && ReadWithStb(data, size, D3DXIFF_BMP, out, error);
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        return CheckJpegHuffmanTables(data, size, error) && ReadWithStb(data, size, D3DXIFF_JPG, out, error);
    return Fail(error, "unknown image file type");
}
