/*
 * Checks how the audio manager owns sounds, turns levels into attenuation and follows playback
 * over time. Each test adds its wave files first and then calls Start, which packs the archives,
 * mounts them and opens the device. Sounds come from LoadSound and go back through FreeSound, with
 * soundCount and the refs fields showing what is shared. Time moves only through Advance, so the
 * playback tests state exact milliseconds. Levels and switches are globals; the fixture resets the
 * volumes and g_Audio, but not g_DebugLog.
 */
#include "tests/audio/AudioFixture.h"

#include <filesystem>

namespace {

class AudioManagerTest : public AudioFixture {};

TEST_F(AudioManagerTest, SharedStereoSoundsAreOneObjectUntilTheLastFree)
{
    AddArchived("Data/Audio/Bt/Bt_In.wav");
    Start();
    // Counts are compared with this baseline, so the test does not depend on what Start leaves in
    // the table.
    const int before = g_AudioManager.soundCount;
    CGameSound* a = g_AudioManager.LoadSound("Data/Audio/Bt/Bt_In.wav", SOUND_STEREO_SHARED, 1, 10);
    CGameSound* b = g_AudioManager.LoadSound("Data/Audio/Bt/Bt_In.wav", SOUND_STEREO_SHARED, 1, 10);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->refs, 2);
    EXPECT_EQ(g_AudioManager.soundCount, before + 1);
    // The name is matched byte for byte.
    EXPECT_EQ(g_AudioManager.LoadSound("Data/Audio/Bt/bt_in.wav", SOUND_STEREO_SHARED, 1, 10), nullptr);

    // FreeSound takes the address of the caller's pointer and nulls it at every call, but the
    // object leaves the table only when the last reference goes: refs falls from 2 to 1 here, and
    // soundCount drops on the second free.
    g_AudioManager.FreeSound(&a);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(g_AudioManager.soundCount, before + 1);
    EXPECT_EQ(b->refs, 1);
    g_AudioManager.FreeSound(&b);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(g_AudioManager.soundCount, before);
    // Owners may free a slot that was never filled, so both a pointer to null and a null address
    // have to be accepted.
    CGameSound* none = nullptr;
    g_AudioManager.FreeSound(&none);
    g_AudioManager.FreeSound(nullptr);
}

TEST_F(AudioManagerTest, PositionedSoundsShareTheArchivedBytesWithoutReadingAgain)
{
    AddArchived("Data/Audio/Crash.wav");
    Start();
    CGameSound* first = g_AudioManager.LoadSound("Data/Audio/Crash.wav", SOUND_3D, 5, 50);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->soundData, nullptr);
    EXPECT_EQ(first->soundData->refs, 1);

    // With the archive gone, a second load can only come from the bytes already held.
    g_Files.Shutdown();
    std::filesystem::remove("Data/SD.pak");
    CGameSound* second = g_AudioManager.LoadSound("Data/Audio/Crash.wav", SOUND_3D, 5, 50);
    ASSERT_NE(second, nullptr);
    // Unlike shared stereo sounds, positioned ones are a new object per load; only the file bytes
    // behind them are common, and their refs counts the sounds using them.
    EXPECT_NE(second, first);
    EXPECT_EQ(second->soundData, first->soundData);
    EXPECT_EQ(first->soundData->refs, 2);

    // Kept aside because FreeSound nulls first and second. The record is still read after the last
    // free, so it must outlive its bytes: only its data pointer is dropped.
    SoundData* bytes = first->soundData;
    g_AudioManager.FreeSound(&first);
    EXPECT_NE(bytes->data, nullptr);
    EXPECT_EQ(bytes->refs, 1);
    g_AudioManager.FreeSound(&second);
    EXPECT_EQ(bytes->data, nullptr);
}

