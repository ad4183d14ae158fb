// A saved game, read by the game's own load: the whole file checked, the car block taken by a scratch
// car of the saved model, and a file that passes replaces the running world, over the sample city with
// the world of a new game.

#include "fuzz/FuzzSupport.h"

#include "game/Game.h"
#include "game/GameTimer.h"
#include "game/Profile.h"
#include "world/Landscape.h"

namespace {

void StartNewGame()
{
    g_GameMenu = 0;
    g_EditorMode = 0;
    g_Landscape.Init();
    g_Game.InitCameras();
    g_GameTimer.frameTime = g_GameTimer.realFrameTime = 1.0f / 60.0f;
    g_GameTimer.gameClock = g_GameTimer.realClock = 90000.0;
    g_Game.NewGame();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::SetupWithGameData();
    static const bool started = (StartNewGame(), true);
    (void)started;
    g_CurrentProfile = 0;
    fuzz::WriteFile(ProfilePath(1), data, size);
    g_Game.LoadProfile();
    return 0;
}
