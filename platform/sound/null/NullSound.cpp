// Sounds keep their whole state and are "heard" for as long as their wave lasts at the set pitch, so the
// game's end-of-sound logic runs the same; nothing reaches a speaker.

#include "platform/sound/Sound.h"

#include "platform/timer/Timer.h"

#include <algorithm>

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
        if (path->voice == 1 && path->segment && path->segment->wave) {
            path->startOffset = Position(path);
            path->startClock = timeGetTime();
        }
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
        if (path->voice != 1 || !path->segment || !path->segment->wave)
            return 0;
        if (path->looping)
            return 1;
        if (Position(path) >= path->segment->wave->Length()) {
            path->voice = -1;
            return 0;
        }
        return 1;
    }
    void DeleteSegmentBuffer(CSoundSegment*) override {}

private:
    static MUSIC_TIME Position(const CSoundPath* path)
    {
        const double heard = static_cast<double>(timeGetTime() - path->startClock) * path->voicePitch;
        return static_cast<MUSIC_TIME>(std::min(path->startOffset + heard, 2.0e9));
    }
};

} // namespace

CSoundDevice* CreateNullSoundDevice() { return new NullSoundDevice; }
