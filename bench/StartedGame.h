#pragma once
// The game started as the program starts it, in a copy of the build's game folder, at 800 x 600 with every
// pass on, on the backend CORVANTA_VIDEO names, for the benchmarks that need the running game.

#include "engine/App.h"
#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/FileManager.h"
#include "game/Game.h"
#include "platform/Backend.h"
#include "platform/win32/Win32.h"
#include "tests/SampleData.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

// Every pass the settings have, at its most.
inline void TurnEveryPassOn()
{
    g_Shadows = g_MaxShadows = 3;
    g_Water = g_MaxWater = 2;
    g_Reflect = g_MaxReflect = 1;
    g_Glow = g_MaxGlow = 1;
    g_Blur = g_MaxBlur = 1;
}

// Started for one benchmark and stopped at its end, so that no benchmark starts from another one's leftovers.
class StartedGame {
public:
    StartedGame() { ok_ = Start(); }
    ~StartedGame()
    {
        if (gameMade_)
            g_Game.Release();
        if (deviceMade_)
            g_Render.FreeD3DRender();
        g_Files.Shutdown();
        g_InGame = 0;
        g_AppActive = 0;
    }
    StartedGame(const StartedGame&) = delete;
    StartedGame& operator=(const StartedGame&) = delete;

    bool ok() const { return ok_; }

private:
    bool Start()
    {
        SetAudioBackendForTesting(AudioBackend::Null);
        // The game saves its settings: it runs in a copy of the game folder.
        if (!HasSampleData())
            return false;
        folder_.emplace();
        LoadConfig("Game.ini");
        g_Windowed = 1;
        TurnEveryPassOn();
        g_EditorMode = 0;
        g_FileManager = 1;
        if (g_Render.CreateD3D(1) < 0)
            return false;
        deviceMade_ = true; // FreeD3DRender also ends what CreateD3D began
        // 800 x 600 whatever the display offers.
        int mode = -1;
        for (int i = 0; i < g_Render.videoModeCount; ++i)
            if (g_Render.videoModes[i].Width == 800 && g_Render.videoModes[i].Height == 600)
                mode = i;
        if (mode == -1) {
            mode = 0;
            g_Render.videoModes[0].Width = 800;
            g_Render.videoModes[0].Height = 600;
            g_Render.videoModeCount = std::max(g_Render.videoModeCount, 1);
        }
        g_VideoMode = mode;
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "ScenePassesBench";
        RegisterClassA(&wc);
        HWND window = CreateWindowExA(0, "ScenePassesBench", "bench", 0, 0, 0, 800, 600, nullptr, nullptr, nullptr,
                                      nullptr);
        g_Files.Init();
        if (g_Render.CreateDevice(window, 1) < 0)
            return false;
        if (g_Game.Init() != 1)
            return false;
        gameMade_ = true;
        g_Game.NewGame();
        g_InGame = 1;
        g_AppActive = 1;
        // Let the landscape stream in around the start view.
        for (int frame = 0; frame < 40; ++frame) {
            g_Game.RunFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    std::optional<ScopedGameFolder> folder_;
    bool ok_ = false, deviceMade_ = false, gameMade_ = false;
};
