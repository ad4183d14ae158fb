// The in-game start view on the GL device with and without the HUD: the speed dial and the round map must
// appear at their places in the lower corners, and the view between them must stay as it was.

#include "actors/Vehicle.h"
#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "game/PlayerStats.h"
#include "interface/HUD.h"
#include "tests/SampleData.h"
#include "tests/gl/GlTestSupport.h"
#include "world/Landscape.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr UINT kWidth = 400, kHeight = 300;

class HudGl : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_BmpToJpg = 1;
        g_EditorMode = 0;
        g_Distance = 600;
        ASSERT_EQ(gl_.Init("HudGlTest", kWidth, kHeight), 1);
        g_Render.scaleX = static_cast<float>(kWidth) / 800.0f;
        g_Render.scaleY = static_cast<float>(kHeight) / 600.0f;
        // The back buffer's size, as the renderer keeps it (the advert screens restore the view from it).
        g_Render.screenWidth = static_cast<float>(kWidth);
        g_Render.screenHeight = static_cast<float>(kHeight);
        ASSERT_EQ(g_Game.InitPhysics(), 1);
        const D3DXVECTOR3 eye(225.0f, 20.0f, -740.0f), at(225.0f, 20.0f, -700.0f);
        camera_.Init(&eye, &at, 1.5707963f, static_cast<float>(kWidth) / kHeight, g_CameraNear, g_CameraFar, 0);
        camera_.mode = CWorldCamera::kModeNearChase;
        g_Game.currentCamera = &camera_;
        camera_.ApplyView();
        gl_.device()->SetRenderState(D3DRS_AMBIENT, 0xFF909090);
        g_Render.SetFogRange(2000.0f, 3000.0f);
        ASSERT_EQ(g_Landscape.Init(), 1);
        g_Landscape.CreateSectors();
        g_GameTimer.realFrameTime = 0.2f;
        g_Landscape.Update();
        g_Landscape.UpdateVisibility();
        g_Landscape.Update();

        D3DXMatrixIdentity(&car_.world);
        car_.world._41 = 226.0f;
        car_.world._43 = -730.0f;
        g_PlayerCar = &car_;
        hud_ = std::make_unique<CHUD>();
        ASSERT_EQ(hud_->Init(), 1);
    }
    void TearDown() override
    {
        hud_->Release();
        g_PlayerCar = nullptr;
        g_Landscape.Release();
        g_Game.currentCamera = nullptr;
        camera_.ReleaseFont();
        g_Game.ReleasePhysics();
        g_Render.scaleX = g_Render.scaleY = 1.0f;
        gl_.Release();
    }

    BackBufferPixels Frame(bool withHud)
    {
        IDirect3DDevice9* device = gl_.device();
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF6080A0, 1.0f, 0);
        device->BeginScene();
        camera_.ApplyView();
        g_Render.SetZEnable(1);
        g_Render.SetZWrite(1);
        g_Landscape.Draw();
        if (withHud)
            hud_->Render();
        device->EndScene();
        return ReadBackBuffer(device);
    }

    ScopedSampleData data_;
    GlTestDevice gl_;
    CWorldCamera camera_;
    CVehicle car_;
    std::unique_ptr<CHUD> hud_;
};

// Share of the pixels inside a rectangle of the virtual screen that differ clearly between two frames.
float ChangedShare(const BackBufferPixels& a, const BackBufferPixels& b, float left, float top, float right,
                   float bottom)
{
    const float sx = static_cast<float>(a.width) / 800.0f, sy = static_cast<float>(a.height) / 600.0f;
    int changed = 0, total = 0;
    for (int y = static_cast<int>(top * sy); y < static_cast<int>(bottom * sy); ++y)
        for (int x = static_cast<int>(left * sx); x < static_cast<int>(right * sx); ++x) {
            const Rgb& p = a.At(x, y);
            const Rgb& q = b.At(x, y);
            changed += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 40;
            ++total;
        }
    return total ? static_cast<float>(changed) / static_cast<float>(total) : 0.0f;
}

TEST_F(HudGl, SpeedDialAndMapSitInTheLowerCorners)
{
    const BackBufferPixels plain = Frame(false);
    const BackBufferPixels shown = Frame(true);
    SaveScreenshot(shown, "hud_start_view.bmp");
    ASSERT_EQ(plain.pixels.size(), static_cast<std::size_t>(kWidth * kHeight));
    ASSERT_EQ(shown.pixels.size(), plain.pixels.size());

    // The dial's face and scale around its centre (711, 516), the map disc around (90, 516).
    EXPECT_GT(ChangedShare(plain, shown, 650.0f, 460.0f, 770.0f, 580.0f), 0.15f) << "its marks on the dark face";
    EXPECT_GT(ChangedShare(plain, shown, 35.0f, 470.0f, 145.0f, 565.0f), 0.3f);
    // The opposite corners of the lower screen half and the middle of the view stay as they were.
    EXPECT_LT(ChangedShare(plain, shown, 250.0f, 200.0f, 550.0f, 420.0f), 0.01f);
    EXPECT_LT(ChangedShare(plain, shown, 230.0f, 470.0f, 560.0f, 600.0f), 0.01f);
}

} // namespace

namespace {

// The message box's panel shades the view behind it; its text stands out in front.
TEST_F(HudGl, MessageBoxShadesTheViewBehindIt)
{
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const BackBufferPixels plain = Frame(false);
    hud_->ShowMessage(MSG_CONTROLS_HELP, 10.0f, white, 0.35f);
    g_GameTimer.realFrameTime = 0.3f;
    const BackBufferPixels shown = Frame(true);
    SaveScreenshot(shown, "hud_message_box.bmp");
    // Inside the box, right of the centred lines: the sky and the buildings lose most of their light.
    const float sx = kWidth / 800.0f, sy = kHeight / 600.0f;
    long before = 0, after = 0;
    for (int y = static_cast<int>(120 * sy); y < static_cast<int>(260 * sy); ++y)
        for (int x = static_cast<int>(500 * sx); x < static_cast<int>(570 * sx); ++x) {
            before += plain.At(x, y).Sum();
            after += shown.At(x, y).Sum();
        }
    EXPECT_LT(after, before / 3);
}

} // namespace

namespace {

// With a fare to drive the arrow floats above the middle of the view, in front of everything.
TEST_F(HudGl, DirectionArrowShowsAboveTheMiddleOfTheView)
{
    ASSERT_NE(hud_->directArrow, nullptr);
    const BackBufferPixels plain = Frame(true);
    g_TaxiJob = TaxiJob{};
    g_TaxiJob.active = 1;
    g_TaxiJob.destination[0] = 300.0f;
    g_TaxiJob.destination[1] = 18.0f;
    g_TaxiJob.destination[2] = -600.0f;
    const BackBufferPixels shown = Frame(true);
    SaveScreenshot(shown, "hud_direction_arrow.bmp");
    g_TaxiJob = TaxiJob{};
    // The camera-space point (0, 0.375, 0.5) with a quarter-turn field of view: 3/4 of the way up.
    EXPECT_GT(ChangedShare(plain, shown, 370.0f, 50.0f, 430.0f, 100.0f), 0.1f);
    EXPECT_LT(ChangedShare(plain, shown, 370.0f, 400.0f, 430.0f, 440.0f), 0.01f);
}

} // namespace
