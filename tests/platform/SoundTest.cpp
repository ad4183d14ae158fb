// The sound layer's mapping of the Windows conventions: through the null device's kept state and, for what
// a player hears, through OpenAL Soft's loopback device, which mixes into memory without a sound card.

#include "platform/sound/Sound.h"

#include "platform/Backend.h"
#include "platform/timer/Timer.h"
#include "tests/TestSupport.h"
#include "tools/writers/SoundWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kRate = 22050;

std::vector<std::uint8_t> Tone(float hz, float seconds)
{
    datagen::Signal s(static_cast<std::size_t>(seconds * kRate));
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = 0.5f * std::sin(2.0f * 3.14159265f * hz * static_cast<float>(i) / kRate);
    return datagen::WriteWav(s);
}

struct Loaded {
    std::unique_ptr<CSoundDevice> device;
    CSoundSegment* segment = nullptr;
    ~Loaded()
    {
        if (device) {
            device->ReleaseSegment(segment);
            device->CloseDown();
        }
    }
};

TEST(SoundMapping, AttenuationAndFrequencyFollowDirectSound)
{
    const struct {
        LONG attenuation;
        float gain;
    } gains[] = {{0, 1.0f}, {-2000, 0.1f}, {-5000, 0.0031623f}, {500, 1.0f}, {-10000, 1e-5f}, {-20000, 1e-5f}};
    for (const auto& c : gains)
        EXPECT_NEAR(AttenuationToGain(c.attenuation), c.gain, c.gain * 1e-3f) << c.attenuation;
    const struct {
        DWORD frequency, base;
        float pitch;
    } pitches[] = {{0, 22050, 1.0f}, {22050, 22050, 1.0f}, {44100, 22050, 2.0f}, {11025, 22050, 0.5f},
                   {1, 22050, 100.0f / 22050.0f}, {1000000, 22050, 200000.0f / 22050.0f}};
    for (const auto& c : pitches)
        EXPECT_NEAR(FrequencyToPitch(c.frequency, c.base), c.pitch, 1e-5f) << c.frequency;
}

TEST(SoundNull, PathsKeepTheirStateAndSoundForTheWavesLength)
{
    static std::uint32_t now = 1000;
    ScopedTimeSource clock([] { return now; });
    Loaded l;
    l.device.reset(CreateNullSoundDevice());
    const std::vector<std::uint8_t> wav = Tone(440.0f, 0.5f);
    l.segment = l.device->LoadSegmentFromMemory(wav.data(), wav.size());
    ASSERT_NE(l.segment, nullptr);
    EXPECT_EQ(l.segment->wave->Length(), 500);
    CSoundPath* path = l.device->CreateStandardAudioPath(DMUS_APATH_DYNAMIC_3D, 64, FALSE);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->GetFrequency(), 22050u);
    EXPECT_EQ(path->SetVolume(-20000), S_OK);
    EXPECT_EQ(path->volume, DSBVOLUME_MIN);
    path->SetVolume(300);
    EXPECT_EQ(path->volume, DSBVOLUME_MAX);
    path->SetPosition(1, 2, 3, DS3D_DEFERRED);
    EXPECT_EQ(path->pending3D, 1);
    l.device->CommitDeferredSettings();
    EXPECT_EQ(path->pending3D, 0);

    // An inactive path plays nothing.
    EXPECT_EQ(l.device->PlaySegmentEx(l.segment, path), nullptr);
    path->Activate(TRUE);
    l.device->SetRecording(1);
    path->SetFrequency(44100); // twice the rate: half the time
    CSoundSegmentState* state = l.device->PlaySegmentEx(l.segment, path);
    ASSERT_NE(state, nullptr);
    ASSERT_EQ(l.device->PlayRecord().size(), 1u);
    EXPECT_EQ(l.device->PlayRecord()[0].frequency, 44100u);
    now += 240;
    EXPECT_EQ(l.device->IsPlaying(path, state), S_OK);
    now += 20;
    EXPECT_EQ(l.device->IsPlaying(path, state), S_FALSE);

    // A stereo path has no 3D buffer.
    CSoundPath* stereo = l.device->CreateStandardAudioPath(DMUS_APATH_DYNAMIC_STEREO, 64, TRUE);
    EXPECT_EQ(stereo->SetPosition(0, 0, 0, DS3D_IMMEDIATE), E_FAIL);
    EXPECT_EQ(l.device->CreateStandardAudioPath(12345, 64, TRUE), nullptr);
}

