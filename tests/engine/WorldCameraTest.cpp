// The world camera against fakes of the world around it: frustum planes and culling, screen projection,
// the view modes, the fade, the overlay and the current-camera matrix helpers.

#include "engine/WorldCamera.h"

#include "engine/App.h"
#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/MeshContainer.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "tests/TestDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs the world camera with its surroundings replaced by scripted answers, so a test decides what
// car, ground, route or wall the camera meets. FakeCamera overrides the hooks that the camera's
// update calls: some return fields the test has set, others record what they were given. The
// fixture resets the shared globals (input keys, renderer, clocks) and then calls Init, so a case
// starts from a camera at the origin looking along +z. A case then sets a mode or fields, advances
// the clock or frame time, calls Update or a single step, and compares the public state and the
// recordings.
constexpr float kPi = 3.14159265f;

// A camera whose neighbours are scripted by the test.
class FakeCamera : public CWorldCamera {
public:
    struct Car {
        CarView view;
        bool present = true;
    };
    Car car;
    bool hasPlayerCar = true;
    float ground = 0.0f;
    bool hasGround = false;
    std::vector<std::array<float, 3>> route;
    int routeSearches = 0;
    int routeErrors = 0;
    bool obstructed = false;
    D3DXVECTOR3 obstruction;
    std::vector<int> volumes;
    std::vector<D3DCOLOR> rects;
    std::vector<std::string> lines;
    D3DXVECTOR3 listenerPosition;
    bool listenerSet = false;

    // The pointer is the address of the scripted car under another type and serves as an identity
    // token: ReadCar compares it and copies from `car`, without reading through the pointer.
    CVehicle* Vehicle() { return reinterpret_cast<CVehicle*>(&car); }

protected:
    CVehicle* PlayerCar() override { return hasPlayerCar ? Vehicle() : nullptr; }
    bool ReadCar(CVehicle* v, CarView* out) override
    {
        if (v != Vehicle() || !car.present)
            return false;
        *out = car.view;
        return true;
    }
    bool GroundFloor(float, float, float* height) override
    {
        *height = ground;
        return hasGround;
    }
    float WorldSize() override { return 2400.0f; }
    // Copies at most `capacity` points and returns how many it wrote. An empty script returns 0,
    // which the camera takes as a failed search; the counter goes up either way.
    int FindRoute(const D3DXVECTOR3&, const D3DXVECTOR3&, std::array<float, 3>* points, int capacity) override
    {
        ++routeSearches;
        const int n = std::min(static_cast<int>(route.size()), capacity);
        std::copy(route.begin(), route.begin() + n, points);
        return n;
    }
    bool FindObstruction(CVehicle*, const D3DXVECTOR3&, const D3DXVECTOR3&, const D3DXVECTOR3&,
                         D3DXVECTOR3* hit) override
    {
        // The hit point is written only on success, so a caller must not read it after a false
        // return.
        if (obstructed)
            *hit = obstruction;
        return obstructed;
    }
    void SetListener(const D3DXVECTOR3& position, const D3DXVECTOR3&, const D3DXVECTOR3&,
                     const D3DXVECTOR3&) override
    {
        listenerPosition = position;
        listenerSet = true;
    }
    void SetMasterVolume(int percent) override { volumes.push_back(percent); }
    void DrawScreenRect(float, float, float, float, D3DCOLOR colour) override { rects.push_back(colour); }
    float OverlayTextHeight(float size) override { return 16.0f * size; }
    void PrintOverlayText(float, float, const char* text, D3DCOLOR, float) override { lines.emplace_back(text); }
    void ShowRouteError() override { ++routeErrors; }
    void LoadOverlayFont() override {}
};

// A car at `position` facing +z, of bounding radius r.
FakeCamera::Car MakeCar(const D3DXVECTOR3& position, float radius, float speed)
{
    FakeCamera::Car car;
    // The matrix is a pure translation, so the car's axes match the world's and expected positions
    // below are plain sums of car position and offset.
    D3DXMatrixTranslation(&car.view.world, position.x, position.y, position.z);
    car.view.radius = radius;
    car.view.speed = speed;
    car.view.objectPosition = position;
    car.view.playerControlled = 1;
    return car;
}

