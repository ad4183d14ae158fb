#pragma once
// The entry point, the window procedure and the input and application flags they write.

#include "platform/win32/Win32.h"

#include <cstdint>

extern const char* g_AppName;
extern HWND g_MainWindow;
extern int g_AppActive;
extern int g_Quit;
extern int g_InGame;
extern int g_DrawStaticObjects;

// Key-state flags: 1 from a key's WM_KEYDOWN to its WM_KEYUP.
extern int g_KeyF1, g_KeyEscape, g_KeyShift, g_KeyCtrl, g_KeyTab, g_KeyEnter, g_KeySpace;
extern int g_KeyLeft, g_KeyRight, g_KeyUp, g_KeyDown, g_KeyA, g_KeyZ;
extern int g_KeyPageUp, g_KeyPageDown, g_KeyInsert, g_KeyDelete;

// Action flags, set through the key bindings.
extern int g_ActGas, g_ActBrake, g_ActTurnLeft, g_ActTurnRight, g_ActHandBrake;
extern int g_ActSwitchView, g_ActBackView, g_ActReturnToRoad, g_ActDriverInfo, g_ActRacersRating;

// Mouse in the virtual 800 x 600 screen.
extern int g_MouseX, g_MouseY, g_MouseLeftDown;

// Text entry; any value but these three is no text entry.
enum TextEntryState : std::int32_t {
    TEXT_ENTRY_NONE = 0,
    TEXT_ENTRY_TYPING = 1,
    TEXT_ENTRY_BACKSPACE = 3, // Backspace pressed while typing
    TEXT_ENTRY_ESCAPE = 4,    // Esc pressed while typing
};
extern TextEntryState g_TextEntryState;
extern char g_TypedChar;

// After each frame: the keys pressed and released before it had seen them are released now.
void ReleaseTappedKeys();

int WinMain(HINSTANCE instance, HINSTANCE previous, char* commandLine, int showCommand);
LRESULT MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
