// OpenAL Soft behind the DirectSound calls. Sources are taken from a small pool when a sound starts and
// given back when it stops, so the number of paths the game makes is not bound by the mixer's source limit.
// DirectSound's 3D model is OpenAL's inverse distance, clamped: full level up to the minimum distance,
// falling as min/distance and held at the maximum distance; OpenAL is right-handed, so z flips here.
// In a scripted run the game's clock moves a fixed step a frame, not with the mixer: whether a sound still
// plays is then told by that clock, as the null backend tells it, and the mixer only makes it heard.

#include "platform/sound/Sound.h"

#include "platform/Backend.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <vector>

namespace {

// A path's voice is an index into busySources_, with -1 for a path that holds no source. Whether a
// sound plays by the clock is kept apart in clockPlaying, because a sound may be playing with no
// source to make it heard. Take and GiveBack move sources between freeSources_ and busySources_,
// and a source stands in one of the two, not both.
class OpenAlSoundDevice final : public CSoundDevice {
public:
    ~OpenAlSoundDevice() override
    {
        // Runs here and not in the base destructor, where virtual calls would no longer reach this
        // class's overrides and its vectors would be gone.
        CloseDown();
        // Deleting sources acts on the current context, so this one must be current first. If Open
        // failed before it had a context, both vectors are empty and the loops make no call.
        alcMakeContextCurrent(context_);
        for (ALuint s : freeSources_)
            alDeleteSources(1, &s);
        for (ALuint s : busySources_)
            if (s)
                alDeleteSources(1, &s);
        // The context is released before it is destroyed, and destroyed before its device is
        // closed: alcCloseDevice refuses a device that still has contexts.
        alcMakeContextCurrent(nullptr);
        if (context_)
            alcDestroyContext(context_);
        if (device_)
            alcCloseDevice(device_);
    }

    // Returning false may leave device_ or context_ set; the destructor frees them, so a failed
    // object is to be deleted.
    bool Open(const SoundDeviceOptions& options)
    {
        if (options.loopback) {
            // Both loopback functions belong to an extension and are looked up at run time, with a
            // null device because none is open yet.
            auto openLoopback =
                reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
            render_ = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
            if (!openLoopback || !render_)
                return false;
            device_ = openLoopback(nullptr);
            if (!device_)
                return false;
            // Pairs of name and value, ended by 0. Stereo floats fix the layout RenderSamples
            // writes: 512 frames fill 1024 floats of out.
            const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                                         ALC_FLOAT_SOFT,           ALC_FREQUENCY,   options.loopbackRate,
                                         ALC_HRTF_SOFT,            ALC_FALSE,       0};
            context_ = alcCreateContext(device_, attributes);
        } else {
            device_ = alcOpenDevice(nullptr);
            if (!device_)
                return false;
            context_ = alcCreateContext(device_, nullptr);
        }
        if (!context_ || !alcMakeContextCurrent(context_))
            return false;
        alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
        alDopplerFactor(1.0f);
        alSpeedOfSound(343.3f);
        return true;
    }

    // render_ is set only for a loopback device; with a real output the mixer runs by itself and
    // this returns 0.
    int RenderSamples(float* out, int frames) override
    {
        if (!render_ || frames <= 0)
            return 0;
        render_(device_, out, frames);
        return frames;
    }

protected:
    // No source is taken yet; StartVoice does that, so a path that never plays costs none.
    int NewVoice(CSoundPath* path) override
    {
        path->voice = -1;
        return 1;
    }
    void DeleteVoice(CSoundPath* path) override { GiveBack(path); }

