// The frame loop's own cost: one turn of the message pump and an empty game frame on the null backends.

#include "engine/App.h"
#include "engine/Config.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "platform/Backend.h"

#include <benchmark/benchmark.h>

static void BM_EmptyFrame(benchmark::State& state)
{
    SetVideoBackendForTesting(VideoBackend::Null);
    SetAudioBackendForTesting(AudioBackend::Null);
    g_AppActive = 1;
    g_InGame = 1;
    g_GameTimer.Init();
    for (auto _ : state) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        g_Game.RunFrame();
    }
}
BENCHMARK(BM_EmptyFrame);
