// Every technique and parameter name the game's code uses is in each technique file the sample data
// packs into the World archive.

#include "engine/Config.h"
#include "engine/FileManager.h"
#include "platform/d3dx9/TechniqueFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The compile-time path wins, then the environment variable. Failing both, the directory of the
// running executable is used, which needs Linux's /proc and throws if the link cannot be read.
fs::path BuildDir()
{
#ifdef CORVANTA_BUILD_DIR
    return CORVANTA_BUILD_DIR;
#else
    const char* build = std::getenv("CORVANTA_BUILD_DIR");
    return build ? fs::path(build) : fs::read_symlink("/proc/self/exe").parent_path();
#endif
}

const char* const kTechniques[] = {"techDirectLights", "techDirectVertex", "techWaterSurface",
                                   "techGlowScreen",   "techMotionBlur",   "techSmoothSurface"};

// Kept by hand: a parameter newly used by the game has to be added here to be checked. Six
// techniques and 31 parameters over four files make 148 lookups.
const char* const kParameters[] = {
    "matViewProj",    "matWorld",       "matWorldViewProj", "matView",        "matProj",        "EyePos",
    "texBaseMap1",    "texBaseMap2",    "texCubeMap1",      "FogParam",       "FogColor",       "GlobalAmbient",
    "DirLight1_Diff", "DirLight1_Spec", "DirLight2_Diff",   "DirLight2_Spec", "DirLight1_Dir",  "DirLight1_Pos",
    "DirLight2_Dir",  "DirLight2_Pos",  "PntLight_Pos",     "PntLight_Diff",  "PntLight_Spec",  "vecTime",
    "Wave1Scale",     "Wave2Scale",     "Wave1Speed",       "Wave2Speed",     "WaterColor",     "MatSpecular",
    "AlphaFactor",
};

TEST(ShippedTechniques, EveryNameTheGameUsesIsInEachPackedFile)
{
    const fs::path game = BuildDir() / "game";
    ASSERT_TRUE(fs::exists(game / "Data/World.hdr")) << game;
    const fs::path previous = fs::current_path();
    // Archive names are relative to the game directory, so it is made current before the file
    // manager starts, and the old directory returns at the end.
    fs::current_path(game);
    g_FileManager = 1;
    // A manager of its own leaves the global g_Files untouched.
    CFileManager files;
    files.Init();
    for (const char* level : {"00", "11", "14", "20"}) {
        const std::string name = std::string("Data/Misc/RenderTechniques_") + level + ".dat";
        SCOPED_TRACE(name);
        std::uint32_t size = 0;
        const FileHandle h = files.Open(name.c_str(), kFileKindWorld, &size);
        ASSERT_NE(h, -1);
        ASSERT_GE(h, kFileKindWorld); // from the archive, not a loose copy
        std::vector<char> bytes(size);
        ASSERT_EQ(files.Read(bytes.data(), 1, size, h), size);
        files.Close(h);

        TechniqueFile file;
        std::string error;
        ASSERT_TRUE(ParseTechniqueFile(bytes.data(), bytes.size(), &file, &error)) << error;
        // These checks do not stop the test, so one run reports all missing names with their file.
        for (const char* t : kTechniques)
            EXPECT_GE(FindEffectTechnique(file, t), 0) << t;
        for (const char* p : kParameters)
            EXPECT_GE(FindEffectParameter(file, p), 0) << p;
        // Finding the name says nothing about its type, so the cube map is also checked to be
        // declared as a texture.
        EXPECT_EQ(file.parameters[static_cast<std::size_t>(FindEffectParameter(file, "texCubeMap1"))].type,
                  EffectParamType::Texture);
    }
    files.Shutdown();
    fs::current_path(previous);
}

} // namespace