// The keys, clocks and renderer are program-wide globals, so they are set before and partly
// cleared after each case; otherwise a key left down or a changed scale would leak into the next
// one.
class WorldCameraTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_DebugOut = 0;
        g_ActSwitchView = g_ActBackView = 0;
        g_KeyA = g_KeyZ = g_KeyShift = g_KeyCtrl = g_KeyLeft = g_KeyRight = g_KeyUp = g_KeyDown = 0;
        g_InGame = 1;
        // A renderer as the program starts with it: no device, and a frame rate that has counted nothing.
        g_Render.InitMembers();
        g_Render.screenWidth = 800.0f;
        g_Render.screenHeight = 600.0f;
        g_Render.scaleX = g_Render.scaleY = 1.0f;
        g_GameTimer.realClock = g_GameTimer.gameClock = CGameTimer::kStartClock;
        g_GameTimer.realFrameTime = g_GameTimer.frameTime = 0.02f;
        // A 90-degree view with aspect 1 makes the side planes x = z and x = -z, and likewise for
        // y, so the expected numbers can be worked out by hand. Near is 1 and far is 100.
        const D3DXVECTOR3 eye(0, 0, 0), at(0, 0, 1);
        camera.Init(&eye, &at, kPi / 2, 1.0f, 1.0f, 100.0f, 0);
    }
    void TearDown() override
    {
        g_DebugOut = 0;
        g_InGame = 0;
        g_ActSwitchView = g_ActBackView = 0;
        // The camera is a member of the fixture and dies with it, so a global pointer left on it
        // would dangle.
        g_Game.currentCamera = nullptr;
    }
    FakeCamera camera;
};

TEST_F(WorldCameraTest, ProjectionAndPlanesOfAKnownView)
{
    // The scale terms are cot(45 degrees) = 1. Depth uses far / (far - near) = 100/99 and -near *
    // far / (far - near) = -100/99, which maps z = 1 to 0 and z = 100 to 1 after the divide by w.
    EXPECT_FLOAT_EQ(camera.projection._11, 1.0f);
    EXPECT_FLOAT_EQ(camera.projection._22, 1.0f);
    EXPECT_FLOAT_EQ(camera.projection._33, 100.0f / 99.0f);
    EXPECT_FLOAT_EQ(camera.projection._34, 1.0f);
    EXPECT_FLOAT_EQ(camera.projection._43, -100.0f / 99.0f);
    EXPECT_EQ(camera.projection._44, 0.0f);

    // Right, left, bottom, top, far, and the plane from col3 + col2 that stands in for the near one.
    const float s = std::sqrt(0.5f);
    // Adding the depth and w columns gives z * 199/99 - 100/99, which is zero at z = 100/199,
    // about 0.5. The plane therefore lies nearer the eye than the near distance of 1.
    const float nearZ = 100.0f / 199.0f;
    const D3DXPLANE expected[6] = {{-s, 0, s, 0}, {s, 0, s, 0}, {0, s, s, 0},
                                   {0, -s, s, 0}, {0, 0, -1, 100}, {0, 0, 1, -nearZ}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(camera.planes[i].a, expected[i].a, 1e-5f) << i;
        EXPECT_NEAR(camera.planes[i].b, expected[i].b, 1e-5f) << i;
        EXPECT_NEAR(camera.planes[i].c, expected[i].c, 1e-5f) << i;
        EXPECT_NEAR(camera.planes[i].d, expected[i].d, 1e-3f) << i;
    }

    // Turned and moved, the planes move with the view.
    camera.SetEyeAtUp({10, 0, 0}, {20, 0, 0}, {0, 1, 0});
    // The eye is now at x = 10 looking along +x, so the far plane is at x = 110 and the second
    // centre is a whole radius beyond it. The third is 40 ahead and 45 to the side, about 3.5
    // outside the side plane.
    const D3DXVECTOR3 inside(60, 0, 0), behindFar(111, 0, 0), left(50, 0, 45);
    EXPECT_EQ(camera.IsSphereVisible(&inside, 1.0f), 1);
    EXPECT_EQ(camera.IsSphereVisible(&behindFar, 1.0f), 0);
    EXPECT_EQ(camera.IsSphereVisible(&left, 1.0f), 0);
}

