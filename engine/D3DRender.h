#pragma once
// The renderer. This is the part the shell and the frame need; the device, its resources and presentation
// land with the Direct3D layer.

#include "platform/win32/Win32.h"

#include "platform/d3d9/D3D9.h"

#include <cstdint>

class ID3DXEffect;

struct DisplayMode {
    std::uint32_t width, height, refreshRate, format;
};

class CD3DRender {
public:
    static constexpr int kMaxVideoModes = 512;

    float screenWidth = 0.0f, savedScreenWidth = 0.0f;
    float scaleX = 1.0f, savedScaleX = 1.0f;
    float screenHeight = 0.0f, savedScreenHeight = 0.0f;
    float scaleY = 1.0f, savedScaleY = 1.0f;
    DisplayMode videoModes[kMaxVideoModes] = {};
    DisplayMode desktopMode = {};
    int videoModeCount = 0;
    int fillMode = 3;  // solid
    int shadeMode = 2; // Gouraud
    IDirect3DDevice9* device = nullptr;
    ID3DXEffect* effect = nullptr;

    HRESULT CreateD3D(int windowed);
    HRESULT CreateDevice(HWND window, int windowed);
    HRESULT FreeD3DRender();
    HRESULT PresentFrame();
    HRESULT ToggleWireframe();
    HRESULT ToggleFlatShading();
    float GetFPS();
    void SetMousePos(float x, float y);

    // Scene brackets of the frame; false when the device cannot begin a scene.
    bool BeginScene();
    void EndScene();

    // Width and height of entry g_VideoMode of the mode table.
    int ModeWidth() const;
    int ModeHeight() const;
};

extern CD3DRender g_Render;
