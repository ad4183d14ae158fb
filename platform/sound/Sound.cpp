/*
 * Implements the part of the sound layer that is the same for each backend: decoding waves into
 * 16-bit PCM, keeping the settings of paths and listener, and calling the virtual hooks that make
 * them heard. A loaded segment is played on an active path, and the returned state identifies that
 * play to IsPlaying. Deferred 3D settings wait behind pending flags until CommitDeferredSettings
 * or, for a path, its next play. The device lists its paths, so releasing a segment can detach it
 * from them first.
 */
#include "platform/sound/Sound.h"

#include "platform/Backend.h"
#include "platform/timer/Timer.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Longer waves than this are refused: ten minutes of stereo at 48 kHz.
constexpr std::uint64_t kMaxSamples = 10ull * 60 * 48000 * 2;

// libsndfile reading from a byte image.
struct MemoryFile {
    // Borrowed bytes: they must outlive the open libsndfile handle. The seek and read callbacks
    // keep the position within 0..size.
    const std::uint8_t* data;
    sf_count_t size;
    sf_count_t at;
};

sf_count_t MemLength(void* user) { return static_cast<MemoryFile*>(user)->size; }
sf_count_t MemSeek(sf_count_t offset, int whence, void* user)
{
    MemoryFile* f = static_cast<MemoryFile*>(user);
    sf_count_t to = offset;
    if (whence == SEEK_CUR)
        to = f->at + offset;
    else if (whence == SEEK_END)
        to = f->size + offset;
    // A refused seek leaves the position where it was; the exact end is allowed.
    if (to < 0 || to > f->size)
        return -1;
    f->at = to;
    return f->at;
}
sf_count_t MemRead(void* out, sf_count_t count, void* user)
{
    MemoryFile* f = static_cast<MemoryFile*>(user);
    // Reads near the end are cut short: with 10 bytes left, a request for 64 returns 10, and the
    // next returns 0.
    const sf_count_t n = std::max<sf_count_t>(0, std::min(count, f->size - f->at));
    std::memcpy(out, f->data + f->at, static_cast<std::size_t>(n));
    f->at += n;
    return n;
}
// Fills the write slot of the callback table; the files are opened for reading, so it accepts
// nothing.
sf_count_t MemWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t MemTell(void* user) { return static_cast<MemoryFile*>(user)->at; }

// Takes over the handle and closes it whether the wave is accepted or refused. A null handle, from
// a failed open, gives a null wave.
std::shared_ptr<SoundWave> Decode(SNDFILE* file, const SF_INFO& info)
{
    if (!file)
        return nullptr;
    std::shared_ptr<SoundWave> wave;
    if (info.channels >= 1 && info.channels <= 2 && info.samplerate >= 1000 && info.samplerate <= 192000) {
        wave = std::make_shared<SoundWave>();
        wave->channels = info.channels;
        wave->rate = info.samplerate;
        // Read in pieces: the frame count in the header is only a claim, and a cut file has fewer.
        constexpr sf_count_t kChunkFrames = 16384;
        std::vector<std::int16_t> chunk(static_cast<std::size_t>(kChunkFrames) * info.channels);
        for (;;) {
            // Counts frames, not samples, and converts whatever the file stores to 16 bits.
            const sf_count_t got = sf_readf_short(file, chunk.data(), kChunkFrames);
            if (got <= 0)
                break;
            // Checked before the insert, so the stored wave cannot pass the limit. The limit
            // counts samples over the channels, 57,600,000, so a mono wave may have twice as many
            // frames as a stereo one.
            if (wave->samples.size() + static_cast<std::size_t>(got) * info.channels > kMaxSamples) {
                wave = nullptr;
                break;
            }
            wave->samples.insert(wave->samples.end(), chunk.begin(), chunk.begin() + got * info.channels);
            if (got < kChunkFrames)
                break;
        }
        if (wave) {
            wave->frames = static_cast<std::uint32_t>(wave->samples.size() / static_cast<std::size_t>(info.channels));
            // A wave without a single frame is refused like an unreadable one.
            if (wave->frames == 0)
                wave = nullptr;
        }
    }
    sf_close(file);
    return wave;
}

} // namespace