TEST_F(WorldCameraTest, SphereAndBoxCullingAtTheBoundary)
{
    // The right plane is x = z; a sphere of radius 1 at distance d outside it.
    const float r = 1.0f;
    struct Case {
        float outside; // centre distance beyond the plane, in radii
        int visible;
    };
    // The cutoff lies between 0.89 and 0.95 radii: a sphere is dropped slightly before it has
    // wholly left the plane. A negative value puts the centre inside the view.
    for (const Case c : {Case{0.8f, 1}, Case{0.89f, 1}, Case{0.95f, 0}, Case{2.0f, 0}, Case{-0.5f, 1}}) {
        const float d = c.outside * r;
        const D3DXVECTOR3 centre = D3DXVECTOR3(20, 0, 20) + D3DXVECTOR3(std::sqrt(0.5f), 0, -std::sqrt(0.5f)) * d;
        EXPECT_EQ(camera.IsSphereVisible(&centre, r), c.visible) << c.outside;
    }

    const auto box = [](float x0, float y0, float z0, float x1, float y1, float z1) {
        std::array<D3DXVECTOR3, 8> corners;
        // The bits of k choose the corner: bit 0 picks z, bit 1 picks x and bit 2 picks y, so k =
        // 5 gives (x0, y1, z1).
        for (int k = 0; k < 8; ++k)
            corners[k] = {(k & 2) ? x1 : x0, (k & 4) ? y1 : y0, (k & 1) ? z1 : z0};
        return corners;
    };
    EXPECT_EQ(camera.IsBoxVisible(box(-1, -1, 10, 1, 1, 12).data()), 1);
    EXPECT_EQ(camera.IsBoxVisible(box(-1, -1, 101, 1, 1, 120).data()), 0) << "all beyond the far plane";
    EXPECT_EQ(camera.IsBoxVisible(box(-1, -1, 90, 1, 1, 101).data()), 1) << "straddling the far plane";
    EXPECT_EQ(camera.IsBoxVisible(box(-1, -1, -20, 1, 1, -10).data()), 0) << "behind the eye";
    // The corner nearest the view is x = 20.5, z = 20, still past the plane x = z, so all eight
    // corners fall outside one plane.
    EXPECT_EQ(camera.IsBoxVisible(box(20.5f, -1, 10, 30, 1, 20).data()), 0) << "right of the view";
}

TEST_F(WorldCameraTest, WorldToScreenAndBack)
{
    float x = 0, y = 0, depth = 0;
    // Dividing by a negative w still puts the second point mid-screen, so the sign of the depth
    // has to reject it. The third has x / w = 2, which maps to 1200 on an 800-unit screen. Depth
    // is the distance along the view, 10 here, not the 0 to 1 buffer value.
    const D3DXVECTOR3 ahead(0, 0, 10), behind(0, 0, -10), aside(20, 0, 10);
    EXPECT_EQ(camera.WorldToScreen(&x, &y, &ahead, &depth), 1);
    EXPECT_NEAR(x, 400.0f, 1e-3f);
    EXPECT_NEAR(y, 300.0f, 1e-3f);
    EXPECT_NEAR(depth, 10.0f, 1e-5f);
    EXPECT_EQ(camera.WorldToScreen(&x, &y, &behind, &depth), 0) << "behind the eye, though it projects mid-screen";
    EXPECT_NEAR(x, 400.0f, 1e-3f);
    EXPECT_LT(depth, 0.0f);
    EXPECT_EQ(camera.WorldToScreen(&x, &y, &aside, &depth), 0) << "off the right edge";

    g_Render.scaleX = 2.0f; // a 1600-pixel-wide back buffer seen as 800 virtual units
    g_Render.screenWidth = 1600.0f;
    EXPECT_EQ(camera.WorldToScreen(&x, &y, &ahead, &depth), 1);
    EXPECT_NEAR(x, 400.0f, 1e-3f) << "the centre of the wide back buffer, in virtual units";
    g_Render.scaleX = 1.0f;
    g_Render.screenWidth = 800.0f;

    D3DXVECTOR3 far;
    camera.ScreenToWorld(400, 300, &far, nullptr);
    EXPECT_NEAR(far.x, 0.0f, 1e-3f);
    EXPECT_NEAR(far.z, 100.0f, 1e-2f) << "on the far plane";
    // At the far distance of 100, a half angle of 45 degrees reaches 100 * tan(45) = 100 to the
    // side.
    camera.ScreenToWorld(800, 300, &far, nullptr);
    EXPECT_NEAR(far.x, 100.0f, 1e-2f) << "the right edge of a 90-degree view";
}

