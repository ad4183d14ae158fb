// Every texture a generated description names is in the generated data, where and how the game reads it:
// through the texture manager from the Textures archive, with the loose copies gone.

#include "tools/writers/DescriptionFileWriter.h"

#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/FileManager.h"
#include "engine/MeshContainer.h"
#include "engine/TextureManager.h"
#include "game/Game.h"
#include "tests/TestDevice.h"
#include "tests/TestSupport.h"
#include "world/StaticObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class SampleObjectTextures : public testing::Test {
protected:
    ScopedTempDir dir;
    std::map<std::string, std::vector<std::string>> textures; // description file -> the textures it names
    // The member initialisers run before SetUp changes the globals, so TearDown restores the right
    // values even when a failed ASSERT cuts SetUp short.
    int savedFileManager = g_FileManager, savedBmpToJpg = g_BmpToJpg, savedDebugLog = g_DebugLog;

    void SetUp() override
    {
        const std::string tool = std::string(CORVANTA_BUILD_DIR) + "/tools/sample_city/make_sample_data";
        ASSERT_TRUE(fs::exists(tool)) << tool;
        ASSERT_EQ(std::system(("'" + tool + "' .").c_str()), 0);
        for (const auto& e : fs::recursive_directory_iterator("Data"))
            if (e.is_regular_file() && e.path().extension() == ".obj") {
                std::ifstream in(e.path(), std::ios::binary);
                const std::string text{std::istreambuf_iterator<char>(in), {}};
                // The newline in front ties the match to the start of a line, so the word inside a
                // line doesn't turn a sector list into a description.
                if (text.find("\nClass:") == std::string::npos)
                    continue; // a sector's object list, not a description
                textures[e.path().generic_string()] = datagen::DescriptionTextureNames(text);
            }
        // Only the archives from here on.
        for (const auto& e : fs::directory_iterator("Data"))
            if (e.is_directory())
                fs::remove_all(e.path());
        g_FileManager = 1;
        g_BmpToJpg = 1;
        g_Files.Init();
    }
    void TearDown() override
    {
        g_Files.Shutdown();
        g_FileManager = savedFileManager;
        g_BmpToJpg = savedBmpToJpg;
        g_DebugLog = savedDebugLog;
    }
};

TEST_F(SampleObjectTextures, EveryNamedTextureLoadsFromTheTexturesArchive)
{
    // The walk found the descriptions of every kind, and the names of every kind of texture line.
    for (const char* obj : {"Data/Static/Buildings/01/Main.obj", "Data/Static/Props/Crate/Main.obj",
                            "Data/Static/AvtoShops/01/Main.obj", "Data/Sky/Main.obj", "Data/Vehicles/03/Police.obj",
                            "Data/Vehicles/01/Wheel1.obj"})
        EXPECT_EQ(textures.count(obj), 1u) << obj;
    // The index operator adds an empty list if the key is absent, in which case the name searches
    // below fail instead of crashing.
    const auto& flats = textures["Data/Static/Buildings/01/Main.obj"];
    for (const char* name : {"Data/Static/Buildings/01/Wall03.dds", "Data/Static/Buildings/01/Windows02.dds"})
        EXPECT_NE(std::find(flats.begin(), flats.end(), name), flats.end()) << name;

    // The device is declared before the manager, so it is destroyed after it and outlives the
    // textures the manager holds.
    ScopedNullDevice device;
    CTextureManager manager;
    manager.Clear();
    std::size_t loaded = 0;
    for (const auto& [obj, names] : textures)
        for (const std::string& name : names) {
            const int id = manager.LoadTexture(device.get(), name.c_str(), 0, D3DPOOL_MANAGED);
            EXPECT_NE(id, -1) << obj << " names " << name;
            if (id == -1)
                continue;
            ++loaded;
            // Zeroed first, so a description that GetLevelDesc doesn't fill in fails the size
            // checks.
            D3DSURFACE_DESC desc{};
            manager.GetTexture(id)->GetLevelDesc(0, &desc);
            // A power of two shares no bit with the number below it: 64 & 63 is 0 and passes,
            // while 96 & 95 is 64 and fails. Zero would pass that test too, but the lower bound of
            // 8 rules it out.
            EXPECT_TRUE(desc.Width >= 8 && desc.Width <= 256 && (desc.Width & (desc.Width - 1)) == 0) << name;
            EXPECT_TRUE(desc.Height >= 8 && desc.Height <= 256 && (desc.Height & (desc.Height - 1)) == 0) << name;
            manager.ReleaseTexture(id);
        }
    // Counts loads, not distinct textures, so a name used by two descriptions adds two. An empty
    // map fails here as well, since 0 is not greater than 0.
    EXPECT_GT(loaded, textures.size());
    manager.ReleaseAllTextures();
}

// The game's own reader of the files, every variant seed, leaves no "Load texture failed" in the log.
TEST_F(SampleObjectTextures, DescriptionsLoadWithoutATextureFailure)
{
    ScopedNullDevice device;
    g_Render.device = device.get();
    ASSERT_EQ(g_Game.InitPhysics(), 1);
    g_DebugLog = 1;
    for (const auto& entry : textures)
        for (int seed = 0; seed < 9; ++seed) {
            CStaticObject o;
            const FileHandle file = o.Load(entry.first.c_str(), 1, seed, 1);
            EXPECT_NE(file, -1) << entry.first;
            o.Release();
        }
    g_DebugLog = 0;
    g_Game.ReleasePhysics();
    g_MeshContainer.Release();
    g_Render.ReleaseAllTextures();
    // The device is local to this test while g_Render is global, so the pointer is cleared before
    // it can dangle, and after the textures are released.
    g_Render.device = nullptr;

    std::ifstream log("debug.txt");
    std::string line;
    // A set folds the repeats from the nine seeds into one entry, and comparing it with an empty
    // set makes a failed test print the offending lines.
    std::set<std::string> failures;
    while (std::getline(log, line))
        if (line.find("Load texture failed") != std::string::npos)
            failures.insert(line);
    EXPECT_EQ(failures, std::set<std::string>());
}

} // namespace
