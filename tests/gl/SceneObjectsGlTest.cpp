// The start view of the sample city on the GL device: the buildings of the sectors around the start camera
// stand in front of the sky, and their outside walls and the car's roof are drawn (a mark put inside them
// stays hidden). The pictures are left in <build>/screenshots for a person to look at.

#include "actors/Vehicle.h"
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
#include "tests/gl/NoonWorld.h"
#include "tools/sample_city/SampleCity.h"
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
        ASSERT_TRUE(StartNoonWorld());
        g_SceneObjectManager.Init();
    }

    void TearDown() override
    {
        for (CLandscapeSector& s : sectors_)
            s.ReleaseObjects();
        g_SceneObjectManager.DeleteAll();
        EndNoonWorld();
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

    // A flat magenta square a few pixels wide facing the camera at a world point, depth-tested against what
    // is drawn.
    void DrawMark(const D3DXVECTOR3& at)
    {
        CWorldCamera& camera = *g_Game.currentCamera;
        camera.ApplyView();
        D3DXVECTOR3 toEye = camera.eye - at;
        const float size = D3DXVec3Length(&toEye) * 0.015f;
        D3DXVec3Normalize(&toEye, &toEye);
        const D3DXVECTOR3 worldUp(0, 1, 0);
        D3DXVECTOR3 right, up;
        D3DXVec3Cross(&right, &worldUp, &toEye);
        D3DXVec3Normalize(&right, &right);
        D3DXVec3Cross(&up, &toEye, &right);
        right *= size;
        up *= size;
        struct Vertex {
            float x, y, z;
            D3DCOLOR color;
        };
        const D3DXVECTOR3 p[4] = {at - right - up, at + right - up, at + right + up, at - right + up};
        Vertex quad[6];
        int n = 0;
        for (int i : {0, 1, 2, 0, 2, 3})
            quad[n++] = {p[i].x, p[i].y, p[i].z, kMark};
        IDirect3DDevice9* device = gl_.device();
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        device->SetTransform(D3DTS_WORLD, &identity);
        g_Render.SetFogEnable(0);
        g_Render.SetLighting(0);
        g_Render.SetAlphaBlend(0);
        g_Render.SetZEnable(1);
        g_Render.SetZWrite(1);
        g_Render.BindTexture(-1, 0, 0, 0);
        g_Render.SetCullMode(D3DCULL_NONE);
        g_Render.SetColorStage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTA_CURRENT, D3DTA_CURRENT);
        device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad, sizeof(Vertex));
        g_Render.SetColorStage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_CURRENT, D3DTA_CURRENT);
        g_Render.RestoreCullMode();
    }
    // Where a world point lands on the screen, or false when it is off the screen or behind the eye.
    static bool ScreenOf(const D3DXVECTOR3& p, int* x, int* y)
    {
        const CWorldCamera& camera = *g_Game.currentCamera;
        D3DXVECTOR4 clip;
        const D3DXMATRIX vp = camera.view * camera.projection;
        D3DXVec3Transform(&clip, &p, &vp);
        if (clip.w <= 0.0f)
            return false;
        *x = static_cast<int>((clip.x / clip.w * 0.5f + 0.5f) * static_cast<float>(kWidth));
        *y = static_cast<int>((0.5f - clip.y / clip.w * 0.5f) * static_cast<float>(kHeight));
        return *x >= 2 && *y >= 2 && *x < static_cast<int>(kWidth) - 2 && *y < static_cast<int>(kHeight) - 2;
    }
    static bool MarkShows(const BackBufferPixels& frame, int x, int y)
    {
        const Rgb& p = frame.At(x, y);
        return p.r > 200 && p.g < 60 && p.b > 200;
    }
    static void LookFrom(const D3DXVECTOR3& eye, const D3DXVECTOR3& at)
    {
        g_Game.currentCamera->Init(&eye, &at, 1.5707963f, static_cast<float>(kWidth) / kHeight, g_CameraNear,
                                   g_CameraFar, 0);
    }

    static constexpr D3DCOLOR kMark = 0xFFFF00FFu;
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

