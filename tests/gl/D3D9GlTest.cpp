// Pixels of the GL device: clears, render-to-texture, StretchRect and cube faces, read back through
// GetRenderTargetData as the game would.

#include "platform/d3d9/D3D9.h"
#include "tests/gl/GlTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Runs a Direct3D 9 device built on GL and checks its output by reading pixels back on the CPU.
// The suite shares one window and one IDirect3D9, while each test gets a device of its own, so
// render states, targets and viewports don't carry over. A test clears, draws or copies into a
// surface, then ReadBack turns that surface into a packed array with the top row first, where
// pixel (x, y) is at y * width + x. TearDown expects the device's last reference to go, so a test
// must release the surfaces and textures it obtained.
class GlDeviceTest : public ::testing::Test {
protected:
    // The sides differ, so code that mixes up width and height shows up in the sizes and in the
    // probed pixels.
    static constexpr UINT kWidth = 64, kHeight = 48;

    static void SetUpTestSuite()
    {
        window = CreateTestWindow("GlDeviceTest", kWidth, kHeight, WS_POPUP);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
    }
    static void TearDownTestSuite()
    {
        if (d3d)
            d3d->Release();
        d3d = nullptr;
    }

    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body, but TearDown still runs. That is why
        // TearDown looks at device before releasing it.
        ASSERT_NE(window, nullptr);
        ASSERT_NE(d3d, nullptr);
        ASSERT_EQ(CreateTestDevice(d3d, window, kWidth, kHeight, &device), D3D_OK);
    }
    void TearDown() override
    {
        if (device) {
            // A result of 0 means this was the last reference; one still held on the device would
            // make the count come out higher and fail the test.
            EXPECT_EQ(device->Release(), 0u);
        }
    }

    // Texels of a render-target surface as 0xAARRGGBB, top row first.
    std::vector<std::uint32_t> ReadBack(IDirect3DSurface9* target)
    {
        D3DSURFACE_DESC d{};
        target->GetDesc(&d);
        // GetRenderTargetData copies into a system-memory surface of the target's own size, so the
        // size comes from the description. That lets the same helper read the back buffer, a
        // texture level or a cube face.
        IDirect3DSurface9* copy = nullptr;
        EXPECT_EQ(device->CreateOffscreenPlainSurface(d.Width, d.Height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy,
                                                      nullptr),
                  D3D_OK);
        std::vector<std::uint32_t> texels;
        // A failed creation or lock gives an empty vector, so callers compare the size with the
        // expected one before they index into it.
        if (!copy)
            return texels;
        EXPECT_EQ(device->GetRenderTargetData(target, copy), D3D_OK);
        D3DLOCKED_RECT r{};
        if (SUCCEEDED(copy->LockRect(&r, nullptr, D3DLOCK_READONLY))) {
            // Pitch is the distance between rows in bytes and may be larger than Width * 4.
            // Copying row by row drops the padding, which the y * width + x indexing in the tests
            // depends on.
            for (UINT y = 0; y < d.Height; ++y) {
                const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(r.pBits) +
                                                                         y * static_cast<UINT>(r.Pitch));
                texels.insert(texels.end(), row, row + d.Width);
            }
            copy->UnlockRect();
        }
        copy->Release();
        return texels;
    }
    std::vector<std::uint32_t> ReadBackBuffer()
    {
        IDirect3DSurface9* back = nullptr;
        device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
        auto texels = ReadBack(back);
        // GetBackBuffer added a reference; without this Release it would outlive the call and hold
        // up the count that TearDown checks.
        back->Release();
        return texels;
    }

    static HWND window;
    static IDirect3D9* d3d;
    // GoogleTest builds a new fixture object for each test, so this starts as null each time,
    // unlike the two statics above.
    IDirect3DDevice9* device = nullptr;
};

HWND GlDeviceTest::window = nullptr;
IDirect3D9* GlDeviceTest::d3d = nullptr;

// Opaque colours compare without alpha: an X8 target reads back its alpha as 0xFF.
std::uint32_t Rgb(std::uint32_t c) { return c & 0x00FFFFFFu; }