TEST_F(WorldCameraTest, ViewSwitchCycle)
{
    struct Case {
        int from;
        int debugOut;
        int to;
    };
    // The normal cycle is 1, 2, 3 and back to 1. With debug output on, 3 leads to 0 and 0 to 1, so
    // mode 0 joins the cycle. Modes 4 to 6 do not switch at all.
    const Case cases[] = {
        {1, 0, 2}, {2, 0, 3}, {3, 0, 1}, {3, 1, 0}, {0, 1, 1}, {4, 0, 4}, {5, 1, 5}, {6, 0, 6},
    };
    camera.car = MakeCar({0, 0, 50}, 2.0f, 0.0f);
    for (const Case& c : cases) {
        g_DebugOut = c.debugOut;
        camera.mode = c.from;
        // The target and any running transition are cleared so that no case depends on the one
        // before it. An empty target also shows that the switch itself picks the player's car.
        camera.target = nullptr;
        camera.transitionDuration = 0.0f;
        g_ActSwitchView = 1;
        camera.Update();
        EXPECT_EQ(camera.mode, c.to) << c.from << " debug " << c.debugOut;
        // A switch clears the key flag, so one press moves one step instead of one step per frame.
        EXPECT_EQ(g_ActSwitchView, c.from < 4 ? 0 : 1) << "modes 4 to 6 leave the key alone";
        if (c.from >= 1 && c.from <= 3) {
            EXPECT_EQ(camera.previousMode, c.from);
        }
        if (c.to >= 1 && c.to <= 3) {
            EXPECT_EQ(camera.target, camera.Vehicle());
        }
    }
}

TEST_F(WorldCameraTest, TransitionMidpointAndEnd)
{
    camera.SetEyeAtUp({0, 10, 0}, {0, 10, 10}, {0, 1, 0});
    const D3DXVECTOR3 eye(100, 10, 0), at(100, 10, 10);
    camera.StartTransition(&eye, &at, 2.0f, nullptr, 0.0f, 0);
    EXPECT_EQ(camera.mode, CWorldCamera::kModeTransition);
    // The real clock counts milliseconds while the duration is in seconds: 1000 of 2000 ms is half
    // way, so the eye moves from x = 0 to 50.
    g_GameTimer.realClock += 1000.0;
    camera.Update();
    EXPECT_NEAR(camera.eye.x, 50.0f, 1e-3f) << "w = 0.5 halfway";
    EXPECT_NEAR(camera.at.x, 50.0f, 1e-3f);
    g_GameTimer.realClock += 1000.0;
    camera.Update();
    EXPECT_EQ(camera.eye, eye) << "lands exactly";
    EXPECT_EQ(camera.at, at);
    EXPECT_EQ(camera.transitionDuration, 0.0f);

    // With a target the look-at follows the car, and a relative eye rides along with it.
    camera.car = MakeCar({5, 0, 5}, 2.0f, 0.0f);
    camera.target = camera.Vehicle();
    const D3DXVECTOR3 offset(0, 3, -6);
    // The last argument makes the eye an offset from the target: (5, 0, 5) + (0, 3, -6) = (5, 3,
    // -1). With no look-at given, the camera looks at the car, and a zero duration lands in the
    // first update.
    camera.StartTransition(&offset, nullptr, 0.0f, nullptr, 0.0f, 1);
    camera.Update();
    EXPECT_EQ(camera.eye, D3DXVECTOR3(5, 3, -1));
    EXPECT_EQ(camera.at, D3DXVECTOR3(5, 0, 5));
}

