// The menu's calls into components that join later: the sounds and music of the audio manager and the
// event director's intros. Each is called from here only, so the component fills in its line when it lands.

#include "interface/GameMenu.h"

#include "actors/Vehicle.h"
#include "game/Game.h"

CGameSound* menu_links::LoadSound(const char*) { return nullptr; } // CAudioManager::LoadSound(name, 0, 1, 10)
void menu_links::FreeSound(CGameSound*) {}                           // CAudioManager::FreeSound
void menu_links::PlaySound(CGameSound*) {}                           // CGameSound::Play once
void menu_links::SetMusic(int, const char*, int, int) {}             // CAudioManager::SetMusic
void menu_links::UpdateVolumes() {}                                  // CAudioManager::UpdateVolumes

// CEventDirector::StartEvent(event, car, none). Until the director runs the intros, the game is handed over
// as the intros end: the car in the player's hands and the chase view (the saved one when continuing).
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
