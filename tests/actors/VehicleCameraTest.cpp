// The world camera's driver and chase views on a driven car, read through the camera's own links to the car,
// and the view switch and look-back keys.

#include "engine/MathHelpers.h"
#include "engine/WorldCamera.h"
#include "tests/actors/VehicleFixture.h"

namespace {

// The camera with the overlay font left unloaded.
class CarCamera : public CWorldCamera {
protected:
    void LoadOverlayFont() override {}
    void ReleaseOverlayFont() override {}
};

using VehicleCameraTest = VehicleFixture;

TEST_F(VehicleCameraTest, ChaseAndDriverViewsFollowTheDrivenCar)
{
    MakeCar();
    g_PlayerCar = car;
    CarCamera camera;
    const D3DXVECTOR3 eye(0.0f, 5.0f, -12.0f), at(0.0f, 1.0f, 0.0f);
    camera.Init(&eye, &at, 1.5707963f, 1.3f, 0.2f, 600.0f, 0);
    camera.SetMode(CWorldCamera::kModeFarChase, car);
    g_ActGas = 1;
    for (int i = 0; i < 60 * 6; ++i) {
        Frame();
        camera.Update();
    }
    // Behind the car, looking ahead, at a chase distance.
    const D3DXVECTOR3 position = Position();
    EXPECT_GT(position.z, 30.0f);
    EXPECT_LT(camera.eye.z, position.z);
    EXPECT_LT(GetDistance(&camera.eye, &position), 25.0f);
    EXPECT_GT(camera.at.z, camera.eye.z);

    // 'C' steps to the next view: from the far chase round to the driver's seat (free flight is for
    // developers only).
    g_ActSwitchView = 1;
    Frame();
    camera.Update();
    EXPECT_EQ(g_ActSwitchView, 0);
    EXPECT_EQ(camera.mode, CWorldCamera::kModeDriver);
    const D3DXVECTOR3 seatCar = Position();
    EXPECT_LT(GetDistance(&camera.eye, &seatCar), 3.0f);
    EXPECT_GT(camera.at.z, camera.eye.z);

    // 'B' looks back while held.
    g_ActBackView = 1;
    Frame();
    camera.Update();
    EXPECT_LT(camera.at.z, camera.eye.z);
    g_ActBackView = 0;
    Frame();
    camera.Update();
    EXPECT_GT(camera.at.z, camera.eye.z);
    g_ActGas = 0;
}

} // namespace