TEST_F(WorldCameraTest, ChaseOffsets)
{
    camera.car = MakeCar({10, 0, 20}, 2.0f, 0.0f);
    camera.SetMode(CWorldCamera::kModeNearChase, camera.Vehicle());
    camera.UpdateFollowOffsets();
    // At rest the base distance is 2 * radius * 0.85 = 3.4: the eye sits that far back and half as
    // high, and the look-at point is that far ahead.
    EXPECT_NEAR(camera.followEye.z, -3.4f, 1e-5f) << "3.4 behind";
    EXPECT_NEAR(camera.followEye.y, 1.7f, 1e-5f) << "1.7 above";
    EXPECT_NEAR(camera.followAt.z, 3.4f, 1e-5f);

    // At 200 km/h and dt 0.05, q = 1.05: the offsets move 0.75, 2 and 1 times their remaining deltas.
    camera.car.view.speed = 200.0f;
    g_GameTimer.realFrameTime = 0.05f;
    const D3DXVECTOR3 eye0(0, 5, -10), at0(0, 0, 0), up0(0, 1, 0);
    camera.followEye = eye0;
    camera.followAt = at0;
    camera.followUp = up0;
    // With b = 3.4 and k = 1 the eye target is (0, 1.7, -5.1) and the look-at target z is 1.7:
    // speed draws the eye back and the look-at point in. From z = -10 the eye covers 0.75 of 4.9
    // and stops at -6.325.
    const float b = 2 * 2.0f * 0.85f, k = 1.0f;
    const D3DXVECTOR3 eyeTarget(0, b / 2, -b * (1 + k / 2)), atTarget(0, b * 0.3333f, b * (1 - k / 2));
    camera.Update();
    const D3DXVECTOR3 expectEye = eye0 + (eyeTarget - eye0) * 0.75f;
    // A factor of 2 carries the look-at offset past its target in this frame: z goes from 0 to 3.4
    // although the target is 1.7.
    const D3DXVECTOR3 expectAt = at0 + (atTarget - at0) * 2.0f;
    EXPECT_NEAR(camera.followEye.y, expectEye.y, 1e-4f);
    EXPECT_NEAR(camera.followEye.z, expectEye.z, 1e-4f);
    EXPECT_NEAR(camera.followAt.z, expectAt.z, 1e-4f);
    EXPECT_NEAR(camera.eye.z, 20.0f + expectEye.z, 1e-4f);

    // Looking back turns both offsets half round the car's up axis.
    g_ActBackView = 1;
    // Half a turn about the up axis negates z, so the eye ends ahead of the car. The stored
    // offsets keep their sign and go on easing, which is why the checks read them after the
    // update.
    camera.Update();
    EXPECT_NEAR(camera.eye.z, 20.0f - camera.followEye.z, 1e-4f);
    EXPECT_GT(camera.eye.z, 20.0f);
    EXPECT_NEAR(camera.at.z, 20.0f - camera.followAt.z, 1e-4f);
}

TEST_F(WorldCameraTest, DriverSeatOrAPointAboveTheCar)
{
    MeshRecord mesh;
    mesh.pointCount[0] = 1;
    // The point is in the car's own space, so the eye is (10, 0, 20) + (0.5, 1.2, 0.3). The
    // look-at point adds 2 * radius = 4 along the car's forward axis.
    mesh.points[0] = {{0.5f, 1.2f, 0.3f}};
    camera.car = MakeCar({10, 0, 20}, 2.0f, 50.0f);
    camera.car.view.mesh = &mesh;
    camera.SetMode(CWorldCamera::kModeDriver, camera.Vehicle());
    camera.Update();
    EXPECT_EQ(camera.eye, D3DXVECTOR3(10.5f, 1.2f, 20.3f));
    EXPECT_EQ(camera.at, D3DXVECTOR3(10.5f, 1.2f, 24.3f)) << "ahead by twice the radius";

    // A mesh record without the point and a missing mesh lead to the same fallback, 1 above the
    // position of this car.
    MeshRecord noSeat;
    camera.car.view.mesh = &noSeat;
    camera.Update();
    EXPECT_EQ(camera.eye, D3DXVECTOR3(10, 1, 20));
    camera.car.view.mesh = nullptr;
    camera.Update();
    EXPECT_EQ(camera.eye, D3DXVECTOR3(10, 1, 20));

    // No car at all: the camera stays where it is.
    camera.car.present = false;
    camera.hasPlayerCar = false;
    camera.target = nullptr;
    camera.listenerSet = false;
    camera.Update();
    EXPECT_EQ(camera.eye, D3DXVECTOR3(10, 1, 20));
    EXPECT_FALSE(camera.listenerSet);
}

