// Textures from DDS, BMP and JPG images: formats kept or forced, stored and built mip chains, cubes, and
// damaged files refused without a texture.

#include "platform/d3dx9/D3DX9Texture.h"
#include "tests/TestDevice.h"
#include "tests/TestSupport.h"
#include "tools/writers/ImageWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>

namespace {

using datagen::DdsFormat;
using datagen::Picture;
using Bytes = std::vector<std::uint8_t>;

// A picture with a distinct colour per quadrant, so orientation and placement show.
Picture Quadrants(std::uint32_t w, std::uint32_t h)
{
    Picture p(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            p.At(x, y) = x < w / 2 ? (y < h / 2 ? 0xFFFF0000u : 0xFF00FF00u) : (y < h / 2 ? 0xFF0000FFu : 0xFFFFFFFFu);
    return p;
}

HRESULT Load(IDirect3DDevice9* device, const Bytes& file, IDirect3DTexture9** texture,
             D3DFORMAT format = D3DFMT_UNKNOWN, UINT mips = 1)
{
    return D3DXCreateTextureFromFileInMemoryEx(device, file.data(), static_cast<UINT>(file.size()), D3DX_DEFAULT,
                                               D3DX_DEFAULT, mips, 0, format, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                               D3DX_DEFAULT, 0, nullptr, nullptr, texture);
}

// Level texels as 32-bit values (A8R8G8B8 / X8R8G8B8) or 16-bit values (R5G6B5).
std::uint32_t Texel(IDirect3DTexture9* t, UINT level, UINT x, UINT y)
{
    D3DSURFACE_DESC desc;
    t->GetLevelDesc(level, &desc);
    D3DLOCKED_RECT r;
    if (FAILED(t->LockRect(level, &r, nullptr, D3DLOCK_READONLY)))
        return 0xDEADBEEF;
    const auto* row = static_cast<const std::uint8_t*>(r.pBits) + static_cast<size_t>(y) * r.Pitch;
    std::uint32_t v = 0;
    if (desc.Format == D3DFMT_R5G6B5)
        v = static_cast<std::uint32_t>(row[x * 2] | (row[x * 2 + 1] << 8));
    else
        std::memcpy(&v, row + x * 4, 4);
    t->UnlockRect(level);
    return v;
}

bool Near(std::uint32_t a, std::uint32_t b, int tolerance)
{
    for (int k = 0; k < 32; k += 8)
        if (std::abs(static_cast<int>((a >> k) & 0xFF) - static_cast<int>((b >> k) & 0xFF)) > tolerance)
            return false;
    return true;
}

struct FormatCase {
    const char* what;
    Bytes file;
    D3DFORMAT asked;
    D3DFORMAT expected;
    int tolerance; // per channel, on the A8R8G8B8 reading of the texel
};

TEST(D3DX9Texture, FormatsKeptOrForcedAndTexelsInPlace)
{
    ScopedNullDevice device;
    const Picture q = Quadrants(8, 8);
    const FormatCase cases[] = {
        {"bmp", datagen::WriteBmp(q), D3DFMT_UNKNOWN, D3DFMT_X8R8G8B8, 0},
        {"jpg", datagen::WriteJpg(q, 95), D3DFMT_UNKNOWN, D3DFMT_X8R8G8B8, 40},
        {"dds argb", datagen::WriteDds({q}, DdsFormat::A8R8G8B8, 1), D3DFMT_UNKNOWN, D3DFMT_A8R8G8B8, 0},
        {"dds xrgb", datagen::WriteDds({q}, DdsFormat::X8R8G8B8, 1), D3DFMT_FROM_FILE, D3DFMT_X8R8G8B8, 0},
        {"dds dxt1 decoded", datagen::WriteDds({q}, DdsFormat::DXT1, 1), D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, 4},
        {"dds dxt3 decoded", datagen::WriteDds({q}, DdsFormat::DXT3, 1), D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, 4},
        {"dds dxt5 decoded", datagen::WriteDds({q}, DdsFormat::DXT5, 1), D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, 4},
        {"dds 565 widened", datagen::WriteDds({q}, DdsFormat::R5G6B5, 1), D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, 0},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.what);
        IDirect3DTexture9* t = nullptr;
        ASSERT_EQ(Load(device.get(), c.file, &t, c.asked), D3D_OK);
        D3DSURFACE_DESC desc;
        t->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Format, c.expected);
        EXPECT_EQ(desc.Width, 8u);
        EXPECT_EQ(desc.Height, 8u);
        EXPECT_TRUE(Near(Texel(t, 0, 1, 1), 0xFFFF0000u, c.tolerance)) << std::hex << Texel(t, 0, 1, 1);
        EXPECT_TRUE(Near(Texel(t, 0, 1, 6), 0xFF00FF00u, c.tolerance)) << std::hex << Texel(t, 0, 1, 6);
        EXPECT_TRUE(Near(Texel(t, 0, 6, 1), 0xFF0000FFu, c.tolerance)) << std::hex << Texel(t, 0, 6, 1);
        EXPECT_TRUE(Near(Texel(t, 0, 6, 6), 0xFFFFFFFFu, c.tolerance)) << std::hex << Texel(t, 0, 6, 6);
        t->Release();
    }
}

