// The music slot with its random chain of tracks, and the two ambient tracks that cross-fade with the
// traffic density under the camera.

#include "audio/AudioManager.h"

#include "engine/Config.h"
#include "engine/FileManager.h"
#include "platform/timer/Timer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
constexpr int kMusicTracks = 8;
constexpr float kMusicChainVolume = 75.0f;
constexpr float kAmbientFullVolume = 75.0f;
constexpr float kMusicDucking = 25.0f;
constexpr int kAmbientLineSize = 255;

// The count a line holds at its value column; a short line counts 0.
int CountOnLine(const char* line)
{
    if (std::strlen(line) <= 32)
        return 0;
    const long n = std::strtol(line + 32, nullptr, 10);
    return n > 0 ? static_cast<int>(n < 1000000 ? n : 1000000) : 0;
}
} // namespace

float AmbientRamp(float density)
{
    if (density <= 0.25f)
        return 0.0f;
    if (density > 0.75f)
        return 1.0f;
    return (density - 0.25f) * 2.0f;
}

void CAudioManager::SetMusic(int on, const char* name, int loop, float volume)
{
    if (!g_Audio)
        return;
    musicOn = on;
    FreeSound(&music);
    if (!on || !name)
        return;
    music = LoadSound(name, SOUND_STEREO_MUSIC, 1.0f, 10.0f);
    if (music) {
        music->SetVolume(volume);
        music->Play(loop);
    }
}

void CAudioManager::UpdateMusic()
{
    if (!musicOn) {
        FreeSound(&music);
        return;
    }
    if (music && !music->IsPlaying())
        FreeSound(&music);
    if (music)
        return;
    std::srand(timeGetTime());
    char name[64];
    std::snprintf(name, sizeof(name), "Data/Audio/MusTrks/TrR%02d.wav", std::rand() % kMusicTracks + 1);
    music = LoadSound(name, SOUND_STEREO_MUSIC, 1.0f, 10.0f);
    if (music) {
        music->SetVolume(kMusicChainVolume);
        music->Play(0);
    }
}

void CAudioManager::LoadAmbientData()
{
    std::memset(ambientCounts, 0, sizeof(ambientCounts));
    std::memset(ambientNames, 0, sizeof(ambientNames));
    const FileHandle file = g_Files.Open(kAmbientDataFile, kFileKindObjects);
    if (file == -1)
        return;
    char line[kAmbientLineSize];
    bool more = true;
    // Each list: its day count on the fourth line of a four-line head, the names, then the night count on
    // one line and its names. Names past the table are read and dropped, since the next count follows them.
    for (int list = 0; list < 2 && more; ++list)
        for (int half = 0; half < 2 && more; ++half) {
            const int headLines = half == 0 ? 4 : 1;
            int count = 0;
            for (int i = 0; i < headLines && more; ++i) {
                more = g_Files.GetLine(line, kAmbientLineSize, file) == 1;
                if (more && i == headLines - 1)
                    count = CountOnLine(line);
            }
            for (int i = 0; i < count && more; ++i) {
                more = g_Files.GetLine(line, kAmbientLineSize, file) == 1;
                if (!more || i >= kAmbientListSize)
                    continue;
                std::memcpy(ambientNames[list][half][i], line, std::strlen(line) + 1); // GetLine keeps it below 255
                ambientCounts[list][half] = i + 1;
            }
        }
    g_Files.Close(file);
}

void CAudioManager::SetAmbience(int on)
{
    ambienceOn = on;
    if (!on) {
        FreeSound(&ambientSounds[0]);
        FreeSound(&ambientSounds[1]);
    }
}

void CAudioManager::StartAmbientTrack(int list, int slot)
{
    if (!g_Audio || paused || list < 0 || list > 1 || slot < 0 || slot > 1)
        return;
    FreeSound(&ambientSounds[slot]);
    const int night = AudioIsNight() ? 1 : 0;
    const int count = ambientCounts[list][night];
    if (count <= 0)
        return; // an empty list keeps its slot silent
    std::srand(timeGetTime());
    CGameSound* sound = LoadSound(ambientNames[list][night][std::rand() % count], SOUND_STEREO_MUSIC, 1.0f, 10.0f);
    ambientSounds[slot] = sound;
    if (sound) {
        sound->SetVolume(0.0f);
        sound->Play(0);
    }
}

void CAudioManager::UpdateAmbience()
{
    if (AudioMenuOpen() || !ambienceOn)
        return;
    float eye[3];
    if (!AudioCameraEye(eye))
        return;
    const float t = AudioTrafficDensity(eye);
    const float weights[2] = {AmbientRamp(t), AmbientRamp(1.0f - t)};
    for (int slot = 0; slot < 2; ++slot) {
        CGameSound*& sound = ambientSounds[slot];
        if (weights[slot] == 0.0f && sound)
            FreeSound(&sound);
        if (!sound && weights[slot] > 0.0f)
            StartAmbientTrack(slot, slot);
        ambientVolumes[slot] = weights[slot] * kAmbientFullVolume - kMusicDucking * static_cast<float>(musicOn);
        if (!sound)
            continue;
        if (sound->IsPlaying())
            sound->SetVolume(ambientVolumes[slot]);
        else
            FreeSound(&sound);
    }
}
