// The texture loaders swept with damaged versions of valid DDS, BMP and JPG files: they return on every one,
// and a texture they do make has levels that can be locked and read to the end.

#include "platform/d3dx9/D3DX9Texture.h"

#include "tests/CorruptionSweep.h"
#include "tests/TestDevice.h"
#include "tools/writers/ImageWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using datagen::DdsFormat;
using datagen::Picture;
using Bytes = std::vector<std::uint8_t>;

// Sweeps damaged copies of small generated images through the 2D and cube texture loaders.
// CorruptionSweep makes the copies of each file and passes them to the load callback, which tries
// each as a 2D texture in two formats and then as a cube. TouchLevels reads the 2D textures that
// were made, and a refused 2D load must leave its pointer null. The callback releases whatever it
// gets, so the device must hold no live resources at the end.
Picture Gradient(std::uint32_t w, std::uint32_t h)
{
    // Texel (3, 2) becomes 0xFF302028. Sides must not exceed 16, since x * 16 would then spill
    // into the next channel.
    Picture p(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            p.At(x, y) = 0xFF000000u | (x * 16) << 16 | (y * 16) << 8 | ((x + y) * 8);
    return p;
}

// Every byte of every level, so a level smaller than its description shows under the sanitizer.
void TouchLevels(IDirect3DTexture9* t, const std::string& what)
{
    for (DWORD level = 0; level < t->GetLevelCount(); ++level) {
        D3DSURFACE_DESC desc{};
        ASSERT_EQ(t->GetLevelDesc(level, &desc), D3D_OK) << what;
        ASSERT_GT(desc.Width, 0u) << what;
        ASSERT_GT(desc.Height, 0u) << what;
        D3DLOCKED_RECT r{};
        ASSERT_EQ(t->LockRect(level, &r, nullptr, D3DLOCK_READONLY), D3D_OK) << what;
        const auto* bits = static_cast<const std::uint8_t*>(r.pBits);
        // Adding up the bytes gives the loop a result, so that each one is really read.
        unsigned sum = 0;
        // DXT formats store rows of 4 x 4 blocks, and Pitch then spans one block row: height 8 has
        // 2 rows, and height 1 still has (1 + 3) / 4 = 1.
        const std::size_t rows = desc.Format == D3DFMT_DXT1 || desc.Format == D3DFMT_DXT3 || desc.Format == D3DFMT_DXT5
                                     ? (desc.Height + 3) / 4
                                     : desc.Height;
        for (std::size_t y = 0; y < rows; ++y)
            for (int x = 0; x < r.Pitch; ++x)
                sum += bits[y * r.Pitch + x];
        t->UnlockRect(level);
        (void)sum;
    }
}

// One valid file with the byte offsets of the header fields that the sweep is told about.
struct TextureCase {
    const char* what;
    Bytes file;
    std::vector<std::size_t> fields;
};

TEST(D3DX9TextureCorruption, DamagedFilesNeverBreakTheLoaders)
{
    ScopedNullDevice device;
    const Picture p = Gradient(8, 8);
    // Offsets into the header after the 4-byte magic: height at 8, width at 12, mip count at 24,
    // the pixel format from 72 and the caps at 104 and 108.
    const std::vector<std::size_t> ddsFields = {4 + 4,  4 + 8,  4 + 12, 4 + 16, 4 + 24, 4 + 72,
                                                4 + 76, 4 + 80, 4 + 84, 4 + 88, 4 + 104, 4 + 108};
    // Offsets from the start of the file, among them data offset 10, info header size 14, width
    // 18, height 22 and compression 30.
    const std::vector<std::size_t> bmpFields = {2, 10, 14, 18, 22, 26, 30, 34};
    const TextureCase cases[] = {
        {"dds dxt1 chain", datagen::WriteDds({p}, DdsFormat::DXT1, 0), ddsFields},
        {"dds dxt5", datagen::WriteDds({p}, DdsFormat::DXT5, 2), ddsFields},
        {"dds 565 chain", datagen::WriteDds({p}, DdsFormat::R5G6B5, 0), ddsFields},
        {"dds argb cube", datagen::WriteDds(std::vector<Picture>(6, Gradient(4, 4)), DdsFormat::A8R8G8B8, 1),
         ddsFields},
        {"bmp", datagen::WriteBmp(Gradient(5, 3)), bmpFields},
        {"jpg", datagen::WriteJpg(p), {}},
    };
    // The BMP header's other shapes over 24-bit rows: every bit count, plain, RLE and bit-field compression,
    // and the other info-header sizes. stb reads palettes and bit fields out of what is there; RLE is refused.
    std::vector<Bytes> bmpShapes;
    const Bytes bmp = datagen::WriteBmp(Gradient(5, 3));
    // Five bit counts by four compressions make 20 shapes, and the header sizes below add 5.
    for (std::uint16_t bits : {1, 4, 8, 16, 32})
        for (std::uint32_t compression : {0u, 1u, 2u, 3u}) {
            Bytes b = bmp;
            std::memcpy(&b[28], &bits, 2);
            std::memcpy(&b[30], &compression, 4);
            bmpShapes.push_back(b);
        }
    for (std::uint32_t infoSize : {12u, 56u, 64u, 108u, 124u}) {
        Bytes b = bmp;
        std::memcpy(&b[14], &infoSize, 4);
        bmpShapes.push_back(b);
    }

    for (const TextureCase& c : cases) {
        int accepted = 0;
        const auto load = [&](const Bytes& bytes, const std::string& change) {
            const std::string what = std::string(c.what) + ", " + change;
            // Once in the file's own format and once converted, so both paths meet the damage.
            for (D3DFORMAT format : {D3DFMT_UNKNOWN, D3DFMT_A8R8G8B8}) {
                IDirect3DTexture9* t = nullptr;
                const HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(
                    device.get(), bytes.data(), static_cast<UINT>(bytes.size()), D3DX_DEFAULT, D3DX_DEFAULT, 0, 0,
                    format, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &t);
                if (SUCCEEDED(hr)) {
                    ++accepted;
                    ASSERT_NE(t, nullptr) << what;
                    TouchLevels(t, what);
                    t->Release();
                } else {
                    EXPECT_EQ(t, nullptr) << what;
                }
            }
            // Flat images go through the cube loader too; either outcome is accepted, as long as
            // success comes with a texture.
            IDirect3DCubeTexture9* cube = nullptr;
            const HRESULT hr = D3DXCreateCubeTextureFromFileInMemoryEx(
                device.get(), bytes.data(), static_cast<UINT>(bytes.size()), 0, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                0, 0, 0, nullptr, nullptr, &cube);
            if (SUCCEEDED(hr)) {
                ASSERT_NE(cube, nullptr) << what;
                cube->Release();
            }
        };
        CorruptionSweep(c.file).Binary(c.fields, load);
        // Guards against a sweep that passes only because every copy is refused. Only 2D loads
        // count, and the BMP shapes run afterwards, so they cannot satisfy it.
        EXPECT_GT(accepted, 0) << c.what << ": changed texels still load";
        if (std::string(c.what) == "bmp")
            for (const Bytes& shape : bmpShapes)
                CorruptionSweep(shape).Truncations(load, 20);
    }
    // Checked while the device is still alive; a failed load that kept a half-built texture would
    // show here.
    EXPECT_EQ(CountNullLiveResources(), 0);
}

} // namespace
