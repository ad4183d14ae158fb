// The whole program on the null backends with scripted input: straight into the city with "Game menu" 0,
// the throttle held for a few seconds, then closed. The test's clock gives every frame 16 ms and notes
// where the player's car stands each time the game reads it.

#include "actors/Vehicle.h"
#include "engine/App.h"
#include "platform/Backend.h"
#include "platform/timer/Timer.h"
#include "platform/win32/WindowInternal.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

struct CarTrack {
    int seen = 0;
    D3DXVECTOR3 first{0, 0, 0}, last{0, 0, 0};
    float lastUp = 0.0f, leastUp = 1.0f, lowest = 1e9f, topSpeed = 0.0f;
} g_Track;

std::uint32_t FrameClock()
{
    if (CVehicle* car = g_PlayerCar) {
        const D3DXVECTOR3 p(car->world._41, car->world._42, car->world._43);
        if (!g_Track.seen++)
            g_Track.first = p;
        g_Track.last = p;
        g_Track.lastUp = car->world._22;
        g_Track.leastUp = std::min(g_Track.leastUp, car->world._22);
        g_Track.lowest = std::min(g_Track.lowest, p.y);
        g_Track.topSpeed = std::max(g_Track.topSpeed, car->speedKmh);
    }
    return 100000u + GetPumpedFrameCount() * 16u;
}

TEST(GameDrive, ThrottleHeldDrivesThePlayerCarForwardUpright)
{
    namespace fs = std::filesystem;
    ScopedTempDir dir;
    const fs::path game = fs::path(CORVANTA_BUILD_DIR) / "game";
    fs::create_directory_symlink(game / "Data", "Data");
    std::ofstream("Game.ini") << "[Video]\nMode=0\nWindowed=1\n[Audio]\nAudio=0\n[Misc]\nFile manager=1\n"
                                 "Game menu=0\nDebug out=0\n";
    const std::string script = std::string(CORVANTA_SOURCE_DIR) + "/tests/scripts/headless_drive.txt";
    // Only the script touches the controls.
    g_ActGas = g_ActBrake = g_ActTurnLeft = g_ActTurnRight = g_ActHandBrake = g_ActReturnToRoad = 0;
    g_ActSwitchView = g_ActBackView = 0;
    SetInputScriptPathForTesting(script.c_str());
    SetTimeSourceForTesting(&FrameClock);
    WinMain(nullptr, nullptr, nullptr, 0);
    SetTimeSourceForTesting(nullptr);
    SetInputScriptPathForTesting(nullptr);

    ASSERT_GT(g_Track.seen, 0) << "the new game spawned no player car";
    EXPECT_EQ(g_PlayerCar, nullptr) << "released at shutdown";
    // The new-game place, facing +z.
    EXPECT_NEAR(g_Track.first.x, 226.0f, 0.01f);
    EXPECT_NEAR(g_Track.first.z, -730.0f, 0.01f);
    const float forward = g_Track.last.z - g_Track.first.z;
    EXPECT_GT(forward, 20.0f) << "moved along its road";
    EXPECT_LT(std::fabs(g_Track.last.x - g_Track.first.x), 2.0f);
    EXPECT_GT(g_Track.topSpeed, 30.0f);
    EXPECT_GT(g_Track.lastUp, 0.99f) << "stands upright";
    EXPECT_GT(g_Track.leastUp, 0.95f);
    EXPECT_GT(g_Track.lowest, 0.3f) << "never below the ground";
}

} // namespace
