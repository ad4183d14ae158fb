/*
 * Hands a plain main over to the program's WinMain.
 */
#include "engine/App.h"

int main() { return WinMain(GetModuleHandleA(nullptr), nullptr, nullptr, SW_SHOWNORMAL); }