// Inside-out meshes show their far inner faces instead of the near outer ones: a mark between the walls
// would then show through. Every building whose middle is on the screen hides a mark put there, and so does
// the car's roof seen from the chase camera and its side seen from the street.
TEST_F(SceneObjectsGl, OutsideWallsAndTheCarRoofHideWhatIsInside)
{
    LoadSectorsAround(g_Game.currentCamera->eye);
    g_GameTimer.frameTime = 0.0f;
    g_SceneObjectManager.Update();
    g_SceneObjectManager.UpdateVisibility();
    int probed = 0;
    for (std::uint32_t i = 0; i < g_SceneObjectManager.count; ++i) {
        const CStaticObject* o = g_SceneObjectManager.objects[i];
        // Tall buildings fade out towards the view distance, and a fading one lets what is behind show.
        if (!o->visible || o->typeCode != GTYPE_BUILDING || !o->mesh ||
            o->cameraDistance > static_cast<float>(g_Distance) - 150.0f)
            continue;
        // The middle of the body's box, in the world.
        const float* lo = o->mesh->boundMin;
        const float* hi = o->mesh->boundMax;
        const D3DXVECTOR3 local((lo[0] + hi[0]) * 0.5f, (lo[1] + hi[1]) * 0.5f, (lo[2] + hi[2]) * 0.5f);
        D3DXVECTOR3 middle;
        D3DXVec3TransformCoord(&middle, &local, &o->world);
        int x = 0, y = 0;
        if (!ScreenOf(middle, &x, &y))
            continue;
        gl_.device()->BeginScene();
        g_Sky.Draw();
        DrawMark(middle);
        gl_.device()->EndScene();
        ASSERT_TRUE(MarkShows(ReadBackBuffer(gl_.device()), x, y)) << "the mark alone shows";
        gl_.device()->BeginScene();
        g_Sky.Draw();
        g_SceneObjectManager.DrawObjects(GTYPE_BRIDGE | GTYPE_BUILDING);
        DrawMark(middle);
        gl_.device()->EndScene();
        const BackBufferPixels frame = ReadBackBuffer(gl_.device());
        EXPECT_FALSE(MarkShows(frame, x, y)) << o->modelPath << ": its walls leave its inside open";
        if (MarkShows(frame, x, y) || probed == 0)
            SaveScreenshot(frame, "SceneObjectsBuildingMark" + std::to_string(probed) + ".bmp");
        ++probed;
    }
    EXPECT_GT(probed, 3) << "buildings with their middle on the screen";

    CVehicle car;
    ASSERT_TRUE(car.Load("Data/Vehicles/02/Main.obj"));
    ASSERT_NE(car.mesh, nullptr);
    D3DXVECTOR3 position(226.0f, 1.0f, -700.0f), ahead(226.0f, 1.0f, -690.0f), up(0.0f, 1.0f, 0.0f);
    car.Spawn(&position, &ahead, &up, CONTROL_PLAYER, ROLE_PLAYER, 1);
    car.material.Diffuse.a = 1.0f; // faded in, as its update leaves a car this near the camera
    const float* lo = car.mesh->boundMin;
    const float* hi = car.mesh->boundMax;
    // Under the roof, in the cabin; and in the lower body, level with the doors.
    const D3DXVECTOR3 underRoof(0.0f, hi[1] - 0.15f, lo[2] * 0.15f + hi[2] * 0.85f - (hi[2] - lo[2]) * 0.5f);
    const D3DXVECTOR3 inBody(0.0f, lo[1] * 0.7f + hi[1] * 0.3f, 0.0f);
    struct View {
        const char* what;
        D3DXVECTOR3 eye, inside;
    } views[] = {{"the roof from the chase camera", {226.0f, 5.0f, -708.0f}, underRoof},
                 {"the side from the street", {220.0f, 1.5f, -700.0f}, inBody}};
    for (const View& v : views) {
        D3DXVECTOR3 inside;
        D3DXVec3TransformCoord(&inside, &v.inside, &car.world);
        LookFrom(v.eye, inside);
        int x = 0, y = 0;
        ASSERT_TRUE(ScreenOf(inside, &x, &y)) << v.what;
        gl_.device()->BeginScene();
        g_Sky.Draw();
        const D3DXVECTOR3 toCar = position - v.eye;
        car.cameraDistance = D3DXVec3Length(&toCar);
        car.UpdateVisibility();
        car.Draw(0);
        DrawMark(inside);
        gl_.device()->EndScene();
        const BackBufferPixels frame = ReadBackBuffer(gl_.device());
        SaveScreenshot(frame, std::string("SceneObjectsCar_") + (v.eye.y > 3.0f ? "roof" : "side") + ".bmp");
        EXPECT_FALSE(MarkShows(frame, x, y)) << v.what << " leaves the car open";
        EXPECT_NE(frame.At(x, y).Sum(), frame.At(2, 2).Sum()) << v.what << ": the car is drawn there";
    }
    car.Release();
}

} // namespace
