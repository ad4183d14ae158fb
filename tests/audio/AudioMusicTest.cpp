/*
 * Checks the background audio: the ambient track lists, the two ambient slots that fade against
 * each other with traffic density, and the music chain. The list text is built by the helpers,
 * packed into the Objects archive and read back by LoadAmbientData into counts and names indexed
 * by list and by day or night. UpdateAmbience then picks from those tables using the density map,
 * the sun factor and the music switch. Tracks end only when a test advances the clock, and a later
 * update has to notice it.
 */
#include "tests/audio/AudioFixture.h"

#include "actors/VehicleManager.h"
#include "engine/WorldCamera.h"
#include "game/Game.h"
#include "interface/GameMenu.h"
#include "world/Sky.h"

#include <cstring>
#include <filesystem>
#include <set>

namespace {

// Sets up the world state that the ambience reads: a current camera, a uniform density map, a
// closed menu and full daylight. The camera is a member, so TearDown must put the old pointer back
// before the fixture is destroyed, or g_Game would keep a dangling one.
class AudioMusicTest : public AudioFixture {
protected:
    CWorldCamera camera;
    CWorldCamera* previousCamera = nullptr;

    void SetUp() override
    {
        AudioFixture::SetUp();
        SetDensity(0);
        previousCamera = g_Game.currentCamera;
        g_Game.currentCamera = &camera;
        g_Menu.shown = 0;
        g_Sky.sunFactor = 1.0f;
    }
    void TearDown() override
    {
        SetDensity(0);
        g_Game.currentCamera = previousCamera;
        AudioFixture::TearDown();
    }

    // The traffic density everywhere, as the vehicle manager's map holds it: a byte over 255.
    static void SetDensity(std::uint8_t value)
    {
        // Filling the whole map gives the same density wherever the camera stands.
        std::memset(g_VehicleManager.densityMap, value, sizeof g_VehicleManager.densityMap);
    }

