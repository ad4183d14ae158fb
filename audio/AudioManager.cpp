/*
 * Owns the sound device and a packed table of loaded sounds, and runs the audio from start to
 * shutdown. Init must create the device before LoadSound can add to the table, and FreeSound takes
 * a sound out once its last reference goes. Update runs once the game clock moves and hands over
 * in turn to voices, pools, music and ambience, which load and free their sounds through the same
 * two calls. The g_Audio switch, the device pointer and the paused flag gate most of the methods,
 * so with sound off the calls simply do nothing.
 */
#include "audio/AudioManager.h"

#include "engine/Config.h"
#include "engine/DebugLog.h"
#include "engine/FileManager.h"
#include "game/GameTimer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

CAudioManager g_AudioManager;

namespace {
// An archived sound larger than this is refused instead of read into memory.
constexpr std::uint32_t kMaxSoundFileSize = 64u << 20;
// Listener coordinate on each axis until the camera sets a real one, far beyond the 50 units at
// which pool sounds are given up.
constexpr float kFarAway = 1e6f;
} // namespace

// With g_Audio off this reports success and leaves device null. On failure it clears g_Audio,
// which turns later calls into no-ops. The table is emptied before LoadSoundBanks because that
// call appends to it.
HRESULT CAudioManager::Init(HWND)
{
    if (!g_Audio)
        return 0;
    device = CSoundDevice::Create();
    if (!device) {
        // No sound device is no reason to stop the game: it runs silent.
        WriteDebugLog("Sound error!");
        ShowMessageBox("DirectSoundCreate8() failed!", "Sound error!", MB_ICONWARNING);
        g_Audio = 0;
        return E_FAIL;
    }
    device->SetListenerPosition(kFarAway, kFarAway, kFarAway, DS3D_DEFERRED);
    device->SetListenerVelocity(0.0f, 0.0f, 0.0f, DS3D_DEFERRED);
    device->SetDopplerFactor(1.0f, DS3D_DEFERRED);
    std::fill(std::begin(sounds), std::end(sounds), nullptr);
    soundCount = 0;
    LoadAmbientData();
    InitVoices();
    LoadSoundBanks();
    paused = 0;
    return 0;
}

// Returns 1 the first time a name fails and 0 afterwards, so LoadSound logs a missing file once
// even if it is asked for every frame.
int CAudioManager::ReportLoadFailure(const char* name)
{
    for (int i = 0; i < reportedFailureCount_; ++i)
        if (std::strcmp(reportedFailures_[i], name) == 0)
            return 0;
    // Past the list, later failures go unreported rather than repeating every frame.
    if (reportedFailureCount_ >= kMaxReportedFailures)
        return 0;
    // Copying one byte less than the row size keeps the terminator, as the rows start zeroed.
    std::strncpy(reportedFailures_[reportedFailureCount_], name, kSoundNameSize - 1);
    ++reportedFailureCount_;
    return 1;
}

// Returns null on any failure. A shared stereo sound is handed out again with one more reference,
// so each load needs its own FreeSound. A 3D sound gets a new object every time but reuses archive
// bytes already in memory, which lets ten engine slots play one file independently. Other types
// are always loaded afresh.
CGameSound* CAudioManager::LoadSound(const char* name, GameSoundType type, float minDistance, float maxDistance)
{
    if (!g_Audio || !device || !name || soundCount >= kMaxSounds)
        return nullptr;

    SoundData* data = nullptr;
    CSoundSegment* segment = nullptr;
    if (type == SOUND_STEREO_SHARED) {
        for (int i = 0; i < soundCount; ++i)
            if (sounds[i]->type == SOUND_STEREO_SHARED && std::strcmp(sounds[i]->name, name) == 0) {
                ++sounds[i]->refs;
                return sounds[i];
            }
    } else if (type == SOUND_3D) {
        for (int i = 0; i < soundCount && !data; ++i)
            if (sounds[i]->soundData && std::strcmp(sounds[i]->name, name) == 0)
                data = sounds[i]->soundData;
        if (data) {
            segment = device->LoadSegmentFromMemory(data->data, static_cast<std::size_t>(data->size));
            if (!segment)
                return nullptr; // the bytes were read before and failed then too
        }
    }

    if (!segment) {
        // A loose file wins over the archive. It is opened only to learn whether it exists, then
        // closed so the device can load it by name.
        const FileHandle loose = g_Files.Open(name, kFileKindBinary);
        if (loose != -1) {
            g_Files.Close(loose);
            segment = device->LoadSegmentFromFile(name);
            if (!segment) {
                if (ReportLoadFailure(name)) {
                    WriteDebugLogText("Couldn't load sound file! (2) %s", name);
                    if (g_DebugOut)
                        ShowMessageBox(name, "Couldn't load sound file! (2)", MB_OK);
                }
                return nullptr;
            }
        } else {
            std::uint32_t size = 0;
            const FileHandle archived = g_Files.Open(name, kFileKindSound, &size);
            if (archived == -1) {
                if (ReportLoadFailure(name)) {
                    WriteDebugLogText("Couldn't load sound file! (1) %s", name);
                    if (g_DebugOut)
                        ShowMessageBox(name, "Couldn't load sound file! (1)", MB_OK);
                }
                return nullptr;
            }
            // An empty or oversized file, or a full data table, leaves data null and ends in the
            // failure branch below.
            data = size > 0 && size <= kMaxSoundFileSize ? AllocSoundData() : nullptr;
            if (data) {
                data->data = new std::uint8_t[size];
                data->size = static_cast<std::int32_t>(size);
                if (g_Files.Read(data->data, 1, size, archived) != size) {
                    delete[] data->data;
                    data->data = nullptr;
                    data = nullptr;
                }
            }
            g_Files.Close(archived);
            if (data) {
                const std::int32_t logged = data->size;
                WriteDebugLog("FileSize: %d", &logged);
                segment = device->LoadSegmentFromMemory(data->data, size);
            }
            if (!segment) {
                if (data) {
                    // A null data pointer is what marks a slot free, so clearing it here gives the
                    // slot back to AllocSoundData.
                    delete[] data->data;
                    data->data = nullptr;
                }
                if (ReportLoadFailure(name)) {
                    WriteDebugLogText("Couldn't load sound file! (2) %s", name);
                    if (g_DebugOut)
                        ShowMessageBox(name, "Couldn't load sound file! (2)", MB_OK);
                }
                return nullptr;
            }
        }
    }

    WriteDebugLog("GameMusic_Loader OK!");
    segment->name = name;
    CGameSound* sound = new CGameSound(name, segment, data, type, minDistance, maxDistance);
    sounds[soundCount++] = sound;
    WriteDebugLog("CGameSound OK!");
    return sound;
}