TEST_F(WorldCameraTest, FlyThroughTriesEveryFrameAndReportsEachRunOfFailuresOnce)
{
    camera.SetMode(CWorldCamera::kModeFlyThrough, nullptr);
    for (int frame = 0; frame < 10; ++frame)
        camera.Update();
    EXPECT_EQ(camera.routeSearches, 10) << "each frame tries a new route";
    EXPECT_EQ(camera.routeErrors, 1) << "and the failures are reported once";
    EXPECT_EQ(camera.at, D3DXVECTOR3(0, 0, 1)) << "the camera waits where it is";

    camera.route = {{0, 0, 30}, {0, 0, 60}};
    camera.Update();
    EXPECT_EQ(camera.routeSearches, 11);
    EXPECT_EQ(camera.routeCount, 2);
    for (int frame = 0; frame < 10; ++frame)
        camera.Update();
    EXPECT_EQ(camera.routeSearches, 11) << "no search while the route lasts";
    EXPECT_GT(camera.at.z, 1.0f);
    EXPECT_NEAR(camera.at.y, 4.0f * (camera.at.z - 1.0f) / 29.0f, 0.2f) << "heading for the point 4 above the road";

    // The route runs out and no other is found: a new run of failures, reported again.
    camera.route.clear();
    // The frame limit keeps the loop finite if the route never runs out; the assertion after it
    // tells the two endings apart.
    for (int frame = 0; frame < 400 && camera.routeCount > 0; ++frame)
        camera.Update();
    ASSERT_EQ(camera.routeCount, 0);
    EXPECT_GT(camera.at.z, 59.0f);
    EXPECT_EQ(camera.routeErrors, 1);
    camera.Update();
    camera.Update();
    // The frame that used up the route made no search of its own, so the count is 11 + 2. The
    // route found in between re-armed the report, hence a second error.
    EXPECT_EQ(camera.routeSearches, 13);
    EXPECT_EQ(camera.routeErrors, 2);
}

TEST_F(WorldCameraTest, ObstructionAndGround)
{
    camera.car = MakeCar({0, 0, 0}, 2.0f, 0.0f);
    camera.SetEyeAtUp({0, 2, -10}, {0, 0, 0}, {0, 1, 0});
    camera.SetMode(CWorldCamera::kModeFixedEye, camera.Vehicle());
    camera.obstructed = true;
    camera.obstruction = {0, 1, -5};
    camera.Update();
    // The eye is placed 0.75 from the hit point towards the car at the origin. The direction (0,
    // -1, 5) has length sqrt(26), which gives an eye of about (0, 0.85, -4.26).
    const D3DXVECTOR3 back = D3DXVECTOR3(0, -1, 5) / std::sqrt(26.0f) * 0.75f;
    EXPECT_NEAR(camera.eye.z, -5.0f + back.z, 1e-4f) << "pulled in front of the wall";
    EXPECT_NEAR(camera.eye.y, 1.0f + back.y, 1e-4f);

    camera.obstructed = false;
    camera.hasGround = true;
    // The ground lifts an eye that is lower than ground + 1: here 7 + 1 = 8. With debug output on,
    // this step is skipped, so the higher ground below leaves the eye at 8.
    camera.ground = 7.0f;
    camera.Update();
    EXPECT_EQ(camera.eye.y, 8.0f) << "one above the ground";
    g_DebugOut = 1;
    camera.ground = 20.0f;
    camera.Update();
    EXPECT_EQ(camera.eye.y, 8.0f) << "developers fly through the ground";
}

