#pragma once
// The front end. Only what the shell and the frame call exists so far; the screens land with the menu.

// Menu screens.
enum MenuScreen {
    MENU_CLOSED = 0,
    MENU_SELECT_PROFILE = 10,
    MENU_ENTER_NAME = 11,
    MENU_MAIN = 20,
    MENU_CONFIRM_NEW_GAME = 21,
    MENU_OPTIONS = 30,
    MENU_GRAPHICS = 31,
    MENU_AUDIO = 32,
    MENU_CONTROLS = 33,
    MENU_EXIT = 100,
    MENU_START_GAME = 110,
};

class CGameMenu {
public:
    int shown = 0;
    float screenTime = 0.0f;
    int screen = MENU_CLOSED;

    int Init();
    void ShowMenu(int screen);
    void ShowSplash();
    void DrawLoadingScreen(int step);
    void Render();
    void Update();
    void Release();
};

extern CGameMenu g_Menu;
