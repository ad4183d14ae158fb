#pragma once
// For the other platform folders only: the SDL side of the game window.

#include "platform/win32/Win32.h"

#include <string>
#include <vector>

struct SDL_Window;

// Starts SDL's video subsystem once; false when no display can be opened.
bool EnsureSdlVideo();
// The SDL window behind a game window; null on the null backend or for an unknown handle.
SDL_Window* GetSdlWindow(HWND window);
// Number of times the main loop has found the message queue empty (the frame count of scripted input).
unsigned GetPumpedFrameCount();
// Drops every window, class and queued message (tests).
void ResetWindowsForTesting();

// A box the game put on the screen: its caption, its text and whether a window owned it.
struct ShownMessageBox {
    std::string caption, text;
    bool owned;
};
// Tests (and test programs with a display, where nobody would answer a box) keep the boxes in a list instead
// of showing them; null shows them again.
void RecordMessageBoxesForTesting(std::vector<ShownMessageBox>* boxes);
std::vector<ShownMessageBox>* GetMessageBoxRecordForTesting();
