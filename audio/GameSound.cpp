/*
 * Wraps one sound segment and the audio path it plays on, and turns play, pause, placement and
 * volume requests into calls on the shared device. The constructor builds the path through
 * CreatePath; Play and Resume then store the current playback in segmentState, which IsPlaying and
 * GetPlayPosition read and which Pause and Stop clear. Play does nothing without a device, segment
 * and path, so an object whose path could not be made can still be held. ReleaseSound counts
 * references down and gives up the path, segment and file bytes at zero.
 */
#include "audio/GameSound.h"

#include "audio/AudioManager.h"
#include "engine/Config.h"
#include "engine/DebugLog.h"
#include "platform/timer/Timer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {
constexpr std::uint32_t kStartGraceMs = 250;
constexpr LONG kSilent = -5000;
constexpr DWORD kPathChannels = 64;
constexpr float kFarAway = -1e6f;

CSoundDevice* Device() { return g_AudioManager.device; }
} // namespace

LONG SoundAttenuation(float percent, int categoryLevel, float masterLevel)
{
    const float p = std::clamp(percent, 0.0f, 100.0f);
    // Percent, category and master each run to 100, so dividing by 10000 makes their product one
    // percentage, mapped linearly to -5000..0. With p 100, category 80 and master 50 it is 40, and
    // (100 - 40) * -50 gives -3000. Only p is clamped; the levels must already lie in 0..100.
    return static_cast<LONG>((100.0f - p / 10000.0f * static_cast<float>(categoryLevel) * masterLevel) * -50.0f);
}

std::uint32_t CGameSound::Clock() { return timeGetTime(); }

CGameSound::CGameSound(const char* soundName, CSoundSegment* soundSegment, SoundData* data, GameSoundType soundType,
                       float minimumDistance, float maximumDistance)
    : type(soundType), minDistance(minimumDistance), maxDistance(maximumDistance), soundData(data),
      segment(soundSegment)
{
    // The array starts zeroed and the copy stops one byte short, so a name cut at 255 characters
    // is still terminated.
    std::strncpy(name, soundName ? soundName : "", kSoundNameSize - 1);
    if (soundData)
        ++soundData->refs;
    CreatePath();
    refs = 1;
    if (segment) {
        segment->SetLength(1);
        segment->SetStartPoint(0);
        segment->SetLoopPoints(0, 0);
    }
}

void CGameSound::CreatePath()
{
    CSoundDevice* device = Device();
    if (!device || !segment)
        return;
    audioPath = device->CreateStandardAudioPath(type == SOUND_3D ? DMUS_APATH_DYNAMIC_3D : DMUS_APATH_DYNAMIC_STEREO,
                                                kPathChannels, FALSE);
    if (!audioPath) {
        ShowMessageBox("SoundBuffer empty!", "CGameSound error!", MB_ICONWARNING);
        return;
    }
    audioPath->Download(segment);
    buffer = audioPath;
    baseFrequency = buffer->GetFrequency();
    SetVolume(100.0f);
    if (type == SOUND_3D) {
        buffer3D = audioPath;
        // Parks the sound a million units off on each axis until SetPosition gives it a place.
        // DS3D_DEFERRED holds the setting until deferred changes are committed, which this class
        // does not do itself.
        buffer3D->SetPosition(kFarAway, kFarAway, kFarAway, DS3D_DEFERRED);
        buffer3D->SetVelocity(0.0f, 0.0f, 0.0f, DS3D_DEFERRED);
        buffer3D->SetMinDistance(minDistance, DS3D_DEFERRED);
        buffer3D->SetMaxDistance(maxDistance, DS3D_DEFERRED);
        segment->clockTime = 1;
    }
    audioPath->Unload(segment);
}

void CGameSound::Play(int loop)
{
    CSoundDevice* device = Device();
    if (!device || !audioPath || !segment)
        return;
    // An idle path is inactive and holds no downloaded segment, so both steps come before each
    // start; Stop undoes them in reverse order.
    audioPath->Download(segment);
    audioPath->Activate(TRUE);
    repeats = loop ? -1 : 0;
    segment->SetRepeats(loop ? DMUS_SEG_REPEAT_INFINITE : 0);
    segment->SetLength(1);
    segment->SetStartPoint(0);
    segmentState = device->PlaySegmentEx(segment, audioPath);
    startStamp = Clock();
}

void CGameSound::Stop()
{
    CSoundDevice* device = Device();
    if (!device || !audioPath)
        return;
    device->StopEx(audioPath);
    segmentState = nullptr;
    audioPath->Activate(FALSE);
    audioPath->Unload(segment);
}

