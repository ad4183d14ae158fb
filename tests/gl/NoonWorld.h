#pragma once
// The world the GL scene tests draw in: the physics world, the lights and the sky at noon, the lights a tenth
// of a second on so they have taken the sky's colours. Ended with what was loaded into it.

#include "engine/LightManager.h"
#include "engine/MeshContainer.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "world/Sky.h"

inline bool StartNoonWorld()
{
    if (g_Game.InitPhysics() != 1)
        return false;
    g_LightManager.Init();
    g_Sky = CSky();
    g_Sky.Init();
    g_GameTimer.gameClock = 500000.0; // noon
    g_Sky.Update();
    g_GameTimer.gameClock += 100.0;
    g_LightManager.Update();
    return true;
}

inline void EndNoonWorld()
{
    g_Game.currentCamera = nullptr;
    g_Game.ReleasePhysics();
    g_Sky.Release();
    g_LightManager.Release();
    g_MeshContainer.Release();
}
