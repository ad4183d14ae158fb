// A pedestrian on the GL device at the start view: a figure in front of the sky, with the tinted clothing
// layers over its body. The picture is left in <build>/screenshots for a person to look at.

#include "actors/HumanManager.h"
#include "actors/VehicleManager.h"
#include "engine/Config.h"
#include "engine/LightManager.h"
#include "engine/MeshContainer.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "tests/SampleData.h"
#include "tests/gl/GlTestSupport.h"
#include "tests/gl/NoonWorld.h"
#include "world/Landscape.h"
#include "world/Sky.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

constexpr UINT kWidth = 320, kHeight = 240;

class HumanGl : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_EditorMode = 0;
        g_Shadows = 0;
        ASSERT_EQ(gl_.Init("HumanGlTest", kWidth, kHeight), 1);
        g_Render.perStageConstant = 1;
        g_Distance = 400;
        // Whatever ground an earlier test left loaded, the camera stands on it.
        const float spot[3] = {225.0f, 0.0f, -736.0f};
        ground = g_Landscape.GetExactAltitude(spot);
        const D3DXVECTOR3 eye(225.0f, ground + 1.0f, -738.5f), at(225.0f, ground + 0.95f, -735.0f);
        CWorldCamera& camera = g_Game.cameras[CGame::kMainCamera];
        camera.Init(&eye, &at, 1.5707963f, static_cast<float>(kWidth) / kHeight, g_CameraNear, g_CameraFar, 0);
        g_Game.currentCamera = &camera;
        ASSERT_TRUE(StartNoonWorld());
        ASSERT_EQ(g_HumanManager.Init(), 1);
    }

    void TearDown() override
    {
        g_HumanManager.Release();
        g_Game.cameras[CGame::kMainCamera].ReleaseFont();
        EndNoonWorld();
        gl_.Release();
    }

    BackBufferPixels Frame(bool withHumans)
    {
        gl_.device()->BeginScene();
        g_Sky.Draw();
        if (withHumans)
            g_HumanManager.Draw();
        gl_.device()->EndScene();
        return ReadBackBuffer(gl_.device());
    }

    ScopedSampleData data_;
    GlTestDevice gl_;
    float ground = 0.0f;
};

TEST_F(HumanGl, PedestrianStandsInClothes)
{
    std::srand(7);
    CHuman* h = g_HumanManager.AddHuman(g_HumanModelPaths[0], 0);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(h->mesh, nullptr);
    const D3DXVECTOR3 feet(225.0f, 0.0f, -736.0f), look(225.0f, 0.0f, -745.0f); // facing the camera
    h->PlaceAt(&feet, &look);
    // A bright red shirt: the layer must show its tint over the body.
    h->shirtTint[0] = 1.0f, h->shirtTint[1] = 0.05f, h->shirtTint[2] = 0.05f;
    g_VehicleManager.trafficCentre = feet; // the crowd's centre: the pedestrian stays
    g_GameTimer.frameTime = 0.0f;
    h->Update();
    h->UpdateVisibility();
    ASSERT_TRUE(h->visible);
    ASSERT_FLOAT_EQ(h->material.Diffuse.a, 1.0f);

    const BackBufferPixels sky = Frame(false);
    const BackBufferPixels scene = Frame(true);
    ASSERT_EQ(scene.pixels.size(), static_cast<std::size_t>(kWidth * kHeight));
    SaveScreenshot(scene, "PedestrianStartView.bmp");

    // The figure covers a tall, narrow column in the middle of the view; the shirt is red there.
    int changed = 0, red = 0, changedOutside = 0;
    for (int y = 0; y < static_cast<int>(kHeight); ++y)
        for (int x = 0; x < static_cast<int>(kWidth); ++x) {
            const Rgb& a = scene.At(x, y);
            const Rgb& b = sky.At(x, y);
            const bool differs = std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 30;
            const bool middle = x > static_cast<int>(kWidth) * 2 / 5 && x < static_cast<int>(kWidth) * 3 / 5;
            (middle ? changed : changedOutside) += differs;
            red += middle && differs && a.r > 2 * a.g + 20 && a.r > 2 * a.b + 20;
        }
    EXPECT_GT(changed, 800) << "the figure";
    EXPECT_EQ(changedOutside, 0) << "nothing beside the figure";
    EXPECT_GT(red, 200) << "the tinted shirt";
}

} // namespace
