// The key bindings' call into another component: the menu. It is called from here only.

#include "engine/Config.h"

#include "interface/GameMenu.h"

int BindingsMenuShown() { return g_Menu.shown; }
