// Damaged sound files and track lists never break the readers: a sound that cannot be read is no sound,
// a damaged list keeps at most its table of names.

#include "tests/CorruptionSweep.h"
#include "tests/audio/AudioFixture.h"

namespace {

class AudioCorruption : public AudioFixture {};

TEST_F(AudioCorruption, DamagedWavesLoadAsSilenceOrAsWhatTheyHold)
{
    Start();
    const datagen::Signal tone(2205, 0.25f);
    // Each visit gets its own changed copy of this one valid file, so a failure comes from the
    // change alone.
    const CorruptionSweep sweep(datagen::WriteWav(tone));
    int cases = 0;
    const CorruptionSweep::Visit load = [&](const CorruptionSweep::Bytes& bytes, const std::string& what) {
        SCOPED_TRACE(what);
        ++cases;
        CSoundSegment* s = g_AudioManager.device->LoadSegmentFromMemory(bytes.data(), bytes.size());
        if (s) {
            EXPECT_GT(s->wave->frames, 0u);
            // Samples are two bytes wide, so a data size that claims more than the buffer holds
            // must be cut to what is there.
            EXPECT_LE(s->wave->samples.size() * 2, bytes.size());
            g_AudioManager.device->ReleaseSegment(s);
        }
    };
    sweep.Truncations(load, 120);
    sweep.ByteChanges(load, 60);
    // In the usual 44-byte WAV header these are the offsets of the RIFF size, format chunk size,
    // sample rate, byte rate and data size.
    for (std::size_t field : {4u, 16u, 24u, 28u, 40u})
        sweep.Field32(field, load);
    // Without this the test would also pass if the sweep visited next to nothing.
    EXPECT_GT(cases, 100);
}

TEST_F(AudioCorruption, DamagedTrackListsKeepWithinTheirTables)
{
    std::string text = "//\n//\n//\n";
    text += "Day                             2\nData/Audio/A.wav\nData/Audio/B.wav\n";
    text += "Night                           1\nData/Audio/C.wav\n";
    text += "//\n//\n//\nDay                             1\nData/Audio/D.wav\n";
    text += "Night                           1\nData/Audio/E.wav\n";
    const CorruptionSweep sweep(CorruptionSweep::Bytes(text.begin(), text.end()));
    const CorruptionSweep::Visit read = [&](const CorruptionSweep::Bytes& bytes, const std::string& what) {
        SCOPED_TRACE(what);
        g_Files.Shutdown();
        datagen::DataDirectoryWriter out("");
        // A failed ASSERT here leaves only this visit; the sweep goes on with the next one.
        ASSERT_TRUE(out.Add(datagen::Archive::Objects, kAmbientDataFile, bytes));
        ASSERT_TRUE(out.PackArchives());
        g_FileManager = 1;
        g_Files.Init();
        // The manager is not replaced between visits, so each read must also overwrite the counts
        // that the previous damaged list left behind.
        g_AudioManager.LoadAmbientData();
        for (const auto& list : g_AudioManager.ambientCounts)
            for (int count : list) {
                EXPECT_GE(count, 0);
                EXPECT_LE(count, kAmbientListSize);
            }
        // Starting a track from whatever was read never picks outside the names kept.
        g_AudioManager.StartAmbientTrack(AMBIENT_BUSY, 0);
        g_AudioManager.StartAmbientTrack(AMBIENT_QUIET, 1);
    };
    sweep.Truncations(read, 60);
    sweep.TextNumbers(read);
    sweep.TextLines(read);
}

} // namespace
