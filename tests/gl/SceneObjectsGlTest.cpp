// The start view of the sample city on the GL device: the buildings of the sectors around the start camera
// stand in front of the sky. The picture is left in <build>/screenshots for a person to look at.

#include "engine/App.h"
#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/FileManager.h"
#include "engine/LightManager.h"
#include "engine/MeshContainer.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "tests/SampleData.h"
#include "tests/gl/GlTestSupport.h"
#include "tools/datagen/SampleCity.h"
#include "world/LandscapeData.h"
#include "world/LandscapeSector.h"
#include "world/SceneObjectManager.h"
#include "world/Sky.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <vector>

namespace {

constexpr UINT kWidth = 320, kHeight = 240;
constexpr int kSectors = datagen::SampleCity::kSectorsPerSide;

class SceneObjectsGl : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_BmpToJpg = 0;
        g_Glow = 0;
        g_EditorMode = 0;
        g_Distance = 400;
        g_DrawStaticObjects = 1;
        ASSERT_EQ(gl_.Init("SceneObjectsGlTest", kWidth, kHeight), 1);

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
        gl_.Release();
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

    BackBufferPixels Frame(bool withObjects)
    {
        gl_.device()->BeginScene();
        g_Sky.Draw();
        if (withObjects) {
            g_SceneObjectManager.DrawObjects(GTYPE_BRIDGE | GTYPE_BUILDING);
            g_SceneObjectManager.DrawObjects(GTYPE_DECORS | GTYPE_LAMPPOST);
        }
        gl_.device()->EndScene();
        return ReadBackBuffer(gl_.device());
    }

    ScopedSampleData data_;
    GlTestDevice gl_;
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

    const BackBufferPixels sky = Frame(false);
    const BackBufferPixels scene = Frame(true);
    ASSERT_EQ(scene.pixels.size(), static_cast<std::size_t>(kWidth * kHeight));
    ASSERT_EQ(sky.pixels.size(), scene.pixels.size());
    SaveScreenshot(scene, "SceneObjectsStartView.bmp");

    // Until the terrain is drawn the buildings stand against the sky: between the top and the horizon they
    // fill the street's two sides and leave the sky above the street.
    const auto changed = [&](UINT x0, UINT y0, UINT x1, UINT y1) {
        int n = 0;
        for (UINT y = y0; y < y1; ++y)
            for (UINT x = x0; x < x1; ++x) {
                const Rgb& a = scene.At(static_cast<int>(x), static_cast<int>(y));
                const Rgb& b = sky.At(static_cast<int>(x), static_cast<int>(y));
                n += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 30;
            }
        return static_cast<double>(n) / ((x1 - x0) * (y1 - y0));
    };
    EXPECT_GT(changed(0, 0, kWidth, kHeight), 0.15);
    EXPECT_GT(changed(0, kHeight / 6, kWidth / 4, kHeight / 2), 0.3) << "the left side of the street";
    EXPECT_GT(changed(kWidth * 3 / 4, kHeight / 6, kWidth, kHeight / 2), 0.3) << "the right side of the street";
    EXPECT_LT(changed(kWidth * 2 / 5, 0, kWidth * 3 / 5, kHeight / 6), 0.2) << "the sky above the street";
}

} // namespace
