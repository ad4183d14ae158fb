// The sample city's landscape drawn on the GL device from the start camera: terrain and roads must show.

#include "engine/App.h"
#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/FileManager.h"
#include "engine/LightManager.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "tests/SampleData.h"
#include "tests/gl/GlTestSupport.h"
#include "world/Landscape.h"
#include "world/LandscapeSector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr UINT kWidth = 160, kHeight = 120;
// Full red and blue with no green fails both IsGrey and IsGround, so a pixel that nothing was
// drawn on can't be counted as road or terrain.
constexpr D3DCOLOR kClear = 0xFFFF00FF;

using Pixel = Rgb;

// SetUp brings up the device, physics, camera and light before it loads the landscape, and each
// test then judges the pixels that Frame returns by colour. A failed ASSERT in SetUp skips the
// test body, but TearDown still runs.
class LandscapeGl : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_BmpToJpg = 1;
        g_EditorMode = 0;
        g_Distance = 600;
        ASSERT_EQ(gl_.Init("LandscapeGlTest", kWidth, kHeight), 1);
        ASSERT_EQ(g_Game.InitPhysics(), 1);

        // Eye and target share height 20, so the view is level and the horizon falls on the middle
        // row, 60 of 120. The rows sampled in the tests depend on this.
        const D3DXVECTOR3 eye(225.0f, 20.0f, -740.0f), at(225.0f, 20.0f, -700.0f);
        camera_.Init(&eye, &at, 1.5707963f, static_cast<float>(kWidth) / kHeight, g_CameraNear, g_CameraFar, 0);
        g_Game.currentCamera = &camera_;
        camera_.ApplyView();

        // A high sun and a grey sky light.
        D3DLIGHT9 sun{};
        sun.Type = D3DLIGHT_DIRECTIONAL;
        sun.Diffuse = {0.6f, 0.6f, 0.6f, 1.0f};
        sun.Direction = {0.3f, -1.0f, 0.4f};
        gl_.device()->SetLight(0, &sun);
        gl_.device()->LightEnable(0, TRUE);
        gl_.device()->SetRenderState(D3DRS_AMBIENT, 0xFF707070);
        g_Render.SetFogRange(2000.0f, 3000.0f);

        ASSERT_EQ(g_Landscape.Init(), 1);
        g_Landscape.CreateSectors();
        // Both Update calls below see a whole stream period as elapsed, since nothing here
        // advances the timer between them.
        g_GameTimer.realFrameTime = kStreamPeriod;
        g_Landscape.Update();
        g_Landscape.UpdateVisibility();
        g_Landscape.Update();
    }

    void TearDown() override
    {
        g_Landscape.Release();
        // The global points at a fixture member and would dangle once the fixture is destroyed.
        g_Game.currentCamera = nullptr;
        camera_.ReleaseFont();
        g_Game.ReleasePhysics();
        gl_.Release();
    }

    // Only the landscape is drawn over the clear, so any pixel it leaves uncovered keeps kClear.
    std::vector<Pixel> Frame()
    {
        IDirect3DDevice9* device = gl_.device();
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
        device->BeginScene();
        g_Landscape.Draw();
        device->EndScene();
        return ReadBackBuffer(device).pixels;
    }

    // Members are destroyed in reverse order, so the sample data outlives the device and the
    // camera.
    ScopedSampleData data_;
    GlTestDevice gl_;
    CWorldCamera camera_;
};

bool IsClear(const Pixel& p) { return p.r > 240 && p.g < 16 && p.b > 240; }
// The classes can overlap: (100, 90, 80) passes here and in IsGround. The tests therefore count
// them over different regions.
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
    // Starts at row 64, leaving four rows of slack under the horizon.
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
    // The patch is rows 108 to 119 by columns 70 to 89, 240 pixels, of which more than 180 must be
    // grey. The product is taken before the division, as 3 / 4 alone would be zero in integers.
    EXPECT_GT(grey, 12 * 20 * 3 / 4);
    // The sky above the horizon is left to the sky.
    int above = 0;
    for (UINT x = 0; x < kWidth; ++x)
        above += IsClear(at(x, 2));
    EXPECT_GT(above, static_cast<int>(kWidth) / 2);
}

// With "Debug out", Insert turns the route markers on: red squares on the lane cells ahead, yellow links.
TEST_F(LandscapeGl, RouteMarkersShowOnTheLaneAhead)
{
    const auto count = [](const std::vector<Pixel>& frame, bool (*is)(const Pixel&)) {
        int n = 0;
        for (const Pixel& p : frame)
            n += is(p);
        return n;
    };
    const auto red = [](const Pixel& p) { return p.r > 180 && p.g < 70 && p.b < 70; };
    const auto yellow = [](const Pixel& p) { return p.r > 180 && p.g > 180 && p.b < 80; };
    // With no red in the plain frame, red in the next one must come from the markers.
    EXPECT_EQ(count(Frame(), red), 0);
    g_DebugOut = 1;
    g_KeyShift = 0;
    g_KeyInsert = 1;
    // Only Frame runs after the keys are set, so the landscape's Draw has to pick up Insert
    // itself.
    const std::vector<Pixel> frame = Frame();
    // These globals outlive the fixture, so they are put back before the counts are checked.
    g_DebugOut = 0;
    g_Landscape.routeMarkersOn = 0;
    EXPECT_GT(count(frame, red), 10);
    EXPECT_GT(count(frame, yellow), 3);
}

} // namespace
