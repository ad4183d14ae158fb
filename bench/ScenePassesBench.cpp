// A whole scene frame of the start view with every pass on (water reflection, cube face, shadow maps, main
// pass, glow, blur) at 800 x 600, on the backend CORVANTA_VIDEO names: null for the CPU cost of submission,
// gl (under Xvfb: llvmpipe) for the frame time. The triangles of each pass come out as counters.

#include "engine/App.h"
#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/FileManager.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "platform/Backend.h"
#include "platform/win32/Win32.h"
#include "world/InfoScreen.h"
#include "world/Landscape.h"

#include "bench/StartedGame.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace {

void BM_StartViewFrame(benchmark::State& state)
{
    if (!StartGame()) {
        state.SkipWithError("the game did not start");
        return;
    }
    std::int32_t counts[CD3DRender::kPassCount] = {};
    for (auto _ : state) {
        for (std::int32_t& c : g_Render.triangleCount)
            c = 0;
        if (g_Render.BeginScene()) {
            g_Game.RenderScene();
            g_Render.EndScene();
        }
        std::copy(std::begin(g_Render.triangleCount), std::end(g_Render.triangleCount), counts);
        g_Render.PresentFrame();
    }
    state.counters["main_tris"] = counts[0];
    state.counters["water_tris"] = counts[1];
    state.counters["cube_tris"] = counts[2];
    state.counters["shadow_tris"] = counts[3];
    state.counters["active_sectors"] = g_Landscape.activeCount;
    state.SetLabel(GetVideoBackend() == VideoBackend::Null ? "null" : "gl");
}
BENCHMARK(BM_StartViewFrame)->Unit(benchmark::kMillisecond);

// The advert screens of the start view redrawn into their targets, as the HUD does at the end of a frame.
void BM_StartViewInfoScreens(benchmark::State& state)
{
    if (!StartGame()) {
        state.SkipWithError("the game did not start");
        return;
    }
    g_Game.UpdatePeriodic(1);
    int drawn = 0;
    for (auto _ : state) {
        if (g_Render.BeginScene()) {
            g_InfoScreenManager.Render();
            g_Render.EndScene();
        }
        g_Render.PresentFrame();
    }
    for (int i = 0; i < g_InfoScreenManager.screenCount; ++i)
        drawn += g_InfoScreenManager.screens[i]->texture != nullptr;
    state.counters["screens"] = g_InfoScreenManager.screenCount;
    state.counters["with_target"] = drawn;
    state.SetLabel(GetVideoBackend() == VideoBackend::Null ? "null" : "gl");
}
BENCHMARK(BM_StartViewInfoScreens)->Unit(benchmark::kMillisecond);

} // namespace
