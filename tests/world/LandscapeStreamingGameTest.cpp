// The real program on the null backends ("Game menu" 0), its camera flown in free mode along the start street
// (x 226, 25 m up) from z -1100 to +1100 at a steady speed, on the scripted clock at 60, 30 and 20 frames a
// second: every sector within 100 m of the camera shows its roads, grass, trees and stones within a second
// of game time of coming that near. The test's clock moves the camera once as each frame begins and looks at
// what the frame before left.

#include "engine/App.h"
#include "engine/MathHelpers.h"
#include "engine/WorldCamera.h"
#include "game/Game.h"
#include "tests/TestSupport.h"
#include "tests/WholeGame.h"
#include "world/Landscape.h"
#include "world/LandscapeSector.h"
#include "world/NatureManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <ostream>

namespace {

constexpr float kStreetX = 226.0f, kEyeHeight = 25.0f, kFrom = -1100.0f, kTo = 1100.0f;
constexpr float kNear = 100.0f;           // metres from the camera point to a sector
constexpr unsigned kLongestWaitMs = 1000; // of game time, for a near sector to show everything
constexpr unsigned kSplashFrames = 10;    // the script skips the splash in the first frames

struct FlightCase {
    const char* what;
    unsigned frameMs;
    float speed; // metres a second
};

struct Flight {
    FlightCase flown{};
    unsigned startFrame = 0;
    bool flying = false, landed = false;
    float z = kFrom;
    float reached = kFrom; // the farthest z the camera stood at
    // The frame each near sector was first seen waiting in its current wait, 0 while it is not waiting.
    std::array<unsigned, kMaxLandscapeSectors> waitingSince{};
    unsigned longestWaitMs = 0;
    int worstColumn = -1, worstRow = -1;
    float worstAt = 0.0f;                               // camera z at the longest wait's last frame
    std::array<bool, kMaxLandscapeSectors> treesSeen{}; // near sectors seen with their trees (parks passed)
} g_Flight;

template <typename Field>
bool Shown(Field* const* enabled, int count, const CLandscapeSector* s, bool (*drawable)(const Field*))
{
    for (int i = 0; i < count; ++i)
        if (enabled[i]->sector == s)
            return drawable(enabled[i]);
    return false;
}

// Everything the sector has on the device and in the nature manager's enabled lists, nothing left waiting.
bool ShowsEverything(const CLandscapeSector* s)
{
    if (!s->active || s->meshesPending || s->fieldsPending || s->placingKind >= 0)
        return false;
    const CNatureManager& n = g_NatureManager;
    if (s->grassBuilt && !Shown<GrassField>(n.grassFields[0], n.grassFieldCount[0], s,
                                            [](const GrassField* f) { return f->vertexBuffer != nullptr; }))
        return false;
    if (s->treesBuilt && !Shown<TreeField>(n.treeFields[0], n.treeFieldCount[0], s, [](const TreeField* f) {
            return f->leafBuffer != nullptr || f->leafVertexCount == 0;
        }))
        return false;
    return !s->stonesBuilt ||
           Shown<StoneField>(n.stoneFields[0], n.stoneFieldCount[0], s, [](const StoneField*) { return true; });
}

// The sectors near the point the last frame streamed around.
void LookAtSectors(unsigned frame)
{
    Flight& f = g_Flight;
    const CLandscape& land = g_Landscape;
    const D3DXVECTOR3 p = land.CameraPoint();
    for (int i = 0; i < land.sectorCount && i < kMaxLandscapeSectors; ++i) {
        const CLandscapeSector* s = land.sectors[i];
        if (!s)
            continue;
        const bool near = GetVectorLength(p - s->centre) - s->radius < kNear;
        if (!near || ShowsEverything(s)) {
            f.treesSeen[i] = f.treesSeen[i] || (near && s->treesBuilt);
            f.waitingSince[i] = 0;
            continue;
        }
        if (!f.waitingSince[i])
            f.waitingSince[i] = frame;
        const unsigned waited = (frame - f.waitingSince[i] + 1) * f.flown.frameMs;
        if (waited > f.longestWaitMs) {
            f.longestWaitMs = waited;
            f.worstColumn = s->column;
            f.worstRow = s->row;
            f.worstAt = p.z;
        }
    }
}

void Fly(unsigned frame)
{
    Flight& f = g_Flight;
    CWorldCamera* camera = g_Game.currentCamera;
    if (!g_InGame || !camera || g_Landscape.sectorCount == 0)
        return;
    if (!f.flying) {
        camera->SetMode(CWorldCamera::kModeFree, nullptr);
        f.flying = true;
        f.startFrame = frame;
    } else {
        f.reached = std::max(f.reached, camera->eye.z);
        LookAtSectors(frame);
    }
    if (f.landed) {
        g_Quit = 1;
        return;
    }
    const float seconds = static_cast<float>(frame - f.startFrame) * static_cast<float>(f.flown.frameMs) * 0.001f;
    f.z = std::min(kTo, kFrom + f.flown.speed * seconds);
    f.landed = f.z >= kTo;
    const D3DXVECTOR3 eye(kStreetX, kEyeHeight, f.z), at(kStreetX, kEyeHeight, f.z + 10.0f), up(0.0f, 1.0f, 0.0f);
    camera->SetEyeAtUp(eye, at, up);
}

std::uint32_t FlightClock()
{
    static unsigned last = ~0u;
    return LookOncePerFrame(&last, &Fly, g_Flight.flown.frameMs);
}

void PrintTo(const FlightCase& c, std::ostream* out) { *out << c.what; }

class LandscapeStreamingGame : public testing::TestWithParam<FlightCase> {};

TEST_P(LandscapeStreamingGame, NearSectorsShowTheirFieldsWithinASecond)
{
    const FlightCase& c = GetParam();
    WholeGameRun run("Game menu=0\nDebug out=0\n");
    // The flight's frames and a few seconds more; the clock ends the run when the camera is there.
    const unsigned frames = static_cast<unsigned>((kTo - kFrom) / c.speed * 1000.0f / static_cast<float>(c.frameMs));
    std::ofstream("keys.txt") << "1 WM_KEYDOWN VK_SPACE\n2 WM_KEYUP VK_SPACE\n3 WM_KEYDOWN VK_SPACE\n"
                                 "4 WM_KEYUP VK_SPACE\n"
                              << kSplashFrames + frames + 300 << " WM_CLOSE\n";
    g_Flight = Flight();
    g_Flight.flown = c;
    EXPECT_EQ(run.Play("keys.txt", &FlightClock), 0);

    const Flight& f = g_Flight;
    EXPECT_GE(f.reached, kTo) << "the camera got to the end of the street";
    EXPECT_GE(std::count(f.treesSeen.begin(), f.treesSeen.end(), true), 3) << "the street passes parks";
    EXPECT_LE(f.longestWaitMs, kLongestWaitMs)
        << "sector " << f.worstColumn << "," << f.worstRow << " waited near the camera at z " << f.worstAt;
}

const FlightCase kFlights[] = {
    {"60 fps at 20 m/s", 16, 20.0f}, {"60 fps at 30 m/s", 16, 30.0f}, {"60 fps at 40 m/s", 16, 40.0f},
    {"30 fps at 20 m/s", 33, 20.0f}, {"30 fps at 30 m/s", 33, 30.0f}, {"30 fps at 40 m/s", 33, 40.0f},
    {"20 fps at 20 m/s", 50, 20.0f}, {"20 fps at 30 m/s", 50, 30.0f}, {"20 fps at 40 m/s", 50, 40.0f},
};
INSTANTIATE_TEST_SUITE_P(Flights, LandscapeStreamingGame, testing::ValuesIn(kFlights), NameFromWhat());

} // namespace