TEST_F(AudioManagerTest, LooseFilesComeFirstAndMusicIsLoadedAnewEachTime)
{
    AddLoose("Data/Audio/Track.wav");
    Start();
    CGameSound* a = g_AudioManager.LoadSound("Data/Audio/Track.wav", SOUND_STEREO_MUSIC, 1, 10);
    CGameSound* b = g_AudioManager.LoadSound("Data/Audio/Track.wav", SOUND_STEREO_MUSIC, 1, 10);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    // Music holds no shared byte record, so two loads of one name are fully independent and each
    // needs its own free.
    EXPECT_EQ(a->soundData, nullptr);
    g_AudioManager.FreeSound(&a);
    g_AudioManager.FreeSound(&b);
}

TEST_F(AudioManagerTest, AFullTableRefusesTheNextSound)
{
    AddLoose("Data/Audio/Tick.wav", 0.01f);
    Start();
    std::vector<CGameSound*> loaded;
    // The type matters here: with SOUND_STEREO_SHARED the same name would return the same object,
    // soundCount would stand still and the loop would not end.
    while (g_AudioManager.soundCount < kMaxSounds) {
        CGameSound* s = g_AudioManager.LoadSound("Data/Audio/Tick.wav", SOUND_STEREO_MUSIC, 1, 10);
        ASSERT_NE(s, nullptr);
        loaded.push_back(s);
    }
    EXPECT_EQ(g_AudioManager.LoadSound("Data/Audio/Tick.wav", SOUND_STEREO_MUSIC, 1, 10), nullptr);
    EXPECT_EQ(g_AudioManager.soundCount, kMaxSounds);
    // Taken by reference so that FreeSound nulls the entry in the vector rather than a copy.
    for (CGameSound*& s : loaded)
        g_AudioManager.FreeSound(&s);
}

TEST_F(AudioManagerTest, AFileThatFailsIsReportedOnceNotEveryFrame)
{
    g_DebugLog = 1;
    // This file is found but cannot be parsed, which gives report (2); the missing file gives
    // report (1). Both are asked for five times and must leave one line each.
    AddLooseBytes("Data/Audio/Broken.wav", "RIFF but not a wave at all");
    Start();
    for (int frame = 0; frame < 5; ++frame) {
        EXPECT_EQ(g_AudioManager.LoadSound("Data/Audio/Missing.wav", SOUND_STEREO_MUSIC, 1, 10), nullptr);
        EXPECT_EQ(g_AudioManager.LoadSound("Data/Audio/Broken.wav", SOUND_STEREO_MUSIC, 1, 10), nullptr);
    }
    EXPECT_EQ(LogCount("Couldn't load sound file! (1) Data/Audio/Missing.wav"), 1);
    EXPECT_EQ(LogCount("Couldn't load sound file! (2) Data/Audio/Broken.wav"), 1);
    // The fixture does not restore this switch, so the test turns it off itself.
    g_DebugLog = 0;
}

TEST_F(AudioManagerTest, WithAudioOffNothingLoadsOrStarts)
{
    AddLoose("Data/Audio/Track.wav");
    g_Audio = 0;
    // Start cannot be used here because it asserts that a device exists. With g_Audio at 0, Init
    // still returns 0 but leaves device null, and the calls below must cope with that.
    ASSERT_TRUE(data.PackArchives());
    g_Files.Init();
    EXPECT_EQ(g_AudioManager.Init(nullptr), 0);
    EXPECT_EQ(g_AudioManager.device, nullptr);
    EXPECT_EQ(g_AudioManager.LoadSound("Data/Audio/Track.wav", SOUND_STEREO_MUSIC, 1, 10), nullptr);
    g_AudioManager.PlayVoice(VOICE_APPLAUSE, 1);
    g_AudioManager.SetMusic(1, "Data/Audio/Track.wav", 1, 100);
    g_AudioManager.Update();
    EXPECT_EQ(g_AudioManager.music, nullptr);
}

// One row sets the three player levels and the fade, then gives percent to SetVolume. The type
// decides whether the music or the effects level applies, and attenuation is what must reach the
// buffer, from 0 for full down to -5000.
struct VolumeCase {
    const char* what;
    GameSoundType type;
    float percent;
    int master, music, effects;
    float fade;
    LONG attenuation;
};

