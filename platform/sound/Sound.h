#pragma once
// DirectSound 8 and DirectMusic as the game uses them: one device with its 3D listener, wave segments loaded
// from a file or from bytes in memory, audio paths (stereo or 3D) that carry one sound each, and secondary-
// segment playing. Above this layer the Windows conventions hold: left-handed positions, volumes as
// attenuation in hundredths of a decibel, frequencies in hertz. Backends: OpenAL Soft and a null one that
// keeps the state and plays nothing (CORVANTA_AUDIO).

#include "platform/win32/Win32.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using MUSIC_TIME = std::int32_t; // milliseconds of the wave at its own rate

constexpr HRESULT DMUS_S_PARTIALLOAD = 0x08781091;

constexpr LONG DSBVOLUME_MIN = -10000;
constexpr LONG DSBVOLUME_MAX = 0;
constexpr DWORD DSBFREQUENCY_ORIGINAL = 0;
constexpr DWORD DSBFREQUENCY_MIN = 100;
constexpr DWORD DSBFREQUENCY_MAX = 200000;
constexpr DWORD DS3D_IMMEDIATE = 0;
constexpr DWORD DS3D_DEFERRED = 1;
constexpr DWORD DMUS_APATH_DYNAMIC_3D = 6;
constexpr DWORD DMUS_APATH_DYNAMIC_STEREO = 8;
constexpr DWORD DMUS_SEG_REPEAT_INFINITE = 0xFFFFFFFFu;

struct SoundVector {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

// The mapping every backend applies: attenuation (clamped to -10000..0) to linear gain, and a frequency
// against the path's base rate to a pitch factor (0 is the original rate).
float AttenuationToGain(LONG attenuation);
float FrequencyToPitch(DWORD frequency, DWORD baseFrequency);

// Decoded PCM, 16-bit interleaved.
struct SoundWave {
    std::vector<std::int16_t> samples;
    int channels = 0;
    int rate = 0;
    std::uint32_t frames = 0;
    MUSIC_TIME Length() const;
};

// IDirectMusicSegment8: a wave and its playing settings.
class CSoundSegment {
public:
    std::string name; // the file it came from, or empty for bytes in memory
    std::shared_ptr<const SoundWave> wave;
    DWORD repeats = 0;
    MUSIC_TIME length = 1;
    MUSIC_TIME startPoint = 0;
    MUSIC_TIME loopStart = 0, loopEnd = 0;
    int clockTime = 0; // wave tracks in clock time
    // Paths the segment is downloaded to.
    int downloads = 0;
    void* backendBuffer = nullptr; // the backend's copy of the samples, made on first play
    DWORD backendBufferId = 0;

    void SetRepeats(DWORD value) { repeats = value; }
    DWORD GetRepeats() const { return repeats; }
    void SetLength(MUSIC_TIME value) { length = value; }
    MUSIC_TIME GetLength() const { return length; }
    void SetStartPoint(MUSIC_TIME value) { startPoint = value; }
    MUSIC_TIME GetStartPoint() const { return startPoint; }
    void SetLoopPoints(MUSIC_TIME start, MUSIC_TIME end)
    {
        loopStart = start;
        loopEnd = end;
    }
    void GetLoopPoints(MUSIC_TIME* start, MUSIC_TIME* end) const
    {
        *start = loopStart;
        *end = loopEnd;
    }
};

// IDirectMusicSegmentState8: one playing of a segment.
struct CSoundSegmentState {
    MUSIC_TIME startTime = 0;
};

class CSoundDevice;

// IDirectMusicAudioPath8 with its IDirectSoundBuffer8 and, on a 3D path, its IDirectSound3DBuffer.
class CSoundPath {
public:
    CSoundDevice* device = nullptr;
    int is3D = 0;
    int active = 0;
    CSoundSegment* segment = nullptr; // downloaded
    CSoundSegmentState* state = nullptr;
    DWORD baseFrequency = 22050;
    DWORD frequency = 0; // 0: the original rate
    LONG volume = 0;
    SoundVector position, velocity;
    float minDistance = 1.0f, maxDistance = 1e9f;
    int pending3D = 0; // deferred 3D settings not committed yet
    int voice = -1;    // the backend's source
    DWORD startClock = 0;  // device clock at the start of the current play
    MUSIC_TIME startOffset = 0;
    int looping = 0;
    float voicePitch = 1.0f;
    int clockPlaying = 0; // started, and neither stopped nor run out by the game's clock
    DWORD boundBuffer = 0;