TEST_F(GlDeviceTest, ClearFillsTheViewportWithTheColour)
{
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF204080u, 1.0f, 0), D3D_OK);
    auto texels = ReadBackBuffer();
    ASSERT_EQ(texels.size(), size_t{kWidth * kHeight});
    EXPECT_EQ(Rgb(texels[0]), 0x204080u);
    EXPECT_EQ(Rgb(texels.back()), 0x204080u);

    // Only the viewport's rectangle (counted from the top) changes, and a clear ignores z-write off.
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    // X 8, Y 0, width 16 and height 10 cover columns 8 to 23 and rows 0 to 9. The probes below
    // take the first and last pixel inside, then the neighbours just outside: row 10, column 7 and
    // column 24.
    const D3DVIEWPORT9 top{8, 0, 16, 10, 0.0f, 1.0f};
    device->SetViewport(&top);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0), D3D_OK);
    texels = ReadBackBuffer();
    EXPECT_EQ(Rgb(texels[0 * kWidth + 8]), 0xFF0000u);
    EXPECT_EQ(Rgb(texels[9 * kWidth + 23]), 0xFF0000u);
    EXPECT_EQ(Rgb(texels[10 * kWidth + 8]), 0x204080u);
    EXPECT_EQ(Rgb(texels[0 * kWidth + 7]), 0x204080u);
    EXPECT_EQ(Rgb(texels[0 * kWidth + 24]), 0x204080u);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_F(GlDeviceTest, TheScissorTestKeepsDrawsAndClearsInsideItsRectangle)
{
    struct Screen {
        float x, y, z, rhw;
        D3DCOLOR color;
    };
    // Pre-transformed corners from -1 to 100 reach past all four sides of the 64 x 48 target, so
    // whatever stays black was cut off by the scissor rectangle and not by the quad's own edges.
    const Screen quad[4] = {{-1, -1, 0.5f, 1, 0xFF00FF00u}, {100, -1, 0.5f, 1, 0xFF00FF00u},
                            {-1, 100, 0.5f, 1, 0xFF00FF00u}, {100, 100, 0.5f, 1, 0xFF00FF00u}};
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0), D3D_OK);
    // Right and bottom are exclusive: columns 10 to 29 and rows 5 to 19 are drawn. The probes at
    // (10, 5) and (29, 19) are the corners inside, and the four after them lie one pixel beyond
    // each side.
    const RECT r{10, 5, 30, 20};
    ASSERT_EQ(device->SetScissorRect(&r), D3D_OK);
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // Stage 0 passes the vertex colour straight through, so the green of the quad arrives
    // unchanged and can be compared exactly.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Screen)), D3D_OK);
    // A smaller rectangle within the first: the clear may touch only columns 12 and 13 of rows 7
    // and 8. Row 9 must therefore keep the green of the draw.
    const RECT c{12, 7, 14, 9};
    ASSERT_EQ(device->SetScissorRect(&c), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0), D3D_OK);
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
    const auto texels = ReadBackBuffer();
    ASSERT_EQ(texels.size(), size_t{kWidth * kHeight});
    EXPECT_EQ(Rgb(texels[5 * kWidth + 10]), 0x00FF00u) << "the rectangle's first pixel is drawn";
    EXPECT_EQ(Rgb(texels[19 * kWidth + 29]), 0x00FF00u) << "and its last";
    EXPECT_EQ(Rgb(texels[4 * kWidth + 10]), 0u) << "above it nothing";
    EXPECT_EQ(Rgb(texels[5 * kWidth + 9]), 0u) << "left of it nothing";
    EXPECT_EQ(Rgb(texels[20 * kWidth + 29]), 0u) << "below it nothing";
    EXPECT_EQ(Rgb(texels[19 * kWidth + 30]), 0u) << "right of it nothing";
    EXPECT_EQ(Rgb(texels[7 * kWidth + 12]), 0xFF0000u) << "the clear inside its rectangle";
    EXPECT_EQ(Rgb(texels[9 * kWidth + 12]), 0x00FF00u) << "and not below it";

    // Setting the target again resets the rectangle to the whole target.
    IDirect3DSurface9* back = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    // In Direct3D 9, setting target 0 resets the scissor rectangle as well as the viewport, even
    // when the surface is the one already bound. Without that reset the 12, 7, 14, 9 rectangle
    // would still be returned here.
    ASSERT_EQ(device->SetRenderTarget(0, back), D3D_OK);
    back->Release();
    RECT now{};
    ASSERT_EQ(device->GetScissorRect(&now), D3D_OK);
    EXPECT_EQ(now.right, static_cast<LONG>(kWidth));
    EXPECT_EQ(now.bottom, static_cast<LONG>(kHeight));
}