// The expected values follow (level - 100) * 50, where level is the percent, held within 0 to 100,
// scaled by the master, the fade and the level for the type. So 50 gives -2500 and 0 gives -5000.
// A fade of 99.9 is cut to 99 and gives -50; without the cut it would be -5.
const VolumeCase kVolumeCases[] = {
    {"full level", SOUND_STEREO_SHARED, 100, 100, 100, 100, 100, 0},
    {"half level", SOUND_STEREO_SHARED, 50, 100, 100, 100, 100, -2500},
    {"nothing is the floor", SOUND_3D, 0, 100, 100, 100, 100, -5000},
    {"above 100 counts as 100", SOUND_3D, 150, 100, 100, 100, 100, 0},
    {"below 0 counts as 0", SOUND_3D, -20, 100, 100, 100, 100, -5000},
    {"music follows the music level", SOUND_STEREO_MUSIC, 100, 100, 50, 100, 100, -2500},
    {"effects follow the effects level", SOUND_3D, 100, 100, 100, 50, 100, -2500},
    {"the master scales all", SOUND_STEREO_MUSIC, 100, 50, 100, 100, 100, -2500},
    {"a fade scales under the master", SOUND_STEREO_SHARED, 100, 100, 100, 100, 50, -2500},
    {"a fade's fraction is cut to a whole level", SOUND_STEREO_SHARED, 100, 100, 100, 100, 99.9f, -50},
};

TEST_F(AudioManagerTest, VolumesMapToAttenuation)
{
    AddLoose("Data/Audio/Track.wav");
    Start();
    for (const VolumeCase& c : kVolumeCases) {
        SCOPED_TRACE(c.what);
        g_MasterVolume = c.master;
        g_MusicVolume = c.music;
        g_EffectsVolume = c.effects;
        // Every row sets all four levels again, so none inherits a value from the row before.
        g_AudioManager.SetMasterVolume(c.fade);
        CGameSound* s = g_AudioManager.LoadSound("Data/Audio/Track.wav", c.type, 1, 10);
        ASSERT_NE(s, nullptr);
        s->SetVolume(c.percent);
        EXPECT_EQ(s->buffer->volume, c.attenuation);
        // The fade never touches the player's own level.
        EXPECT_EQ(g_MasterVolume, c.master);
        g_AudioManager.FreeSound(&s);
    }
}

TEST_F(AudioManagerTest, AFadeReappliesEveryVolumeAndLeavesTheSettingAlone)
{
    AddLoose("Data/Audio/Track.wav");
    Start();
    CGameSound* s = g_AudioManager.LoadSound("Data/Audio/Track.wav", SOUND_STEREO_MUSIC, 1, 10);
    ASSERT_NE(s, nullptr);
    s->SetVolume(100);
    // SetVolume is not called again after this, so the fade itself has to recompute the buffer
    // volume from the percent each sound remembers.
    g_AudioManager.SetMasterVolume(0.0f);
    EXPECT_EQ(s->buffer->volume, -5000);
    g_AudioManager.SetMasterVolume(100.0f);
    EXPECT_EQ(s->buffer->volume, 0);
    EXPECT_EQ(g_MasterVolume, 100);
    g_AudioManager.FreeSound(&s);
}

TEST_F(AudioManagerTest, AFreshSoundPlaysForItsGraceThenUntilItsEnd)
{
    AddLoose("Data/Audio/Short.wav", 0.1f);
    Start();
    CGameSound* s = g_AudioManager.LoadSound("Data/Audio/Short.wav", SOUND_STEREO_MUSIC, 1, 10);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->IsPlaying(), 0);
    s->Play(0);
    EXPECT_EQ(s->IsPlaying(), 1);
    // The wave lasts 100 ms, yet at 200 ms the sound still counts as playing; at 300 ms it no
    // longer does, so the grace ends somewhere between the two.
    Advance(200); // past the wave, inside the grace
    EXPECT_EQ(s->IsPlaying(), 1);
    Advance(100);
    EXPECT_EQ(s->IsPlaying(), 0);
    // A looped sound has no end of its own: it is still playing 5000 ms later and finishes only
    // through Stop.
    s->Play(1);
    Advance(5000);
    EXPECT_EQ(s->IsPlaying(), 1);
    s->Stop();
    EXPECT_EQ(s->IsPlaying(), 0);
    g_AudioManager.FreeSound(&s);
}

