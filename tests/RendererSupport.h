#pragma once
// The global renderer on a fresh null device: members initialised, default states set, batch buffers made;
// everything released again at the end.

#include "engine/D3DRender.h"
#include "tests/NullDeviceSupport.h"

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
    DWORD RenderState(D3DRENDERSTATETYPE s) const { return device_.State()->renderStates[s]; }

private:
    ScopedNullDevice device_;
};
