#pragma once
// One loaded sound: a wave segment on an audio path of its own, stereo or positioned in 3D. Only the audio
// manager creates and deletes it; its users play, stop, move it and change its volume and pitch.

#include "platform/sound/Sound.h"

#include <cstdint>

enum GameSoundType : std::int32_t {
    SOUND_STEREO_SHARED = 0, // effects level; one object per name, shared by reference count
    SOUND_STEREO_MUSIC = 1,  // music level; a new object on every load
    SOUND_3D = 2,            // effects level; a new object per load that may share the file bytes
};

constexpr int kSoundNameSize = 256;

// The file bytes of a sound read from the SD archive, shared by every sound made from them.
struct SoundData {
    std::uint8_t* data = nullptr; // null when the record is free
    std::int32_t size = 0;
    std::int32_t refs = 0;
};

// The attenuation in hundredths of a decibel for percent p of category level c under master level m
// (0 at full level, -5000 at 0 %); p outside 0..100 counts as its nearest end.
LONG SoundAttenuation(float percent, int categoryLevel, float masterLevel);

class CGameSound {
public:
    char name[kSoundNameSize] = {};
    GameSoundType type = SOUND_STEREO_SHARED;
    std::int32_t repeats = 0;
    std::int32_t paused = 0;
    std::uint32_t startStamp = 0; // monotonic millisecond clock of the last play or resume
    std::int32_t keptPosition = 0;
    std::uint32_t baseFrequency = 0;
    float volumePercent = 0.0f;
    float minDistance = 0.0f, maxDistance = 0.0f;
    SoundData* soundData = nullptr;
    std::int32_t refs = 0;
    CSoundSegment* segment = nullptr;
    CSoundSegmentState* segmentState = nullptr;
    CSoundPath* audioPath = nullptr;
    CSoundPath* buffer = nullptr;   // the path's sound buffer
    CSoundPath* buffer3D = nullptr; // the path's 3D buffer, type 2 only

    CGameSound(const char* soundName, CSoundSegment* soundSegment, SoundData* data, GameSoundType soundType,
               float minimumDistance, float maximumDistance);
    CGameSound(const CGameSound&) = delete;
    CGameSound& operator=(const CGameSound&) = delete;

    void CreatePath();
    void Play(int loop);
    void Stop();
    void Pause();
    void Resume();
    int IsPlaying();
    std::int32_t GetPlayPosition();
    void SetPosition(const float* position);
    void SetVelocity(const float* velocity);
    void SetFrequency(std::uint32_t hertz);
    void SetVolume(float percent);
    void UpdateVolume() { SetVolume(volumePercent); }
    // One reference less; at the last one the sound's objects are released and the bytes given back.
    // Returns the references left.
    int ReleaseSound();

    // The clock the 0.25 s start grace measures against: the millisecond timer, which never goes back
    // when a profile restores the game's clocks.
    static std::uint32_t Clock();
};
