// The synthesised sounds read back through the game's own sound loader: format, length and level, and the
// engine loops that must repeat without a click.

#include "platform/sound/Sound.h"
#include "tools/writers/SoundWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {

using datagen::Signal;

// Both length limits are inclusive. The generator is kept as a function so that the test can run
// it twice.
struct SynthCase {
    const char* what;
    std::function<Signal()> make;
    float minSeconds, maxSeconds;
};

// The engine's equal limits demand exactly one second, that is kSoundRate samples; the other
// sounds may vary within their range.
const SynthCase kSynths[] = {
    {"engine", [] { return datagen::SynthEngine(0); }, 1.0f, 1.0f},
    {"horn", [] { return datagen::SynthHorn(5); }, 0.3f, 1.5f},
    {"siren", [] { return datagen::SynthSiren(1); }, 1.0f, 3.0f},
    {"skid", [] { return datagen::SynthSkid(13); }, 0.5f, 1.5f},
    {"impact", [] { return datagen::SynthImpact(19); }, 0.2f, 1.0f},
    {"male cry", [] { return datagen::SynthCry(0, 4); }, 0.3f, 1.0f},
    {"female cry", [] { return datagen::SynthCry(1, 0); }, 0.3f, 1.0f},
    {"applause", [] { return datagen::SynthApplause(2); }, 2.0f, 5.0f},
    {"booing", [] { return datagen::SynthBooing(1); }, 2.0f, 5.0f},
    {"cheering", [] { return datagen::SynthCheering(3); }, 2.0f, 5.0f},
    {"police radio", [] { return datagen::SynthPoliceRadio(11); }, 1.0f, 3.0f},
    {"button", [] { return datagen::SynthUiSound(datagen::UiSound::Press); }, 0.03f, 0.5f},
    {"start logo", [] { return datagen::SynthUiSound(datagen::UiSound::StartLogo); }, 2.0f, 5.0f},
    {"music", [] { return datagen::SynthMusic(7); }, 10.0f, 60.0f},
    {"night ambience", [] { return datagen::SynthAmbience(0, 1); }, 5.0f, 60.0f},
};

TEST(SoundWriter, EverySoundLoadsAtItsLengthAndIsHeardButNotClipped)
{
    // The null device lets the loader run without sound hardware. Each segment is released within
    // its own round, while the device still exists.
    std::unique_ptr<CSoundDevice> device(CreateNullSoundDevice());
    for (const SynthCase& c : kSynths) {
        SCOPED_TRACE(c.what);
        const Signal s = c.make();
        // A second run must give the same samples one for one, so any noise in a sound has to come
        // from a repeatable source.
        EXPECT_EQ(s, c.make()) << "deterministic";
        // The peak limit keeps the signal below full scale, and the RMS floor rejects one that is
        // silent or nearly so.
        EXPECT_LE(datagen::PeakOf(s), 0.95f);
        EXPECT_GT(datagen::RmsOf(s), 0.03f);
        const std::vector<std::uint8_t> wav = datagen::WriteWav(s);
        CSoundSegment* segment = device->LoadSegmentFromMemory(wav.data(), wav.size());
        // The lines below read through the segment, so the test has to stop here when loading
        // fails.
        ASSERT_NE(segment, nullptr);
        EXPECT_EQ(segment->wave->channels, 1);
        EXPECT_EQ(segment->wave->rate, datagen::kSoundRate);
        EXPECT_EQ(segment->wave->frames, s.size());
        const float seconds = static_cast<float>(s.size()) / datagen::kSoundRate;
        EXPECT_GE(seconds, c.minSeconds);
        EXPECT_LE(seconds, c.maxSeconds);
        device->ReleaseSegment(segment);
    }
}

TEST(SoundWriter, EngineLoopsJoinWithoutAClick)
{
    for (int kind = 0; kind < 8; ++kind) {
        SCOPED_TRACE(kind);
        const Signal s = datagen::SynthEngine(kind);
        // The loop is its own yardstick: the largest step between neighbouring samples sets what
        // counts as ordinary for this engine.
        float largestStep = 0.0f;
        for (std::size_t i = 1; i < s.size(); ++i)
            largestStep = std::max(largestStep, std::fabs(s[i] - s[i - 1]));
        // The step from the last sample back to the first is no larger than any step inside the loop, and
        // the slope carries on: the second difference across the seam is ordinary too.
        EXPECT_LE(std::fabs(s.front() - s.back()), largestStep);
        // The step alone would miss a kink. With the last sample at -0.1, the first at 0 and the
        // second at -0.1, both steps are 0.1, but the second difference is 0.2.
        const float seamCurve = std::fabs(s[1] - 2.0f * s[0] + s.back());
        float largestCurve = 0.0f;
        // The two end samples are left out as middle points, because their second differences
        // would need the seam.
        for (std::size_t i = 1; i + 1 < s.size(); ++i)
            largestCurve = std::max(largestCurve, std::fabs(s[i + 1] - 2.0f * s[i] + s[i - 1]));
        EXPECT_LE(seamCurve, largestCurve);
    }
}

} // namespace