float AttenuationToGain(LONG attenuation)
{
    const LONG a = std::clamp(attenuation, DSBVOLUME_MIN, DSBVOLUME_MAX);
    // Hundredths of a decibel divided by 100 and then by 20 give the exponent: -2000 is -20 dB, a
    // gain of 0.1. The minimum of -10000 gives 0.00001, not exactly zero.
    return std::pow(10.0f, static_cast<float>(a) / 2000.0f);
}

float FrequencyToPitch(DWORD frequency, DWORD baseFrequency)
{
    // The zero base check also guards the division below.
    if (frequency == DSBFREQUENCY_ORIGINAL || baseFrequency == 0)
        return 1.0f;
    const DWORD f = std::clamp(frequency, DSBFREQUENCY_MIN, DSBFREQUENCY_MAX);
    // 44100 Hz against a base of 22050 gives a pitch of 2.
    return static_cast<float>(f) / static_cast<float>(baseFrequency);
}

MUSIC_TIME SoundWave::Length() const
{
    // Widened to 64 bits first, since frames * 1000 passes 32 bits after 4,294,967 frames.
    return rate > 0 ? static_cast<MUSIC_TIME>(static_cast<std::uint64_t>(frames) * 1000 / rate) : 0;
}

// --- path ---------------------------------------------------------------------------------------------

HRESULT CSoundPath::Activate(BOOL on)
{
    active = on ? 1 : 0;
    // The segment and the state stay attached; PlaySegmentEx refuses the path until it is active
    // again.
    if (!active)
        device->StopVoice(this);
    return S_OK;
}

DWORD CSoundPath::GetFrequency() const { return frequency == DSBFREQUENCY_ORIGINAL ? baseFrequency : frequency; }

HRESULT CSoundPath::SetFrequency(DWORD hz)
{
    // The original-rate value is 0 and must bypass the clamp, which would turn it into 100 Hz.
    const DWORD f = hz == DSBFREQUENCY_ORIGINAL ? hz : std::clamp(hz, DSBFREQUENCY_MIN, DSBFREQUENCY_MAX);
    if (f == frequency)
        return S_OK; // the pools set every sound each frame; most stay as they were
    frequency = f;
    device->ApplyPitch(this);
    return S_OK;
}

HRESULT CSoundPath::SetVolume(LONG attenuation)
{
    // Clamping before the comparison lets a repeated out-of-range volume take the early return
    // too.
    const LONG v = std::clamp(attenuation, DSBVOLUME_MIN, DSBVOLUME_MAX);
    if (v == volume)
        return S_OK;
    volume = v;
    device->ApplyGain(this);
    return S_OK;
}

HRESULT CSoundPath::Set3D(DWORD apply)
{
    if (apply == DS3D_IMMEDIATE)
        device->Apply3D(this);
    else
        pending3D = 1;
    return S_OK;
}

HRESULT CSoundPath::SetPosition(float x, float y, float z, DWORD apply)
{
    if (!is3D)
        return E_FAIL;
    if (position.x == x && position.y == y && position.z == z)
        return S_OK;
    position = {x, y, z};
    return Set3D(apply);
}

HRESULT CSoundPath::SetVelocity(float x, float y, float z, DWORD apply)
{
    if (!is3D)
        return E_FAIL;
    if (velocity.x == x && velocity.y == y && velocity.z == z)
        return S_OK;
    velocity = {x, y, z};
    return Set3D(apply);
}

HRESULT CSoundPath::SetMinDistance(float d, DWORD apply)
{
    if (!is3D)
        return E_FAIL;
    minDistance = std::max(d, 0.0f);
    return Set3D(apply);
}

HRESULT CSoundPath::SetMaxDistance(float d, DWORD apply)
{
    if (!is3D)
        return E_FAIL;
    maxDistance = std::max(d, 0.0f);
    return Set3D(apply);
}

HRESULT CSoundPath::Download(CSoundSegment* s)
{
    if (!s)
        return E_FAIL;
    // Downloading the segment the path already holds does not raise its count again.
    if (segment != s) {
        segment = s;
        ++s->downloads;
    }
    return S_OK;
}

HRESULT CSoundPath::Unload(CSoundSegment* s)
{
    // Another segment than the one held leaves the path and both counts untouched.
    if (!s || segment != s)
        return S_FALSE;
    --s->downloads;
    segment = nullptr;
    return S_OK;
}

// Deletes the path, so the pointer must not be used afterwards.
void CSoundPath::Release() { device->DestroyPath(this); }

// --- device -------------------------------------------------------------------------------------------

