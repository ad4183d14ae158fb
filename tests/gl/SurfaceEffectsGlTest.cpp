// Marks on the road and advert screens on the GL device: a skid track must darken the road where it runs,
// and an advert screen's render target must hold a picture after the screens are rendered.

#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/Primitives2D.h"
#include "engine/WorldCamera.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "tests/SampleData.h"
#include "tests/gl/GlTestSupport.h"
#include "world/InfoScreen.h"
#include "world/Landscape.h"
#include "world/StaticObject.h"
#include "world/SurfaceMarkManager.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

constexpr UINT kWidth = 200, kHeight = 150;

class SurfaceEffectsGl : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_BmpToJpg = 0;
        ASSERT_EQ(gl_.Init("SurfaceEffectsGl", kWidth, kHeight), 1);
        g_Render.screenWidth = static_cast<float>(kWidth);
        g_Render.screenHeight = static_cast<float>(kHeight);
        g_Render.scaleX = static_cast<float>(kWidth) / 800.0f;
        g_Render.scaleY = static_cast<float>(kHeight) / 600.0f;
        savedCamera_ = g_Game.currentCamera;
        // High above the road, looking straight down the track's line at a slant.
        camera_.SetProjection(1.0f, static_cast<float>(kWidth) / kHeight, 0.5f, 500.0f);
        camera_.SetEyeAtUp(D3DXVECTOR3(0, 6, -6), D3DXVECTOR3(0, 0, 6), D3DXVECTOR3(0, 1, 0));
        g_Game.currentCamera = &camera_;
        gl_.device()->SetTransform(D3DTS_VIEW, &camera_.view);
        gl_.device()->SetTransform(D3DTS_PROJECTION, &camera_.projection);
    }
    void TearDown() override
    {
        g_Game.currentCamera = savedCamera_;
        gl_.Release();
    }

    ScopedSampleData data_;
    GlTestDevice gl_;
    CWorldCamera camera_;
    CWorldCamera* savedCamera_ = nullptr;
};

TEST_F(SurfaceEffectsGl, SkidTrackDarkensTheRoadWhereItRuns)
{
    ASSERT_EQ(g_SurfaceMarkManager.Init(), 1);
    const float ground = [] {
        const float p[3] = {0, 0, 0};
        return g_Landscape.GetExactAltitude(p);
    }();
    // A braking wheel's track along +z, full intensity.
    SkidTrack* track = g_SurfaceMarkManager.NewSkidTrack();
    ASSERT_NE(track, nullptr);
    for (int i = 0; i < 12; ++i) {
        float p[3] = {0.0f, 0.0f, static_cast<float>(i) * 0.8f};
        track->AddSegment(p, 1.0f);
    }
    IDirect3DDevice9* device = gl_.device();
    device->BeginScene();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    device->SetTransform(D3DTS_WORLD, &identity);
    g_Render.SetCullMode(D3DCULL_NONE);
    g_Render.SetLighting(0);
    g_Render.SetFogEnable(0);
    g_Render.SetZEnable(1);
    g_Render.SetZWrite(1);
    // A light grey road around the track.
    const D3DXVECTOR3 road[4] = {{-4, ground, 12}, {-4, ground, -2}, {4, ground, 12}, {4, ground, -2}};
    DrawWorldQuad(road, 0xFFA0A0A0u, -1);
    g_SurfaceMarkManager.DrawSkidMarks();
    device->EndScene();

    const BackBufferPixels frame = ReadBackBuffer(device);
    ASSERT_FALSE(frame.pixels.empty());
    SaveScreenshot(frame, "skid_track.bmp");
    // Project the middle of the track and a point beside it.
    auto screen = [&](float x, float z) {
        D3DXVECTOR3 world(x, ground, z), s;
        D3DVIEWPORT9 vp{0, 0, kWidth, kHeight, 0.0f, 1.0f};
        D3DXVec3Project(&s, &world, &vp, &camera_.projection, &camera_.view, &identity);
        return frame.At(static_cast<int>(s.x), static_cast<int>(s.y));
    };
    const Rgb on = screen(0.0f, 5.0f), beside = screen(1.5f, 5.0f);
    EXPECT_GT(beside.Sum(), 3 * 120);               // the road itself
    EXPECT_LT(on.Sum(), beside.Sum() - 3 * 25);    // a quarter darker under the track
    EXPECT_GT(on.Sum(), beside.Sum() / 2);          // but not black
    g_SurfaceMarkManager.Release();
}

TEST_F(SurfaceEffectsGl, AdvertScreenTargetHoldsAPicture)
{
    std::srand(9);
    ASSERT_EQ(g_InfoScreenManager.Init(), 1);
    CStaticObject owner;
    D3DXMatrixTranslation(&owner.world, 0, 0, 20);
    owner.cameraDistance = 20.0f;
    owner.visible = 1;
    {
        CInfoScreen screen(2, &owner);
        g_GameTimer.frameTime = 1.5f; // well into its first picture's showing, faded in
        IDirect3DDevice9* device = gl_.device();
        device->BeginScene();
        g_InfoScreenManager.Render();
        g_InfoScreenManager.Render();
        ASSERT_NE(screen.texture, nullptr);
        // The target drawn over the whole back buffer.
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        DrawTextureRect(0, 0, 800, 600, 0xFFFFFFFFu, screen.texture);
        device->EndScene();

        const BackBufferPixels frame = ReadBackBuffer(device);
        ASSERT_FALSE(frame.pixels.empty());
        SaveScreenshot(frame, "advert_screen.bmp");
        // The middle shows the poster, bright and coloured; the mask darkens the edges.
        const Rgb centre = frame.At(kWidth / 2, kHeight / 2);
        EXPECT_GT(centre.Sum(), 60);
        int lit = 0;
        for (int y = kHeight / 4; y < static_cast<int>(3 * kHeight / 4); ++y)
            for (int x = kWidth / 4; x < static_cast<int>(3 * kWidth / 4); ++x)
                lit += frame.At(x, y).Sum() > 60;
        EXPECT_GT(lit, kWidth * kHeight / 8);
        const Rgb corner = frame.At(0, 0);
        EXPECT_LT(corner.Sum(), 40);
    }
    g_InfoScreenManager.Release();
}

} // namespace
