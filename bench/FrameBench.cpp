// The frame loop's own cost: one turn of the message pump and a frame with nothing to draw or simulate (the
// menu up, no game running, no device) on the null backends.

#include "engine/App.h"
#include "engine/Config.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "interface/GameMenu.h"
#include "platform/Backend.h"

#include <benchmark/benchmark.h>

static void BM_EmptyFrame(benchmark::State& state)
{
    SetVideoBackendForTesting(VideoBackend::Null);
    SetAudioBackendForTesting(AudioBackend::Null);
    g_AppActive = 1;
    g_InGame = 0;
    g_Menu.shown = 1;
    g_GameTimer.Init();
    for (auto _ : state) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        g_Game.RunFrame();
    }
    g_Menu.shown = 0;
}
BENCHMARK(BM_EmptyFrame);