CSoundDevice* CSoundDevice::Create(const SoundDeviceOptions& options)
{
    // A request for loopback goes to OpenAL even when the null backend is chosen, because it wants
    // rendered samples.
    if (GetAudioBackend() == AudioBackend::Null && !options.loopback)
        return CreateNullSoundDevice();
    return CreateOpenAlSoundDevice(options);
}

// Does not delete the paths. CloseDown does that, and it needs the backend's hooks, which are gone
// by the time this base destructor runs.
CSoundDevice::~CSoundDevice() = default;

void CSoundDevice::CloseDown()
{
    // DestroyPath takes the path out of the list, which is what ends the loop.
    while (!paths_.empty())
        DestroyPath(paths_.back());
}

void CSoundDevice::SetListenerPosition(float x, float y, float z, DWORD apply)
{
    listenerPosition_ = {x, y, z};
    listenerPending_ = 1;
    // The immediate route is a full commit, so it also sends out the settings that other calls had
    // deferred, those of the paths included.
    if (apply == DS3D_IMMEDIATE)
        CommitDeferredSettings();
}

void CSoundDevice::SetListenerVelocity(float x, float y, float z, DWORD apply)
{
    listenerVelocity_ = {x, y, z};
    listenerPending_ = 1;
    if (apply == DS3D_IMMEDIATE)
        CommitDeferredSettings();
}

void CSoundDevice::SetListenerOrientation(const SoundVector& front, const SoundVector& top, DWORD apply)
{
    listenerFront_ = front;
    listenerTop_ = top;
    listenerPending_ = 1;
    if (apply == DS3D_IMMEDIATE)
        CommitDeferredSettings();
}

void CSoundDevice::SetDopplerFactor(float factor, DWORD apply)
{
    doppler_ = std::clamp(factor, 0.0f, 10.0f);
    listenerPending_ = 1;
    if (apply == DS3D_IMMEDIATE)
        CommitDeferredSettings();
}

void CSoundDevice::CommitDeferredSettings()
{
    // Clearing the flags makes a second commit without new changes do nothing.
    if (listenerPending_) {
        ApplyListener();
        listenerPending_ = 0;
    }
    for (CSoundPath* path : paths_)
        if (path->pending3D) {
            Apply3D(path);
            path->pending3D = 0;
        }
}

CSoundSegment* CSoundDevice::LoadSegmentFromFile(const char* path)
{
    if (!path)
        return nullptr;
    // libsndfile wants the structure zeroed when opening for reading.
    SF_INFO info{};
    // Decode takes info by reference, so it sees the values sf_open fills in whatever the order in
    // which the arguments are evaluated.
    std::shared_ptr<SoundWave> wave = Decode(sf_open(path, SFM_READ, &info), info);
    if (!wave)
        return nullptr;
    CSoundSegment* segment = new CSoundSegment;
    segment->name = path;
    segment->wave = std::move(wave);
    return segment;
}

CSoundSegment* CSoundDevice::LoadSegmentFromMemory(const void* data, std::size_t size)
{
    if (!data || size == 0)
        return nullptr;
    // This local may serve as the callbacks' user data because Decode closes the handle before
    // returning. The samples are copied, so the caller can free its bytes afterwards.
    MemoryFile file{static_cast<const std::uint8_t*>(data), static_cast<sf_count_t>(size), 0};
    SF_VIRTUAL_IO io{&MemLength, &MemSeek, &MemRead, &MemWrite, &MemTell};
    SF_INFO info{};
    std::shared_ptr<SoundWave> wave = Decode(sf_open_virtual(&io, SFM_READ, &info, &file), info);
    if (!wave)
        return nullptr;
    CSoundSegment* segment = new CSoundSegment;
    segment->wave = std::move(wave);
    return segment;
}

void CSoundDevice::ReleaseSegment(CSoundSegment* segment)
{
    if (!segment)
        return;
    // Voices are stopped and paths detached before the buffer and the segment go, so no listed
    // path is left pointing at freed memory.
    for (CSoundPath* path : paths_)
        if (path->segment == segment) {
            StopVoice(path);
            path->Unload(segment);
        }
    DeleteSegmentBuffer(segment);
    delete segment;
}