TEST_F(GlDeviceTest, TextureTargetAndStretchRectKeepTheImageUpright)
{
    IDirect3DTexture9* a = nullptr;
    IDirect3DTexture9* b = nullptr;
    ASSERT_EQ(device->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &a, nullptr),
              D3D_OK);
    ASSERT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &b, nullptr),
              D3D_OK);
    IDirect3DSurface9* back = nullptr;
    IDirect3DSurface9* sa = nullptr;
    IDirect3DSurface9* sb = nullptr;
    device->GetRenderTarget(0, &back);
    a->GetSurfaceLevel(0, &sa);
    b->GetSurfaceLevel(0, &sb);

    // Target a: top half green, bottom half blue.
    ASSERT_EQ(device->SetRenderTarget(0, sa), D3D_OK);
    D3DVIEWPORT9 v{};
    device->GetViewport(&v);
    EXPECT_EQ(v.Width, 32u) << "setting target 0 resets the viewport";
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
    // The whole target was cleared to blue first; this rectangle then recolours rows 0 to 15,
    // leaving blue in rows 16 to 31. Two different halves make a vertical flip visible.
    const D3DRECT topHalf{0, 0, 32, 16};
    device->Clear(1, &topHalf, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);

    // Halving 32 rows to 16 puts the colour border between rows 7 and 8. The probes at rows 2 and
    // 13 stay clear of it, so linear filtering cannot blend the two colours there.
    ASSERT_EQ(device->StretchRect(sa, nullptr, sb, nullptr, D3DTEXF_LINEAR), D3D_OK);
    const auto texels = ReadBack(sb);
    ASSERT_EQ(texels.size(), 256u);
    EXPECT_EQ(Rgb(texels[2 * 16 + 5]), 0x00FF00u) << "top stays on top";
    EXPECT_EQ(Rgb(texels[13 * 16 + 5]), 0x0000FFu);

    // Into a part of the back buffer.
    ASSERT_EQ(device->SetRenderTarget(0, back), D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    // The copy is 1:1 into the top left corner. Column 20 lies to the right of it and must keep
    // the black of the clear, which shows that the rest of the target is left alone.
    const RECT dest{0, 0, 16, 16};
    ASSERT_EQ(device->StretchRect(sb, nullptr, back, &dest, D3DTEXF_LINEAR), D3D_OK);
    const auto frame = ReadBackBuffer();
    EXPECT_EQ(Rgb(frame[1 * kWidth + 1]), 0x00FF00u);
    EXPECT_EQ(Rgb(frame[14 * kWidth + 1]), 0x0000FFu);
    EXPECT_EQ(Rgb(frame[1 * kWidth + 20]), 0x000000u);

    // The right edge of 40 goes past the 32 texels of the source, so the call has to be refused
    // instead of clamped.
    const RECT outside{0, 0, 40, 8};
    EXPECT_EQ(device->StretchRect(sa, &outside, sb, nullptr, D3DTEXF_LINEAR), D3DERR_INVALIDCALL);
    sa->Release();
    sb->Release();
    back->Release();
    a->Release();
    b->Release();
}

// Every pixel of the back buffer its own colour, by clears of one pixel each.
void FillWithNoise(IDirect3DDevice9* device, UINT width, UINT height, std::uint32_t seed)
{
    for (UINT y = 0; y < height; ++y)
        for (UINT x = 0; x < width; ++x) {
            // The generator wraps modulo 2^32, and the upper 24 bits of the seed become the
            // colour. Seed 7 steps to 1025555898, which gives 0xFF3D20BD for the first pixel. The
            // same seed repeats the same picture, so a failure can be reproduced.
            seed = seed * 1664525u + 1013904223u;
            const D3DRECT r{static_cast<LONG>(x), static_cast<LONG>(y), static_cast<LONG>(x + 1), static_cast<LONG>(y + 1)};
            device->Clear(1, &r, D3DCLEAR_TARGET, 0xFF000000u | (seed >> 8), 1.0f, 0);
        }
}

// Shift 0 picks blue, 8 green and 16 red: Channel(0x204080, 8) is 0x40. The int result lets later
// differences go below zero.
int Channel(std::uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFFu); }

