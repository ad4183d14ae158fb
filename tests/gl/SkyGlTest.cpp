// The sky of the sample data drawn on the GL device: noon and midnight must read back as different,
// plausible skies.

#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/FileManager.h"
#include "engine/LightManager.h"
#include "engine/MeshContainer.h"
#include "game/GameTimer.h"
#include "platform/d3d9/D3D9.h"
#include "platform/d3d9/gl/GlResources.h"
#include "platform/win32/Win32.h"
#include "world/Sky.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

constexpr UINT kWidth = 160, kHeight = 120;

struct Rgb {
    double r = 0, g = 0, b = 0;
    double Brightness() const { return (r + g + b) / 3.0; }
};

class SkyGl : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(std::string(CORVANTA_BUILD_DIR) + "/game");
        g_FileManager = 1;
        g_BmpToJpg = 0;
        g_Glow = 0;
        g_EditorMode = 0;
        g_Files.Init();

        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "SkyGlTest";
        RegisterClassA(&wc);
        window_ = CreateWindowExA(0, "SkyGlTest", "sky", 0, 0, 0, kWidth, kHeight, nullptr, nullptr, nullptr,
                                  nullptr);
        d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d_, nullptr);
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = kWidth;
        pp.BackBufferHeight = kHeight;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.hDeviceWindow = window_;
        pp.Windowed = TRUE;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
        pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, window_, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device_),
                  D3D_OK);
        ASSERT_TRUE(IsGlDevice(device_));
        g_Render.device = device_;
        g_Render.fillMode = D3DFILL_SOLID;
        g_Render.SetDefaultStates();

        // Looking north, a little above the horizon: the noon sun stands behind, the night moon ahead.
        D3DXMATRIX view, projection;
        const D3DXVECTOR3 eye(0, 0, 0), at(0, 0.3f, 1), up(0, 1, 0);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&projection, 1.2f, static_cast<float>(kWidth) / kHeight, 1.0f, g_CameraFar);
        device_->SetTransform(D3DTS_VIEW, &view);
        device_->SetTransform(D3DTS_PROJECTION, &projection);

        g_LightManager.Init();
        g_Sky = CSky();
        g_Sky.Init();
    }

    void TearDown() override
    {
        g_Sky.Release();
        g_LightManager.Release();
        g_MeshContainer.Release();
        g_Render.ReleaseAllTextures();
        g_Render.device = nullptr;
        if (device_)
            device_->Release();
        if (d3d_)
            d3d_->Release();
        g_Files.Shutdown();
        std::filesystem::current_path(previous_);
    }

    // The sky at a game clock, read back as the mean colour of rows [top, bottom).
    Rgb SkyAt(double clock, UINT top, UINT bottom)
    {
        g_GameTimer.gameClock = clock;
        g_Sky.Update();
        g_GameTimer.gameClock += 100.0; // past the lights' throttle
        g_LightManager.Update();
        device_->BeginScene();
        g_Sky.Draw();
        device_->EndScene();

        Rgb mean;
        IDirect3DSurface9* back = nullptr;
        IDirect3DSurface9* copy = nullptr;
        EXPECT_EQ(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        if (!back)
            return mean;
        if (device_->CreateOffscreenPlainSurface(kWidth, kHeight, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy,
                                                 nullptr) == D3D_OK &&
            device_->GetRenderTargetData(back, copy) == D3D_OK) {
            D3DLOCKED_RECT lr{};
            if (copy->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
                for (UINT y = top; y < bottom; ++y)
                    for (UINT x = 0; x < kWidth; ++x) {
                        const auto* p = static_cast<const unsigned char*>(lr.pBits) + y * lr.Pitch + x * 4;
                        mean.r += p[2];
                        mean.g += p[1];
                        mean.b += p[0];
                    }
                copy->UnlockRect();
                const double n = static_cast<double>((bottom - top) * kWidth);
                mean.r /= n;
                mean.g /= n;
                mean.b /= n;
            }
        }
        if (copy)
            copy->Release();
        back->Release();
        return mean;
    }

    std::filesystem::path previous_;
    HWND window_ = nullptr;
    IDirect3D9* d3d_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
};

TEST_F(SkyGl, NoonAndMidnightLookLikeDayAndNight)
{
    ASSERT_NE(g_Sky.dome, nullptr);
    const Rgb noonHigh = SkyAt(500000.0, 0, kHeight / 3);
    const Rgb noonLow = SkyAt(500000.0, kHeight * 2 / 3, kHeight);
    const Rgb nightHigh = SkyAt(1500000.0, 0, kHeight / 3);
    const Rgb nightLow = SkyAt(1500000.0, kHeight * 2 / 3, kHeight);

    // A bright blue day, a dark night sky that is still a little blue.
    EXPECT_GT(noonHigh.Brightness(), 70.0);
    EXPECT_GT(noonHigh.b, noonHigh.r + 10.0);
    EXPECT_LT(nightHigh.Brightness(), 50.0);
    EXPECT_GT(noonHigh.Brightness(), 3.0 * nightHigh.Brightness());
    EXPECT_GE(nightLow.b, nightLow.r);
    // Towards the horizon the haze brightens both.
    EXPECT_GT(noonLow.Brightness(), noonHigh.Brightness());
    EXPECT_GT(nightLow.Brightness(), nightHigh.Brightness());
    EXPECT_GT(noonLow.Brightness(), 3.0 * nightLow.Brightness());
}

} // namespace
