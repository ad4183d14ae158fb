#pragma once
// The game root: init chain, frame order, world unload and shutdown.

class CGame {
public:
    int manifoldCount = 0;
    int activeBodyCount = 0;
    int cubeFace = 0;
    float shadowFocus[3] = {0.0f, 0.0f, 0.0f};
    float periodicTimer = 0.5f; // so the first in-game frame runs the visibility updates

    int Init();
    void NewGame();
    void RunFrame();
    void UpdatePeriodic(int force);
    void UnloadWorld();
    void Release();

private:
    void RunVisibilityList();
};

extern CGame g_Game;
