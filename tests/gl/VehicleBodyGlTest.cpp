// The sample car drawn through the game's car passes on the GL device at noon: clean, then after hard hits on
// its front left corner. The dented, scratched corner looks different; the untouched rear looks the same.
// The pictures are left in <build>/screenshots for a person to look at.

#include "actors/VehicleManager.h"
#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/LightManager.h"
#include "engine/MathHelpers.h"
#include "engine/MeshContainer.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "tests/SampleData.h"
#include "tests/gl/GlTestSupport.h"
#include "tests/gl/NoonWorld.h"
#include "world/Sky.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr UINT kWidth = 320, kHeight = 240;

// The game's car passes, reachable from the test.
class CarPasses : public CGame {
public:
    void Bodies() { DrawVehicleBodies(); }
    void Glass() { DrawVehicleGlass(); }
    void Lights() { DrawVehicleLights(); }
};

class VehicleBodyGl : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_Glow = 0;
        ASSERT_EQ(gl_.Init("VehicleBodyGlTest", kWidth, kHeight), 1);
        ASSERT_TRUE(StartNoonWorld());

        ASSERT_NO_FATAL_FAILURE(PutCar("Data/Vehicles/02/Main.obj"));
        g_VehicleManager.elementsTexture = g_Render.LoadTexture("Data/Vehicles/Elements.dds", 0, D3DPOOL_MANAGED);
        g_VehicleManager.scratchesTexture = g_Render.LoadTexture("Data/Vehicles/Scratches.bmp", 0, D3DPOOL_MANAGED);
        g_VehicleManager.brokenGlassTexture = g_Render.LoadTexture("Data/Vehicles/BrokenGlass.bmp", 0, D3DPOOL_MANAGED);

        // From above the front left: the sun lights the top faces.
        const D3DXVECTOR3 eye(-3.5f, 6.0f, 5.0f), at(0.0f, 0.0f, 0.5f);
        CWorldCamera& camera = g_Game.cameras[CGame::kMainCamera];
        camera.Init(&eye, &at, 1.0f, static_cast<float>(kWidth) / kHeight, g_CameraNear, g_CameraFar, 0);
        g_Game.currentCamera = &camera;
        passes_.currentCamera = &camera;
    }

    // The model at the origin facing +z, in the manager's list and the player's.
    void PutCar(const char* model)
    {
        if (car_) {
            g_VehicleManager.RemoveCar(car_);
            car_->Release();
            delete car_;
        }
        car_ = new CVehicle();
        ASSERT_EQ(car_->Load(model), 1);
        D3DXVECTOR3 p(0.0f, 0.5f, 0.0f), t(0.0f, 0.5f, 10.0f), up(0.0f, 1.0f, 0.0f);
        car_->Spawn(&p, &t, &up, CONTROL_NONE, ROLE_PLAYER, 1);
        // A light paint, so scratches show as darker metal.
        const float paint[4] = {0.9f, 0.85f, 0.2f, 1.0f};
        const float stripes[4] = {0.2f, 0.2f, 0.7f, 1.0f};
        std::copy(paint, paint + 4, car_->paintColour1);
        std::copy(stripes, stripes + 4, car_->paintColour2);
        g_Render.textures.CreateColorTexture(&car_->paintTexture, car_->paintColour1, 8);
        car_->groupMaterials[0].Diffuse.a = 1.0f;
        car_->material = car_->groupMaterials[0];
        const D3DXVECTOR3 centre(car_->centre);
        g_LightManager.GetNearbyLights(&centre, car_->boundRadius, &car_->lightSet);
        g_PlayerCar = car_;
        g_VehicleManager.AppendCar(car_); // the manager's passes draw its list
    }

    void TearDown() override
    {
        g_VehicleManager.RemoveCar(car_);
        g_VehicleManager.elementsTexture = g_VehicleManager.scratchesTexture = g_VehicleManager.brokenGlassTexture = -1;
        g_PlayerCar = nullptr;
        if (car_) {
            car_->Release();
            delete car_;
        }
        passes_.currentCamera = nullptr;
        EndNoonWorld();
        gl_.Release();
    }

    BackBufferPixels Frame()
    {
        IDirect3DDevice9* device = gl_.device();
        device->BeginScene();
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF4060A0u, 1.0f, 0);
        const CWorldCamera& camera = *g_Game.currentCamera;
        device->SetTransform(D3DTS_VIEW, &camera.view);
        device->SetTransform(D3DTS_PROJECTION, &camera.projection);
        // As the car's update and the periodic visibility step leave it.
        const D3DXVECTOR3 centre(car_->centre);
        car_->cameraDistance = GetDistance(&centre, &camera.eye) - car_->boundRadius;
        g_VehicleManager.UpdateVisibility();
        passes_.Bodies();
        passes_.Glass();
        passes_.Lights();
        device->EndScene();
        return ReadBackBuffer(device);
    }

    // Where a point of the car stands on the screen.
    void Screen(const D3DXVECTOR3& local, int* x, int* y) const
    {
        D3DXVECTOR3 world, screen;
        D3DXVec3TransformCoord(&world, &local, &car_->world);
        const D3DVIEWPORT9 viewport{0, 0, kWidth, kHeight, 0.0f, 1.0f};
        const CWorldCamera& camera = *g_Game.currentCamera;
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        D3DXVec3Project(&screen, &world, &viewport, &camera.projection, &camera.view, &identity);
        *x = static_cast<int>(screen.x);
        *y = static_cast<int>(screen.y);
    }

    // The summed colour difference of two frames in a square around a point.
    static long Difference(const BackBufferPixels& a, const BackBufferPixels& b, int cx, int cy, int half)
    {
        long sum = 0;
        for (int y = std::max(cy - half, 0); y <= std::min(cy + half, a.height - 1); ++y)
            for (int x = std::max(cx - half, 0); x <= std::min(cx + half, a.width - 1); ++x)
                sum += std::abs(a.At(x, y).r - b.At(x, y).r) + std::abs(a.At(x, y).g - b.At(x, y).g) +
                       std::abs(a.At(x, y).b - b.At(x, y).b);
        return sum;
    }

    ScopedSampleData data_;
    GlTestDevice gl_;
    CarPasses passes_;
    CVehicle* car_ = nullptr;
};