TEST(SoundNull, BadFilesAreRefused)
{
    std::unique_ptr<CSoundDevice> device(CreateNullSoundDevice());
    std::vector<std::uint8_t> wav = Tone(440.0f, 0.2f);
    EXPECT_EQ(device->LoadSegmentFromMemory(wav.data(), 20), nullptr);       // cut inside the header
    EXPECT_EQ(device->LoadSegmentFromMemory(wav.data(), 0), nullptr);
    EXPECT_EQ(device->LoadSegmentFromMemory(nullptr, 100), nullptr);
    const char text[] = "not a sound file at all";
    EXPECT_EQ(device->LoadSegmentFromMemory(text, sizeof text), nullptr);
    // A data chunk claiming more than is there gives what is there.
    wav.resize(wav.size() / 2);
    CSoundSegment* half = device->LoadSegmentFromMemory(wav.data(), wav.size());
    ASSERT_NE(half, nullptr);
    EXPECT_LT(half->wave->frames, static_cast<std::uint32_t>(0.2f * kRate));
    device->ReleaseSegment(half);
    // A data chunk claiming nearly 4 GB holds what the file holds.
    for (int i = 0; i < 4; ++i)
        wav[40 + static_cast<std::size_t>(i)] = i == 0 ? 0xF0 : 0xFF;
    CSoundSegment* claimed = device->LoadSegmentFromMemory(wav.data(), wav.size());
    ASSERT_NE(claimed, nullptr);
    EXPECT_EQ(claimed->wave->frames, (wav.size() - 44) / 2);
    device->ReleaseSegment(claimed);
    EXPECT_EQ(device->LoadSegmentFromFile("no such file.wav"), nullptr);
}

// Loopback rendering: a tone on a path, mixed into stereo float samples.
class SoundLoopback : public testing::Test {
protected:
    Loaded l;
    CSoundPath* path = nullptr;

    void SetUp() override
    {
        SoundDeviceOptions options;
        options.loopback = 1;
        options.loopbackRate = kRate;
        l.device.reset(CreateOpenAlSoundDevice(options));
        if (!l.device)
            GTEST_SKIP() << "OpenAL Soft has no loopback device here";
        const std::vector<std::uint8_t> wav = Tone(441.0f, 2.0f);
        l.segment = l.device->LoadSegmentFromMemory(wav.data(), wav.size());
        ASSERT_NE(l.segment, nullptr);
        l.segment->SetRepeats(DMUS_SEG_REPEAT_INFINITE);
        l.device->SetListenerPosition(0, 0, 0, DS3D_IMMEDIATE);
        l.device->SetListenerOrientation({0, 0, 1}, {0, 1, 0}, DS3D_IMMEDIATE);
    }

    // RMS of the left and right channels over a stretch after the mixer settled.
    std::pair<float, float> Render()
    {
        std::vector<float> out(2 * 4096);
        l.device->RenderSamples(out.data(), 1024); // let gain changes ramp in
        l.device->RenderSamples(out.data(), 4096);
        double left = 0, right = 0;
        for (int i = 0; i < 4096; ++i) {
            left += out[2 * i] * out[2 * i];
            right += out[2 * i + 1] * out[2 * i + 1];
        }
        return {static_cast<float>(std::sqrt(left / 4096)), static_cast<float>(std::sqrt(right / 4096))};
    }
    float Level() { auto [l, r] = Render(); return std::sqrt(0.5f * (l * l + r * r)); }

    // Zero crossings per second of the left channel.
    float Pitch()
    {
        std::vector<float> out(2 * kRate);
        l.device->RenderSamples(out.data(), 1024);
        l.device->RenderSamples(out.data(), kRate);
        int crossings = 0;
        for (int i = 1; i < kRate; ++i)
            crossings += (out[2 * i - 2] < 0.0f) != (out[2 * i] < 0.0f) ? 1 : 0;
        return crossings / 2.0f;
    }

    void Play(DWORD type)
    {
        path = l.device->CreateStandardAudioPath(type, 64, TRUE);
        ASSERT_NE(path, nullptr);
        path->Download(l.segment);
        ASSERT_NE(l.device->PlaySegmentEx(l.segment, path), nullptr);
    }
};

TEST_F(SoundLoopback, VolumeIsAttenuationInHundredthsOfADecibel)
{
    Play(DMUS_APATH_DYNAMIC_STEREO);
    const float full = Level();
    ASSERT_GT(full, 0.05f);
    const struct {
        LONG attenuation;
        float ratio;
    } cases[] = {{-600, 0.5012f}, {-2500, 0.0562f}, {-5000, 0.00316f}, {1000, 1.0f}, {-30000, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attenuation);
        path->SetVolume(c.attenuation);
        EXPECT_NEAR(Level() / full, c.ratio, 0.01f + c.ratio * 0.05f);
    }
}