// Clears the caller's pointer first, whether or not other references remain. The object is deleted
// only when ReleaseSound reports none left.
void CAudioManager::FreeSound(CGameSound** sound)
{
    if (!sound)
        return;
    CGameSound* s = *sound;
    *sound = nullptr;
    if (!s)
        return;
    if (s->ReleaseSound() > 0)
        return;
    for (int i = 0; i < soundCount; ++i)
        if (sounds[i] == s) {
            // Closes the gap so that indexes 0 to soundCount - 1 stay filled, as the loops over
            // the table expect. With 5 sounds and i = 1, three pointers move down.
            std::memmove(&sounds[i], &sounds[i + 1], sizeof(sounds[0]) * static_cast<std::size_t>(soundCount - i - 1));
            sounds[--soundCount] = nullptr;
            break;
        }
    delete s;
}

// Finds a slot without bytes but does not reserve it: it stays free until the caller sets data.
SoundData* CAudioManager::AllocSoundData()
{
    for (SoundData& d : soundData)
        if (!d.data) {
            d.size = 0;
            d.refs = 0;
            return &d;
        }
    return nullptr;
}

void CAudioManager::Update()
{
    // A frame time of exactly 0 means game time stands still, so nothing is moved, started or
    // freed.
    if (!g_Audio || !device || paused || g_GameTimer.frameTime == 0.0f)
        return;
    device->CommitDeferredSettings();
    UpdateVoices();
    UpdatePools();
    UpdateMusic();
    UpdateAmbience();
}

void CAudioManager::PauseAll()
{
    if (!g_Audio || paused)
        return;
    for (int i = 0; i < soundCount; ++i)
        sounds[i]->Pause();
    // Also makes Update and the listener setters return early until ResumeAll.
    paused = 1;
}

void CAudioManager::ResumeAll()
{
    if (!g_Audio || !paused)
        return;
    for (int i = 0; i < soundCount; ++i)
        sounds[i]->Resume();
    paused = 0;
}

void CAudioManager::SetListenerOrientation(const float* front, const float* top)
{
    if (!g_Audio || !device || paused)
        return;
    device->SetListenerOrientation({front[0], front[1], front[2]}, {top[0], top[1], top[2]}, DS3D_IMMEDIATE);
}

void CAudioManager::SetListenerPosition(const float* position)
{
    if (!g_Audio || !device || paused)
        return;
    std::copy(position, position + 3, listenerPosition);
    device->SetListenerPosition(position[0], position[1], position[2], DS3D_IMMEDIATE);
}

void CAudioManager::SetListenerVelocity(const float* velocity)
{
    if (!g_Audio || !device || paused)
        return;
    device->SetListenerVelocity(velocity[0], velocity[1], velocity[2], DS3D_IMMEDIATE);
}

void CAudioManager::SetMasterVolume(float level)
{
    // Fractions are cut before clamping: 99.9 gives 99 and 150 gives 100.
    fadeLevel = std::clamp(static_cast<int>(std::trunc(level)), 0, 100);
    UpdateVolumes();
}

void CAudioManager::UpdateVolumes()
{
    if (!g_Audio)
        return;
    for (int i = 0; i < soundCount; ++i)
        sounds[i]->UpdateVolume();
}

void CAudioManager::Compact()
{
    if (g_Audio && device)
        device->Compact();
}

// Named owners let go first, so whatever is still in the table afterwards is a leak worth logging.
// The device goes last, after the sounds made from it.
void CAudioManager::Release()
{
    if (!g_Audio || !device)
        return;
    WriteDebugLog("");
    WriteDebugLog("CAudioManager::Release() start...");
    FreeSound(&music);
    musicOn = 0;
    FreeSound(&ambientSounds[0]);
    FreeSound(&ambientSounds[1]);
    FreeVoices();
    FreeSoundBanks();
    while (soundCount > 0) {
        WriteDebugLogText("\tSound lost! (Name: %s)", sounds[0]->name);
        // A copy is passed because FreeSound nulls the pointer it is given. Passing the table
        // entry itself would hide the sound from the search, and soundCount would never fall.
        CGameSound* lost = sounds[0];
        // Every reference goes: nobody is left to free the rest.
        lost->refs = 1;
        FreeSound(&lost);
    }
    device->CloseDown();
    delete device;
    device = nullptr;
    WriteDebugLog("CAudioManager::Release() done!");
    WriteDebugLog("");
}
