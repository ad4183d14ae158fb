#pragma once
// The build's generated sample data as the game mounts it: the build's game folder made current and its
// archives opened for a test's or benchmark's lifetime; the folder before is current again at the end.

#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/FileManager.h"
#include "tests/TestDevice.h"

#include <filesystem>
#include <system_error>

class ScopedSampleData {
public:
    ScopedSampleData()
    {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(std::filesystem::path(CORVANTA_BUILD_DIR) / "game");
        g_FileManager = 1;
        g_Files.Init();
    }
    ~ScopedSampleData()
    {
        g_Files.Shutdown();
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
    }
    ScopedSampleData(const ScopedSampleData&) = delete;
    ScopedSampleData& operator=(const ScopedSampleData&) = delete;

private:
    std::filesystem::path previous_;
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
