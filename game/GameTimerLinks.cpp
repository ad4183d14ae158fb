// The timer's calls into other components: the audio, paused and resumed with the clock. Each is called from
// here only.

#include "game/GameTimer.h"

#include "audio/AudioManager.h"

void CGameTimer::PauseAudio() { g_AudioManager.PauseAll(); }
void CGameTimer::ResumeAudio() { g_AudioManager.ResumeAll(); }
