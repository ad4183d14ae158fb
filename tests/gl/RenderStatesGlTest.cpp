// The renderer on the GL device: its techniques load, and the glow adds the bright part of the frame back
// onto it while a dark frame stays as it was.

#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/FileManager.h"
#include "platform/d3dx9/Effect.h"
#include "platform/win32/Win32.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

class RendererGl : public ::testing::Test {
protected:
    void SetUp() override
    {
        const fs::path source = fs::path(__FILE__).parent_path().parent_path().parent_path();
        fs::create_directories("Data/Misc");
        for (const char* level : {"00", "11", "14", "20"}) {
            const std::string name = std::string("Misc/RenderTechniques_") + level + ".dat";
            fs::copy_file(source / "data" / name, fs::path("Data") / name);
        }
        g_FileManager = 0;
        g_Files.Init();
        g_Glow = g_MaxGlow = 1;
        g_Blur = g_MaxBlur = 1;
        g_Shadows = 0;
        g_Reflect = 0;
        g_EditorMode = 0;
        g_VideoMode = 0;
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "RendererGl";
        RegisterClassA(&wc);
        render_ = std::make_unique<CD3DRender>();
        ASSERT_EQ(render_->CreateD3D(1), 0);
        window_ = CreateWindowExA(0, "RendererGl", "RendererGl", WS_POPUP, 0, 0, render_->ModeWidth(),
                                  render_->ModeHeight(), nullptr, nullptr, nullptr, nullptr);
        ASSERT_EQ(render_->CreateDevice(window_, 1), 0);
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
        IDirect3DDevice9* d = render_->device;
        IDirect3DSurface9* back = nullptr;
        IDirect3DSurface9* copy = nullptr;
        int red = -1;
        d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
        D3DSURFACE_DESC desc{};
        back->GetDesc(&desc);
        if (SUCCEEDED(d->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                                     nullptr)) &&
            SUCCEEDED(d->GetRenderTargetData(back, copy))) {
            D3DLOCKED_RECT lr{};
            if (SUCCEEDED(copy->LockRect(&lr, nullptr, D3DLOCK_READONLY))) {
                const auto* p = static_cast<const unsigned char*>(lr.pBits) + (desc.Height / 2) * lr.Pitch +
                                (desc.Width / 2) * 4;
                red = p[2];
                copy->UnlockRect();
            }
        }
        if (copy)
            copy->Release();
        back->Release();
        return red;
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
