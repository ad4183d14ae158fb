// The particles on the GL device with the real renderer and the sample data: a smoke puff in front of the eye
// colours the picture where it stands, under the culling the scene draws with. The picture is left in
// <build>/screenshots.

#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/FileManager.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "tests/gl/GlTestSupport.h"
#include "world/ParticleManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(ParticlesGl, ASmokePuffShowsWhereItStands)
{
    if (!std::filesystem::exists("Data"))
        std::filesystem::create_directory_symlink(std::string(CORVANTA_BUILD_DIR) + "/game/Data", "Data");
    LoadConfig("Game.ini");
    g_Glow = g_Blur = 0;
    g_FileManager = 1;
    g_Files.Init();
    HWND window = nullptr;
    ASSERT_EQ(StartTestRenderer(&g_Render, "ParticlesGlTest", &window), 1);
    ASSERT_EQ(g_ParticleManager.Init(), 1);
    CWorldCamera& camera = g_Game.cameras[CGame::kMainCamera];
    const D3DXVECTOR3 eye(0, 2, -10), at(0, 2, 0);
    camera.Init(&eye, &at, 1.0f, static_cast<float>(g_Render.ModeWidth()) / g_Render.ModeHeight(), 0.5f, 1000.0f, 0);
    camera.ApplyView();
    g_Game.currentCamera = &camera;

    // A red puff, as the work shop's paint job throws them, straight ahead.
    const float position[3] = {0, 2, 0}, velocity[3] = {0, 0, 0}, red[4] = {1, 0, 0, 1};
    g_ParticleManager.AddFlame(position, velocity, 2.0f, 2.0f, 0.0f, red, 0, nullptr);
    g_GameTimer.frameTime = 0.05f;
    g_ParticleManager.Update();
    ASSERT_EQ(g_ParticleManager.flameDrawCount, 1);

    IDirect3DDevice9* device = g_Render.device;
    device->BeginScene();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    g_Render.SetFogEnable(0);
    g_Render.SetCullMode(D3DCULL_CW); // as the scene's objects leave it
    g_Render.savedCullMode = D3DCULL_CW;
    g_ParticleManager.Draw();
    device->EndScene();
    const BackBufferPixels frame = ReadBackBuffer(device);
    ASSERT_FALSE(frame.pixels.empty());
    SaveScreenshot(frame, "smoke_puff.bmp");
    const Rgb centre = frame.At(frame.width / 2, frame.height / 2);
    EXPECT_GT(centre.r, 40) << "the puff is drawn";
    EXPECT_GT(centre.r, centre.g + 20);
    const Rgb corner = frame.At(2, 2);
    EXPECT_LT(corner.Sum(), 10) << "and only where it stands";

    g_ParticleManager.Release();
    g_Game.currentCamera = nullptr;
    g_Render.FreeD3DRender();
    g_Files.Shutdown();
}

} // namespace
