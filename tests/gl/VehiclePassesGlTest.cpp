// A sample traffic car drawn by the vehicle manager's body pass on the GL device: its paint shows, a high
// paint finish mixes in the reflection cube, and the shadow map darkens it. The pictures are left in
// <build>/screenshots for a person to look at.

#include "actors/VehicleManager.h"
#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/LightManager.h"
#include "engine/MeshContainer.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "tests/SampleData.h"
#include "tests/gl/GlTestSupport.h"
#include "tests/gl/NoonWorld.h"
#include "world/Sky.h"

#include <gtest/gtest.h>

namespace {

// Draws one spawned car through the vehicle manager's body pass and judges the result by the
// average colour at the picture's centre. The fixture puts the camera, noon world, car and
// plain-coloured textures into the game's globals, and teardown takes them out again before the
// device goes. Red stands for paint, green for reflection and blue for background, so a colour
// channel tells which source reached the screen. The test draws three times, changing only the
// finish or the shadow map between pictures.
constexpr UINT kWidth = 160, kHeight = 120;

class VehiclePassesGl : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_EditorMode = 0;
        g_Shadows = 1;
        g_Reflect = 0; // the static environment cube
        ASSERT_EQ(gl_.Init("VehiclePassesGlTest", kWidth, kHeight), 1);
        const D3DXVECTOR3 eye(0.0f, 4.0f, -7.0f), at(0.0f, 0.0f, 0.0f);
        CWorldCamera& camera = g_Game.cameras[CGame::kMainCamera];
        camera.Init(&eye, &at, 1.0f, static_cast<float>(kWidth) / kHeight, g_CameraNear, g_CameraFar, 0);
        g_Game.currentCamera = &camera;
        ASSERT_TRUE(StartNoonWorld());
        g_LightManager.EnableAll();

        car_ = new CVehicle();
        ASSERT_EQ(car_->Load("Data/Vehicles/03/Main.obj"), 1);
        ASSERT_TRUE(car_->HasDeformMesh());
        D3DXVECTOR3 p(0.0f, 0.0f, 0.0f), t(10.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f);
        car_->Spawn(&p, &t, &up, CONTROL_NONE, ROLE_TRAFFIC, 1);
        car_->visible = 1;
        // Matches the eye's offset along z; the straight line from the eye to the origin is about
        // 8.06.
        car_->cameraDistance = 7.0f;
        car_->groupMaterials[0].Diffuse.a = 1.0f;
        // The light query takes the car's centre and radius, so it follows Spawn, which places the
        // car.
        const D3DXVECTOR3 c(car_->centre);
        g_LightManager.GetNearbyLights(&c, car_->boundRadius, &car_->lightSet);
        g_VehicleManager.AppendCar(car_);
        g_VehicleManager.scratchesTexture = -1;

        const float red[4] = {0.9f, 0.05f, 0.05f, 1.0f};
        std::copy(red, red + 4, car_->paintColour1);
        std::copy(red, red + 4, car_->paintColour2);
        // The pointer is about to be overwritten, so the reference it holds is given up first.
        if (car_->paintTexture)
            car_->paintTexture->Release();
        car_->paintTexture = nullptr;
        g_Render.textures.CreateColorTexture(&car_->paintTexture, red, 8);