    // Without a source there is nothing to set: the value stays in the path, and StartVoice
    // applies it once a source is taken.
    void ApplyGain(CSoundPath* path) override
    {
        if (path->voice >= 0)
            alSourcef(Source(path), AL_GAIN, AttenuationToGain(path->volume));
    }
    void ApplyPitch(CSoundPath* path) override
    {
        // Must come before voicePitch changes, so the time heard so far is counted at the old
        // pitch.
        if (path->clockPlaying)
            RestartClock(path);
        path->voicePitch = FrequencyToPitch(path->frequency, path->baseFrequency);
        if (path->voice >= 0)
            alSourcef(Source(path), AL_PITCH, path->voicePitch);
    }
    void Apply3D(CSoundPath* path) override
    {
        if (path->voice < 0 || !path->is3D)
            return;
        const ALuint s = Source(path);
        alSource3f(s, AL_POSITION, path->position.x, path->position.y, -path->position.z);
        alSource3f(s, AL_VELOCITY, path->velocity.x, path->velocity.y, -path->velocity.z);
        alSourcef(s, AL_REFERENCE_DISTANCE, path->minDistance);
        // The maximum is never let below the minimum: with 10 and 5 both limits become 10, and the
        // level stays full at every distance.
        alSourcef(s, AL_MAX_DISTANCE, std::max(path->maxDistance, path->minDistance));
    }
    void ApplyListener() override
    {
        alListener3f(AL_POSITION, listenerPosition_.x, listenerPosition_.y, -listenerPosition_.z);
        alListener3f(AL_VELOCITY, listenerVelocity_.x, listenerVelocity_.y, -listenerVelocity_.z);
        // OpenAL wants the front vector first and the top vector after it, in one array of six.
        const ALfloat orientation[6] = {listenerFront_.x, listenerFront_.y, -listenerFront_.z,
                                        listenerTop_.x,   listenerTop_.y,   -listenerTop_.z};
        alListenerfv(AL_ORIENTATION, orientation);
        alDopplerFactor(doppler_);
    }