int CGameSound::IsPlaying()
{
    CSoundDevice* device = Device();
    if (!segmentState || !device)
        return 0;
    // The performance may not have started a fresh sound yet.
    if (Clock() - startStamp < kStartGraceMs)
        return 1;
    return device->IsPlaying(audioPath, segmentState) == S_OK ? 1 : 0;
}

void CGameSound::Pause()
{
    CSoundDevice* device = Device();
    if (paused || !device)
        return;
    if (Clock() - startStamp >= kStartGraceMs &&
        (!segmentState || device->IsPlaying(audioPath, segmentState) != S_OK))
        return;
    // Must precede the stop, since GetPlayPosition returns 0 once segmentState is null. The path
    // stays active and the segment downloaded, so Resume can start it directly.
    keptPosition = GetPlayPosition();
    device->StopEx(audioPath);
    segmentState = nullptr;
    paused = 1;
}

void CGameSound::Resume()
{
    CSoundDevice* device = Device();
    if (!paused || !device || !segment)
        return;
    paused = 0;
    // A kept position of 1500 gives start 1500 and length 1700; the next Play sets them back to 0
    // and 1.
    segment->SetLength(keptPosition + 200);
    segment->SetStartPoint(keptPosition);
    segmentState = device->PlaySegmentEx(segment, audioPath);
    startStamp = Clock();
    if (!segmentState)
        Stop();
}

std::int32_t CGameSound::GetPlayPosition()
{
    CSoundDevice* device = Device();
    if (!segmentState || !segment || !device)
        return 0;
    std::int64_t t = static_cast<std::int64_t>(device->GetTime()) - segmentState->startTime + segment->GetStartPoint();
    MUSIC_TIME loopStart = 0, loopEnd = 0;
    segment->GetLoopPoints(&loopStart, &loopEnd);
    if (loopEnd == 0)
        loopEnd = segment->GetLength();
    // Elapsed time keeps growing across repeats, so it is folded into the loop: with a loop of
    // 100..500, t 1250 becomes 100 + 1150 % 400 = 450. Requiring loopEnd > loopStart also keeps
    // the divisor above zero.
    if (repeats != 0 && loopEnd > loopStart && t >= loopEnd)
        t = loopStart + (t - loopStart) % (loopEnd - loopStart);
    return t > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(std::max<std::int64_t>(t, 0));
}

void CGameSound::SetPosition(const float* position)
{
    if (buffer3D)
        buffer3D->SetPosition(position[0], position[1], position[2], DS3D_DEFERRED);
}

void CGameSound::SetVelocity(const float* velocity)
{
    if (buffer3D)
        buffer3D->SetVelocity(velocity[0], velocity[1], velocity[2], DS3D_DEFERRED);
}

void CGameSound::SetFrequency(std::uint32_t hertz)
{
    if (buffer)
        buffer->SetFrequency(hertz);
}

void CGameSound::SetVolume(float percent)
{
    // Stored even without a buffer, so that UpdateVolume can apply it again after a level or the
    // fade changes.
    volumePercent = percent;
    if (!buffer)
        return;
    LONG attenuation = kSilent;
    const float master = static_cast<float>(g_MasterVolume) * static_cast<float>(g_AudioManager.fadeLevel) / 100.0f;
    if (type == SOUND_STEREO_MUSIC)
        attenuation = SoundAttenuation(percent, g_MusicVolume, master);
    else if (type == SOUND_STEREO_SHARED || type == SOUND_3D)
        attenuation = SoundAttenuation(percent, g_EffectsVolume, master);
    buffer->SetVolume(attenuation);
}

int CGameSound::ReleaseSound()
{
    CSoundDevice* device = Device();
    if (device && audioPath) {
        device->StopEx(audioPath);
        audioPath->Activate(FALSE);
        audioPath->Unload(segment);
    }
    segmentState = nullptr;
    refs = std::max(refs - 1, 0);
    if (refs > 0)
        return refs;
    WriteDebugLog("ReleaseSound() ...");
    WriteDebugLog(name);
    if (device) {
        device->ReleaseSegment(segment);
        if (audioPath)
            audioPath->Release();
    }
    segment = nullptr;
    // All three pointers name the same path object, so the single Release above covers them and
    // they must be cleared together.
    audioPath = buffer = buffer3D = nullptr;
    if (soundData) {
        soundData->refs = std::max(soundData->refs - 1, 0);
        if (soundData->refs == 0) {
            // Only the bytes are freed; the record itself stays with its owner, and its null data
            // marks it free for reuse.
            delete[] soundData->data;
            soundData->data = nullptr;
            soundData->size = 0;
        }
        soundData = nullptr;
    }
    WriteDebugLog("ReleaseSound() OK!");
    return 0;
}