TEST(D3DX9Texture, BmpForcedTo565)
{
    ScopedNullDevice device;
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(Load(device.get(), datagen::WriteBmp(Quadrants(4, 4)), &t, D3DFMT_R5G6B5), D3D_OK);
    D3DSURFACE_DESC desc;
    t->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_R5G6B5);
    EXPECT_EQ(Texel(t, 0, 0, 0), 0xF800u);
    EXPECT_EQ(Texel(t, 0, 0, 3), 0x07E0u);
    EXPECT_EQ(Texel(t, 0, 3, 0), 0x001Fu);
    t->Release();
}

TEST(D3DX9Texture, MipChainsStoredOrBuilt)
{
    ScopedNullDevice device;
    // A stored chain is taken as it is: a DDS whose level 1 is not the average of level 0 keeps it.
    Picture red(4, 4, 0xFFFF0000u);
    Bytes dds = datagen::WriteDds({red}, DdsFormat::A8R8G8B8, 2);
    const size_t level1 = 128 + 4 * 4 * 4;
    for (size_t i = level1; i < dds.size(); i += 4)
        dds[i] = 0x7F, dds[i + 1] = 0, dds[i + 2] = 0, dds[i + 3] = 0xFF; // blue 0x7F
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(Load(device.get(), dds, &t, D3DFMT_UNKNOWN, D3DX_FROM_FILE), D3D_OK);
    EXPECT_EQ(t->GetLevelCount(), 2u);
    EXPECT_EQ(Texel(t, 1, 0, 0), 0xFF00007Fu);
    t->Release();

    // Full chain from a picture: the box filter averages the quadrants down to grey at 1 x 1.
    ASSERT_EQ(Load(device.get(), datagen::WriteBmp(Quadrants(8, 4)), &t, D3DFMT_A8R8G8B8, 0), D3D_OK);
    EXPECT_EQ(t->GetLevelCount(), 4u);
    D3DSURFACE_DESC desc;
    t->GetLevelDesc(3, &desc);
    EXPECT_EQ(desc.Width, 1u);
    EXPECT_EQ(desc.Height, 1u);
    EXPECT_EQ(Texel(t, 1, 0, 0), 0xFFFF0000u);
    EXPECT_TRUE(Near(Texel(t, 3, 0, 0), 0xFF808080u, 2)) << std::hex << Texel(t, 3, 0, 0);
    t->Release();

    // A DXT chain built past the stored level stays compressed.
    ASSERT_EQ(Load(device.get(), datagen::WriteDds({red}, DdsFormat::DXT1, 1), &t, D3DFMT_UNKNOWN, 0), D3D_OK);
    EXPECT_EQ(t->GetLevelCount(), 3u);
    t->GetLevelDesc(2, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_DXT1);
    t->Release();
}

TEST(D3DX9Texture, CubeFacesInOrder)
{
    ScopedNullDevice device;
    std::vector<Picture> faces;
    const std::uint32_t colours[6] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu};
    for (std::uint32_t c : colours)
        faces.emplace_back(8, 8, c);
    const Bytes file = datagen::WriteDds(faces, DdsFormat::X8R8G8B8, 0);
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(D3DXCreateCubeTextureFromFileInMemoryEx(device.get(), file.data(), static_cast<UINT>(file.size()),
                                                      D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN,
                                                      D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr,
                                                      nullptr, &cube),
              D3D_OK);
    EXPECT_EQ(cube->GetLevelCount(), 4u);
    for (UINT f = 0; f < 6; ++f) {
        D3DLOCKED_RECT r;
        ASSERT_EQ(cube->LockRect(static_cast<D3DCUBEMAP_FACES>(f), 3, &r, nullptr, 0), D3D_OK);
        std::uint32_t v;
        std::memcpy(&v, r.pBits, 4);
        EXPECT_EQ(v, colours[f]) << "face " << f;
        cube->UnlockRect(static_cast<D3DCUBEMAP_FACES>(f), 3);
    }
    cube->Release();

    // A 2D image is no cube.
    const Bytes flat = datagen::WriteDds({faces[0]}, DdsFormat::X8R8G8B8, 1);
    EXPECT_NE(D3DXCreateCubeTextureFromFileInMemoryEx(device.get(), flat.data(), static_cast<UINT>(flat.size()), 0,
                                                      0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 0, 0, 0, nullptr,
                                                      nullptr, &cube),
              D3D_OK);
    EXPECT_EQ(cube, nullptr);
}

