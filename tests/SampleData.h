#pragma once
// The build's generated sample data as the game mounts it, for a test's or benchmark's lifetime: a private
// copy of the build's game folder (the data linked, the settings copied) made current and its archives
// opened, so nothing the game writes (Game.ini, debug.txt) lands in the build's own folder; the folder
// before is current again at the end.

#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/FileManager.h"
#include "tests/TestDevice.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

class ScopedSampleData {
public:
    ScopedSampleData()
    {
        namespace fs = std::filesystem;
        const fs::path game = fs::path(CORVANTA_BUILD_DIR) / "game";
        char pattern[] = "/tmp/corvanta-sample-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        previous_ = fs::current_path();
        if (made) {
            folder_ = made;
            std::error_code ec;
            fs::create_directory_symlink(game / "Data", folder_ / "Data", ec);
            fs::copy_file(game / "Game.ini", folder_ / "Game.ini", ec);
            fs::current_path(folder_);
        } else {
            fs::current_path(game);
        }
        g_FileManager = 1;
        g_Files.Init();
    }
    ~ScopedSampleData()
    {
        g_Files.Shutdown();
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
        if (!folder_.empty())
            std::filesystem::remove_all(folder_, ec);
    }
    ScopedSampleData(const ScopedSampleData&) = delete;
    ScopedSampleData& operator=(const ScopedSampleData&) = delete;

private:
    std::filesystem::path previous_, folder_;
};

// The sample data with a fresh null device installed as the renderer's.
class ScopedSampleDataOnNullDevice {
public:
    ScopedSampleDataOnNullDevice() { g_Render.device = device_.get(); }
    ~ScopedSampleDataOnNullDevice() { g_Render.device = nullptr; }
    ScopedSampleDataOnNullDevice(const ScopedSampleDataOnNullDevice&) = delete;
    ScopedSampleDataOnNullDevice& operator=(const ScopedSampleDataOnNullDevice&) = delete;

    IDirect3DDevice9* device() const { return device_.get(); }

private:
    ScopedSampleData data_;
    ScopedNullDevice device_;
};