TEST_F(VehicleBodyGl, ADentedScratchedCornerLooksDifferentAndTheRestStaysTheSame)
{
    const BackBufferPixels clean = Frame();
    ASSERT_EQ(clean.width, static_cast<int>(kWidth));
    SaveScreenshot(clean, "vehicle_clean.bmp");

    // On the bonnet near its front left corner, and on the boot.
    const float* lo = car_->mesh->boundMin;
    const float* hi = car_->mesh->boundMax;
    float bonnet = lo[1];
    for (std::uint32_t i = car_->groupVertexStart[0]; i < car_->groupVertexStart[0] + car_->groupVertexCount[0]; ++i)
        if (car_->deformRecords[i].rest[2] > hi[2] - 0.5f)
            bonnet = std::max(bonnet, car_->deformRecords[i].rest[1]);
    const D3DXVECTOR3 corner(lo[0] * 0.4f, bonnet, hi[2] - 0.45f), rear(hi[0] * 0.4f, bonnet, lo[2] + 0.3f);
    int cx, cy, rx, ry;
    Screen(corner, &cx, &cy);
    Screen(rear, &rx, &ry);
    ASSERT_TRUE(cx > 10 && cx < static_cast<int>(kWidth) - 10 && cy > 10 && cy < static_cast<int>(kHeight) - 10)
        << "the corner is in view at " << cx << ", " << cy;
    const Rgb body = clean.At(cx, cy);
    EXPECT_GT(body.Sum(), 150) << "the lit yellow body is there";
    EXPECT_GT(body.r, body.b + 40);

    std::srand(5);
    const D3DXVECTOR3 down(0.0f, -1.0f, 0.0f);
    for (int i = 0; i < 4; ++i) {
        const D3DXVECTOR3 p = corner + D3DXVECTOR3(0.1f * static_cast<float>(i), 0.0f, -0.1f * static_cast<float>(i));
        car_->ApplyImpact(&p, &down, nullptr, 1.0f);
    }
    ASSERT_GT(car_->GetDeformation(), 0.0f);
    const BackBufferPixels dented = Frame();
    SaveScreenshot(dented, "vehicle_dented.bmp");

    const long nearDent = Difference(clean, dented, cx, cy, 12);
    const long atRear = Difference(clean, dented, rx, ry, 8);
    EXPECT_GT(nearDent, 25 * 25 * 20) << "the dented corner changed";
    EXPECT_LT(atRear, 17 * 17 * 2) << "the rear, far from the hits, did not";

    car_->Repair(1.0f);
    const BackBufferPixels repaired = Frame();
    EXPECT_LT(Difference(clean, repaired, cx, cy, 12), 25 * 25 * 2) << "a full repair makes it look new";
}