TEST_F(WorldCameraTest, Fades)
{
    g_GameTimer.realFrameTime = 0.5f;
    camera.StartFadeOut(1.0f, 1);
    camera.UpdateFade();
    ASSERT_EQ(camera.rects.size(), 1u);
    // Half way, 0.5 * 255 = 127.5 is cut to 127 and goes into the top byte, the alpha of a black
    // rectangle. The volume falls in step with it, to 50 percent.
    EXPECT_EQ(camera.rects.back(), 127u << 24);
    EXPECT_EQ(camera.volumes.back(), 50);

    // The frame that passes the end still sets the final level; the black stays.
    g_GameTimer.realFrameTime = 0.3f;
    // The two frames bring the elapsed time to 0.8 and then 1.1, past the end. After that the
    // rectangle is still drawn every frame, but no further volume is sent.
    camera.UpdateFade();
    camera.UpdateFade();
    EXPECT_EQ(camera.volumes.back(), 0);
    const std::size_t volumeCount = camera.volumes.size();
    camera.UpdateFade();
    EXPECT_EQ(camera.volumes.size(), volumeCount);
    EXPECT_EQ(camera.rects.back(), 255u << 24);

    struct Case {
        bool out;
        D3DCOLOR drawn; // 0: nothing drawn
        int volume;
    };
    for (const Case c : {Case{true, 255u << 24, 0}, Case{false, 0, 100}}) {
        camera.rects.clear();
        camera.volumes.clear();
        if (c.out)
            camera.StartFadeOut(0.0f, 1);
        else
            camera.StartFadeIn(0.0f, 1);
        camera.UpdateFade();
        if (c.drawn)
            EXPECT_EQ(camera.rects, std::vector<D3DCOLOR>{c.drawn});
        else
            EXPECT_TRUE(camera.rects.empty());
        EXPECT_EQ(camera.volumes, std::vector<int>{c.volume}) << "a fade of no length is over at once";
    }

    camera.rects.clear();
    g_GameTimer.realFrameTime = 0.5f;
    camera.StartFadeIn(1.0f, 0);
    camera.UpdateFade();
    EXPECT_EQ(camera.rects.back(), 127u << 24);
    // The volume log was not cleared, so it still holds the 100 from the zero-length fade in; a
    // silent fade must add nothing to it.
    EXPECT_TRUE(camera.volumes.empty() || camera.volumes.back() == 100) << "no audio asked for";
}

TEST_F(WorldCameraTest, OverlayOnlyWithDebugOut)
{
    camera.DrawDebugInfo();
    EXPECT_TRUE(camera.lines.empty());
    EXPECT_TRUE(camera.rects.empty());

    g_DebugOut = 1;
    camera.hasPlayerCar = false;
    camera.SetEyeAtUp({225, 20, -740}, {225, 20, -700}, {0, 1, 0});
    camera.DrawDebugInfo();
    ASSERT_EQ(camera.lines.size(), 17u);
    EXPECT_EQ(camera.rects, std::vector<D3DCOLOR>{0xC0000000});
    EXPECT_EQ(camera.lines[0], "FPS: 0");
    EXPECT_EQ(camera.lines[1], "FPF (main)  : " + std::to_string(g_Render.triangleCount[0]));
    EXPECT_EQ(camera.lines[9], "Eye: X225, Y20, Z-740");
    EXPECT_EQ(camera.lines[11], "Time speed: 1.00");

    camera.lines.clear();
    camera.hasPlayerCar = true;
    camera.DrawDebugInfo();
    // The player's car adds three lines after the first 17, so index 17 is the first of them.
    ASSERT_EQ(camera.lines.size(), 20u);
    EXPECT_EQ(camera.lines[17], "  Whells in contact: 0");
}

