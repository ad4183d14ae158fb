// The start view of the sample city on the GL device: the buildings of the sectors around the start camera
// stand in front of the sky. The picture is saved to the build folder for a person to look at.

#include "engine/App.h"
#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/FileManager.h"
#include "engine/LightManager.h"
#include "engine/MeshContainer.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "platform/d3d9/D3D9.h"
#include "platform/d3d9/gl/GlResources.h"
#include "platform/win32/Win32.h"
#include "tools/datagen/SampleCity.h"
#include "world/LandscapeData.h"
#include "world/LandscapeSector.h"
#include "world/SceneObjectManager.h"
#include "world/Sky.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr UINT kWidth = 320, kHeight = 240;
constexpr int kSectors = datagen::SampleCity::kSectorsPerSide;

class SceneObjectsGl : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(std::string(CORVANTA_BUILD_DIR) + "/game");
        g_FileManager = 1;
        g_BmpToJpg = 0;
        g_Glow = 0;
        g_EditorMode = 0;
        g_Distance = 400;
        g_DrawStaticObjects = 1;
        g_Files.Init();

        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "SceneObjectsGlTest";
        RegisterClassA(&wc);
        window_ = CreateWindowExA(0, "SceneObjectsGlTest", "scene", 0, 0, 0, kWidth, kHeight, nullptr, nullptr,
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

        const D3DXVECTOR3 eye(225.0f, 20.0f, -740.0f), at(225.0f, 20.0f, -700.0f);
        CWorldCamera& camera = g_Game.cameras[CGame::kMainCamera];
        camera.Init(&eye, &at, 1.5707963f, static_cast<float>(kWidth) / kHeight, g_CameraNear, g_CameraFar, 0);
        g_Game.currentCamera = &camera;
        ASSERT_EQ(g_Game.InitPhysics(), 1);
        g_LightManager.Init();
        g_Sky = CSky();
        g_Sky.Init();
        g_SceneObjectManager.Init();
        g_GameTimer.gameClock = 500000.0; // noon
        g_Sky.Update();
        g_GameTimer.gameClock += 100.0;
        g_LightManager.Update();
    }

    void TearDown() override
    {
        for (CLandscapeSector& s : sectors_)
            s.ReleaseObjects();
        g_SceneObjectManager.DeleteAll();
        g_Game.currentCamera = nullptr;
        g_Game.ReleasePhysics();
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

    // The sectors within the view distance of the eye, loaded and listed as streaming would list them.
    void LoadSectorsAround(const D3DXVECTOR3& eye)
    {
        sectors_.resize(kSectors * kSectors);
        for (int row = 0; row < kSectors; ++row)
            for (int column = 0; column < kSectors; ++column) {
                const float cx = (column + 0.5f) * 120.0f - 1200.0f, cz = 1200.0f - (row + 0.5f) * 120.0f;
                if (std::hypot(cx - eye.x, cz - eye.z) - 85.0f > static_cast<float>(g_Distance))
                    continue;
                char folder[kLandscapePathSize];
                ASSERT_TRUE(MakeSectorFolder(folder, sizeof folder, kLandscapeFolder, column, row));
                CLandscapeSector& s = sectors_[static_cast<std::size_t>(column + row * kSectors)];
                s.LoadObjects(folder, column + row * kSectors, 1);
                s.RegisterObjects(1);
            }
    }

    std::vector<std::uint8_t> Frame(bool withObjects)
    {
        device_->BeginScene();
        g_Sky.Draw();
        if (withObjects) {
            g_SceneObjectManager.DrawObjects(GTYPE_BRIDGE | GTYPE_BUILDING);
            g_SceneObjectManager.DrawObjects(GTYPE_DECORS | GTYPE_LAMPPOST);
        }
        device_->EndScene();

        std::vector<std::uint8_t> rgb(kWidth * kHeight * 3);
        IDirect3DSurface9* back = nullptr;
        IDirect3DSurface9* copy = nullptr;
        EXPECT_EQ(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        if (back && device_->CreateOffscreenPlainSurface(kWidth, kHeight, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy,
                                                         nullptr) == D3D_OK &&
            device_->GetRenderTargetData(back, copy) == D3D_OK) {
            D3DLOCKED_RECT lr{};
            if (copy->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
                for (UINT y = 0; y < kHeight; ++y)
                    for (UINT x = 0; x < kWidth; ++x) {
                        const auto* p = static_cast<const unsigned char*>(lr.pBits) + y * lr.Pitch + x * 4;
                        std::uint8_t* q = &rgb[(y * kWidth + x) * 3];
                        q[0] = p[2];
                        q[1] = p[1];
                        q[2] = p[0];
                    }
                copy->UnlockRect();
            }
        }
        if (copy)
            copy->Release();
        if (back)
            back->Release();
        return rgb;
    }

    std::filesystem::path previous_;
    HWND window_ = nullptr;
    IDirect3D9* d3d_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
    std::deque<CLandscapeSector> sectors_; // sectors own device buffers: they stay where they are made
};

TEST_F(SceneObjectsGl, StartViewShowsBuildings)
{
    const D3DXVECTOR3 eye = g_Game.currentCamera->eye;
    LoadSectorsAround(eye);
    ASSERT_GT(g_SceneObjectManager.count, 100u);
    g_GameTimer.frameTime = 0.0f;
    g_SceneObjectManager.Update();
    g_SceneObjectManager.UpdateVisibility();
    g_SceneObjectManager.CullOccluded();
    int visibleBuildings = 0;
    for (std::uint32_t i = 0; i < g_SceneObjectManager.count; ++i)
        visibleBuildings += g_SceneObjectManager.objects[i]->visible &&
                            g_SceneObjectManager.objects[i]->typeCode == GTYPE_BUILDING;
    EXPECT_GT(visibleBuildings, 5);

    const std::vector<std::uint8_t> sky = Frame(false);
    const std::vector<std::uint8_t> scene = Frame(true);
    const std::vector<std::uint8_t> bmp = datagen::Bmp24Bytes(kWidth, kHeight, scene);
    std::ofstream(std::string(CORVANTA_BUILD_DIR) + "/SceneObjectsStartView.bmp", std::ios::binary)
        .write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));

    // Until the terrain is drawn the buildings stand against the sky: between the top and the horizon they
    // fill the street's two sides and leave the sky above the street.
    const auto changed = [&](UINT x0, UINT y0, UINT x1, UINT y1) {
        int n = 0;
        for (UINT y = y0; y < y1; ++y)
            for (UINT x = x0; x < x1; ++x) {
                const std::size_t i = (y * kWidth + x) * 3;
                n += std::abs(scene[i] - sky[i]) + std::abs(scene[i + 1] - sky[i + 1]) +
                         std::abs(scene[i + 2] - sky[i + 2]) >
                     30;
            }
        return static_cast<double>(n) / ((x1 - x0) * (y1 - y0));
    };
    EXPECT_GT(changed(0, 0, kWidth, kHeight), 0.15);
    EXPECT_GT(changed(0, kHeight / 6, kWidth / 4, kHeight / 2), 0.3) << "the left side of the street";
    EXPECT_GT(changed(kWidth * 3 / 4, kHeight / 6, kWidth, kHeight / 2), 0.3) << "the right side of the street";
    EXPECT_LT(changed(kWidth * 2 / 5, 0, kWidth * 3 / 5, kHeight / 6), 0.2) << "the sky above the street";
}

} // namespace
