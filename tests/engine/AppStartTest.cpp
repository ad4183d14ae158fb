// What the real program says about its own start in debug.txt: the complaints of the settings and the start
// counter are written after the log is emptied, so they are still there when the run is over. Played on the
// null backends straight into the city ("Game menu" 0), the throttle held, on a clock of 16 ms a frame. And
// what it says when its data is damaged: one box for one fault.

#include "actors/Vehicle.h"
#include "platform/win32/RegistryInternal.h"
#include "tests/WholeGame.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Track {
    int seen = 0;
    float firstZ = 0.0f, lastZ = 0.0f;
} g_Track;

std::uint32_t FrameClock()
{
    if (CVehicle* car = g_PlayerCar) {
        if (!g_Track.seen++)
            g_Track.firstZ = car->world._43;
        g_Track.lastZ = car->world._43;
    }
    return SteadyClock();
}

std::string Read(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(AppStart, StartComplaintsSurviveInTheLog)
{
    struct Case {
        const char* name;
        const char* controls;        // the [Controls] section's lines
        const char* store;           // the start counter's store, in the game folder
        std::function<void()> setUp; // after Game.ini is written
        const char* logged[2];
    };
    const Case cases[] = {
        {"a read-only Game.ini on a first start, with a throttle key that is no key code", "Act01=VK_UP\n",
         "registry", [] { fs::permissions("Game.ini", fs::perms::owner_read | fs::perms::group_read); },
         {"Cannot save the settings", "[Controls] Act01=VK_UP is not a key code: the key stays 38"}},
        {"a start counter that cannot be stored", "", "store/registry",
         [] { std::ofstream("store") << "a file where the folder would be"; },
         {"The start count cannot be stored: the settings stay as they are", nullptr}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WholeGameRun run("Game menu=0\nDebug out=1\n");
        std::ofstream("Game.ini") << "[Video]\nMode=0\nWindowed=1\nShadows=1\n[Audio]\nAudio=0\n[Misc]\nFile manager=1\n"
                                     "Game menu=0\nDebug out=1\n[Controls]\n"
                                  << c.controls;
        ScopedRegistryStore store(c.store);
        c.setUp();
        // Space skips the splash (Esc would quit with "Debug out" on); then the throttle.
        std::ofstream("keys.txt") << "1 WM_KEYDOWN VK_SPACE\n2 WM_KEYUP VK_SPACE\n3 WM_KEYDOWN VK_SPACE\n"
                                     "4 WM_KEYUP VK_SPACE\n10 WM_KEYDOWN VK_UP\n320 WM_KEYUP VK_UP\n360 WM_CLOSE\n";
        g_Track = Track();
        testing::internal::CaptureStderr();
        const int status = run.Play("keys.txt", &FrameClock);
        testing::internal::GetCapturedStderr();

        EXPECT_EQ(status, 0);
        const std::string log = Read("debug.txt");
        for (const char* line : c.logged)
            if (line) {
                EXPECT_NE(log.find(line), std::string::npos) << log.substr(0, 2000);
            }
        EXPECT_NE(Read("Game.ini").find("Shadows=1\n"), std::string::npos) << "the player's settings were kept";
        ASSERT_GT(g_Track.seen, 0);
        EXPECT_GT(g_Track.lastZ - g_Track.firstZ, 20.0f) << "Up drives the car";
    }
}

// One damaged archive is one fault: the start names the archive and the reason in one box and ends.
TEST(AppStart, ADamagedArchiveIsReportedInOneBox)
{
    WholeGameRun run("Game menu=0\n");
    // The sample archives, with the World data file cut after its first kilobyte.
    const fs::path sample = fs::path(CORVANTA_BUILD_DIR) / "game" / "Data";
    fs::remove("Data");
    fs::create_directory("Data");
    for (const char* name : {"Objects", "World", "Textures", "SD"})
        for (const char* ending : {".hdr", ".pak"})
            fs::create_symlink(sample / (std::string(name) + ending), fs::path("Data") / (std::string(name) + ending));
    const std::string world = Read((sample / "World.pak").c_str());
    ASSERT_GT(world.size(), 1024u);
    fs::remove("Data/World.pak");
    std::ofstream("Data/World.pak", std::ios::binary) << world.substr(0, 1024);
    std::ofstream("keys.txt") << "100 WM_CLOSE\n";

    testing::internal::CaptureStderr();
    const int status = run.Play("keys.txt", &SteadyClock);
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_NE(status, 0);
    std::vector<std::string> boxes;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);)
        if (line.size() > 2 && line[0] == '[' && line.find("] ") != std::string::npos)
            boxes.push_back(line);
    ASSERT_EQ(boxes.size(), 1u) << err;
    EXPECT_EQ(boxes[0], "[Corvanta] The game's archive \"Data/World.hdr\" with \"Data/World.pak\" is damaged: an "
                        "entry lies outside the data file.");
}

} // namespace