    void WriteAmbientData(const std::string& text)
    {
        ASSERT_TRUE(data.AddText(datagen::Archive::Objects, kAmbientDataFile, text)) << data.Error();
    }
    // The label is padded to 32 columns and the number follows directly.
    static std::string Count(const char* label, int n)
    {
        char line[64];
        std::snprintf(line, sizeof(line), "%-32s%d\n", label, n);
        return line;
    }
    static std::string Names(const char* stem, int n)
    {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += std::string(stem) + std::to_string(i) + ".wav\n";
        return out;
    }
    // One list is three head lines, the day count with its names, then the night count with its
    // names. List("Q", 1, 2) names QDay0.wav, QNight0.wav and QNight1.wav.
    static std::string List(const char* stem, int day, int night)
    {
        return "//\n//\n//\n" + Count("Day", day) + Names((std::string(stem) + "Day").c_str(), day) +
               Count("Night", night) + Names((std::string(stem) + "Night").c_str(), night);
    }
};

// The counts are indexed by list first (0 busy, 1 quiet) and then by half (0 day, 1 night).
struct AmbientCase {
    const char* what;
    std::string text;
    int counts[2][2];
    const char* lastQuietNight; // the last kept name of list 1 by night, or null
};

TEST_F(AudioMusicTest, AmbientDataListsAreReadWithinTheirTables)
{
    // With 33 names the last line must be skipped, not left unread, or it would be taken for the
    // Night count. A count of -5 or x becomes 0. In the cut-off list Day promises 5 names but one
    // follows, so the count becomes 1, the number of names really read.
    const AmbientCase cases[] = {
        {"two lists", List("B", 2, 1) + List("Q", 3, 2), {{2, 1}, {3, 2}}, "QNight1.wav"},
        {"empty file", "", {{0, 0}, {0, 0}}, nullptr},
        {"counts of 0", List("B", 0, 0) + List("Q", 0, 0), {{0, 0}, {0, 0}}, nullptr},
        {"33 names keep 32 and the next count is still found", List("B", 33, 1) + List("Q", 1, 1),
         {{32, 1}, {1, 1}}, "QNight0.wav"},
        {"negative and unreadable counts", List("B", 1, 1) + "//\n//\n//\nDay" + std::string(29, ' ') + "-5\n" +
                                               "Night                           x\n",
         {{1, 1}, {0, 0}}, nullptr},
        {"cut off inside a list", List("B", 2, 2) + "//\n//\n//\n" + Count("Day", 5) + "QDay0.wav\n",
         {{2, 2}, {1, 0}}, nullptr},
        {"cut off inside the head", "//\n//\n", {{0, 0}, {0, 0}}, nullptr},
    };
    for (const AmbientCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh manager and writer for each row keep names and counts of the previous row from
        // passing for results of this one.
        g_AudioManager = CAudioManager();
        data = datagen::DataDirectoryWriter("");
        WriteAmbientData(c.text);
        ASSERT_TRUE(data.PackArchives());
        g_FileManager = 1;
        g_Files.Init();
        g_AudioManager.LoadAmbientData();
        for (int list = 0; list < 2; ++list)
            for (int half = 0; half < 2; ++half)
                EXPECT_EQ(g_AudioManager.ambientCounts[list][half], c.counts[list][half]) << list << half;
        // The name is null where the last count is 0, which also keeps the index below from
        // becoming -1.
        if (c.lastQuietNight) {
            EXPECT_STREQ(g_AudioManager.ambientNames[1][1][c.counts[1][1] - 1], c.lastQuietNight);
        }
    }
    // No file at all.
    g_Files.Shutdown();
    std::filesystem::remove("Data/Objects.pak");
    g_Files.Init();
    g_AudioManager.LoadAmbientData();
    EXPECT_EQ(g_AudioManager.ambientCounts[0][0] + g_AudioManager.ambientCounts[1][1], 0);
}

struct DensityCase {
    std::uint8_t density; // over 255
    int musicOn;
    float busy, quiet; // volumes; -1: the slot is silent
};

TEST_F(AudioMusicTest, TheTwoTracksCrossFadeWithTheTrafficDensity)
{
    // Must come before Start, which packs the archives. The stems carry the full path because a
    // list entry is used as the file name.
    WriteAmbientData(List("Data/Audio/B", 1, 1) + List("Data/Audio/Q", 1, 1));
    for (const char* name : {"Data/Audio/BDay0.wav", "Data/Audio/BNight0.wav", "Data/Audio/QDay0.wav",
                             "Data/Audio/QNight0.wav"})
        AddLoose(name, 30.0f);
    Start();
    // The rows fit a linear fade between densities 0.25 and 0.75, with both volumes adding up to
    // 75. For 153/255 = 0.6 the busy track gets 75 * (0.6 - 0.25) / 0.5 = 52.5 and the quiet one
    // 22.5. Music takes 25 off each: 32.5 and 42.5 become 7.5 and 17.5. At 63/255, just under
    // 0.25, the busy slot is already silent.
    const DensityCase cases[] = {
        {119, 0, 32.5f, 42.5f}, {119, 1, 7.5f, 17.5f}, {26, 0, -1.0f, 75.0f},
        {63, 0, -1.0f, 75.0f},  {230, 0, 75.0f, -1.0f}, {153, 0, 52.5f, 22.5f},
    };
    for (const DensityCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "density " << int(c.density) << "/255 music " << c.musicOn);
        SetDensity(c.density);
        g_AudioManager.musicOn = c.musicOn;
        // The slots carry over from row to row, so this one update must start a missing track,
        // change the volume of a running one and free one that fell silent.
        g_AudioManager.UpdateAmbience();
        const float expected[2] = {c.busy, c.quiet};
        for (int slot = 0; slot < 2; ++slot) {
            CGameSound* s = g_AudioManager.ambientSounds[slot];
            if (expected[slot] < 0.0f) {
                EXPECT_EQ(s, nullptr) << slot;
                continue;
            }
            ASSERT_NE(s, nullptr) << slot;
            EXPECT_NEAR(g_AudioManager.ambientVolumes[slot], expected[slot], 1e-3f);
            EXPECT_NEAR(s->volumePercent, expected[slot], 1e-3f);
            EXPECT_STREQ(s->name, slot == 0 ? "Data/Audio/BDay0.wav" : "Data/Audio/QDay0.wav");
        }
    }
    // At night the night lists play; a finished track is followed by another.
    g_AudioManager.SetAmbience(0);
    EXPECT_EQ(g_AudioManager.ambientSounds[0], nullptr);
    g_AudioManager.SetAmbience(1);
    // Switching the ambience off emptied both slots; otherwise the running day track could go on.
    // With no sun the next pick comes from the night lists, and density 0 fills only the quiet
    // slot.
    g_Sky.sunFactor = 0.0f;
    SetDensity(0);
    g_AudioManager.UpdateAmbience();
    ASSERT_NE(g_AudioManager.ambientSounds[1], nullptr);
    EXPECT_STREQ(g_AudioManager.ambientSounds[1]->name, "Data/Audio/QNight0.wav");
    // Past the 30 second track. One update only frees the finished sound, and the next one starts
    // its successor.
    Advance(31000);
    g_AudioManager.UpdateAmbience();
    EXPECT_EQ(g_AudioManager.ambientSounds[1], nullptr);
    g_AudioManager.UpdateAmbience();
    EXPECT_NE(g_AudioManager.ambientSounds[1], nullptr);
    // The menu holds the ambience where it is.
    g_Menu.shown = 1;
    // Outside the menu this density would free the quiet slot, as 230 did above, so a track still
    // there shows that the update was held.
    SetDensity(255);
    g_AudioManager.UpdateAmbience();
    EXPECT_NE(g_AudioManager.ambientSounds[1], nullptr);
    g_Menu.shown = 0;
}

