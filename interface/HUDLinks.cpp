// The HUD's calls into components that join later: the race record and the vehicle manager's lists, the
// event director, the sounds (the audio manager), the waiting passenger, the car damage, the info screens and the menu's
// hider picture. Each is called from here only, so the component fills in its line when it lands; until
// then each reports that nothing is there.

#include "interface/HUD.h"
#include "world/InfoScreen.h"

#include "actors/RaceInfo.h"
#include "actors/VehicleManager.h"
#include "audio/AudioManager.h"
#include "engine/D3DRender.h"
#include "game/EventDirector.h"

#include <algorithm>

bool CHUD::ReadRace(RaceView* out)
{
    const CVehicleManager& m = g_VehicleManager;
    if (m.raceRouteCount <= 0)
        return false;
    out->offered = !m.raceRunning;
    out->running = m.raceRunning;
    out->timed = g_RaceInfo.timed;
    out->elapsed = g_RaceInfo.elapsed;
    out->targetTimes[0] = g_RaceInfo.targetTime1;
    out->targetTimes[1] = g_RaceInfo.targetTime2;
    out->targetTimes[2] = g_RaceInfo.targetTime3;
    out->routeLength = g_RaceInfo.routeLength;
    out->racerCount = g_RaceInfo.racerCount;
    out->start = m.raceRoute[0];
    out->finish = m.raceRoute[m.raceRouteCount - 1];
    return true;
}
int CHUD::RaceParticipants(CVehicle** out, int capacity)
{
    const int n = std::min({g_RaceInfo.participantCount, capacity, kMaxRaceParticipants});
    int k = 0;
    for (int i = 0; i < n; ++i)
        if (g_VehicleManager.participants[i])
            out[k++] = g_VehicleManager.participants[i];
    return k;
}
void CHUD::FinishRace() { g_VehicleManager.FinishRace(); }
int CHUD::PoliceCars(CVehicle**, int) { return 0; }             // CVehicleManager car list, ROLE_POLICE
int CHUD::DirectorEvent() { return g_Director.event; }
void CHUD::StartDirectorEvent(int event, CVehicle* car) { g_Director.StartEvent(event, car, nullptr); }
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
float CHUD::BodyDeformation(CVehicle*) { return 0.0f; }         // CVehicle body deformation
float CHUD::OverallDamage(CVehicle*) { return 0.0f; }           // CVehicle::GetDamage
void CHUD::RenderInfoScreens() { g_InfoScreenManager.Render(); }
// The menu loads the hider picture; until it does the bar darkens the screen untextured.
int CHUD::BackHiderTexture()
{
    return g_Render.textures.FindTexture("Data/Interface/GameMenu/Backgrounds/BackHider.dds");
}