TEST_F(WorldCameraTest, FreeFlightAndAverageSpeed)
{
    g_DebugOut = 1;
    g_KeyA = 1;
    // The 90 frames of 0.02 s make 1.8 s: about 50 frames of acceleration, then 40 at 100 m/s. The
    // averaging window thus holds full speed alone, and 100 * 3.6 = 360 km/h.
    for (int frame = 0; frame < 90; ++frame) // a second to reach full speed, then 40 frames at it
        camera.Update();
    g_KeyA = 0;
    EXPECT_NEAR(camera.flyVelocity[2], 100.0f, 1e-3f) << "capped at 100";
    EXPECT_GT(camera.eye.z, 80.0f);
    EXPECT_NEAR(camera.at.z - camera.eye.z, 1.0f, 1e-4f);
    EXPECT_NEAR(camera.averageSpeed, 360.0f, 0.5f) << "100 m/s in km/h over the last 40 frames";
    EXPECT_TRUE(camera.listenerSet);

    g_KeyRight = 1;
    camera.Update();
    g_KeyRight = 0;
    EXPECT_GT(camera.flyTurn[1], 0.0f);
    EXPECT_GT(camera.at.x, camera.eye.x) << "turning right";

    const D3DXVECTOR3 before = camera.eye;
    g_GameTimer.realFrameTime = 0.0f;
    camera.Update();
    EXPECT_EQ(camera.eye, before) << "a frame of no time does nothing";
}

TEST_F(WorldCameraTest, DeviceTransformsViewportAndMotionBlur)
{
    ScopedNullDevice device;
    g_Render.device = device.get();
    camera.SetEyeAtUp({1, 2, 3}, {1, 2, 10}, {0, 1, 0});
    EXPECT_EQ(std::memcmp(&device.State().view, &camera.view, sizeof(D3DMATRIX)), 0);
    EXPECT_EQ(std::memcmp(&device.State().projection, &camera.projection, sizeof(D3DMATRIX)), 0);

    g_Render.scaleX = 2.0f;
    g_Render.scaleY = 1.5f;
    // The arguments are left, top, right and bottom in virtual units. Scaled, the width is (300 -
    // 100) * 2 = 400 and the height (200 - 100) * 1.5 = 150.
    camera.SetViewport(100, 100, 300, 200);
    const D3DVIEWPORT9& vp = device.State().viewport;
    EXPECT_EQ(vp.X, 200u);
    EXPECT_EQ(vp.Y, 150u);
    EXPECT_EQ(vp.Width, 400u);
    EXPECT_EQ(vp.Height, 150u);
    EXPECT_EQ(vp.MaxZ, 1.0f);
    g_Render.scaleX = g_Render.scaleY = 1.0f;
    // The null device is local to this test, so the global renderer must let go of it before the
    // scope ends.
    g_Render.device = nullptr;

    struct Case {
        int mode;
        float speed;
        float blur;
    };
    // The speed counts by magnitude, so reversing at 200 gives full blur; 95 gives half and 60
    // none. Mode 0 has no blur at any speed tried here.
    for (const Case c : {Case{2, 95, 0.5f}, Case{1, -200, 1.0f}, Case{3, 60, 0.0f}, Case{0, 200, 0.0f}}) {
        camera.car = MakeCar({0, 0, 0}, 2.0f, c.speed);
        camera.mode = c.mode;
        camera.UpdateMotionBlur();
        EXPECT_FLOAT_EQ(g_Render.motionBlur, c.blur) << c.mode << " " << c.speed;
    }
    g_Render.motionBlur = 0.0f;
}

TEST_F(WorldCameraTest, MatrixHelpersUseTheCurrentCamera)
{
    D3DXMATRIX world, out;
    D3DXMatrixTranslation(&world, 1, 2, 3);
    g_Game.currentCamera = nullptr;
    GetViewProjectionMatrix(&out);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    EXPECT_EQ(out, identity);

    camera.SetEyeAtUp({5, 5, 5}, {0, 0, 0}, {0, 1, 0});
    g_Game.currentCamera = &camera;
    GetViewProjectionMatrix(&out);
    // Vectors are rows, so world comes first, then view, then projection. The comparison is exact:
    // another order gives another matrix, and even a different grouping could change the last
    // bits.
    EXPECT_EQ(out, camera.view * camera.projection);
    GetWorldViewMatrix(&out, &world);
    EXPECT_EQ(out, world * camera.view);
    GetWorldViewProjectionMatrix(&out, &world);
    EXPECT_EQ(out, world * camera.view * camera.projection);
}

} // namespace
