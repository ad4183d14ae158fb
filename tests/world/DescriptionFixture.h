#pragma once
// Description files packed into a private Objects archive and mounted as the game mounts it.

#include "engine/Config.h"
#include "engine/FileManager.h"
#include "engine/MeshContainer.h"
#include "tests/TestSupport.h"
#include "tools/writers/DataDirectoryWriter.h"
#include "tools/writers/DescriptionFileWriter.h"

#include <gtest/gtest.h>

#include <string>

class DescriptionFixture : public testing::Test {
protected:
    ScopedTempDir dir;
    datagen::DataDirectoryWriter data{dir.path()};

    void AddObject(const std::string& name, const std::string& text)
    {
        ASSERT_TRUE(data.AddText(datagen::Archive::Objects, name, text)) << data.Error();
    }
    void Mount()
    {
        ASSERT_TRUE(data.Finish()) << data.Error();
        g_FileManager = 1;
        g_Files.Init();
    }
    // The meshes the loads cached go too (a missing file stays cached as an empty record).
    void TearDown() override
    {
        g_MeshContainer.Release();
        g_Files.Shutdown();
    }

    // Opens a mounted file and skips count lines.
    FileHandle OpenAt(const std::string& name, int skip)
    {
        const FileHandle file = g_Files.Open(name.c_str(), kFileKindObjects);
        char line[256];
        for (int i = 0; i < skip; ++i)
            g_Files.GetLine(line, sizeof(line), file);
        return file;
    }
    static std::string NextLine(FileHandle file)
    {
        char line[256];
        if (!g_Files.GetLine(line, sizeof(line), file))
            return "<end>";
        return line;
    }
};
