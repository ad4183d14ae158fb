#include "audio/AudioManager.h"

#include "engine/Config.h"

CAudioManager g_AudioManager;

HRESULT CAudioManager::Init(HWND)
{
    paused = 0;
    return 0;
}

void CAudioManager::Compact() {}
void CAudioManager::Release() {}
void CAudioManager::PauseAll() { ++paused; }
void CAudioManager::ResumeAll() { paused = 0; }
void CAudioManager::StopAll() {}
void CAudioManager::Update() {}