TEST_F(GlDeviceTest, PresentShowsTheBackBufferTexelForTexelUpright)
{
    FillWithNoise(device, kWidth, kHeight, 7u);
    const D3DRECT topLeft{0, 0, 4, 2};
    device->Clear(1, &topLeft, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0);
    // The frame is read before Present, because Direct3D 9 need not keep the back buffer's
    // contents after it.
    const auto frame = ReadBackBuffer();
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // This local hides the fixture's static window for the rest of the test.
    std::vector<std::uint32_t> window;
    int w = 0, h = 0;
    ASSERT_TRUE(ReadGlWindowPixels(device, &window, &w, &h));
    ASSERT_EQ(w, static_cast<int>(kWidth));
    ASSERT_EQ(h, static_cast<int>(kHeight));
    EXPECT_EQ(Rgb(window[0]), 0xFF0000u) << "the top left stays on the top left";
    int differing = 0;
    // Using one index for both arrays holds only because w and h were asserted equal to the back
    // buffer's size. Counting the mismatches tells a single wrong pixel from a shifted or flipped
    // picture.
    for (std::size_t i = 0; i < frame.size(); ++i)
        differing += Rgb(frame[i]) != Rgb(window[i]);
    EXPECT_EQ(differing, 0);
}

// A copy from the back buffer: 1:1 it keeps every texel; shrunk with linear filtering each pixel is the
// bilinear blend of the source at its centre, as a CPU reference has it, within one step of 8 bits.
TEST_F(GlDeviceTest, StretchRectOfTheFrameMatchesPointAndBilinearReferences)
{
    FillWithNoise(device, kWidth, kHeight, 11u);
    const auto frame = ReadBackBuffer();
    IDirect3DSurface9* back = nullptr;
    device->GetRenderTarget(0, &back);
    struct Case {
        UINT width, height;
        D3DTEXTUREFILTERTYPE filter;
    };
    // The first case keeps the size. The second shrinks by 4 across and 3 down, the third by 1.6
    // and 1.5, so the linear cases sample at texel centres, halfway between texels and at uneven
    // fractions.
    const Case cases[] = {{kWidth, kHeight, D3DTEXF_POINT}, {16, 16, D3DTEXF_LINEAR}, {40, 32, D3DTEXF_LINEAR}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        IDirect3DTexture9* t = nullptr;
        ASSERT_EQ(device->CreateTexture(c.width, c.height, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                        &t, nullptr),
                  D3D_OK);
        IDirect3DSurface9* level = nullptr;
        t->GetSurfaceLevel(0, &level);
        ASSERT_EQ(device->StretchRect(back, nullptr, level, nullptr, c.filter), D3D_OK);
        const auto copy = ReadBack(level);
        ASSERT_EQ(copy.size(), size_t{c.width} * c.height);
        int worst = 0;
        for (UINT y = 0; y < c.height; ++y)
            for (UINT x = 0; x < c.width; ++x) {
                const std::uint32_t got = copy[y * c.width + x];
                if (c.filter == D3DTEXF_POINT) {
                    // The copy has the frame's size here, so the same coordinates apply to both.
                    // One differing texel sets worst to 255, far over the limit of 1.
                    worst = std::max(worst, Rgb(got) == Rgb(frame[y * kWidth + x]) ? 0 : 255);
                    continue;
                }
                // The destination pixel's centre in source texels, clamped at the edges.
                const float sx = (x + 0.5f) * kWidth / c.width - 0.5f, sy = (y + 0.5f) * kHeight / c.height - 0.5f;
                // For the 40 x 32 case, pixel (0, 0) has its centre at 0.5 * 1.6 - 0.5 = 0.3
                // across and 0.5 * 1.5 - 0.5 = 0.25 down. That gives x0 = 0, y0 = 0, fx = 0.3 and
                // fy = 0.25, the weights of the right and lower neighbours.
                const int x0 = static_cast<int>(std::floor(sx)), y0 = static_cast<int>(std::floor(sy));
                const float fx = sx - x0, fy = sy - y0;
                const auto at = [&](int tx, int ty) {
                    tx = std::clamp(tx, 0, static_cast<int>(kWidth) - 1);
                    ty = std::clamp(ty, 0, static_cast<int>(kHeight) - 1);
                    return frame[static_cast<std::size_t>(ty) * kWidth + tx];
                };
                for (int shift : {0, 8, 16}) {
                    // Channels are blended separately, first along the two rows and then between
                    // them; mixing packed colours would carry from one channel into the next.
                    const float top = Channel(at(x0, y0), shift) * (1 - fx) + Channel(at(x0 + 1, y0), shift) * fx;
                    const float bottom = Channel(at(x0, y0 + 1), shift) * (1 - fx) + Channel(at(x0 + 1, y0 + 1), shift) * fx;
                    const float expected = top * (1 - fy) + bottom * fy;
                    // The ceil with 0.5 taken off lets rounding to 8 bits pass: a difference of
                    // 0.5 counts as 0, 1.5 as 1 and 1.6 as 2. The limit below thus accepts up to
                    // 1.5 from the unrounded reference.
                    worst = std::max(worst, static_cast<int>(std::ceil(std::fabs(Channel(got, shift) - expected) - 0.5f)));
                }
            }
        EXPECT_LE(worst, 1);
        level->Release();
        t->Release();
    }
    back->Release();
}

