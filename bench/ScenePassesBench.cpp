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
#include "platform/d3d9/GpuSpanTiming.h"
#include "platform/win32/Win32.h"
#include "world/InfoScreen.h"
#include "world/Landscape.h"

#include "bench/StartedGame.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

// CPU time of every thread of the process: on llvmpipe the whole work of a frame, whatever else the machine
// is busy with.
double ProcessCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

void BM_StartViewFrame(benchmark::State& state)
{
    StartedGame game;
    if (!game.ok()) {
        state.SkipWithError("the game did not start");
        return;
    }
    std::int32_t counts[CD3DRender::kPassCount] = {};
    const double cpuStart = ProcessCpuMs();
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
    state.counters["ms_all_threads"] = (ProcessCpuMs() - cpuStart) / std::max<double>(1.0, static_cast<double>(state.iterations()));
    state.counters["main_tris"] = counts[0];
    state.counters["water_tris"] = counts[1];
    state.counters["cube_tris"] = counts[2];
    state.counters["shadow_tris"] = counts[3];
    state.counters["active_sectors"] = g_Landscape.activeCount;
    state.SetLabel(GetVideoBackend() == VideoBackend::Null ? "null" : "gl");
}
BENCHMARK(BM_StartViewFrame)->Unit(benchmark::kMillisecond);

// The passes of one frame named by the targets they draw to, in the order the scene draws them.
std::map<std::string, double> NamePasses(const std::vector<GpuSpan>& spans)
{
    std::map<std::string, double> ms;
    int n256 = 0, n1024 = 0;
    std::string last;
    for (const GpuSpan& s : spans) {
        std::string name = "other";
        if (s.kind == GpuSpanKind::Present) {
            name = "present";
        } else if (s.kind == GpuSpanKind::Copy) {
            name = s.width == 256 ? "glow_copy" : "blur_copy";
        } else if (s.backBuffer) {
            if (last == "shadow_smooth")
                name = "main";
            else if (last == "glow_smooth")
                name = "glow_add";
            else if (last == "blur_copy")
                name = "blur";
        } else if (s.width == 512) {
            name = "water";
        } else if (s.width == 256) {
            const char* const names[] = {"cube", "glow", "glow_smooth"};
            name = n256 < 3 ? names[n256] : "other";
            ++n256;
        } else if (s.width == 1024) {
            // The static casters and their smoothed image, then the moving casters and the whole image.
            const char* const names[] = {"shadow_casters", "shadow_smooth", "shadow_casters", "shadow_smooth"};
            name = n1024 < 4 ? names[n1024] : "other";
            ++n1024;
        }
        ms[name] += s.ms;
        last = name;
    }
    return ms;
}

// GPU milliseconds of each pass of the start-view frame (GL timer queries), with motion blur running as in a
// stunt so every pass draws. Only the GL device times; on the null backend the benchmark says so.
void BM_StartViewPassTimes(benchmark::State& state)
{
    StartedGame game;
    if (!game.ok()) {
        state.SkipWithError("the game did not start");
        return;
    }
    if (!SetGpuSpanTiming(g_Render.device, true)) {
        state.SkipWithError("no GPU timing on this device");
        return;
    }
    std::map<std::string, double> total;
    int frames = 0;
    for (auto _ : state) {
        g_Render.motionBlur = 1.0f;
        if (g_Render.BeginScene()) {
            g_Game.RenderScene();
            g_Render.EndScene();
        }
        g_Render.PresentFrame();
        for (const auto& [name, ms] : NamePasses(TakeGpuSpans(g_Render.device)))
            total[name] += ms;
        ++frames;
    }
    SetGpuSpanTiming(g_Render.device, false);
    g_Render.motionBlur = 0.0f;
    double sum = 0.0;
    for (const auto& [name, ms] : total) {
        state.counters["ms_" + name] = ms / std::max(frames, 1);
        sum += ms;
    }
    state.counters["ms_gpu_total"] = sum / std::max(frames, 1);
}
BENCHMARK(BM_StartViewPassTimes)->Unit(benchmark::kMillisecond);

// The advert screens of the start view redrawn into their targets, as the HUD does at the end of a frame.
void BM_StartViewInfoScreens(benchmark::State& state)
{
    StartedGame game;
    if (!game.ok()) {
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