CSoundPath* CSoundDevice::CreateStandardAudioPath(DWORD type, DWORD, BOOL activate)
{
    if (type != DMUS_APATH_DYNAMIC_3D && type != DMUS_APATH_DYNAMIC_STEREO)
        return nullptr;
    CSoundPath* path = new CSoundPath;
    path->device = this;
    path->is3D = type == DMUS_APATH_DYNAMIC_3D ? 1 : 0;
    path->active = activate ? 1 : 0;
    // Called once the device, 3D and active fields are set, so the backend can read them.
    NewVoice(path);
    paths_.push_back(path);
    return path;
}

void CSoundDevice::DestroyPath(CSoundPath* path)
{
    auto it = std::find(paths_.begin(), paths_.end(), path);
    if (it == paths_.end())
        return;
    // The backend's hooks run while the path is still whole; its segment, state and list entry
    // follow, and the path itself goes last.
    StopVoice(path);
    DeleteVoice(path);
    if (path->segment)
        path->Unload(path->segment);
    delete path->state;
    paths_.erase(it);
    delete path;
}

CSoundSegmentState* CSoundDevice::PlaySegmentEx(CSoundSegment* segment, CSoundPath* path)
{
    if (!segment || !path || !path->active || !segment->wave)
        return nullptr;
    // The old play ends before its segment and state are replaced.
    StopVoice(path);
    if (path->segment != segment)
        path->Download(segment);
    // Frees the previous play's state, so a pointer kept from it must not be read any more.
    delete path->state;
    path->state = new CSoundSegmentState;
    path->state->startTime = GetTime();
    path->startClock = timeGetTime();
    // Keeps the start within the wave: a start point of 5000 ms in a 3000 ms wave becomes 3000,
    // its end.
    path->startOffset = std::clamp(segment->startPoint, 0, segment->wave->Length());
    path->looping = segment->repeats == DMUS_SEG_REPEAT_INFINITE ? 1 : 0;
    // Deferred settings are applied before the voice starts, so the sound does not begin at an
    // outdated place.
    if (path->pending3D) {
        Apply3D(path);
        path->pending3D = 0;
    }
    StartVoice(path);
    if (recording_) {
        // Copies the values, so later changes to path or segment leave the record as it was.
        SoundPlayRecord r;
        r.name = segment->name;
        r.volume = path->volume;
        r.frequency = path->GetFrequency();
        r.loop = path->looping;
        r.is3D = path->is3D;
        r.position = path->position;
        record_.push_back(r);
    }
    return path->state;
}

void CSoundDevice::StopEx(CSoundPath* path)
{
    if (!path)
        return;
    // The segment stays downloaded, ready for another play.
    StopVoice(path);
    delete path->state;
    path->state = nullptr;
}

HRESULT CSoundDevice::IsPlaying(CSoundPath* path, const CSoundSegmentState* state)
{
    // Compares pointers without reading the state, so a state the path no longer holds counts as
    // ended.
    if (!path || !state || path->state != state)
        return S_FALSE;
    return VoicePlaying(path) ? S_OK : S_FALSE;
}

MUSIC_TIME CSoundDevice::GetTime() const { return static_cast<MUSIC_TIME>(timeGetTime()); }

MUSIC_TIME CSoundDevice::ClockPosition(const CSoundPath* path)
{
    // The unsigned difference stays right when the millisecond clock wraps. 500 ms at pitch 2
    // count as 1000 ms of the wave.
    const double heard = static_cast<double>(timeGetTime() - path->startClock) * path->voicePitch;
    // The cap fits a 32-bit MUSIC_TIME, so the conversion cannot overflow. For a loop the position
    // keeps growing past the wave's length.
    return static_cast<MUSIC_TIME>(std::min(path->startOffset + heard, 2.0e9));
}

bool CSoundDevice::ClockHeard(const CSoundPath* path)
{
    if (!path->segment || !path->segment->wave)
        return false;
    return path->looping || ClockPosition(path) < path->segment->wave->Length();
}

void CSoundDevice::RestartClock(CSoundPath* path)
{
    // Must come before the clock is reset and before voicePitch changes. After 1000 ms at pitch 1,
    // 500 ms at pitch 2 then give 2000; without the restart they would give 3000.
    path->startOffset = ClockPosition(path);
    path->startClock = timeGetTime();
}

void CSoundDevice::SetRecording(int on)
{
    recording_ = on;
    // Switching off discards the record, so it has to be read before that.
    if (!on)
        record_.clear();
}

// The default renders no frames; a backend that can mix into memory overrides it.
int CSoundDevice::RenderSamples(float*, int) { return 0; }
