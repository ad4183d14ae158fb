// The HUD's calls into components that join later: the race record and the vehicle manager's lists, the
// event director, the sounds (the audio manager), the waiting passenger, the car damage, the info screens and the menu's
// hider picture. Each is called from here only, so the component fills in its line when it lands; until
// then each reports that nothing is there.

#include "interface/HUD.h"
#include "world/InfoScreen.h"

#include "actors/Vehicle.h"
#include "audio/AudioManager.h"
#include "engine/App.h"
#include "engine/D3DRender.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "interface/GameMenu.h"

bool CHUD::ReadRace(RaceView*) { return false; }                // g_RaceInfo, CVehicleManager raceRoute / raceRunning
int CHUD::RaceParticipants(CVehicle**, int) { return 0; }       // CVehicleManager participants
void CHUD::FinishRace() {}                                      // CVehicleManager::FinishRace
int CHUD::PoliceCars(CVehicle**, int) { return 0; }             // CVehicleManager car list, ROLE_POLICE
int CHUD::DirectorEvent() { return kEventNone; }                // g_Director's running event
// CEventDirector::StartEvent. Until the director runs its exit sequence, the exit saves and returns to the
// menu's main screen at once.
void CHUD::StartDirectorEvent(int event, CVehicle*)
{
    if (event != kEventExit)
        return;
    g_Game.SaveGame();
    g_InGame = 0;
    g_GameTimer.Resume(); // the pause bar stopped the clock; the menu runs on it
    g_Menu.continueButton.enabled = 1;
    g_Menu.ShowMenu(MENU_MAIN);
}
CGameSound* CHUD::LoadSound(const char* name) { return g_AudioManager.LoadSound(name, SOUND_STEREO_SHARED, 1, 10); }
void CHUD::FreeSound(CGameSound* sound) { g_AudioManager.FreeSound(&sound); }
void CHUD::PlaySound(CGameSound* sound)
{
    if (sound)
        sound->Play(0);
}
void CHUD::RestartApplause()
{
    g_AudioManager.PlayVoice(VOICE_APPLAUSE, 0);
    g_AudioManager.PlayVoice(VOICE_APPLAUSE, 1);
}
bool CHUD::PassengerPosition(D3DXVECTOR3*) { return false; }    // g_TaxiJob.passenger's position
bool CHUD::PassengerKnockedDown() { return false; }             // g_TaxiJob.passenger in its ragdoll
void CHUD::DeclinePassenger() {}                                // g_TaxiJob.passenger's offer timer := -4 s
float CHUD::BodyDeformation(CVehicle* car) { return car ? car->GetDeformation() : 0.0f; }
float CHUD::OverallDamage(CVehicle* car) { return car ? car->GetDamage() : 0.0f; }
void CHUD::RenderInfoScreens() { g_InfoScreenManager.Render(); }
// The menu loads the hider picture; until it does the bar darkens the screen untextured.
int CHUD::BackHiderTexture()
{
    return g_Render.textures.FindTexture("Data/Interface/GameMenu/Backgrounds/BackHider.dds");
}