TEST_F(GlDeviceTest, CubeFaceAsTargetWithALargerDepthSurface)
{
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(device->CreateCubeTexture(16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &cube,
                                        nullptr),
              D3D_OK);
    IDirect3DSurface9* depth = nullptr;
    // Direct3D 9 lets a depth surface be larger than the colour target. Here 64 x 64 is used with
    // faces of 16 x 16.
    ASSERT_EQ(device->CreateDepthStencilSurface(64, 64, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE, &depth,
                                                nullptr),
              D3D_OK);
    IDirect3DSurface9* back = nullptr;
    IDirect3DSurface9* keptDepth = nullptr;
    device->GetRenderTarget(0, &back);
    device->GetDepthStencilSurface(&keptDepth);
    ASSERT_EQ(device->SetDepthStencilSurface(depth), D3D_OK);
    for (int f = 0; f < 6; ++f) {
        IDirect3DSurface9* face = nullptr;
        ASSERT_EQ(cube->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(f), 0, &face), D3D_OK);
        ASSERT_EQ(device->SetRenderTarget(0, face), D3D_OK);
        // The product wraps at 32 bits, so alpha drops from 0xFF to 0xFE and on, but the low 24
        // bits are 0x10 for face 0 up to 0x60 for face 5. Rgb drops the alpha in the comparison.
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000010u * (f + 1), 1.0f, 0),
                  D3D_OK);
        face->Release();
    }
    // Reading starts only after the six faces are filled, so a clear that landed on the wrong face
    // would show as a wrong or overwritten colour.
    for (int f = 0; f < 6; ++f) {
        IDirect3DSurface9* face = nullptr;
        cube->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(f), 0, &face);
        const auto texels = ReadBack(face);
        ASSERT_EQ(texels.size(), 256u);
        EXPECT_EQ(Rgb(texels[0]), 0x10u * (f + 1)) << "face " << f;
        EXPECT_EQ(Rgb(texels[255]), 0x10u * (f + 1)) << "face " << f;
        face->Release();
    }
    // The original surfaces are bound again before the cube and the depth surface are released, so
    // the device no longer uses either of them.
    device->SetRenderTarget(0, back);
    device->SetDepthStencilSurface(keptDepth);
    back->Release();
    keptDepth->Release();
    depth->Release();
    cube->Release();
}

