// The whole program on the null backends, driving up the start street towards the park: the frames draw the
// park's stones with the smoothed image of the static casters on their second texture stage.

#include "engine/D3DRender.h"
#include "engine/App.h"
#include "platform/d3d9/null/NullD3D9.h"
#include "tests/WholeGame.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct ShadowWatch {
    std::uint32_t frame = ~0u;
    int framesWatched = 0, framesWithStoneShadows = 0;
} g_Watch;

DWORD LowBits(const void* p) { return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(p)); }

// Each frame's state calls, looked at once the frame is done.
std::uint32_t WatchingClock()
{
    const std::uint32_t frame = GetPumpedFrameCount();
    if (g_InGame == 1 && g_Watch.frame != frame) {
        g_Watch.frame = frame;
        NullD3D9Control& null = NullD3D9();
        if (null.recordStates) {
            bool received = false;
            for (const NullStateCall& c : null.stateCalls)
                received |= c.kind == NullStateCall::Texture && c.index == 1 &&
                         c.value == LowBits(g_Render.shadowTargets[1]);
            ++g_Watch.framesWatched;
            g_Watch.framesWithStoneShadows += received;
        }
        null.stateCalls.clear();
        null.recordStates = g_Render.shadowTargets[1] != nullptr;
    }
    return 100000u + frame * 16u;
}

TEST(GameShadows, TheParksStonesReceiveTheStaticCastersShadows)
{
    WholeGameRun run("Game menu=0\nDebug out=0\n");
    g_Watch = ShadowWatch();
    EXPECT_EQ(run.Play(WholeGameRun::Script("headless_drive.txt"), &WatchingClock), 0);
    NullD3D9().recordStates = false;
    NullD3D9().stateCalls.clear();

    EXPECT_GT(g_Watch.framesWatched, 100);
    EXPECT_GT(g_Watch.framesWithStoneShadows, 100) << "the stones ahead are drawn shadowed";
}

} // namespace
