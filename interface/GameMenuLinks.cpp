// The menu's calls into other components: the sounds and music of the audio manager, the event director's
// intros, the game root's new and loaded game, the vehicle manager's player car and the key bindings'
// actions. Each is called from here only.

#include "interface/GameMenu.h"

#include "actors/Vehicle.h"
#include "actors/VehicleManager.h"
#include "audio/AudioManager.h"
#include "audio/GameSound.h"
#include "engine/Config.h"
#include "game/EventDirector.h"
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

// The director's intro hands the car to the player when it ends.
void menu_links::StartEvent(int event, CVehicle* car) { g_Director.StartEvent(event, car, nullptr); }
int menu_links::LoadProfile() { return g_Game.LoadProfile(); }
void menu_links::NewGame() { g_Game.NewGame(); }
void menu_links::SpawnPlayerCar() { g_VehicleManager.SpawnPlayerCar(nullptr, nullptr, nullptr); }

void menu_links::ClearBoundActions() { ::ClearBoundActions(); }