    int StartVoice(CSoundPath* path) override
    {
        CSoundSegment* segment = path->segment;
        if (!segment || !segment->wave)
            return 0;
        // The buffer is made at the segment's first start and kept in the segment, so later starts
        // and other paths share it.
        if (!segment->backendBufferId) {
            ALuint buffer = 0;
            // OpenAL holds an error until it is read; clearing it keeps an earlier failure from
            // being taken for one of these calls.
            alGetError();
            alGenBuffers(1, &buffer);
            const SoundWave& w = *segment->wave;
            // The size is in bytes: 22050 stereo frames are 44100 samples and 88200 bytes.
            alBufferData(buffer, w.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, w.samples.data(),
                         static_cast<ALsizei>(w.samples.size() * sizeof(std::int16_t)), w.rate);
            if (alGetError() != AL_NO_ERROR) {
                alDeleteBuffers(1, &buffer);
                return 0;
            }
            segment->backendBufferId = buffer;
        }
        path->voicePitch = FrequencyToPitch(path->frequency, path->baseFrequency);
        path->clockPlaying = 1; // by the clock it plays even when no source is left to make it heard
        // A path that still holds a source keeps it and does not take a second.
        if (path->voice < 0 && !Take(path))
            return 0; // every source busy: this sound stays silent
        const ALuint s = Source(path);
        alSourcei(s, AL_BUFFER, static_cast<ALint>(segment->backendBufferId));
        path->boundBuffer = segment->backendBufferId;
        alSourcei(s, AL_LOOPING, path->looping ? AL_TRUE : AL_FALSE);
        alSourcei(s, AL_SOURCE_RELATIVE, path->is3D ? AL_FALSE : AL_TRUE);
        alSourcef(s, AL_ROLLOFF_FACTOR, path->is3D ? 1.0f : 0.0f);
        // A source from the pool still has its last sound's place and speed. At the origin
        // relative to the listener, with no rolloff, a flat sound is neither panned nor weakened
        // by distance.
        if (!path->is3D) {
            alSource3f(s, AL_POSITION, 0.0f, 0.0f, 0.0f);
            alSource3f(s, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
        }
        ApplyGain(path);
        ApplyPitch(path);
        Apply3D(path);
        // startOffset is in milliseconds, so 1500 becomes 1.5 seconds. It is set after the buffer
        // it refers to and before the play call that uses it.
        alSourcef(s, AL_SEC_OFFSET, static_cast<float>(path->startOffset) * 0.001f);
        alSourcePlay(s);
        return 1;
    }

    void StopVoice(CSoundPath* path) override
    {
        // Cleared here because GiveBack leaves it alone and returns early for a path without a
        // source.
        path->clockPlaying = 0;
        GiveBack(path);
    }

    int VoicePlaying(CSoundPath* path) override
    {
        // The clock alone decides here: a source that ends early does not end the sound, and one
        // still running is stopped when the clock runs out.
        if (GetScriptedFrameStep()) {
            if (path->clockPlaying && ClockHeard(path))
                return 1;
            path->clockPlaying = 0;
            GiveBack(path);
            return 0;
        }
        if (path->voice < 0)
            return 0;
        ALint state = AL_STOPPED;
        alGetSourcei(Source(path), AL_SOURCE_STATE, &state);
        if (state == AL_PLAYING)
            return 1;
        // A source that ran to its end goes back to the pool only when somebody asks, so this
        // query also does the clearing up.
        GiveBack(path);
        return 0;
    }

    void DeleteSegmentBuffer(CSoundSegment* segment) override
    {
        if (!segment->backendBufferId)
            return;
        // OpenAL will not delete a buffer that is attached to a source, so the paths using it give
        // theirs back first.
        for (CSoundPath* path : paths_)
            if (path->boundBuffer == segment->backendBufferId)
                GiveBack(path);
        ALuint buffer = segment->backendBufferId;
        alDeleteBuffers(1, &buffer);
        segment->backendBufferId = 0;
    }

private:
    ALCdevice* device_ = nullptr;
    ALCcontext* context_ = nullptr;
    LPALCRENDERSAMPLESSOFT render_ = nullptr;
    std::vector<ALuint> freeSources_;
    std::vector<ALuint> busySources_; // indexed by a path's voice; 0 when the entry is free

    ALuint Source(const CSoundPath* path) const { return busySources_[static_cast<std::size_t>(path->voice)]; }

    // Tries a pooled source, then a new one, then those of ended sounds. On false the path is
    // unchanged.
    bool Take(CSoundPath* path)
    {
        ALuint s = 0;
        if (!freeSources_.empty()) {
            s = freeSources_.back();
            freeSources_.pop_back();
        } else {
            alGetError();
            alGenSources(1, &s);
            if (alGetError() != AL_NO_ERROR) {
                // Out of sources: reclaim those whose sound has ended.
                for (CSoundPath* other : paths_)
                    if (other->voice >= 0)
                        VoicePlaying(other);
                if (freeSources_.empty())
                    return false;
                s = freeSources_.back();
                freeSources_.pop_back();
            }
        }
        // Entries are reused but never erased, since other paths hold indices into the vector.
        // With {5, 0, 7} the new source takes entry 1.
        auto slot = std::find(busySources_.begin(), busySources_.end(), 0u);
        if (slot == busySources_.end())
            slot = busySources_.insert(busySources_.end(), 0u);
        *slot = s;
        path->voice = static_cast<int>(slot - busySources_.begin());
        return true;
    }

    void GiveBack(CSoundPath* path)
    {
        if (path->voice < 0)
            return;
        const ALuint s = Source(path);
        // The buffer of a playing source cannot be changed, so the stop comes before the detach.
        alSourceStop(s);
        alSourcei(s, AL_BUFFER, 0);
        freeSources_.push_back(s);
        busySources_[static_cast<std::size_t>(path->voice)] = 0;
        // Source() reads voice, so it is reset last; a second call then returns at once.
        path->voice = -1;
        path->boundBuffer = 0;
    }
};

} // namespace

// The caller owns the result; null means that no device or context could be set up.
CSoundDevice* CreateOpenAlSoundDevice(const SoundDeviceOptions& options)
{
    OpenAlSoundDevice* device = new OpenAlSoundDevice;
    if (!device->Open(options)) {
        delete device;
        return nullptr;
    }
    return device;
}