        const float green[4] = {0.05f, 0.9f, 0.05f, 1.0f};
        ASSERT_EQ(MakeCube(green), D3D_OK);
        // Only created here; the first two pictures must be drawn before it is put among the
        // render targets.
        const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        g_Render.textures.CreateColorTexture(&shadow_, white, 8);
    }

    void TearDown() override
    {
        // The car leaves the manager's list before it is deleted, so no pointer to freed memory
        // stays there. GoogleTest runs TearDown even after a failed ASSERT in SetUp, hence the
        // null checks below.
        g_VehicleManager.RemoveCar(car_);
        if (car_) {
            car_->Release();
            delete car_;
        }
        if (g_Render.envCubeTexture)
            g_Render.envCubeTexture->Release();
        g_Render.envCubeTexture = nullptr;
        // This slot only borrows shadow_, so it is cleared without a Release; the single reference
        // is dropped through shadow_ itself.
        g_Render.shadowTargets[2] = nullptr;
        if (shadow_)
            shadow_->Release();
        EndNoonWorld();
        gl_.Release();
    }

    // Fills all six 4x4 faces with one colour. Channels are scaled by 255 and truncated: 0.05
    // gives 12 and 0.9 gives 229. If a lock fails, the cube is still stored in g_Render, so
    // TearDown releases it.
    HRESULT MakeCube(const float colour[4])
    {
        IDirect3DCubeTexture9* cube = nullptr;
        HRESULT hr = gl_.device()->CreateCubeTexture(4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr);
        if (FAILED(hr))
            return hr;
        const D3DCOLOR c = D3DCOLOR_ARGB(int(colour[3] * 255), int(colour[0] * 255), int(colour[1] * 255), int(colour[2] * 255));
        for (int face = 0; face < 6; ++face) {
            D3DLOCKED_RECT rect;
            hr = cube->LockRect(static_cast<D3DCUBEMAP_FACES>(face), 0, &rect, nullptr, 0);
            if (FAILED(hr))
                break;
            // Pitch is in bytes and may exceed the 16 a row needs, so the row is found on a byte
            // pointer before the cast.
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    reinterpret_cast<D3DCOLOR*>(static_cast<std::uint8_t*>(rect.pBits) + y * rect.Pitch)[x] = c;
            cube->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), 0);
        }
        g_Render.envCubeTexture = cube;
        return hr;
    }

    // The mean colour of the middle of the picture, where the car's side stands.
    Rgb DrawCar(const char* screenshot)
    {
        IDirect3DDevice9* device = gl_.device();
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_XRGB(0, 0, 255), 1.0f, 0);
        device->BeginScene();
        device->SetTransform(D3DTS_VIEW, &g_Game.currentCamera->view);
        device->SetTransform(D3DTS_PROJECTION, &g_Game.currentCamera->projection);
        g_VehicleManager.DrawBodies();
        device->EndScene();
        const BackBufferPixels frame = ReadBackBuffer(device);
        SaveScreenshot(frame, screenshot);
        Rgb sum;
        int n = 0;
        // The middle fifth each way: x 64 to 95 and y 48 to 71, 768 pixels, so n is never zero.
        for (int y = kHeight * 2 / 5; y < static_cast<int>(kHeight * 3 / 5); ++y)
            for (int x = kWidth * 2 / 5; x < static_cast<int>(kWidth * 3 / 5); ++x) {
                const Rgb& p = frame.At(x, y);
                sum.r += p.r, sum.g += p.g, sum.b += p.b, ++n;
            }
        return {sum.r / n, sum.g / n, sum.b / n};
    }

    GlTestDevice gl_;
    ScopedSampleData data_;
    CVehicle* car_ = nullptr;
    IDirect3DTexture9* shadow_ = nullptr;
};

TEST_F(VehiclePassesGl, BodyShowsPaintReflectionAndShadow)
{
    car_->paintFinish = 0;
    const Rgb paint = DrawCar("VehicleBodyPaint.bmp");
    EXPECT_GT(paint.r, paint.g + paint.b) << "the red paint, no reflection";
    EXPECT_GT(paint.r, 40);

    car_->paintFinish = 255;
    const Rgb shiny = DrawCar("VehicleBodyReflection.bmp");
    EXPECT_GT(shiny.g, shiny.r) << "a full finish shows the green reflection cube";

    // Back to the first picture's finish, leaving the shadow map as the only difference from it.
    car_->paintFinish = 0;
    g_Render.shadowTargets[2] = shadow_;
    const Rgb shaded = DrawCar("VehicleBodyShadow.bmp");
    EXPECT_LT(shaded.Sum(), paint.Sum() / 3) << "the shadow map darkens the body";
    // Guards against a missing car: bare background would bring the mean close to full blue.
    EXPECT_LT(shaded.b, 100) << "the car still covers the blue background";
}

} // namespace