// Where the Huffman table of a class (0 DC, 1 AC) and id is defined in a JPEG: the offset of its class and id
// byte, followed by its 16 counts and its symbols. SIZE_MAX when the file has none.
std::size_t JpegHuffmanTable(const Bytes& jpg, unsigned tableClass, unsigned id)
{
    for (std::size_t i = 2; i + 4 <= jpg.size();) {
        const std::size_t length = static_cast<std::size_t>(jpg[i + 2] << 8 | jpg[i + 3]);
        if (jpg[i + 1] == 0xC4)
            for (std::size_t p = i + 4; p + 17 <= i + 2 + length;) {
                if (jpg[p] == (tableClass << 4 | id))
                    return p;
                std::size_t symbols = 0;
                for (std::size_t k = 1; k <= 16; ++k)
                    symbols += jpg[p + k];
                p += 17 + symbols;
            }
        if (jpg[i + 1] == 0xDA)
            break;
        i += 2 + length;
    }
    return SIZE_MAX;
}

void Put32(Bytes* b, size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        (*b)[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

TEST(D3DX9Texture, DamagedFilesRefused)
{
    ScopedNullDevice device;
    const Picture q = Quadrants(8, 8);
    const Bytes dds = datagen::WriteDds({q}, DdsFormat::DXT5, 0);
    const Bytes bmp = datagen::WriteBmp(q);
    const Bytes jpg = datagen::WriteJpg(q);
    std::vector<Picture> six(6, q);
    const Bytes cube = datagen::WriteDds(six, DdsFormat::A8R8G8B8, 1);

    struct BadCase {
        const char* what;
        Bytes file;
    };
    std::vector<BadCase> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"magic only", Bytes{'D', 'D', 'S', ' '}});
    cases.push_back({"dds header cut", Bytes(dds.begin(), dds.begin() + 100)});
    cases.push_back({"dds data cut", Bytes(dds.begin(), dds.end() - 1)});
    Bytes b = dds;
    Put32(&b, 4 + 8, 0); // height 0
    cases.push_back({"dds zero height", b});
    b = dds;
    Put32(&b, 4 + 12, 0x40000000u); // width
    cases.push_back({"dds huge width", b});
    b = dds;
    Put32(&b, 4 + 24, 40); // mip count beyond the chain
    cases.push_back({"dds mip count", b});
    b = dds;
    Put32(&b, 4 + 80, MakeFourCC('A', 'T', 'I', '2'));
    cases.push_back({"dds unknown fourcc", b});
    b = cube;
    Put32(&b, 4 + 108, 0xFE00u & ~0x8000u); // no negative z face
    cases.push_back({"cube with five faces", b});
    cases.push_back({"cube data cut", Bytes(cube.begin(), cube.end() - 64)});
    b = bmp;
    Put32(&b, 18, 0x7FFFFFFFu); // width
    cases.push_back({"bmp huge width", b});
    b = bmp;
    Put32(&b, 22, 5000); // height: rows beyond the file
    cases.push_back({"bmp rows beyond the file", b});
    // A compression the decoder does not know, read as plain rows past the end of the file.
    for (std::uint32_t compression : {0xFFFF0000u, 7u}) {
        b = bmp;
        Put32(&b, 22, 5000);
        Put32(&b, 30, compression);
        cases.push_back({"bmp rows beyond the file, unknown compression", b});
    }
    b = bmp;
    Put32(&b, 10, static_cast<std::uint32_t>(bmp.size() + 10)); // data offset
    cases.push_back({"bmp data offset", b});
    b = bmp;
    Put32(&b, 14, 0xFFFFFF00u); // info header size
    cases.push_back({"bmp header size", b});
    cases.push_back({"bmp cut", Bytes(bmp.begin(), bmp.begin() + 20)});
    cases.push_back({"jpg cut", Bytes(jpg.begin(), jpg.begin() + 3)});
    // 16000 x 16000 in the frame header of an 8 x 8 picture's few hundred bytes.
    b = jpg;
    for (std::size_t i = 0; i + 8 < b.size(); ++i)
        if (b[i] == 0xFF && (b[i + 1] == 0xC0 || b[i + 1] == 0xC2)) {
            for (std::size_t k : {i + 5, i + 7}) {
                b[k] = 16000 >> 8;
                b[k + 1] = 16000 & 0xFF;
            }
            break;
        }
    cases.push_back({"jpg size beyond the file", b});
    // Counts adding up to more than the 256 symbols a table holds.
    b = jpg;
    const std::size_t table = JpegHuffmanTable(b, 0, 0);
    EXPECT_NE(table, SIZE_MAX);
    if (table != SIZE_MAX) {
        b[table + 16] = 0xFF;
        cases.push_back({"jpg huffman table over 256 symbols", b});
    }
    cases.push_back({"garbage", Bytes(64, 0x33)});

    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.what);
        IDirect3DTexture9* t = reinterpret_cast<IDirect3DTexture9*>(1);
        EXPECT_TRUE(FAILED(Load(device.get(), c.file, &t, D3DFMT_UNKNOWN, 0)));
        EXPECT_EQ(t, nullptr);
        IDirect3DCubeTexture9* ct = reinterpret_cast<IDirect3DCubeTexture9*>(1);
        EXPECT_TRUE(FAILED(D3DXCreateCubeTextureFromFileInMemoryEx(
            device.get(), c.file.data(), static_cast<UINT>(c.file.size()), 0, 0, 0, D3DFMT_UNKNOWN,
            D3DPOOL_MANAGED, 0, 0, 0, nullptr, nullptr, &ct)));
        EXPECT_EQ(ct, nullptr);
    }
    EXPECT_EQ(CountNullLiveResources(), 0);
}

