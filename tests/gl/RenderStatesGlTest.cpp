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

} // namespace