TEST_F(AudioMusicTest, EmptyListsKeepTheirSlotSilent)
{
    WriteAmbientData(List("B", 0, 0) + List("Q", 0, 0));
    Start();
    // At about 0.5 both slots would want a track, so their silence comes from the empty lists and
    // not from the density.
    SetDensity(128);
    for (int frame = 0; frame < 3; ++frame)
        g_AudioManager.Update();
    EXPECT_EQ(g_AudioManager.ambientSounds[0], nullptr);
    EXPECT_EQ(g_AudioManager.ambientSounds[1], nullptr);
}

TEST_F(AudioMusicTest, TheMusicChainMovesOnWhenATrackEnds)
{
    for (int i = 1; i <= 8; ++i) {
        char name[64];
        std::snprintf(name, sizeof(name), "Data/Audio/MusTrks/TrR%02d.wav", i);
        AddLoose(name, 1.0f);
    }
    Start();
    // Without a name this only switches the chain on; the first track starts at the next Update.
    g_AudioManager.SetMusic(1, nullptr, 0, 100);
    EXPECT_EQ(g_AudioManager.music, nullptr);
    std::set<std::string> heard;
    for (int track = 0; track < 12; ++track) {
        g_AudioManager.Update();
        ASSERT_NE(g_AudioManager.music, nullptr);
        // Chain tracks play at 75, not at the 100 passed to SetMusic.
        EXPECT_FLOAT_EQ(g_AudioManager.music->volumePercent, 75.0f);
        heard.insert(g_AudioManager.music->name);
        CGameSound* playing = g_AudioManager.music;
        Advance(500);
        g_AudioManager.Update();
        EXPECT_EQ(g_AudioManager.music, playing); // still playing
        // Together with the 500 ms above this is at least 1200 ms, past the one second track.
        // Unlike the ambience, a single Update must then both drop the ended track and start the
        // next, since the loop checks for music right after it.
        Advance(700 + 37 * static_cast<std::uint32_t>(track));
    }
    EXPECT_GT(heard.size(), 1u);
    // One play per pass: the Update in the middle of a track must not start anything.
    EXPECT_EQ(Plays().size(), 12u);

    // A named track plays as asked; music off frees it.
    g_AudioManager.SetMusic(1, "Data/Audio/MusTrks/TrR01.wav", 1, 100);
    // A named track starts within SetMusic itself, without waiting for an Update.
    ASSERT_NE(g_AudioManager.music, nullptr);
    EXPECT_EQ(Plays().back().loop, 1);
    g_AudioManager.SetMusic(0, nullptr, 0, 100);
    EXPECT_EQ(g_AudioManager.music, nullptr);
    EXPECT_EQ(g_AudioManager.musicOn, 0);
}

TEST_F(AudioMusicTest, MissingMusicLeavesTheSlotEmptyAndTriesAgain)
{
    Start();
    g_AudioManager.SetMusic(1, nullptr, 0, 100);
    for (int frame = 0; frame < 3; ++frame)
        g_AudioManager.Update();
    EXPECT_EQ(g_AudioManager.music, nullptr);
    // The switch stays on after a failed load, which is what lets later updates try again.
    EXPECT_EQ(g_AudioManager.musicOn, 1);
}

TEST_F(AudioMusicTest, StopAllSilencesPoolsMusicAndAmbienceButNotVoices)
{
    WriteAmbientData(List("Data/Audio/B", 1, 1) + List("Data/Audio/Q", 1, 1));
    // SetUp leaves the density at 0, so only the quiet slot needs a file.
    AddLoose("Data/Audio/QDay0.wav", 5.0f);
    AddLoose("Data/Audio/App01.wav", 5.0f);
    AddLoose("Data/Audio/Theme.wav", 5.0f);
    Start();
    g_AudioManager.SetMusic(1, "Data/Audio/Theme.wav", 1, 100);
    g_AudioManager.UpdateAmbience();
    ASSERT_NE(g_AudioManager.ambientSounds[1], nullptr);
    // The slot is filled by hand with a sound of the music type, so StopAll has to go by the slot
    // a sound sits in and not by its type.
    g_AudioManager.voices[VOICE_APPLAUSE] = g_AudioManager.LoadSound("Data/Audio/App01.wav", SOUND_STEREO_MUSIC, 1, 10);
    g_AudioManager.StopAll();
    EXPECT_EQ(g_AudioManager.music, nullptr);
    EXPECT_EQ(g_AudioManager.musicOn, 0);
    EXPECT_EQ(g_AudioManager.ambientSounds[1], nullptr);
    EXPECT_NE(g_AudioManager.voices[VOICE_APPLAUSE], nullptr);
}

} // namespace