TEST_F(GlDeviceTest, LockedTextureBytesReachTheGpu)
{
    // A managed texture's bytes, copied into a target: B, G, R, A in memory, first row on top.
    IDirect3DTexture9* tex = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
    D3DLOCKED_RECT r{};
    ASSERT_EQ(tex->LockRect(0, &r, nullptr, 0), D3D_OK);
    // Rows are stepped by Pitch in bytes and only then treated as 32-bit texels. Rows 0 and 1 get
    // one colour and rows 2 and 3 the other, so the first and last texel read back tell top from
    // bottom.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(r.pBits) + y * r.Pitch)[x] =
                y < 2 ? 0xFF102030u : 0xFFA0B0C0u;
    tex->UnlockRect(0);
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target,
                                    nullptr),
              D3D_OK);
    IDirect3DSurface9* src = nullptr;
    IDirect3DSurface9* dst = nullptr;
    tex->GetSurfaceLevel(0, &src);
    target->GetSurfaceLevel(0, &dst);
    ASSERT_EQ(device->StretchRect(src, nullptr, dst, nullptr, D3DTEXF_POINT), D3D_OK);
    const auto texels = ReadBack(dst);
    ASSERT_EQ(texels.size(), 16u);
    // Source and target both have an alpha channel, so the full 32 bits are compared here, without
    // Rgb.
    EXPECT_EQ(texels[0], 0xFF102030u);
    EXPECT_EQ(texels[15], 0xFFA0B0C0u);

    // DXT levels upload whole blocks (not renderable, so they cannot be copied into a target to look at).
    IDirect3DTexture9* dxt = nullptr;
    // Zero levels asks for the full mip chain: 8, 4, 2 and 1 texels a side, hence the 4 expected
    // below.
    ASSERT_EQ(device->CreateTexture(8, 8, 0, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &dxt, nullptr), D3D_OK);
    EXPECT_EQ(dxt->GetLevelCount(), 4u);
    // A DXT1 block covers 4 x 4 texels in 8 bytes, and the 2 x 2 and 1 x 1 levels still take a
    // whole block. Byte 1 therefore exists on each level.
    for (UINT level = 0; level < 4; ++level) {
        ASSERT_EQ(dxt->LockRect(level, &r, nullptr, 0), D3D_OK);
        static_cast<std::uint8_t*>(r.pBits)[1] = 0xF8;
        EXPECT_EQ(dxt->UnlockRect(level), D3D_OK);
    }
    dxt->Release();
    src->Release();
    dst->Release();
    tex->Release();
    target->Release();
}