    HRESULT Activate(BOOL on);
    // The buffer: frequency in hertz, volume in hundredths of a decibel.
    DWORD GetFrequency() const;
    HRESULT SetFrequency(DWORD hz);
    HRESULT SetVolume(LONG attenuation);
    // The 3D buffer (E_FAIL on a stereo path).
    HRESULT SetPosition(float x, float y, float z, DWORD apply);
    HRESULT SetVelocity(float x, float y, float z, DWORD apply);
    HRESULT SetMinDistance(float d, DWORD apply);
    HRESULT SetMaxDistance(float d, DWORD apply);
    HRESULT Download(CSoundSegment* s);
    HRESULT Unload(CSoundSegment* s);
    void Release();

private:
    HRESULT Set3D(DWORD apply);
};

// One call the null backend was asked to make heard, kept while a test asks for the record.
struct SoundPlayRecord {
    std::string name;
    LONG volume = 0;
    DWORD frequency = 0;
    int loop = 0;
    int is3D = 0;
    SoundVector position;
};

struct SoundDeviceOptions {
    // OpenAL only: render into memory through the loopback device instead of a sound card.
    int loopback = 0;
    int loopbackRate = 22050;
};

// IDirectSound8, its primary buffer's listener, and the DirectMusic loader and performance.
class CSoundDevice {
public:
    virtual ~CSoundDevice();
    // The backend CORVANTA_AUDIO names; null when no device opens (DirectSoundCreate8 failing).
    static CSoundDevice* Create(const SoundDeviceOptions& options = {});

    // Listener.
    void SetListenerPosition(float x, float y, float z, DWORD apply);
    void SetListenerVelocity(float x, float y, float z, DWORD apply);
    void SetListenerOrientation(const SoundVector& front, const SoundVector& top, DWORD apply);
    void SetDopplerFactor(float factor, DWORD apply);
    void CommitDeferredSettings();
    void Compact() {}

    // Loader: a wave file by name, or a whole file image in memory (copied). Null on a file that is not a
    // readable sound.
    CSoundSegment* LoadSegmentFromFile(const char* path);
    CSoundSegment* LoadSegmentFromMemory(const void* data, std::size_t size);
    void ReleaseSegment(CSoundSegment* segment);

    // Performance.
    CSoundPath* CreateStandardAudioPath(DWORD type, DWORD channels, BOOL activate);
    CSoundSegmentState* PlaySegmentEx(CSoundSegment* segment, CSoundPath* path);
    void StopEx(CSoundPath* path);
    // S_OK while the state's playing is heard, S_FALSE once it ended or was stopped.
    HRESULT IsPlaying(CSoundPath* path, const CSoundSegmentState* state);
    MUSIC_TIME GetTime() const;
    void CloseDown();

    // Tests: the plays made while recording; the mixed output of a loopback device (interleaved stereo float).
    void SetRecording(int on);
    const std::vector<SoundPlayRecord>& PlayRecord() const { return record_; }
    void ClearRecord() { record_.clear(); }
    virtual int RenderSamples(float* out, int frames);
    int PathCount() const { return static_cast<int>(paths_.size()); }

protected:
    friend class CSoundPath;
    SoundVector listenerPosition_, listenerVelocity_;
    SoundVector listenerFront_{0, 0, 1}, listenerTop_{0, 1, 0};
    float doppler_ = 1.0f;
    int listenerPending_ = 0;
    std::vector<CSoundPath*> paths_;

    // A play judged by the game's clock: how far it has got at its pitch, and whether it is still heard (a
    // loop always is). The null backend hears by it alone; OpenAL does in a scripted run, whose clock moves a
    // fixed step a frame while the mixer keeps real time.
    static MUSIC_TIME ClockPosition(const CSoundPath* path);
    static bool ClockHeard(const CSoundPath* path);
    // Before a pitch change of a playing sound: the count starts again from where it has got.
    static void RestartClock(CSoundPath* path);

    // Backend hooks. Positions reach them in the game's left-handed frame.
    virtual int NewVoice(CSoundPath* path) = 0;
    virtual void DeleteVoice(CSoundPath* path) = 0;
    virtual void ApplyGain(CSoundPath* path) = 0;
    virtual void ApplyPitch(CSoundPath* path) = 0;
    virtual void Apply3D(CSoundPath* path) = 0;
    virtual void ApplyListener() = 0;
    virtual int StartVoice(CSoundPath* path) = 0;
    virtual void StopVoice(CSoundPath* path) = 0;
    virtual int VoicePlaying(CSoundPath* path) = 0;
    virtual void DeleteSegmentBuffer(CSoundSegment* segment) = 0;

private:
    int recording_ = 0;
    std::vector<SoundPlayRecord> record_;
    void DestroyPath(CSoundPath* path);
};

// The null backend, always available.
CSoundDevice* CreateNullSoundDevice();
// The OpenAL Soft backend; null when no device opens.
CSoundDevice* CreateOpenAlSoundDevice(const SoundDeviceOptions& options);
