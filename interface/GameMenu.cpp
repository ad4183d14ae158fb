#include "interface/GameMenu.h"

CGameMenu g_Menu;

int CGameMenu::Init() { return 1; }

void CGameMenu::ShowMenu(int newScreen)
{
    screen = newScreen;
    screenTime = 0.0f;
    shown = newScreen != MENU_CLOSED;
}

void CGameMenu::ShowSplash() {}
void CGameMenu::DrawLoadingScreen(int) {}
void CGameMenu::Render() {}
void CGameMenu::Update() {}
void CGameMenu::Release() {}
