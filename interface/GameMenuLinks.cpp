// The menu's calls into other components: the sounds and music of the audio manager, and the event
// director's intros, which join later. Each is called from here only, so the component fills in its line when it lands.

#include "interface/GameMenu.h"

#include "actors/Vehicle.h"
#include "audio/AudioManager.h"
#include "audio/GameSound.h"
#include "game/Game.h"

CGameSound* menu_links::LoadSound(const char* name)
{
    return g_AudioManager.LoadSound(name, SOUND_STEREO_SHARED, 1.0f, 10.0f);
}
void menu_links::FreeSound(CGameSound* sound)
{
    if (sound)
        g_AudioManager.FreeSound(&sound);
}
void menu_links::PlaySound(CGameSound* sound)
{
    if (sound)
        sound->Play(0);
}
void menu_links::SetMusic(int on, const char* name, int looping, int volume)
{
    g_AudioManager.SetMusic(on, name, looping, static_cast<float>(volume));
}
void menu_links::UpdateVolumes() { g_AudioManager.UpdateVolumes(); }

// The intros (CEventDirector::StartEvent) are not started from the menu yet: the game is handed over as the
// intros end, the car in the player's hands and the chase view (the saved one when continuing).
void menu_links::StartEvent(int event, CVehicle* car)
{
    CWorldCamera* camera = g_Game.currentCamera;
    if (!car || !camera)
        return;
    int mode = CWorldCamera::kModeFarChase;
    if (event == kEventContinue && camera->previousMode >= 1 && camera->previousMode <= 3)
        mode = camera->previousMode;
    camera->SetMode(mode, car);
}
