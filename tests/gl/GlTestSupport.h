#pragma once
// What the GL tests share: a window, a device on it (bare or through the renderer), the back buffer read back
// and a picture of it left in <build>/screenshots for a person to look at.

#include "engine/D3DRender.h"
#include "platform/d3d9/D3D9.h"
#include "platform/d3d9/gl/GlResources.h"
#include "platform/win32/Win32.h"
#include "tools/writers/ImageWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

struct Rgb {
    int r = 0, g = 0, b = 0;
    int Sum() const { return r + g + b; }
};

// A window of its own class with the default window procedure.
inline HWND CreateTestWindow(const char* className, int width, int height, DWORD style = 0)
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = className;
    RegisterClassA(&wc);
    return CreateWindowExA(0, className, className, style, 0, 0, width, height, nullptr, nullptr, nullptr, nullptr);
}

// A windowed back buffer with depth, presented at once.
inline D3DPRESENT_PARAMETERS TestPresentParameters(HWND window, UINT width, UINT height)
{
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = width;
    pp.BackBufferHeight = height;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return pp;
}

inline HRESULT CreateTestDevice(IDirect3D9* d3d, HWND window, UINT width, UINT height, IDirect3DDevice9** device)
{
    D3DPRESENT_PARAMETERS pp = TestPresentParameters(window, width, height);
    return d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, device);
}

// A GL device of a given size on a window of its own; unless asked not to, installed as the global renderer's
// device without the renderer's own start (no techniques, no targets).
class GlTestDevice {
public:
    // Returns 1 when the device is a GL device (and installed).
    int Init(const char* className, UINT width, UINT height, bool asRenderDevice = true)
    {
        window_ = CreateTestWindow(className, static_cast<int>(width), static_cast<int>(height));
        d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        if (!d3d_ || CreateTestDevice(d3d_, window_, width, height, &device_) != D3D_OK || !IsGlDevice(device_))
            return 0;
        if (asRenderDevice) {
            installed_ = true;
            g_Render.device = device_;
            g_Render.fillMode = D3DFILL_SOLID;
            g_Render.SetDefaultStates();
        }
        return 1;
    }
    void Release()
    {
        if (installed_) {
            g_Render.ReleaseAllTextures();
            g_Render.device = nullptr;
            installed_ = false;
        }
        if (device_)
            device_->Release();
        if (d3d_)
            d3d_->Release();
        device_ = nullptr;
        d3d_ = nullptr;
    }

    IDirect3DDevice9* device() const { return device_; }

private:
    HWND window_ = nullptr;
    IDirect3D9* d3d_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
    bool installed_ = false;
};

// The renderer's own start (CreateD3D, then CreateDevice) on a window of the mode's size. Returns 1 on success.
inline int StartTestRenderer(CD3DRender* render, const char* className, HWND* window, DWORD style = 0)
{
    if (render->CreateD3D(1) != 0)
        return 0;
    *window = CreateTestWindow(className, render->ModeWidth(), render->ModeHeight(), style);
    return render->CreateDevice(*window, 1) == 0 ? 1 : 0;
}

// The back buffer, top row first; empty when it cannot be read.
struct BackBufferPixels {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;

    const Rgb& At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// A render-target surface (the back buffer or a target texture's level), top row first.
inline BackBufferPixels ReadTargetSurface(IDirect3DDevice9* device, IDirect3DSurface9* surface)
{
    BackBufferPixels out;
    IDirect3DSurface9* copy = nullptr;
    D3DSURFACE_DESC desc{};
    surface->GetDesc(&desc);
    if (device->CreateOffscreenPlainSurface(desc.Width, desc.Height, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy,
                                            nullptr) == D3D_OK &&
        device->GetRenderTargetData(surface, copy) == D3D_OK) {
        D3DLOCKED_RECT lr{};
        if (copy->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
            out.width = static_cast<int>(desc.Width);
            out.height = static_cast<int>(desc.Height);
            out.pixels.reserve(static_cast<std::size_t>(desc.Width) * desc.Height);
            for (UINT y = 0; y < desc.Height; ++y)
                for (UINT x = 0; x < desc.Width; ++x) {
                    const auto* p = static_cast<const unsigned char*>(lr.pBits) + y * lr.Pitch + x * 4;
                    out.pixels.push_back({p[2], p[1], p[0]});
                }
            copy->UnlockRect();
        }
    }
    if (copy)
        copy->Release();
    return out;
}

inline BackBufferPixels ReadBackBuffer(IDirect3DDevice9* device)
{
    IDirect3DSurface9* back = nullptr;
    EXPECT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    if (!back)
        return {};
    BackBufferPixels out = ReadTargetSurface(device, back);
    back->Release();
    return out;
}

// The picture as <build>/screenshots/<name> (a BMP).
inline void SaveScreenshot(const BackBufferPixels& frame, const std::string& name)
{
    datagen::Picture picture(static_cast<std::uint32_t>(frame.width), static_cast<std::uint32_t>(frame.height));
    for (std::size_t i = 0; i < frame.pixels.size(); ++i)
        picture.texels[i] = 0xFF000000u | static_cast<std::uint32_t>(frame.pixels[i].r) << 16 |
                            static_cast<std::uint32_t>(frame.pixels[i].g) << 8 |
                            static_cast<std::uint32_t>(frame.pixels[i].b);
    const std::string folder = std::string(CORVANTA_BUILD_DIR) + "/screenshots";
    std::filesystem::create_directories(folder);
    const std::vector<std::uint8_t> bytes = datagen::WriteBmp(picture);
    std::ofstream(folder + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