// The crashed car a new game may start with (twenty random hard hits), seen from where the chase camera
// follows it: a good share of the car's pixels change.
TEST_F(VehicleBodyGl, ACrashedCarLooksCrashedFromTheChaseCamera)
{
    const D3DXVECTOR3 eye(0.0f, 2.6f, -6.5f), at(0.0f, 0.6f, 1.0f);
    CWorldCamera& camera = g_Game.cameras[CGame::kMainCamera];
    camera.Init(&eye, &at, 1.0f, static_cast<float>(kWidth) / kHeight, g_CameraNear, g_CameraFar, 0);
    const BackBufferPixels clean = Frame();
    std::srand(11);
    car_->AddRandomDamage(20, 1.0f);
    const BackBufferPixels crashed = Frame();
    SaveScreenshot(crashed, "vehicle_crashed_chase.bmp");

    const Rgb sky{0x40, 0x60, 0xA0};
    int carPixels = 0, changed = 0;
    for (int y = 0; y < clean.height; ++y)
        for (int x = 0; x < clean.width; ++x) {
            const Rgb& a = clean.At(x, y);
            const Rgb& b = crashed.At(x, y);
            const bool isSky = std::abs(a.r - sky.r) + std::abs(a.g - sky.g) + std::abs(a.b - sky.b) < 6;
            if (isSky)
                continue;
            ++carPixels;
            if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 30)
                ++changed;
        }
    ASSERT_GT(carPixels, 2000) << "the car fills part of the view";
    EXPECT_GT(changed, carPixels / 6) << changed << " of " << carPixels;
}

// The pickup's wheels have mud flaps (their group 2), fixed behind the tyres and drawn with the car-elements
// texture: seen from behind and low, a flap shows that texture's colour, whatever it is.
TEST_F(VehicleBodyGl, TheMudFlapsBehindThePickupsWheelsShowTheCarElementsTexture)
{
    ASSERT_NO_FATAL_FAILURE(PutCar("Data/Vehicles/06/Main.obj"));
    CStaticObject* wheel = car_->wheelModels[0];
    ASSERT_NE(wheel, nullptr);
    ASSERT_NE(wheel->mesh, nullptr);
    ASSERT_GT(wheel->mesh->partCount[2], 0) << "the sample pickup's wheels have a group 2";
    car_->UpdateWheels(); // the wheels where the car's update puts them
    const D3DXVECTOR3 eye(0.6f, 0.4f, -8.0f), at(0.0f, 0.1f, 0.0f);
    CWorldCamera& camera = g_Game.cameras[CGame::kMainCamera];
    camera.Init(&eye, &at, 0.6f, static_cast<float>(kWidth) / kHeight, g_CameraNear, g_CameraFar, 0);

    // Just behind the rear tyre on the near side, below the body's sill.
    const D3DXVECTOR3 hub(car_->wheelMatrices[2]._41, car_->wheelMatrices[2]._42, car_->wheelMatrices[2]._43);
    const D3DXVECTOR3 backward(-car_->world._31, -car_->world._32, -car_->world._33);
    const float r = car_->wheelRadius;
    const D3DXVECTOR3 flap = hub + (r + 0.1f) * backward - D3DXVECTOR3(0.0f, 0.5f * r, 0.0f);
    D3DXVECTOR3 screen;
    const D3DVIEWPORT9 viewport{0, 0, kWidth, kHeight, 0.0f, 1.0f};
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    D3DXVec3Project(&screen, &flap, &viewport, &camera.projection, &camera.view, &identity);
    const int x = static_cast<int>(screen.x), y = static_cast<int>(screen.y);
    ASSERT_TRUE(x > 3 && y > 3 && x < static_cast<int>(kWidth) - 3 && y < static_cast<int>(kHeight) - 3);

    struct Case {
        const char* what;
        float colour[4];
    } const cases[] = {{"red", {1.0f, 0.1f, 0.1f, 1.0f}}, {"green", {0.1f, 1.0f, 0.1f, 1.0f}}};
    const int elements = g_VehicleManager.elementsTexture;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One colour in the elements' slot for the frame.
        IDirect3DTexture9* plain = nullptr;
        g_Render.textures.CreateColorTexture(&plain, c.colour, 8);
        ASSERT_NE(plain, nullptr);
        IDirect3DTexture9* const loaded = g_Render.textures.textures[elements];
        g_Render.textures.textures[elements] = plain;
        const BackBufferPixels frame = Frame();
        g_Render.textures.textures[elements] = loaded;
        plain->Release();
        SaveScreenshot(frame, std::string("vehicle_mud_flaps_") + c.what + ".bmp");
        Rgb m;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                m.r += frame.At(x + dx, y + dy).r;
                m.g += frame.At(x + dx, y + dy).g;
                m.b += frame.At(x + dx, y + dy).b;
            }
        if (c.colour[0] > 0.5f)
            EXPECT_GT(m.r, m.g + 9 * 40) << "the flap is red";
        else
            EXPECT_GT(m.g, m.r + 9 * 40) << "the flap is green";
    }
}

} // namespace
