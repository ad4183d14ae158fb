#pragma once
// The sound system. The shell, the timer and the frame call these; sound output lands with the audio work.

#include "platform/win32/Win32.h"

class CAudioManager {
public:
    HRESULT Init(HWND window);
    void Compact();
    void Release();
    void PauseAll();
    void ResumeAll();
    void StopAll();
    void Update();

    int paused = 0; // pause depth seen by tests of the shell and the timer
};

extern CAudioManager g_AudioManager;