TEST_F(GlDeviceTest, ResetNeedsTheDefaultPoolReleased)
{
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(device->CreateDepthStencilSurface(32, 32, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE, &depth,
                                                nullptr),
              D3D_OK);
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = 32;
    p.BackBufferHeight = 16;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.EnableAutoDepthStencil = TRUE;
    p.AutoDepthStencilFormat = D3DFMT_D24S8;
    // The depth surface above lives in the default pool, and Direct3D 9 refuses a Reset while the
    // application still holds such a resource. The same parameters succeed once it is released, so
    // the refusal comes from the surface and not from them.
    EXPECT_EQ(device->Reset(&p), D3DERR_INVALIDCALL);
    depth->Release();
    ASSERT_EQ(device->Reset(&p), D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF123456u, 1.0f, 0);
    const auto texels = ReadBackBuffer();
    // The size shows that Reset replaced the 64 x 48 back buffer with the 32 x 16 one, and the
    // last texel shows that the clear covers it to its end.
    ASSERT_EQ(texels.size(), 32u * 16u);
    EXPECT_EQ(Rgb(texels[32 * 16 - 1]), 0x123456u);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

// A cull mode names the winding it removes as seen on the screen (top row on top), into the back buffer and
// into a texture target alike, for pre-transformed and transformed vertices.
TEST_F(GlDeviceTest, CullModeRemovesTheWindingItNamesOnTheScreen)
{
    struct ScreenVertex {
        float x, y, z, rhw;
        D3DCOLOR color;
    };
    struct ClipVertex {
        float x, y, z;
        D3DCOLOR color;
    };
    constexpr float w = kWidth, h = kHeight;
    // Screen pixels, y down. Left: top-left, top-right, bottom-left turns clockwise. Right: the same corners
    // the other way round.
    const ScreenVertex cw[3] = {{4, 4, 0.5f, 1, 0xFFFFFFFFu}, {28, 4, 0.5f, 1, 0xFFFFFFFFu},
                                {4, 40, 0.5f, 1, 0xFFFFFFFFu}};
    const ScreenVertex ccw[3] = {{36, 4, 0.5f, 1, 0xFFFFFFFFu}, {36, 40, 0.5f, 1, 0xFFFFFFFFu},
                                 {60, 4, 0.5f, 1, 0xFFFFFFFFu}};
    // Maps screen pixels to clip space, where y points up: (4, 4) becomes x = -0.875 and y =
    // 0.833. The flip in y keeps each triangle at its place on the screen; without it the winding
    // would be reversed and the culling expectations with it.
    auto toClip = [&](const ScreenVertex& v) {
        return ClipVertex{v.x / w * 2.0f - 1.0f, 1.0f - v.y / h * 2.0f, 0.5f, v.color};
    };
    // With three identity matrices the positions from toClip reach clip space unchanged.
    D3DMATRIX identity{};
    identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetTransform(D3DTS_VIEW, &identity);
    device->SetTransform(D3DTS_PROJECTION, &identity);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);

    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(kWidth, kHeight, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                    &texture, nullptr),
              D3D_OK);
    IDirect3DSurface9* targets[2] = {};
    device->GetRenderTarget(0, &targets[0]);
    texture->GetSurfaceLevel(0, &targets[1]);

    struct Case {
        DWORD cull;
        bool cwLit, ccwLit;
    };
    // Each row gives the cull mode and whether the clockwise and the counter-clockwise triangle
    // should remain. The loops run the three rows for both targets and both vertex kinds, 12 draws
    // of the pair in total.
    const Case cases[] = {{D3DCULL_NONE, true, true}, {D3DCULL_CW, false, true}, {D3DCULL_CCW, true, false}};
    const char* targetNames[2] = {"back buffer", "texture target"};
    for (int t = 0; t < 2; ++t)
        for (bool transformed : {false, true})
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(targetNames[t]) + (transformed ? ", transformed" : ", pre-transformed") +
                             ", cull " + std::to_string(c.cull));
                ASSERT_EQ(device->SetRenderTarget(0, targets[t]), D3D_OK);
                // Clearing before each case removes the triangles of the one before, which would
                // otherwise pass for lit ones.
                device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
                device->SetRenderState(D3DRS_CULLMODE, c.cull);
                device->BeginScene();
                if (transformed) {
                    const ClipVertex a[3] = {toClip(cw[0]), toClip(cw[1]), toClip(cw[2])};
                    const ClipVertex b[3] = {toClip(ccw[0]), toClip(ccw[1]), toClip(ccw[2])};
                    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
                    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, a, sizeof(ClipVertex)), D3D_OK);
                    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, b, sizeof(ClipVertex)), D3D_OK);
                } else {
                    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
                    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, cw, sizeof(ScreenVertex)), D3D_OK);
                    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, ccw, sizeof(ScreenVertex)), D3D_OK);
                }
                device->EndScene();
                const auto texels = ReadBack(targets[t]);
                ASSERT_EQ(texels.size(), size_t{kWidth * kHeight});
                // Inside each triangle near its right-angle corner, which is at the top either way.
                const bool cwLit = Rgb(texels[8 * kWidth + 8]) == 0xFFFFFFu;
                // Column 40, row 8 is 4 pixels in from the corner at (36, 4). With legs of 24 and
                // 36 pixels, 4/24 + 4/36 is about 0.28, below 1 and so well inside.
                const bool ccwLit = Rgb(texels[8 * kWidth + 40]) == 0xFFFFFFu;
                EXPECT_EQ(cwLit, c.cwLit) << "clockwise triangle";
                EXPECT_EQ(ccwLit, c.ccwLit) << "counter-clockwise triangle";
                // Nothing lands where neither triangle is (the lower right of each).
                EXPECT_EQ(Rgb(texels[36 * kWidth + 24]), 0u);
                // Measured the same way, 20/24 + 32/36 is about 1.72, beyond the slanted side. A
                // triangle drawn upside down would cover this point.
                EXPECT_EQ(Rgb(texels[36 * kWidth + 56]), 0u);
            }
    // The back buffer goes back in place before the texture is released, so the texture is no
    // longer the bound target.
    device->SetRenderTarget(0, targets[0]);
    targets[0]->Release();
    targets[1]->Release();
    texture->Release();
}

TEST_F(GlDeviceTest, AdapterReportsShaderModelTwoAndItsModes)
{
    D3DCAPS9 caps{};
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    // The version macros put the major number above the minor one under a common prefix, so a
    // plain comparison orders them.
    EXPECT_GE(caps.VertexShaderVersion, D3DVS_VERSION(2, 0));
    EXPECT_GE(caps.PixelShaderVersion, D3DPS_VERSION(2, 0));
    EXPECT_TRUE(caps.PrimitiveMiscCaps & D3DPMISCCAPS_PERSTAGECONSTANT);
    D3DDISPLAYMODE desktop{};
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &desktop), D3D_OK);
    const UINT n = d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8);
    // Fatal on purpose: with a count of 0, the n - 1 below would wrap to the largest UINT.
    ASSERT_GT(n, 0u);
    D3DDISPLAYMODE last{};
    d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, n - 1, &last);
    EXPECT_GE(last.Width, desktop.Width) << "the largest mode comes last";
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE), D3D_OK);
    // Asks about the pairing of formats that the tests above use for their targets and depth
    // surfaces.
    EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D24S8), D3D_OK);
}

} // namespace