// The picture of a decoded texture, or nothing when the file is refused.
std::vector<std::uint32_t> DecodedTexels(IDirect3DDevice9* device, const Bytes& file)
{
    IDirect3DTexture9* t = nullptr;
    std::vector<std::uint32_t> texels;
    if (FAILED(Load(device, file, &t, D3DFMT_A8R8G8B8)) || !t)
        return texels;
    D3DSURFACE_DESC desc;
    t->GetLevelDesc(0, &desc);
    for (UINT y = 0; y < desc.Height; ++y)
        for (UINT x = 0; x < desc.Width; ++x)
            texels.push_back(Texel(t, 0, x, y));
    t->Release();
    return texels;
}

// A scan may name a table its file never defines. What it decodes must come from the file alone, not from the
// tables of whichever picture was decoded before it.
TEST(D3DX9Texture, JpegWithAnUndefinedTableDecodesTheSameWhateverCameBefore)
{
    ScopedNullDevice device;
    const Bytes jpg = datagen::WriteJpg(Quadrants(16, 16));
    const std::size_t chromaAc = JpegHuffmanTable(jpg, 1, 1);
    ASSERT_NE(chromaAc, SIZE_MAX);
    // Defined as table 3, so the colour components' AC table 1 is missing.
    Bytes missing = jpg;
    missing[chromaAc] = 0x13;
    // The same tables but two of table 1's symbols swapped: a different picture from a valid file.
    Bytes swapped = jpg;
    std::swap(swapped[chromaAc + 17], swapped[chromaAc + 18]);
    ASSERT_NE(DecodedTexels(device.get(), swapped), DecodedTexels(device.get(), jpg));

    DecodedTexels(device.get(), jpg);
    const std::vector<std::uint32_t> afterOriginal = DecodedTexels(device.get(), missing);
    DecodedTexels(device.get(), swapped);
    const std::vector<std::uint32_t> afterSwapped = DecodedTexels(device.get(), missing);
    EXPECT_EQ(afterOriginal, afterSwapped);
    EXPECT_EQ(CountNullLiveResources(), 0);
}

TEST(D3DX9Texture, FromFileOnDisk)
{
    ScopedTempDir dir;
    ScopedNullDevice device;
    const Bytes bmp = datagen::WriteBmp(Quadrants(4, 2));
    std::ofstream(dir.File("a.bmp"), std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()),
                                                             static_cast<std::streamsize>(bmp.size()));
    IDirect3DTexture9* t = nullptr;
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(D3DXCreateTextureFromFileExA(device.get(), "a.bmp", 0, 0, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 0, 0,
                                           0, &info, nullptr, &t),
              D3D_OK);
    EXPECT_EQ(info.Width, 4u);
    EXPECT_EQ(info.Height, 2u);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_BMP);
    t->Release();
    EXPECT_TRUE(FAILED(D3DXCreateTextureFromFileExA(device.get(), "missing.bmp", 0, 0, 1, 0, D3DFMT_UNKNOWN,
                                                    D3DPOOL_MANAGED, 0, 0, 0, nullptr, nullptr, &t)));
    EXPECT_EQ(t, nullptr);
}

} // namespace
