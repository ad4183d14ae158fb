// Runs the built generator: its output must be the same bytes every time and mount cleanly.

#include "engine/Config.h"
#include "engine/FileManager.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace {

namespace fs = std::filesystem;

std::map<std::string, std::string> Contents(const fs::path& root)
{
    // Keys are paths relative to the root, so two trees in different folders compare equal when
    // their files do. Directories are not recorded, and binary mode keeps the bytes untranslated.
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) {
            std::ifstream in(e.path(), std::ios::binary);
            files[fs::relative(e.path(), root).string()] = {std::istreambuf_iterator<char>(in), {}};
        }
    return files;
}

TEST(MakeSampleData, DeterministicAndMountable)
{
    const fs::path buildDir = CORVANTA_BUILD_DIR;
    const std::string tool = (buildDir / "tools/sample_city/make_sample_data").string();
    ASSERT_TRUE(fs::exists(tool)) << tool;

    ScopedTempDir dir;
    // The single quotes keep a build path with spaces as one argument.
    ASSERT_EQ(std::system(("'" + tool + "' first").c_str()), 0);
    ASSERT_EQ(std::system(("'" + tool + "' second").c_str()), 0);
    const auto first = Contents("first");
    // Map equality covers both the set of file names and every byte of their contents.
    EXPECT_EQ(first, Contents("second"));
    for (const char* name : {"Game.ini", "Data/Objects.hdr", "Data/Objects.pak", "Data/World.hdr",
                             "Data/World.pak", "Data/Textures.hdr", "Data/Textures.pak", "Data/SD.hdr", "Data/SD.pak"})
        EXPECT_EQ(first.count(name), 1u) << name;

    fs::current_path("first");
    // Capture has to begin before Init, since mounting happens there and any complaint goes to
    // stderr.
    testing::internal::CaptureStderr();
    g_FileManager = 1;
    CFileManager files;
    files.Init();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "every archive mounts without a complaint";
    files.Shutdown();
    // Back to the temporary folder, since the mount check had moved into the generated tree.
    fs::current_path(dir.path());

    EXPECT_NE(std::system(("'" + tool + "' 2>/dev/null").c_str()), 0) << "no folder given";
}

} // namespace
