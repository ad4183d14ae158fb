// The sky of the sample data drawn on the GL device: noon and midnight must read back as different,
// plausible skies.

#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/FileManager.h"
#include "engine/LightManager.h"
#include "engine/MeshContainer.h"
#include "game/GameTimer.h"
#include "tests/SampleData.h"
#include "tests/gl/GlTestSupport.h"
#include "world/Sky.h"

#include <gtest/gtest.h>


namespace {

constexpr UINT kWidth = 160, kHeight = 120;

struct MeanColour {
    double r = 0, g = 0, b = 0;
    double Brightness() const { return (r + g + b) / 3.0; }
};

class SkyGl : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_BmpToJpg = 0;
        g_Glow = 0;
        g_EditorMode = 0;
        ASSERT_EQ(gl_.Init("SkyGlTest", kWidth, kHeight), 1);

        // Looking north, a little above the horizon: the noon sun stands behind, the night moon ahead.
        D3DXMATRIX view, projection;
        const D3DXVECTOR3 eye(0, 0, 0), at(0, 0.3f, 1), up(0, 1, 0);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&projection, 1.2f, static_cast<float>(kWidth) / kHeight, 1.0f, g_CameraFar);
        gl_.device()->SetTransform(D3DTS_VIEW, &view);
        gl_.device()->SetTransform(D3DTS_PROJECTION, &projection);

        g_LightManager.Init();
        g_Sky = CSky();
        g_Sky.Init();
    }

    void TearDown() override
    {
        g_Sky.Release();
        g_LightManager.Release();
        g_MeshContainer.Release();
        gl_.Release();
    }

    // The sky at a game clock, read back as the mean colour of rows [top, bottom).
    MeanColour SkyAt(double clock, UINT top, UINT bottom)
    {
        g_GameTimer.gameClock = clock;
        g_Sky.Update();
        g_GameTimer.gameClock += 100.0; // past the lights' throttle
        g_LightManager.Update();
        gl_.device()->BeginScene();
        g_Sky.Draw();
        gl_.device()->EndScene();

        MeanColour mean;
        const BackBufferPixels frame = ReadBackBuffer(gl_.device());
        if (frame.pixels.empty())
            return mean;
        for (UINT y = top; y < bottom; ++y)
            for (UINT x = 0; x < kWidth; ++x) {
                const Rgb& p = frame.At(static_cast<int>(x), static_cast<int>(y));
                mean.r += p.r;
                mean.g += p.g;
                mean.b += p.b;
            }
        const double n = static_cast<double>((bottom - top) * kWidth);
        mean.r /= n;
        mean.g /= n;
        mean.b /= n;
        return mean;
    }

    ScopedSampleData data_;
    GlTestDevice gl_;
};

TEST_F(SkyGl, NoonAndMidnightLookLikeDayAndNight)
{
    ASSERT_NE(g_Sky.dome, nullptr);
    const MeanColour noonHigh = SkyAt(500000.0, 0, kHeight / 3);
    const MeanColour noonLow = SkyAt(500000.0, kHeight * 2 / 3, kHeight);
    const MeanColour nightHigh = SkyAt(1500000.0, 0, kHeight / 3);
    const MeanColour nightLow = SkyAt(1500000.0, kHeight * 2 / 3, kHeight);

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
