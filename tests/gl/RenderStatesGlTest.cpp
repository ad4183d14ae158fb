// The renderer on the GL device: its techniques load, and the glow adds the bright part of the frame back
// onto it while a dark frame stays as it was.

#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/FileManager.h"
#include "platform/d3dx9/Effect.h"
#include "tests/RendererSupport.h"
#include "tests/TestSupport.h"
#include "tests/gl/GlTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class RendererGl : public ::testing::Test {
protected:
    void SetUp() override
    {
        MountShippedTechniques();
        g_Glow = g_MaxGlow = 1;
        g_Blur = g_MaxBlur = 1;
        g_Shadows = 0;
        g_Reflect = 0;
        g_EditorMode = 0;
        g_VideoMode = 0;
        render_ = std::make_unique<CD3DRender>();
        ASSERT_EQ(StartTestRenderer(render_.get(), "RendererGl", &window_, WS_POPUP), 1);
    }
    void TearDown() override
    {
        if (render_)
            render_->FreeD3DRender();
        g_Files.Shutdown();
        g_FileManager = 1;
    }

    // Centre pixel of the back buffer, red channel.
    int CentreRed()
    {
        const BackBufferPixels frame = ReadBackBuffer(render_->device);
        return frame.pixels.empty() ? -1 : frame.At(frame.width / 2, frame.height / 2).r;
    }

    ScopedTempDir dir_;
    HWND window_ = nullptr;
    std::unique_ptr<CD3DRender> render_;
};

TEST_F(RendererGl, TechniquesLoadAndTheGlowAddsOnlyWhatIsBright)
{
    ASSERT_NE(render_->effect, nullptr);
    ASSERT_TRUE(render_->glowReady);
    EXPECT_STREQ(render_->TechniqueFileName(), "Data/Misc/RenderTechniques_20.dat");

    render_->device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(50, 50, 50), 1.0f, 0);
    render_->DrawGlow();
    EXPECT_NEAR(CentreRed(), 50, 2);

    render_->device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(170, 170, 170), 1.0f, 0);
    render_->DrawGlow();
    // (170 / 255 - 0.6) x 2.5 of glow, smoothed twice over an even frame, added on top.
    EXPECT_NEAR(CentreRed(), 170 + 42, 3);
    EXPECT_EQ(g_Glow, 1);
}

// The glow's smoothing reads only inside its picture: a bright top of the frame never shows along the bottom
// or the right edge, where the neighbouring texels lie past the edge.
TEST_F(RendererGl, GlowLeavesTheEdgesOppositeTheBrightPartDark)
{
    const BackBufferPixels size = ReadBackBuffer(render_->device);
    ASSERT_FALSE(size.pixels.empty());
    const int w = size.width, h = size.height;
    struct Case {
        const char* what;
        D3DRECT bright;
        int x, y; // a pixel at the opposite edge
    };
    const Case cases[] = {
        {"bright top, bottom row", {0, 0, w, h / 4}, w / 2, h - 1},
        {"bright left, right column", {0, 0, w / 4, h}, w - 1, h / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        render_->device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(20, 20, 20), 1.0f, 0);
        render_->device->Clear(1, &c.bright, D3DCLEAR_TARGET, D3DCOLOR_XRGB(255, 200, 100), 1.0f, 0);
        render_->DrawGlow();
        const BackBufferPixels frame = ReadBackBuffer(render_->device);
        ASSERT_FALSE(frame.pixels.empty());
        EXPECT_NEAR(frame.At(c.x, c.y).r, 20, 3);
        EXPECT_GT(frame.At(c.bright.x2 / 2, c.bright.y2 / 2).r, 250) << "the bright part glows";
    }
}

} // namespace
