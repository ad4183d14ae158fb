#pragma once
// The build's generated sample data for a test's or benchmark's lifetime, in a private copy of the build's
// game folder (the data linked, the settings copied) made current, so nothing the game writes (Game.ini,
// debug.txt) lands in the build's own folder; the folder before is current again at the end.

#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/FileManager.h"
#include "tests/TestDevice.h"
#include "tests/TestSupport.h"

#include <filesystem>
#include <system_error>

inline std::filesystem::path BuildGameFolder() { return std::filesystem::path(CORVANTA_BUILD_DIR) / "game"; }

// The build has generated its sample data.
inline bool HasSampleData() { return std::filesystem::exists(BuildGameFolder() / "Data"); }

// The copy of the game folder alone, current while it lives.
class ScopedGameFolder {
public:
    ScopedGameFolder()
    {
        namespace fs = std::filesystem;
        const fs::path game = BuildGameFolder();
        std::error_code ec;
        fs::create_directory_symlink(game / "Data", "Data", ec);
        fs::copy_file(game / "Game.ini", "Game.ini", ec);
    }
    const std::string& path() const { return dir_.path(); }

private:
    ScopedTempDir dir_;
};

// The copy with the data's archives opened.
class ScopedSampleData {
public:
    ScopedSampleData()
    {
        g_FileManager = 1;
        g_Files.Init();
    }
    ~ScopedSampleData() { g_Files.Shutdown(); }
    ScopedSampleData(const ScopedSampleData&) = delete;
    ScopedSampleData& operator=(const ScopedSampleData&) = delete;

private:
    ScopedGameFolder folder_;
};

// The sample data with a fresh null device installed as the renderer's, its default states set as the game's
// device start sets them: the renderer's state cache then holds what the new device holds, not what the last
// test's device was left with.
class ScopedSampleDataOnNullDevice {
public:
    ScopedSampleDataOnNullDevice()
    {
        g_Render.device = device_.get();
        g_Render.SetDefaultStates();
    }
    ~ScopedSampleDataOnNullDevice() { g_Render.device = nullptr; }
    ScopedSampleDataOnNullDevice(const ScopedSampleDataOnNullDevice&) = delete;
    ScopedSampleDataOnNullDevice& operator=(const ScopedSampleDataOnNullDevice&) = delete;

    IDirect3DDevice9* device() const { return device_.get(); }

private:
    ScopedSampleData data_;
    ScopedNullDevice device_;
};
