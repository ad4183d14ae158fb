// The sample city's landscape drawn on the GL device from the start camera: terrain and roads must show.

#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/FileManager.h"
#include "engine/LightManager.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "platform/d3d9/D3D9.h"
#include "platform/d3d9/gl/GlResources.h"
#include "platform/win32/Win32.h"
#include "world/Landscape.h"
#include "world/LandscapeSector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr UINT kWidth = 160, kHeight = 120;
constexpr D3DCOLOR kClear = 0xFFFF00FF;

struct Pixel {
    int r, g, b;
};

class LandscapeGl : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(std::string(CORVANTA_BUILD_DIR) + "/game");
        g_FileManager = 1;
        g_BmpToJpg = 1;
        g_EditorMode = 0;
        g_Distance = 600;
        g_Files.Init();

        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "LandscapeGlTest";
        RegisterClassA(&wc);
        window_ = CreateWindowExA(0, "LandscapeGlTest", "landscape", 0, 0, 0, kWidth, kHeight, nullptr, nullptr,
                                  nullptr, nullptr);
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
        ASSERT_EQ(g_Game.InitPhysics(), 1);

        const D3DXVECTOR3 eye(225.0f, 20.0f, -740.0f), at(225.0f, 20.0f, -700.0f);
        camera_.Init(&eye, &at, 1.5707963f, static_cast<float>(kWidth) / kHeight, g_CameraNear, g_CameraFar, 0);
        g_Game.currentCamera = &camera_;
        camera_.ApplyView();

        // A high sun and a grey sky light.
        D3DLIGHT9 sun{};
        sun.Type = D3DLIGHT_DIRECTIONAL;
        sun.Diffuse = {0.6f, 0.6f, 0.6f, 1.0f};
        sun.Direction = {0.3f, -1.0f, 0.4f};
        device_->SetLight(0, &sun);
        device_->LightEnable(0, TRUE);
        device_->SetRenderState(D3DRS_AMBIENT, 0xFF707070);
        g_Render.SetFogRange(2000.0f, 3000.0f);

        ASSERT_EQ(g_Landscape.Init(), 1);
        g_Landscape.CreateSectors();
        g_GameTimer.realFrameTime = kStreamPeriod;
        g_Landscape.Update();
        g_Landscape.UpdateVisibility();
        g_Landscape.Update();
    }

    void TearDown() override
    {
        g_Landscape.Release();
        g_Game.currentCamera = nullptr;
        camera_.ReleaseFont();
        g_Game.ReleasePhysics();
        g_Render.ReleaseAllTextures();
        g_Render.device = nullptr;
        if (device_)
            device_->Release();
        if (d3d_)
            d3d_->Release();
        g_Files.Shutdown();
        std::filesystem::current_path(previous_);
    }

    std::vector<Pixel> Frame()
    {
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
        device_->BeginScene();
        g_Landscape.Draw();
        device_->EndScene();
        std::vector<Pixel> pixels;
        IDirect3DSurface9* back = nullptr;
        IDirect3DSurface9* copy = nullptr;
        EXPECT_EQ(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        if (!back)
            return pixels;
        if (device_->CreateOffscreenPlainSurface(kWidth, kHeight, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy,
                                                 nullptr) == D3D_OK &&
            device_->GetRenderTargetData(back, copy) == D3D_OK) {
            D3DLOCKED_RECT lr{};
            if (copy->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
                for (UINT y = 0; y < kHeight; ++y)
                    for (UINT x = 0; x < kWidth; ++x) {
                        const auto* p = static_cast<const unsigned char*>(lr.pBits) + y * lr.Pitch + x * 4;
                        pixels.push_back({p[2], p[1], p[0]});
                    }
                copy->UnlockRect();
            }
        }
        if (copy)
            copy->Release();
        back->Release();
        return pixels;
    }

    HWND window_ = nullptr;
    IDirect3D9* d3d_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
    CWorldCamera camera_;
    std::filesystem::path previous_;
};

bool IsClear(const Pixel& p) { return p.r > 240 && p.g < 16 && p.b > 240; }
bool IsGrey(const Pixel& p) { return std::abs(p.r - p.g) < 16 && std::abs(p.g - p.b) < 20 && p.r > 25; }
// Grass, lots, shore: warm or green, not the asphalt's grey.
bool IsGround(const Pixel& p) { return !IsClear(p) && (p.g > p.b + 15 || p.r > p.b + 15); }

TEST_F(LandscapeGl, StartCameraSeesTheStreetAndTheGroundBesideIt)
{
    ASSERT_GT(g_Landscape.activeCount, 0);
    int visible = 0;
    for (int i = 0; i < g_Landscape.activeCount; ++i)
        visible += g_Landscape.activeSectors[i]->visible;
    ASSERT_GT(visible, 0);

    const std::vector<Pixel> frame = Frame();
    ASSERT_EQ(frame.size(), static_cast<std::size_t>(kWidth * kHeight));
    const auto at = [&](UINT x, UINT y) { return frame[y * kWidth + x]; };

    // Below the horizon everything is covered by terrain or road.
    int clear = 0, ground = 0;
    for (UINT y = kHeight / 2 + 4; y < kHeight; ++y)
        for (UINT x = 0; x < kWidth; ++x) {
            clear += IsClear(at(x, y));
            ground += IsGround(at(x, y));
        }
    EXPECT_EQ(clear, 0);
    EXPECT_GT(ground, 50) << "terrain beside the street";
    // The street runs straight ahead: the bottom middle is asphalt.
    int grey = 0;
    for (UINT y = kHeight - 12; y < kHeight; ++y)
        for (UINT x = kWidth / 2 - 10; x < kWidth / 2 + 10; ++x)
            grey += IsGrey(at(x, y));
    EXPECT_GT(grey, 12 * 20 * 3 / 4);
    // The sky above the horizon is left to the sky.
    int above = 0;
    for (UINT x = 0; x < kWidth; ++x)
        above += IsClear(at(x, 2));
    EXPECT_GT(above, static_cast<int>(kWidth) / 2);
}

} // namespace
