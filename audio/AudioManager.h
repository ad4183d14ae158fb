#pragma once
// The one audio object: the sound device and its listener, the table of every loaded sound and the file
// bytes of sounds read from the SD archive, the master and category volumes, pause and resume; and the
// ready-made pools of 3D sounds lent to cars and pedestrians near the camera, the four voices, the music
// slot and the two ambient tracks that cross-fade with the traffic density.

#include "audio/GameSound.h"
#include "platform/win32/Win32.h"

#include <cstdint>

class CStaticObject;
class CVehicle;

constexpr int kMaxSounds = 1024;
constexpr float kPoolMinDistance = 5.0f;
constexpr float kPoolMaxDistance = 50.0f;

struct SoundSlot {
    CGameSound* sound = nullptr;
    CStaticObject* owner = nullptr; // null while free
};

enum VoiceCategory : std::int32_t {
    VOICE_APPLAUSE = 0,
    VOICE_BOOING = 1,
    VOICE_CHEERING = 2,
    VOICE_POLICE_RADIO = 3,
};

constexpr int kCrySlots = 5;
constexpr int kImpactSlots = 20;
constexpr int kSkidSlots = 14;
constexpr int kHornSlots = 11;
constexpr int kPoliceHornFirst = 9;
constexpr int kEngineKinds = 8;
constexpr int kEnginesPerKind = 10;
constexpr int kAmbientListSize = 32;
constexpr int kAmbientNameSize = 255;
constexpr const char kAmbientDataFile[] = "Data/Audio/AmbTrks/AmbientData.obj";

enum AmbientList : std::int32_t { AMBIENT_BUSY = 0, AMBIENT_QUIET = 1 };

class CAudioManager {
public:
    CSoundDevice* device = nullptr; // DirectSound with its listener and the DirectMusic performance
    float listenerPosition[3] = {};
    CGameSound* sounds[kMaxSounds] = {};
    std::int32_t soundCount = 0;
    SoundData soundData[kMaxSounds];
    CGameSound* voices[4] = {};
    std::int32_t voiceVariants[4] = {};
    std::int32_t paused = 0;

    SoundSlot maleCries[kCrySlots];
    SoundSlot femaleCries[kCrySlots];
    SoundSlot impacts[kImpactSlots];
    SoundSlot skids[kSkidSlots];
    SoundSlot horns[kHornSlots];
    SoundSlot engines[kEngineKinds][kEnginesPerKind];
    std::int32_t cryIndex = 0, impactIndex = 0, skidIndex = 0, hornIndex = 0, policeHornIndex = kPoliceHornFirst;
    std::int32_t musicOn = 0;
    CGameSound* music = nullptr;
    std::int32_t ambienceOn = 1;
    CGameSound* ambientSounds[2] = {};
    float ambientVolumes[2] = {};
    std::int32_t ambientCounts[2][2] = {}; // [list][day 0, night 1]
    char ambientNames[2][2][kAmbientListSize][kAmbientNameSize] = {};

    // The camera fade's level, 0..100, multiplied into every volume under the player's master level, so a
    // fade never changes the level Game.ini keeps.
    std::int32_t fadeLevel = 100;

    HRESULT Init(HWND window);
    CGameSound* LoadSound(const char* name, GameSoundType type, float minDistance, float maxDistance);
    void FreeSound(CGameSound** sound);
    SoundData* AllocSoundData();
    void Update();
    void PauseAll();
    void ResumeAll();
    void SetListenerOrientation(const float* front, const float* top);
    void SetListenerPosition(const float* position);
    void SetListenerVelocity(const float* velocity);
    void SetMasterVolume(float level);
    void UpdateVolumes();
    void Compact();
    void Release();

    // Pools.
    void LoadSoundBanks();
    void FreeSoundBanks();
    void PlayCry(int sex, CStaticObject* pedestrian);
    void PlayImpact(float volume, CStaticObject* car);
    CGameSound* PlaySkid(CVehicle* car);
    CGameSound* PlayHorn(CVehicle* car);
    CGameSound* TakeEngineSound(int kind, CVehicle* car);
    void ReleaseEngineSound(int kind, CVehicle* car);
    void ReleaseImpactSounds(CStaticObject* owner);
    void ReleaseSkidSounds(CVehicle* car);
    void ReleaseHornSounds(CVehicle* car);
    void ReleaseCrySounds(int sex, CStaticObject* pedestrian);
    void UpdatePools();
    void StopAll();

    // Voices.
    void InitVoices();
    void PlayVoice(int category, int start);
    void SetVoiceVolume(int category, float percent);
    void UpdateVoices();
    void FreeVoices();

    // Music and ambience.
    void SetMusic(int on, const char* name, int loop, float volume);
    void UpdateMusic();
    void LoadAmbientData();
    void SetAmbience(int on);
    void StartAmbientTrack(int list, int slot);
    void UpdateAmbience();

private:
    // Names whose load failed, each reported once.
    static constexpr int kMaxReportedFailures = 256;
    char reportedFailures_[kMaxReportedFailures][kSoundNameSize] = {};
    int reportedFailureCount_ = 0;
    int ReportLoadFailure(const char* name);
    void FreeSlot(SoundSlot& slot);
    void ClearPoolIndexes();
};

extern CAudioManager g_AudioManager;

// Weight of a track by the traffic density: 0 up to 0.25, rising linearly to 1 at 0.75.
float AmbientRamp(float density);

// What the audio asks of the others (audio/AudioManagerLinks.cpp).
// The traffic density 0..1 at a point (the vehicle manager's density map).
float AudioTrafficDensity(const float* point);
// The current camera's eye; 0 without a camera.
int AudioCameraEye(float* eye);
// 1 while the game menu is open.
int AudioMenuOpen();
// 1 at night: the sky's sun factor is exactly 0.
int AudioIsNight();
