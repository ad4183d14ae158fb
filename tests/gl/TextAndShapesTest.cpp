// The renderer on the GL device with the generated sample data: every base texture loads, and text and 2D
// shapes reach the back buffer where they were drawn.

#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/FileManager.h"
#include "engine/Font.h"
#include "engine/Primitives2D.h"
#include "platform/d3dx9/D3DX9Texture.h"
#include "tests/TestSupport.h"
#include "tests/gl/GlTestSupport.h"
#include "tools/writers/ImageWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

namespace {

class TextAndShapesGl : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The sample data of the build, with the settings this run writes kept out of the build tree.
        std::filesystem::create_directory_symlink(std::string(CORVANTA_BUILD_DIR) + "/game/Data", "Data");
        LoadConfig("Game.ini");
        g_FileManager = 1;
        g_Files.Init();
        ASSERT_EQ(StartTestRenderer(&g_Render, "TextAndShapesTest", &window_), 1);
        width_ = g_Render.ModeWidth();
        height_ = g_Render.ModeHeight();
    }
    void TearDown() override
    {
        g_Render.FreeD3DRender();
        g_Files.Shutdown();
    }

    // The back buffer, top row first.
    std::vector<Rgb> ReadBack() const { return ReadBackBuffer(g_Render.device).pixels; }
    Rgb At(const std::vector<Rgb>& pixels, float vx, float vy) const
    {
        const int x = static_cast<int>(vx * g_Render.scaleX), y = static_cast<int>(vy * g_Render.scaleY);
        return pixels[static_cast<size_t>(y) * width_ + x];
    }
    // Bright pixels in a virtual-screen rectangle.
    int CountBright(const std::vector<Rgb>& pixels, float l, float t, float r, float b) const
    {
        int n = 0;
        for (int y = static_cast<int>(t * g_Render.scaleY); y < static_cast<int>(b * g_Render.scaleY); ++y)
            for (int x = static_cast<int>(l * g_Render.scaleX); x < static_cast<int>(r * g_Render.scaleX); ++x) {
                const Rgb& p = pixels[static_cast<size_t>(y) * width_ + x];
                n += p.r > 128 && p.g > 128 && p.b > 128;
            }
        return n;
    }

    ScopedTempDir dir_;
    HWND window_ = nullptr;
    int width_ = 0, height_ = 0;
};

TEST_F(TextAndShapesGl, SampleTexturesLoad)
{
    EXPECT_NE(g_Render.lightMapTexture, -1);
    EXPECT_NE(g_Render.blackTexture, -1);
    EXPECT_NE(g_Render.whiteTexture, -1);
    EXPECT_NE(g_Render.envCubeTexture, nullptr);
}

TEST_F(TextAndShapesGl, TextAndShapesReachTheBackBuffer)
{
    CFont font;
    font.Load("Data/Interface/Fonts/Menu 01");
    ASSERT_GT(font.glyphCount, 90u);
    ASSERT_NE(font.textureId, -1);

    // A DXT1 picture (compressed upload or decoded, as the driver allows).
    std::vector<std::uint8_t> dds = datagen::WriteDds({datagen::Picture(16, 16, 0xFF0000FFu)}, datagen::DdsFormat::DXT1, 0);
    IDirect3DTexture9* blue = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(g_Render.device, dds.data(), static_cast<UINT>(dds.size()), 0, 0, 0,
                                                  0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 0, 0, 0, nullptr, nullptr, &blue),
              D3D_OK);

    ASSERT_TRUE(g_Render.BeginScene());
    g_Render.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    const float end = font.PrintText(100, 100, "HELLO", 0xFFFFFFFFu, 1.0f, 0);
    DrawRect(400, 300, 500, 400, 0xFF00FF00u, -1);
    DrawRect(450, 300, 550, 400, 0x80FF0000u, -1); // half over the green
    DrawTextureRect(600, 300, 700, 400, 0xFFFFFFFFu, blue);
    DrawBevelFrame(100, 450, 300, 550, 0xFFFFFFFFu, 5);
    g_Render.EndScene();
    const auto pixels = ReadBack();
    ASSERT_EQ(pixels.size(), static_cast<size_t>(width_) * height_);

    // The text lies in its box: some texels lit, none just outside it.
    const float h = font.GetTextHeight(1.0f);
    EXPECT_GT(end, 100.0f + 2 * h);
    const int lit = CountBright(pixels, 100, 100, end, 100 + h);
    const int box = static_cast<int>((end - 100) * g_Render.scaleX * h * g_Render.scaleY);
    EXPECT_GT(lit, box / 10) << "text pixels";
    EXPECT_LT(lit, box * 3 / 4) << "glyph shapes, not filled cells";
    EXPECT_EQ(CountBright(pixels, 100, 100 + h + 2, end, 100 + 2 * h), 0) << "below the text";
    EXPECT_EQ(CountBright(pixels, end + 5, 100, end + 60, 100 + h), 0) << "after the text";
    // The H's left stem is lit top to bottom somewhere in its first few texels.
    bool stem = false;
    for (float x = 100; x < 100 + h * 0.4f && !stem; x += 0.5f)
        stem = CountBright(pixels, x, 100 + h * 0.3f, x + 0.5f, 100 + h * 0.7f) >=
               static_cast<int>(h * 0.35f * g_Render.scaleY);
    EXPECT_TRUE(stem);

    const Rgb green = At(pixels, 420, 350), mixed = At(pixels, 475, 350), red = At(pixels, 530, 350);
    EXPECT_EQ(green.g, 255);
    EXPECT_EQ(green.r, 0);
    EXPECT_NEAR(mixed.r, 128, 3);
    EXPECT_NEAR(mixed.g, 127, 3);
    EXPECT_NEAR(red.r, 128, 3);
    EXPECT_EQ(red.g, 0);
    const Rgb b = At(pixels, 650, 350);
    EXPECT_LT(b.r, 8);
    EXPECT_GT(b.b, 245);
    // The bevel frame's top edge is drawn, its inside is not.
    EXPECT_GT(CountBright(pixels, 150, 448, 250, 452), 0);
    EXPECT_EQ(CountBright(pixels, 110, 460, 290, 540), 0);

    blue->Release();
    font.Release();
}

} // namespace
