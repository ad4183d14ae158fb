#include "engine/D3DRender.h"

#include "engine/App.h"
#include "engine/Config.h"

CD3DRender g_Render;

HRESULT CD3DRender::CreateD3D(int)
{
    desktopMode = {800, 600, 60, 22};
    videoModes[0] = desktopMode;
    videoModeCount = 1;
    if (g_VideoMode < 0 || g_VideoMode >= videoModeCount)
        g_VideoMode = videoModeCount - 1;
    return 0;
}

HRESULT CD3DRender::CreateDevice(HWND, int)
{
    screenWidth = savedScreenWidth = static_cast<float>(ModeWidth());
    screenHeight = savedScreenHeight = static_cast<float>(ModeHeight());
    scaleX = savedScaleX = g_EditorMode ? 1.0f : screenWidth * 0.00125f;
    scaleY = savedScaleY = g_EditorMode ? 1.0f : screenHeight * 0.0016666667f;
    return 0;
}

HRESULT CD3DRender::FreeD3DRender() { return 0; }
HRESULT CD3DRender::PresentFrame() { return 0; }

HRESULT CD3DRender::ToggleWireframe()
{
    fillMode = fillMode == 3 ? 2 : 3;
    return 0;
}

HRESULT CD3DRender::ToggleFlatShading()
{
    shadeMode = shadeMode == 2 ? 1 : 2;
    return 0;
}

float CD3DRender::GetFPS() { return 0.0f; }
void CD3DRender::SetMousePos(float x, float y)
{
    g_MouseX = static_cast<int>(x);
    g_MouseY = static_cast<int>(y);
}

bool CD3DRender::BeginScene() { return true; }
void CD3DRender::EndScene() {}

int CD3DRender::ModeWidth() const
{
    return (g_VideoMode >= 0 && g_VideoMode < videoModeCount) ? static_cast<int>(videoModes[g_VideoMode].width) : 800;
}

int CD3DRender::ModeHeight() const
{
    return (g_VideoMode >= 0 && g_VideoMode < videoModeCount) ? static_cast<int>(videoModes[g_VideoMode].height)
                                                              : 600;
}