TEST_F(AudioManagerTest, ResettingTheGameClocksDoesNotHoldTheGrace)
{
    AddLoose("Data/Audio/Short.wav", 0.1f);
    Start();
    CGameSound* s = g_AudioManager.LoadSound("Data/Audio/Short.wav", SOUND_STEREO_MUSIC, 1, 10);
    ASSERT_NE(s, nullptr);
    // The grace must be measured on the millisecond clock. Measured on realClock, the jump back
    // below would make the elapsed time negative and the sound would seem to play on.
    g_GameTimer.realClock = 50'000'000.0; // a long session
    s->Play(0);
    // A new game sets the clocks back to their start.
    g_GameTimer.gameClock = g_GameTimer.realClock = CGameTimer::kStartClock;
    Advance(300);
    EXPECT_EQ(s->IsPlaying(), 0);
    g_AudioManager.FreeSound(&s);
}

TEST_F(AudioManagerTest, PauseKeepsThePositionAndResumeStartsThere)
{
    AddLoose("Data/Audio/Long.wav", 2.0f);
    AddLoose("Data/Audio/Short.wav", 0.1f);
    Start();
    CGameSound* s = g_AudioManager.LoadSound("Data/Audio/Long.wav", SOUND_STEREO_MUSIC, 1, 10);
    CGameSound* done = g_AudioManager.LoadSound("Data/Audio/Short.wav", SOUND_STEREO_MUSIC, 1, 10);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(done, nullptr);
    s->Play(0);
    done->Play(0);
    Advance(700);
    g_AudioManager.PauseAll();
    EXPECT_EQ(g_AudioManager.paused, 1);
    EXPECT_EQ(s->paused, 1);
    // The position is kept in milliseconds. The short sound ended at 100 ms, so PauseAll leaves it
    // unmarked and ResumeAll does not start it again.
    EXPECT_EQ(s->keptPosition, 700);
    EXPECT_EQ(done->paused, 0); // it had finished
    Advance(10000);
    g_AudioManager.Update(); // nothing runs while paused
    g_AudioManager.ResumeAll();
    EXPECT_EQ(s->paused, 0);
    EXPECT_EQ(s->buffer->startOffset, 700);
    EXPECT_EQ(done->IsPlaying(), 0);
    // Resumed at 700 ms, the sound reaches 1900 of its 2000 ms here and 2100 after the next step.
    // The 10000 ms spent paused must not count.
    Advance(1200);
    EXPECT_EQ(s->IsPlaying(), 1);
    Advance(200);
    EXPECT_EQ(s->IsPlaying(), 0);
    g_AudioManager.FreeSound(&s);
    g_AudioManager.FreeSound(&done);
}

TEST_F(AudioManagerTest, ReleaseFreesWhatOwnersForgot)
{
    g_DebugLog = 1;
    AddLoose("Data/Audio/Track.wav");
    Start();
    CGameSound* forgotten = g_AudioManager.LoadSound("Data/Audio/Track.wav", SOUND_STEREO_SHARED, 1, 10);
    ASSERT_NE(forgotten, nullptr);
    // The returned pointer is dropped on purpose. Release has to free the sound although refs is
    // 2, and the log names it once per sound, not once per reference.
    g_AudioManager.LoadSound("Data/Audio/Track.wav", SOUND_STEREO_SHARED, 1, 10); // a second reference
    g_AudioManager.Release();
    EXPECT_EQ(g_AudioManager.soundCount, 0);
    EXPECT_EQ(g_AudioManager.device, nullptr);
    EXPECT_EQ(LogCount("Sound lost! (Name: Data/Audio/Track.wav)"), 1);
    g_DebugLog = 0;
}

} // namespace
