#pragma once
// For the other platform folders only: the SDL side of the game window.

#include "platform/win32/Win32.h"

struct SDL_Window;

// Starts SDL's video subsystem once; false when no display can be opened.
bool EnsureSdlVideo();
// The SDL window behind a game window; null on the null backend or for an unknown handle.
SDL_Window* GetSdlWindow(HWND window);
// Number of times the main loop has found the message queue empty (the frame count of scripted input).
unsigned GetPumpedFrameCount();
// Drops every window, class and queued message (tests).
void ResetWindowsForTesting();
