// Sounds keep their whole state and are "heard" for as long as their wave lasts at the set pitch, so the
// game's end-of-sound logic runs the same; nothing reaches a speaker.

#include "platform/sound/Sound.h"

namespace {

class NullSoundDevice final : public CSoundDevice {
public:
    ~NullSoundDevice() override { CloseDown(); }

protected:
    int NewVoice(CSoundPath*) override { return 1; }
    void DeleteVoice(CSoundPath*) override {}
    void ApplyGain(CSoundPath*) override {}
    void ApplyPitch(CSoundPath* path) override
    {
        // Keep the heard time right across a pitch change: restart the count from the current position.
        if (path->voice == 1 && path->segment && path->segment->wave)
            RestartClock(path);
        path->voicePitch = FrequencyToPitch(path->frequency, path->baseFrequency);
    }
    void Apply3D(CSoundPath*) override {}
    void ApplyListener() override {}
    int StartVoice(CSoundPath* path) override
    {
        path->voicePitch = FrequencyToPitch(path->frequency, path->baseFrequency);
        path->voice = 1;
        return 1;
    }
    void StopVoice(CSoundPath* path) override { path->voice = -1; }
    int VoicePlaying(CSoundPath* path) override
    {
        if (path->voice != 1)
            return 0;
        if (!ClockHeard(path)) {
            path->voice = -1;
            return 0;
        }
        return 1;
    }
    void DeleteSegmentBuffer(CSoundSegment*) override {}
};

} // namespace

CSoundDevice* CreateNullSoundDevice() { return new NullSoundDevice; }
