#pragma once
// The audio manager on the null sound device in a private data directory: sounds are added loose or to the
// SD archive before Start, the millisecond clock is the test's, and the manager is released and replaced by
// a fresh one afterwards.

#include "audio/AudioManager.h"
#include "engine/Config.h"
#include "engine/FileManager.h"
#include "game/GameTimer.h"
#include "platform/timer/Timer.h"
#include "tests/TestSupport.h"
#include "tools/writers/DataDirectoryWriter.h"
#include "tools/writers/SoundWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

inline std::uint32_t g_AudioTestClock = 0;

// A 440 Hz tone of the given length.
inline std::vector<std::uint8_t> ToneWav(float seconds)
{
    datagen::Signal s(static_cast<std::size_t>(seconds * datagen::kSoundRate));
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = 0.5f * std::sin(2.0f * 3.14159265f * 440.0f * static_cast<float>(i) / datagen::kSoundRate);
    return datagen::WriteWav(s);
}

class AudioFixture : public testing::Test {
protected:
    ScopedTempDir dir;
    datagen::DataDirectoryWriter data{""};

    void SetUp() override
    {
        g_AudioTestClock = 5000000;
        SetTimeSourceForTesting([] { return g_AudioTestClock; });
        g_Audio = 1;
        g_DebugOut = 0;
        g_MasterVolume = g_MusicVolume = g_EffectsVolume = 100;
        g_GameTimer.frameTime = 0.016f;
        g_AudioManager = CAudioManager();
    }
    void TearDown() override
    {
        g_AudioManager.Release();
        g_AudioManager = CAudioManager();
        g_Files.Shutdown();
        g_Audio = 1;
        g_DebugOut = 0;
        SetTimeSourceForTesting(nullptr);
    }

    void AddArchived(const std::string& name, float seconds = 0.5f)
    {
        ASSERT_TRUE(data.Add(datagen::Archive::SD, name, ToneWav(seconds))) << data.Error();
    }
    void AddLoose(const std::string& name, float seconds = 0.5f)
    {
        ASSERT_TRUE(data.WriteLoose(name, ToneWav(seconds))) << data.Error();
    }
    void AddLooseBytes(const std::string& name, const std::string& text)
    {
        ASSERT_TRUE(data.WriteLooseText(name, text)) << data.Error();
    }
    // Every pool file, archived.
    void AddPoolSounds(float seconds = 0.5f)
    {
        const std::pair<const char*, int> pools[] = {{"Data/Audio/MS%02d.wav", 5},  {"Data/Audio/FS%02d.wav", 5},
                                                     {"Data/Audio/Imp%02d.wav", 20}, {"Data/Audio/WhS%02d.wav", 14},
                                                     {"Data/Audio/Hrn%02d.wav", 11}, {"Data/Audio/E%02d.wav", 8}};
        char name[64];
        for (const auto& [stem, count] : pools)
            for (int i = 1; i <= count; ++i) {
                std::snprintf(name, sizeof(name), stem, i);
                AddArchived(name, seconds);
            }
    }

    // Packs the archives (archive files are not written loose), mounts them and starts the audio.
    void Start()
    {
        ASSERT_TRUE(data.PackArchives()) << data.Error();
        g_FileManager = 1;
        g_Files.Init();
        ASSERT_EQ(g_AudioManager.Init(nullptr), 0);
        ASSERT_NE(g_AudioManager.device, nullptr);
        g_AudioManager.device->SetRecording(1);
    }

    static void Advance(std::uint32_t ms) { g_AudioTestClock += ms; }

    static const std::vector<SoundPlayRecord>& Plays() { return g_AudioManager.device->PlayRecord(); }
    static int LogCount(const std::string& needle)
    {
        std::ifstream in("debug.txt");
        std::string line;
        int n = 0;
        while (std::getline(in, line))
            n += line.find(needle) != std::string::npos ? 1 : 0;
        return n;
    }
};