TEST_F(SoundLoopback, FrequencyPitchesAgainstTheBaseRate)
{
    Play(DMUS_APATH_DYNAMIC_STEREO);
    EXPECT_NEAR(Pitch(), 441.0f, 5.0f);
    path->SetFrequency(2 * path->GetFrequency());
    EXPECT_NEAR(Pitch(), 882.0f, 8.0f);
    path->SetFrequency(DSBFREQUENCY_ORIGINAL);
    EXPECT_NEAR(Pitch(), 441.0f, 5.0f);
}

TEST_F(SoundLoopback, DistanceFallsFromTheMinimumAndHoldsAtTheMaximum)
{
    Play(DMUS_APATH_DYNAMIC_3D);
    path->SetMinDistance(5, DS3D_IMMEDIATE);
    path->SetMaxDistance(50, DS3D_IMMEDIATE);
    path->SetPosition(0, 0, 2, DS3D_IMMEDIATE); // straight ahead, inside the minimum
    const float near = Level();
    ASSERT_GT(near, 0.05f);
    const struct {
        float distance, ratio;
    } cases[] = {{5, 1.0f}, {10, 0.5f}, {25, 0.2f}, {50, 0.1f}, {80, 0.1f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        path->SetPosition(0, 0, c.distance, DS3D_DEFERRED);
        l.device->CommitDeferredSettings();
        EXPECT_NEAR(Level() / near, c.ratio, 0.02f + c.ratio * 0.05f);
    }
}

TEST_F(SoundLoopback, PositionsAreLeftHanded)
{
    Play(DMUS_APATH_DYNAMIC_3D);
    path->SetMinDistance(5, DS3D_IMMEDIATE);
    path->SetMaxDistance(50, DS3D_IMMEDIATE);
    // Looking along +z with y up, +x is to the right.
    path->SetPosition(3, 0, 0, DS3D_IMMEDIATE);
    auto [left, right] = Render();
    EXPECT_GT(right, 2.0f * left);
    // Turned to look along -z, the same source is on the left.
    l.device->SetListenerOrientation({0, 0, -1}, {0, 1, 0}, DS3D_IMMEDIATE);
    std::tie(left, right) = Render();
    EXPECT_GT(left, 2.0f * right);
}

TEST_F(SoundLoopback, AStoppedOrFinishedSoundIsSilent)
{
    l.segment->SetRepeats(0);
    Play(DMUS_APATH_DYNAMIC_STEREO);
    EXPECT_GT(Level(), 0.05f);
    l.device->StopEx(path);
    EXPECT_LT(Level(), 1e-4f);
    CSoundSegmentState* state = l.device->PlaySegmentEx(l.segment, path);
    std::vector<float> out(2 * kRate * 3);
    l.device->RenderSamples(out.data(), kRate * 3);
    EXPECT_EQ(l.device->IsPlaying(path, state), S_FALSE);
}

// A scripted run's clock moves a fixed step a frame, whatever the mixer does: by that clock alone a sound
// still plays or has ended, so the game's pools and picks act the same on a fast or a slow machine.
TEST_F(SoundLoopback, InAScriptedRunTheGamesClockTellsWhetherASoundPlays)
{
    static std::uint32_t now = 5000;
    ScopedTimeSource clock([] { return now; });
    ScopedInputScript script("script.txt");
    l.segment->SetRepeats(0); // the 2 s tone, once
    Play(DMUS_APATH_DYNAMIC_STEREO);
    const CSoundSegmentState* state = path->state;

    // The mixer runs 3 s on while the clock moves 1 s: the tone is still playing.
    std::vector<float> out(2 * kRate * 3);
    l.device->RenderSamples(out.data(), kRate * 3);
    now += 1000;
    EXPECT_EQ(l.device->IsPlaying(path, state), S_OK);
    // Pitched up an octave, the second left lasts half as long.
    path->SetFrequency(2 * path->GetFrequency());
    now += 490;
    EXPECT_EQ(l.device->IsPlaying(path, state), S_OK);
    now += 20;
    EXPECT_EQ(l.device->IsPlaying(path, state), S_FALSE);

    // The clock past the end while the mixer stands still: over, and silent from then on.
    state = l.device->PlaySegmentEx(l.segment, path);
    ASSERT_NE(state, nullptr);
    now += 990;
    EXPECT_EQ(l.device->IsPlaying(path, state), S_OK);
    now += 20;
    EXPECT_EQ(l.device->IsPlaying(path, state), S_FALSE);
    EXPECT_LT(Level(), 1e-4f);
}

} // namespace
