#pragma once
// The global renderer on a fresh null device: members initialised, default states set, batch buffers made;
// everything released again at the end.

#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/FileManager.h"
#include "tests/TestDevice.h"

#include <filesystem>
#include <string>

class ScopedNullRenderer {
public:
    ScopedNullRenderer()
    {
        g_Render.InitMembers();
        g_Render.device = device_.get();
        g_Render.screenWidth = g_Render.savedScreenWidth = 800.0f;
        g_Render.screenHeight = g_Render.savedScreenHeight = 600.0f;
        g_Render.scaleX = g_Render.savedScaleX = 1.0f;
        g_Render.scaleY = g_Render.savedScaleY = 1.0f;
        g_Render.CreateBaseResources();
        g_Render.SetDefaultStates();
    }
    ~ScopedNullRenderer()
    {
        g_Render.EndBatches();
        g_Render.ReleaseBaseResources();
        g_Render.ReleaseAllTextures();
        g_Render.device = nullptr;
        NullD3D9().recordUserDraws = false;
        NullD3D9().userDraws.clear();
    }
    ScopedNullRenderer(const ScopedNullRenderer&) = delete;
    ScopedNullRenderer& operator=(const ScopedNullRenderer&) = delete;

    IDirect3DDevice9* device() const { return device_.get(); }
    DWORD RenderState(D3DRENDERSTATETYPE s) const { return device_.State().renderStates[s]; }

private:
    ScopedNullDevice device_;
};

// Every pass the renderer has switched on, at their highest levels, in the desktop's video mode.
inline void SetAllRenderPassesOn()
{
    g_VideoMode = kDesktopVideoMode;
    g_MaxShadows = 3;
    g_MaxGlow = g_MaxBlur = 1;
    g_MaxWater = 2;
    g_Shadows = 3;
    g_Glow = g_Blur = 1;
    g_Water = 2;
    g_Reflect = 1;
}

// The shipped technique files (the device start loads them) as loose files of the current directory, and the
// file system opening loose files.
inline void MountShippedTechniques()
{
    const std::filesystem::path source = CORVANTA_SOURCE_DIR;
    std::filesystem::create_directories("Data/Misc");
    for (const char* level : {"00", "11", "14", "20"}) {
        const std::string name = std::string("Misc/RenderTechniques_") + level + ".dat";
        std::filesystem::copy_file(source / "data" / name, std::filesystem::path("Data") / name);
    }
    g_FileManager = 0;
    g_Files.Init();
}
