// A saved game, read by the game's own load: the whole file checked, the car block taken by a scratch
// car of the saved model, and a file that passes makes the world, in a one-sector cut of the sample city
// with the car models loaded as the vehicle manager's start loads them. A world made is unloaded again and
// the game's state put back as it was, so every input meets the same game and a crash found reproduces
// from its input alone.

#include "fuzz/FuzzSupport.h"

#include "actors/VehicleManager.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "game/PlayerStats.h"
#include "game/Profile.h"
#include "world/Landscape.h"

namespace {

// What a load sets besides the world: the player, the clocks, the camera, the HUD's history.
void ResetGame()
{
    std::snprintf(g_PlayerName, sizeof g_PlayerName, "Player");
    g_PlayerStats = PlayerStats{};
    g_Game.InitCameras();
    g_GameTimer.frameTime = g_GameTimer.realFrameTime = 1.0f / 60.0f;
    g_GameTimer.gameClock = g_GameTimer.realClock = g_GameTimer.pausedClock = 90000.0;
    g_GameTimer.timeScale = 1.0f;
    CGame::ClearHudHistory();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::SetupWithSmallCity();
    static const bool started = [] {
        g_GameMenu = 0;
        g_EditorMode = 0;
        g_Landscape.Init();
        g_VehicleManager.Init();
        ResetGame();
        return true;
    }();
    (void)started;
    g_CurrentProfile = 0;
    fuzz::WriteFile(ProfilePath(1), data, size);
    if (g_Game.LoadProfile() == 1) {
        g_Game.UnloadWorld();
        ResetGame();
    }
    g_CurrentProfile = -1;
    return 0;
}
