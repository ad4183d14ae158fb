// The generated sounds as the game finds them: every pool, voice and interface sound loads from the SD
// archive, the music and ambient tracks loose, and the track list names files that are there.

#include "audio/AudioManager.h"
#include "platform/timer/Timer.h"
#include "tests/SampleData.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Checks the generated audio through a freshly initialised audio manager. The fixture builds and
// releases that manager around each test; one test walks the pools and ambient lists Init has
// filled, the other loads sounds by name. Numbered expands a name pattern into the numbered series
// that the second test goes through.
std::vector<std::string> Numbered(const char* stem, int count)
{
    std::vector<std::string> names;
    char name[96];
    for (int i = 1; i <= count; ++i) {
        // The stem is itself the format string, so it needs exactly one int conversion:
        // "Data/Audio/Foo%02d.wav" with i = 5 gives "Data/Audio/Foo05.wav". Names over 95
        // characters would be cut.
        std::snprintf(name, sizeof(name), stem, i);
        names.push_back(name);
    }
    return names;
}

class SampleSounds : public testing::Test {
protected:
    ScopedSampleData data;
    void SetUp() override
    {
        g_Audio = 1;
        // Starts from a default-constructed manager, so slots and lists left by earlier tests
        // can't satisfy the checks.
        g_AudioManager = CAudioManager();
        // A failed ASSERT in SetUp makes gtest skip the test body, so the tests can rely on an
        // initialised manager.
        ASSERT_EQ(g_AudioManager.Init(nullptr), 0);
    }
    void TearDown() override
    {
        g_AudioManager.Release();
        g_AudioManager = CAudioManager();
    }
};

TEST_F(SampleSounds, EveryPoolSlotAndTrackListEntryHasItsSound)
{
    // The loop variable is a bare pointer that carries no array size, so the inner loop takes its
    // bound from kCrySlots.
    for (const SoundSlot* pool : {g_AudioManager.maleCries, g_AudioManager.femaleCries})
        for (int i = 0; i < kCrySlots; ++i)
            EXPECT_NE(pool[i].sound, nullptr);
    for (const SoundSlot& s : g_AudioManager.impacts)
        EXPECT_NE(s.sound, nullptr);
    for (const SoundSlot& s : g_AudioManager.skids)
        EXPECT_NE(s.sound, nullptr);
    for (const SoundSlot& s : g_AudioManager.horns)
        EXPECT_NE(s.sound, nullptr);
    for (const auto& kind : g_AudioManager.engines)
        for (const SoundSlot& s : kind)
            EXPECT_NE(s.sound, nullptr);
    for (int list = 0; list < 2; ++list)
        for (int night = 0; night < 2; ++night) {
            // Has to stop the test on an empty list, because the next line reads entry 0.
            ASSERT_GT(g_AudioManager.ambientCounts[list][night], 0) << list << night;
            const char* name = g_AudioManager.ambientNames[list][night][0];
            EXPECT_TRUE(std::filesystem::exists(name)) << name;
        }
}

TEST_F(SampleSounds, VoicesInterfaceSoundsAndMusicLoadWhereTheGameLooks)
{
    std::vector<std::string> archived = {"Data/Audio/Bt/Bt_In.wav", "Data/Audio/Bt/Bt_Pr.wav",
                                         "Data/Audio/Bt/Rpr.wav",   "Data/Audio/Bt/Pnt.wav",
                                         "Data/Audio/Bt/Err.wav",   "Data/Audio/Bt/Mny.wav",
                                         "Data/Audio/Bt/RRS.wav",   "Data/Audio/GetInCar.wav",
                                         "Data/Audio/Start logo.wav"};
    for (const char* stem : {"Data/Audio/App%02d.wav", "Data/Audio/Foo%02d.wav", "Data/Audio/Yea%02d.wav"})
        for (const std::string& n : Numbered(stem, 5))
            archived.push_back(n);
    for (const std::string& n : Numbered("Data/Audio/Plc%02d.wav", 12))
        archived.push_back(n);
    for (const std::string& name : archived) {
        std::uint32_t size = 0;
        // Opening the file directly first tells a missing archive entry apart from a sound that is
        // there but fails to load.
        const FileHandle h = g_Files.Open(name.c_str(), kFileKindSound, &size);
        EXPECT_NE(h, -1) << name << " is in the SD archive";
        g_Files.Close(h);
        CGameSound* s = g_AudioManager.LoadSound(name.c_str(), SOUND_STEREO_MUSIC, 1, 10);
        EXPECT_NE(s, nullptr) << name;
        g_AudioManager.FreeSound(&s);
    }
    for (const std::string& name : Numbered("Data/Audio/MusTrks/TrR%02d.wav", 8)) {
        CGameSound* s = g_AudioManager.LoadSound(name.c_str(), SOUND_STEREO_MUSIC, 1, 10);
        // An ASSERT here, unlike for the archived sounds, because the length check below
        // dereferences the sound.
        ASSERT_NE(s, nullptr) << name;
        const MUSIC_TIME length = s->segment->wave->Length();
        EXPECT_GT(length, 10000) << name;
        EXPECT_LE(length, 60000) << name;
        g_AudioManager.FreeSound(&s);
    }
    // 30u << 20 is 30 * 1048576 = 31457280 bytes, and the archive has to stay below that.
    EXPECT_LT(std::filesystem::file_size("Data/SD.pak"), 30u << 20);
}

} // namespace
