// The saved game on the sample data: a full round trip, damaged files refused with the world untouched,
// saves that fail half-way keeping the last save, and profile slots that keep their own files.

#include "actors/Vehicle.h"
#include "actors/VehicleManager.h"
#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/DebugLog.h"
#include "engine/FileManager.h"
#include "engine/MeshContainer.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "game/PlayerStats.h"
#include "game/Profile.h"
#include "interface/GameMenu.h"
#include "interface/HUD.h"
#include "tests/ScopedAllocationLimit.h"
#include "tests/TestDevice.h"
#include "tests/TestSupport.h"
#include "world/Landscape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened gives an empty result, not an error, so a test that compares two
// reads should first know that the file is there.
Bytes ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Replaces whatever the file held; an empty vector leaves a file of no bytes. The stream closes on
// return, so the game finds the bytes on disk when it opens the file next.
void WriteBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Far more than loading any profile takes (its car's deformation records at their most, its car model), and far
// less than a size read from a folder.
constexpr std::size_t kNoProfileNeedsMore = std::size_t{64} << 20;

// Reads the log from the current folder as it stands at the call. It gives an empty string when
// debug.txt cannot be opened, and a search for a message then fails.
std::string Log()
{
    std::ifstream in("debug.txt");
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A private game folder over the sample data, with the world of a new game.
class ProfileTest : public ::testing::Test {
protected:
    // The order matters: files and device come first, then physics and landscape, and the new game
    // is built on them. An ASSERT that fails here skips the test body, but googletest still calls
    // TearDown, so the releases there must also cope with a half-finished start.
    void SetUp() override
    {
        // A link, not a copy: the sample data is shared between the tests, while saves and logs
        // land beside it in the current folder.
        fs::create_directory_symlink(fs::path(CORVANTA_BUILD_DIR) / "game" / "Data", "Data");
        g_FileManager = 1;
        g_Files.Init();
        g_Render.device = device_.get();
        g_DebugLog = 1;
        WriteDebugLog(nullptr);
        g_GameMenu = 0;
        g_EditorMode = 0;
        ASSERT_EQ(g_Game.InitPhysics(), 1);
        ASSERT_EQ(g_Landscape.Init(), 1);
        g_Game.InitCameras();
        g_GameTimer.frameTime = g_GameTimer.realFrameTime = 1.0f / 60.0f;
        // Both clocks start well above zero so that history times can lie in the past.
        // SavePlayedGame later uses 87654 for the game clock and 80000 for a message last shown,
        // which keeps that order.
        g_GameTimer.gameClock = g_GameTimer.realClock = 90000.0;
        // The message history starts afresh: an earlier run's times would lie in this one's future.
        std::memset(g_HUD.messageShownCount, 0, sizeof g_HUD.messageShownCount);
        std::memset(g_HUD.messageLastShown, 0, sizeof g_HUD.messageLastShown);
        g_Game.NewGame();
        ASSERT_NE(g_PlayerCar, nullptr);
        // The current profile counts from 0 and the files from 1, so 0 stands for
        // Save/Profile01.sav. A value of -1 means that no profile is current.
        g_CurrentProfile = 0;
        std::snprintf(g_PlayerName, sizeof g_PlayerName, "Ana");
    }
    void TearDown() override
    {
        // The world goes before the landscape, physics and cameras it was built on.
        // SlotsKeepTheirFilesAcrossADeletion has unloaded it already, so a second unload must do
        // no harm.
        g_Game.UnloadWorld();
        g_VehicleManager.Release(); // the player car's model, kept since the new game
        g_Landscape.Release();
        g_Game.ReleasePhysics();
        g_Game.ReleaseCameras();
        g_MeshContainer.Release();
        // The pointer is borrowed from device_, which is destroyed after TearDown returns. It is
        // cleared once the models have been released, so that the global does not outlive the
        // device.
        g_Render.device = nullptr;
        g_Files.Shutdown();
        g_DebugLog = 0;
        g_CurrentProfile = -1;
        TakeUnsavedNotice(); // a failed creation's note is no business of the next test
    }

    // The saved game of a played car: upgrades, paint, a dented vertex, statistics and history.
    Bytes SavePlayedGame()
    {
        CVehicle* car = g_PlayerCar;
        car->upgradeLevels[0] = 2;
        car->upgradeLevels[3] = 1;
        car->paintColour1[0] = 0.25f;
        car->engineDamage = 0.5f;
        // Statistics are cleared first, so fields not set below are zero in the file whatever an
        // earlier test left.
        g_PlayerStats = {};
        g_PlayerStats.money = 12345;
        g_PlayerStats.playTime = 321.5f;
        g_PlayerStats.racesWon = 3;
        g_PlayerStats.reputation = 144;
        // Pursuits and wanted level are given values other than zero on purpose: the round trip
        // expects both to come back as zero, which would prove nothing if they were zero here.
        g_PlayerStats.pursuitCount = 2;
        g_PlayerStats.wantedLevel = 1.5f;
        g_HUD.messageShownCount[4] = 2;
        g_HUD.messageLastShown[4] = 80000;
        g_Game.currentCamera->previousMode = CWorldCamera::kModeNearChase;
        // Differs from the 90000 of SetUp, so a load that leaves the clock alone is told apart
        // from one that restores it.
        g_GameTimer.gameClock = 87654.0;
        g_Game.SaveGame();
        return ReadBytes("Save/Profile01.sav");
    }

    // Members are destroyed in reverse order, so the device goes before the folder.
    ScopedTempDir dir_;
    ScopedNullDevice device_;
};

TEST_F(ProfileTest, RoundTripRestoresTheGameAndTheFileMatchesItsLayout)
{
    const Bytes saved = SavePlayedGame();
    const std::size_t n = std::strlen(g_PlayerCar->modelPath);
    const std::size_t k = g_PlayerCar->GetDamageRecordCount();
    // The fixed part adds up as header 20, statistics 52, path length 4, the path's closing zero
    // 1, car block 156, camera mode 4, timer 32 and history 256, together 525. The path adds n
    // bytes and each deformation record 40. For the 25 characters of Data/Vehicles/02/Main.obj and
    // no records that makes 550. A change to any block moves this sum and the offsets used in the
    // tests below.
    ASSERT_EQ(saved.size(), 525 + n + 40 * k);
    // Saving goes through this temporary file, and a finished save must not leave it behind.
    EXPECT_FALSE(fs::exists("Save/Profile01.sav.tmp"));
    std::int32_t newProfile = -1;
    // The header is a name of 16 bytes followed by this flag. Zero marks a profile that holds a
    // saved game. It is copied out with memcpy because the bytes have no alignment to rely on.
    std::memcpy(&newProfile, saved.data() + 16, 4);
    EXPECT_EQ(newProfile, 0);

    // Everything changed before the load.
    std::snprintf(g_PlayerName, sizeof g_PlayerName, "Other");
    // Values are moved away from the saved ones so that a field the load forgets shows up as a
    // failure instead of passing on what was still in memory.
    g_PlayerStats = {};
    g_HUD.messageShownCount[4] = 0;
    g_GameTimer.gameClock = 200000.0;
    g_GameTimer.timeScale = 0.25f;
    // Taken just before the load and compared exactly afterwards: the load sets the game and
    // paused clocks back to 87654 but must not touch this one.
    const double realBefore = g_GameTimer.realClock;
    g_TaxiJob.active = 1;
    g_Game.currentCamera->previousMode = 0;

    ASSERT_EQ(g_Game.LoadProfile(), 1);
    ASSERT_NE(g_PlayerCar, nullptr);
    EXPECT_STREQ(g_PlayerName, "Ana");
    EXPECT_EQ(g_PlayerStats.money, 12345);
    EXPECT_FLOAT_EQ(g_PlayerStats.playTime, 321.5f);
    EXPECT_EQ(g_PlayerStats.racesWon, 3);
    EXPECT_EQ(g_PlayerStats.reputation, 144);
    EXPECT_EQ(g_PlayerStats.pursuitCount, 0) << "a loaded game starts without police";
    EXPECT_EQ(g_PlayerStats.wantedLevel, 0.0f);
    EXPECT_STREQ(g_PlayerCar->modelPath, "Data/Vehicles/02/Main.obj");
    EXPECT_EQ(g_PlayerCar->upgradeLevels[0], 2);
    EXPECT_EQ(g_PlayerCar->upgradeLevels[3], 1);
    EXPECT_FLOAT_EQ(g_PlayerCar->paintColour1[0], 0.25f);
    EXPECT_EQ(g_HUD.messageShownCount[4], 2);
    EXPECT_EQ(g_HUD.messageLastShown[4], 80000);
    EXPECT_DOUBLE_EQ(g_GameTimer.gameClock, 87654.0);
    EXPECT_DOUBLE_EQ(g_GameTimer.pausedClock, 87654.0);
    EXPECT_EQ(g_GameTimer.realClock, realBefore) << "the real clock runs on";
    EXPECT_EQ(g_GameTimer.timeScale, 1.0f);
    EXPECT_EQ(g_TaxiJob.active, 0);
    EXPECT_EQ(g_Game.currentCamera->previousMode, CWorldCamera::kModeNearChase);
}

TEST_F(ProfileTest, FreeFlyCameraIsSavedAsTheNearChase)
{
    g_Game.currentCamera->previousMode = CWorldCamera::kModeFree;
    g_Game.SaveGame();
    const Bytes saved = ReadBytes("Save/Profile01.sav");
    std::int32_t mode = 0;
    // Camera mode, timer and history end the file at fixed sizes, so the mode is found 292 bytes
    // from the end whatever the path length and record count are.
    std::memcpy(&mode, saved.data() + saved.size() - 256 - 32 - 4, 4);
    EXPECT_EQ(mode, 2);
}

// Each case spoils one thing in a good file and expects the load to fail before it has changed
// anything: same car object, same money, same file. The offsets follow the layout checked in the
// round trip, so the two tests must change together.
TEST_F(ProfileTest, DamagedProfilesAreRefusedAndTheWorldStays)
{
    const Bytes good = SavePlayedGame();
    const std::size_t n = std::strlen(g_PlayerCar->modelPath);
    // The header and statistics take 72 bytes, the path length 4 and the path n + 1 with its zero.
    // With n = 25 the car block starts at 102, its records at 258. The last four bytes of the
    // block are the record count.
    const std::size_t car = 77 + n;        // the car block
    const std::size_t records = car + 156; // its deformation records
    const std::size_t camera = good.size() - 256 - 32 - 4;
    const auto put32 = [](Bytes* b, std::size_t at, std::int32_t v) { std::memcpy(b->data() + at, &v, 4); };
    // The inner lambda copies size because it runs later, when the parameter of the outer one is
    // gone.
    const auto cut = [&](std::size_t size) { return [size](Bytes* b) { b->resize(size); }; };
    struct Case {
        const char* what;
        std::function<void(Bytes*)> damage;
    };
    // The cuts mostly fall on the borders between blocks, where the block before is complete and
    // the next read finds nothing. Among the path cases, character 15 is the second digit of the
    // folder, so 02 becomes 09, a path of the right length with no model behind it.
    const Case cases[] = {
        {"header only", cut(20)},
        {"cut after the statistics", cut(72)},
        {"cut after the path length", cut(76)},
        {"cut after the path", cut(car)},
        {"cut inside the car block", cut(records)},
        {"cut before the camera", cut(camera)},
        {"cut before the timer", cut(camera + 4)},
        {"cut before the history", cut(camera + 36)},
        {"one byte short", cut(good.size() - 1)},
        {"one byte long", [](Bytes* b) { b->push_back(0); }},
        {"path length -1", [&](Bytes* b) { put32(b, 72, -1); }},
        {"path length 0", [&](Bytes* b) { put32(b, 72, 0); }},
        {"path length 300", [&](Bytes* b) { put32(b, 72, 300); }},
        {"path without its zero", [&](Bytes* b) { (*b)[76 + n] = 'x'; }},
        {"unknown car model", [&](Bytes* b) { (*b)[76 + 15] = '9'; }},
        {"record count one more", [&](Bytes* b) {
             // Count and data grow together: one more in the count and 40 zero bytes more in the
             // file. The length still agrees with the count, so a check of the size alone would
             // let it through; the count has to be held against the car's own.
             std::uint32_t k;
             std::memcpy(&k, b->data() + records - 4, 4);
             ++k;
             std::memcpy(b->data() + records - 4, &k, 4);
             b->insert(b->begin() + static_cast<std::ptrdiff_t>(records), 40, 0);
         }},
        {"a link past the vertices", [&](Bytes* b) {
             // The link count is set to 1 as well, so that the bad index is one in use and not a
             // leftover past the end of the list.
             DeformVertex r;
             std::memcpy(&r, b->data() + records, sizeof r);
             r.links[0] = 65535;
             r.linkCount = 1;
             std::memcpy(b->data() + records, &r, sizeof r);
         }},
        {"the clock not a number", [&](Bytes* b) {
             // The clock lies 16 bytes into the timer block, which follows the 4 bytes of the
             // camera mode. Comparisons with a NaN are false, so a range check written as "too
             // small or too large" would accept it.
             const float nan = std::numeric_limits<float>::quiet_NaN();
             std::memcpy(b->data() + camera + 4 + 16, &nan, 4);
         }},
        {"empty file", cut(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bad = good;
        c.damage(&bad);
        WriteBytes("Save/Profile01.sav", bad);
        CVehicle* before = g_PlayerCar;
        // The good file holds 12345, so 777 surviving shows that the statistics were not filled in
        // before the damage was noticed.
        g_PlayerStats.money = 777;
        WriteDebugLog(nullptr);
        EXPECT_EQ(g_Game.LoadProfile(), 0);
        EXPECT_EQ(g_PlayerCar, before) << "the world stays as it was";
        EXPECT_EQ(g_PlayerStats.money, 777);
        EXPECT_NE(Log().find("Could't load profile!"), std::string::npos);
        EXPECT_EQ(ReadBytes("Save/Profile01.sav"), bad) << "the file is untouched";
    }

    // No buffer is sized from a file that cannot be a profile: a folder (whose length the C library gives as
    // 2^63 - 1) or a file far too long, here a sparse gigabyte.
    const std::function<void()> unreadable[] = {
        [] { fs::create_directory("Save/Profile01.sav"); },
        [] {
            WriteBytes("Save/Profile01.sav", {});
            // Growing an empty file this way need not write its gigabyte to disk, yet the reported
            // length is 16 times the allocation limit of 64 MiB.
            fs::resize_file("Save/Profile01.sav", std::uintmax_t{1} << 30);
        },
    };
    for (const auto& make : unreadable) {
        // The first entry leaves a folder and the second a file under the same name, so whatever
        // stands there is removed before the next is made.
        fs::remove_all("Save/Profile01.sav");
        make();
        CVehicle* before = g_PlayerCar;
        WriteDebugLog(nullptr);
        ScopedAllocationLimit limit(kNoProfileNeedsMore);
        EXPECT_EQ(g_Game.LoadProfile(), 0);
        EXPECT_LE(limit.largest(), kNoProfileNeedsMore);
        EXPECT_EQ(g_PlayerCar, before);
        EXPECT_NE(Log().find("Could't load profile!"), std::string::npos);
    }
}

// Unlike the damage above, a mode outside the known range does not cost the player the save: the
// rest loads and the camera falls back to mode 2.
TEST_F(ProfileTest, CameraModeOutOfRangeLoadsAsTheNearChase)
{
    Bytes saved = SavePlayedGame();
    const std::int32_t seven = 7;
    std::memcpy(saved.data() + saved.size() - 256 - 32 - 4, &seven, 4);
    WriteBytes("Save/Profile01.sav", saved);
    ASSERT_EQ(g_Game.LoadProfile(), 1);
    EXPECT_EQ(g_Game.currentCamera->previousMode, 2);
}

TEST_F(ProfileTest, FailedSaveKeepsTheLastSave)
{
    const Bytes good = SavePlayedGame();
    // The game in memory now differs from the last save, so a failed save that still reached the
    // real file would change its bytes.
    g_PlayerStats.money = 1;
    // The temporary file's writes fail (a full disk), or it cannot be made at all.
    const std::function<void()> failures[] = {
        [] { fs::create_symlink("/dev/full", "Save/Profile01.sav.tmp"); },
        [] { fs::create_directory("Save/Profile01.sav.tmp"); },
    };
    for (const auto& fail : failures) {
        fail();
        WriteDebugLog(nullptr);
        g_Game.SaveGame();
        EXPECT_EQ(ReadBytes("Save/Profile01.sav"), good);
        EXPECT_NE(Log().find("Could't save game!"), std::string::npos);
        std::error_code ec;
        // Removes the link itself, not the device it points to. The error code keeps the clean-up
        // from throwing, whether or not the save has removed the file already.
        fs::remove_all("Save/Profile01.sav.tmp", ec);
    }
}

// The place of a profile in the list and the number of its file part ways after a deletion. With
// files 1, 2 and 3 and the first deleted, slot 0 shows file 2, so code that takes the slot for the
// number would load or overwrite the wrong player.
TEST_F(ProfileTest, SlotsKeepTheirFilesAcrossADeletion)
{
    g_Game.UnloadWorld();
    for (const char* name : {"Ana", "Ben", "Cid"}) {
        std::snprintf(g_PlayerName, sizeof g_PlayerName, "%s", name);
        g_Menu.CreateNewProfile();
    }
    ASSERT_TRUE(fs::exists("Save/Profile03.sav"));
    // A new profile is the header alone, without any game behind it.
    EXPECT_EQ(fs::file_size("Save/Profile01.sav"), 20u);
    // Names that are not profiles stay out of the list.
    std::ofstream("Save/Profile1.sav") << "x";
    std::ofstream("Save/Profile05.sav.tmp") << "x";
    fs::create_directory("Save/Profile07.sav");

    g_Menu.ScanProfiles();
    ASSERT_EQ(g_Menu.profileCount, 3);
    // DeleteProfile works on the current profile, so the slot is first turned into its file number
    // and then into the index from 0.
    g_CurrentProfile = g_Menu.SlotFileNumber(0) - 1;
    g_Menu.DeleteProfile();
    ASSERT_EQ(g_Menu.profileCount, 2);
    EXPECT_STREQ(g_Menu.profileButtons[0].text, "Ben");
    EXPECT_STREQ(g_Menu.profileButtons[1].text, "Cid");

    // Read before the new profile is made. It takes number 1, freed by the deletion, and must
    // leave files 2 and 3 byte for byte alone.
    const Bytes ben = ReadBytes("Save/Profile02.sav"), cid = ReadBytes("Save/Profile03.sav");
    std::snprintf(g_PlayerName, sizeof g_PlayerName, "Dot");
    g_Menu.CreateNewProfile();
    EXPECT_EQ(g_CurrentProfile, 0) << "the lowest free number";
    EXPECT_EQ(ReadBytes("Save/Profile02.sav"), ben);
    EXPECT_EQ(ReadBytes("Save/Profile03.sav"), cid);

    g_Menu.ScanProfiles();
    ASSERT_EQ(g_Menu.profileCount, 3);
    const char* expected[] = {"Dot", "Ben", "Cid"};
    for (int slot = 0; slot < 3; ++slot) {
        g_CurrentProfile = g_Menu.SlotFileNumber(slot) - 1;
        g_Menu.LoadProfile();
        EXPECT_STREQ(g_PlayerName, expected[slot]) << "slot " << slot << " loads the file it shows";
        EXPECT_STREQ(g_Menu.profileButtons[slot].text, expected[slot]);
    }

    // Ten profiles: the eleventh is refused and nothing is overwritten.
    for (int i = 4; i <= 10; ++i)
        g_Menu.CreateNewProfile();
    // This file holds Dot while the loop above left Cid as the player's name, so a refused
    // creation that fell back to the first file would show.
    const Bytes first = ReadBytes("Save/Profile01.sav");
    WriteDebugLog(nullptr);
    g_Menu.CreateNewProfile();
    EXPECT_NE(Log().find("Could't create new profile!"), std::string::npos);
    EXPECT_EQ(ReadBytes("Save/Profile01.sav"), first);
}

TEST_F(ProfileTest, HeaderNameWithoutZeroIsCutAndAShortHeaderIsANewProfile)
{
    fs::create_directory("Save");
    // All 16 bytes of the name are filled, leaving no room for a closing zero. The list has to
    // show 15 letters and end the text itself, or it would read on into the flag.
    Bytes header(20, 'N');
    const std::int32_t saved = 0;
    std::memcpy(header.data() + 16, &saved, 4);
    WriteBytes("Save/Profile01.sav", header);
    // Three bytes end inside the name, so there is no flag to read, and the profile must not be
    // taken for one with a saved game.
    WriteBytes("Save/Profile02.sav", Bytes{'A', 'b', 0});
    g_Menu.ScanProfiles();
    ASSERT_EQ(g_Menu.profileCount, 2);
    EXPECT_EQ(std::string(g_Menu.profileButtons[0].text), std::string(15, 'N'));
    g_CurrentProfile = 0;
    g_Menu.LoadProfile();
    EXPECT_EQ(g_Menu.continueButton.enabled, 1);
    g_CurrentProfile = 1;
    g_Menu.LoadProfile();
    EXPECT_EQ(g_Menu.continueButton.enabled, 0) << "a header cut short is a new profile";
}

// Every failure of a profile file keeps the game's own box text and logs, beside it, the file and the system's
// reason; where debug.txt cannot be written either, the reason goes to standard error.
TEST_F(ProfileTest, FailuresNameTheFileAndTheReason)
{
    struct Case {
        const char* name;
        std::function<void()> setUp;
        std::function<void()> act;
        const char* box;
        const char* reason;
    };
    // Fills the numbers 1 to 10 with files of header size; what they contain does not matter to
    // the refusal.
    const auto tenProfiles = [] {
        fs::create_directory("Save");
        for (int n = 1; n <= 10; ++n)
            std::ofstream(ProfilePath(n), std::ios::binary) << std::string(20, 'x');
    };
    // The reasons are the texts Linux gives for the failed call. With a plain file named Save, for
    // instance, a path through it fails with "Not a directory".
    const Case cases[] = {
        {"a new profile where a file stands in the Save folder's way",
         [] { std::ofstream("Save") << "not a folder"; }, [] { g_Menu.CreateNewProfile(); },
         "Could't create new profile!", "Save/Profile01.sav: Not a directory"},
        {"an eleventh profile", tenProfiles, [] { g_Menu.CreateNewProfile(); }, "Could't create new profile!",
         "all ten profiles are taken"},
        {"a save onto a full disk", [] {
             fs::create_directory("Save");
             fs::create_symlink("/dev/full", "Save/Profile01.sav.tmp");
         },
         [] { g_Game.SaveGame(); }, "Could't save game!", "Save/Profile01.sav: No space left on device"},
        {"a save where the Save folder cannot be made", [] { std::ofstream("Save") << "not a folder"; },
         [] { g_Game.SaveGame(); }, "Could't save game!", "Save/Profile01.sav: Not a directory"},
        {"the menu loading a profile that is gone", [] {}, [] { g_Menu.LoadProfile(); }, "Could't load profile!",
         "Save/Profile01.sav: No such file or directory"},
        {"the game loading a profile that is gone", [] {}, [] { g_Game.LoadProfile(); }, "Could't load profile!",
         "Save/Profile01.sav: No such file or directory"},
        {"the menu loading a profile that is a folder", [] { fs::create_directories("Save/Profile01.sav"); },
         [] { g_Menu.LoadProfile(); }, "Could't load profile!", "Save/Profile01.sav: Is a directory"},
        {"the game loading a profile that is a folder", [] { fs::create_directories("Save/Profile01.sav"); },
         [] { g_Game.LoadProfile(); }, "Could't load profile!", "Save/Profile01.sav: Is a directory"},
    };
    for (const bool logWritable : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (logWritable ? "" : ", debug.txt not writable"));
            std::error_code ec;
            fs::remove_all("Save", ec);
            fs::remove_all("debug.txt", ec);
            // A folder under the log's name makes opening it for writing fail even for a user whom
            // file permissions do not stop.
            if (!logWritable)
                fs::create_directory("debug.txt");
            c.setUp();
            // Set again for each case, because a failed creation in the case before leaves -1
            // here.
            g_CurrentProfile = 0;
            // One capture must be fetched before another can start, so each case takes its own
            // output back before the next begins.
            testing::internal::CaptureStderr();
            {
                ScopedAllocationLimit limit(kNoProfileNeedsMore);
                c.act();
            }
            const std::string said = testing::internal::GetCapturedStderr();
            EXPECT_NE(said.find(c.box), std::string::npos) << "the box itself: " << said;
            // The box text is expected on standard error in both passes; the reason moves there
            // when the log cannot take it.
            const std::string where = logWritable ? Log() : said;
            const auto box = where.find(c.box);
            const auto reason = where.find(c.reason);
            EXPECT_NE(reason, std::string::npos) << where;
            EXPECT_LT(reason, box) << "the reason comes right before the box: " << where;
        }
    }
    fs::remove_all("debug.txt");
}

// A profile that could not be created leaves no profile current: the game goes on unsaved, its first missed
// save says so and why, the later ones keep quiet, and no other player's file is touched.
TEST_F(ProfileTest, AGameWithoutAProfileIsNeverSavedOverAnotherAndSaysSoOnce)
{
    fs::create_directory("Save");
    for (int n = 1; n <= 10; ++n)
        std::ofstream(ProfilePath(n), std::ios::binary) << "player " << n << std::string(14, '\0');
    // The files differ by player number, so the later comparison also catches one player's data
    // landing in another's file.
    std::vector<Bytes> before;
    for (int n = 1; n <= 10; ++n)
        before.push_back(ReadBytes(ProfilePath(n)));
    g_Menu.continueButton.enabled = 1;
    // Index 3 is Profile04.sav. If the failed creation left it current, the saves below would
    // overwrite that player.
    g_CurrentProfile = 3; // picked on the list before NEW PROFILE
    testing::internal::CaptureStderr();
    g_Menu.CreateNewProfile();
    const std::string created = testing::internal::GetCapturedStderr();
    EXPECT_NE(created.find("Could't create new profile!"), std::string::npos) << created;
    EXPECT_EQ(g_CurrentProfile, -1);
    EXPECT_EQ(g_Menu.continueButton.enabled, 0) << "nothing to continue";

    // One capture spans both saves, so the text shows whether the second repeated the notice.
    testing::internal::CaptureStderr();
    g_Game.SaveGame();
    g_Game.SaveGame();
    const std::string saves = testing::internal::GetCapturedStderr();
    const std::string told = "This game will not be saved: no profile could be created (all ten profiles are taken).";
    const auto at = saves.find(told);
    EXPECT_NE(at, std::string::npos) << saves;
    EXPECT_EQ(saves.find("will not be saved", at + told.size()), std::string::npos) << "once: " << saves;
    EXPECT_EQ(saves.find("Could't save game!"), std::string::npos) << saves;
    for (int n = 1; n <= 10; ++n)
        EXPECT_EQ(ReadBytes(ProfilePath(n)), before[static_cast<std::size_t>(n - 1)]) << ProfilePath(n);
    // Exactly the ten files remain: no eleventh profile and no temporary file left by the skipped
    // saves.
    EXPECT_EQ(std::distance(fs::directory_iterator("Save"), fs::directory_iterator()), 10);
}

} // namespace
