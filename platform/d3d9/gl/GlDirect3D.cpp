// The GL backend's Direct3D object: SDL's display modes and a shader-model-2.0 device.

#include "platform/d3d9/gl/GlDirect3D.h"

#include "platform/d3d9/gl/GlDevice.h"
#include "platform/win32/WindowInternal.h"

#include <SDL.h>

#include <algorithm>
#include <vector>

namespace {

// Answers adapter questions from two things fixed at construction, the desktop mode and a sorted
// mode list, and hands a window to the GL device. Both are read from SDL display 0, so
// CreateGlDirect3D brings SDL video up before it builds the object. Modes are stored once as
// X8R8G8B8, and the display formats accepted here decide which queries see them. GetDeviceCaps and
// CreateDevice both take their caps from GlCaps, so an application is told the same limits the
// device gets.
bool IsDisplayFormat(D3DFORMAT f) { return f == D3DFMT_X8R8G8B8 || f == D3DFMT_R5G6B5; }

bool IsDepthMatch(D3DFORMAT f) { return f == D3DFMT_D24S8 || f == D3DFMT_D24X8 || f == D3DFMT_D16; }

// Starts from a zeroed structure, so a capability that is not set below is reported as absent.
D3DCAPS9 GlCaps()
{
    D3DCAPS9 c{};
    c.DeviceType = D3DDEVTYPE_HAL;
    c.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    c.PrimitiveMiscCaps = D3DPMISCCAPS_PERSTAGECONSTANT;
    c.MaxTextureWidth = c.MaxTextureHeight = 4096;
    c.MaxSimultaneousTextures = 8;
    c.MaxTextureBlendStages = 8;
    c.MaxActiveLights = 8;
    c.MaxUserClipPlanes = 6;
    // The technique files for shader model 2.0 are the ones written for GL.
    c.VertexShaderVersion = D3DVS_VERSION(2, 0);
    c.PixelShaderVersion = D3DPS_VERSION(2, 0);
    c.MaxVertexShaderConst = 256;
    return c;
}

class GlDirect3D final : public RefCounted<IDirect3D9> {
public:
    GlDirect3D()
    {
        SDL_DisplayMode d{};
        // On failure desktop_ keeps a width of 0, which GetAdapterDisplayMode and the fallback
        // below take as "no desktop mode".
        if (SDL_GetDesktopDisplayMode(0, &d) == 0)
            desktop_ = {static_cast<UINT>(d.w), static_cast<UINT>(d.h), static_cast<UINT>(d.refresh_rate),
                        D3DFMT_X8R8G8B8};
        // A negative count, SDL's error result, simply skips the loop.
        const int n = SDL_GetNumDisplayModes(0);
        for (int i = 0; i < n; ++i) {
            SDL_DisplayMode m{};
            if (SDL_GetDisplayMode(0, i, &m) == 0 && m.w > 0 && m.h > 0)
                modes_.push_back({static_cast<UINT>(m.w), static_cast<UINT>(m.h), static_cast<UINT>(m.refresh_rate),
                                  D3DFMT_X8R8G8B8});
        }
        // Where SDL lists no modes, the desktop mode keeps the enumeration from being empty.
        if (modes_.empty() && desktop_.Width)
            modes_.push_back(desktop_);
        // Ascending, as Direct3D enumerates: the largest size last, refresh rates of one size together.
        std::sort(modes_.begin(), modes_.end(), [](const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
            if (a.Width != b.Width)
                return a.Width < b.Width;
            if (a.Height != b.Height)
                return a.Height < b.Height;
            return a.RefreshRate < b.RefreshRate;
        });
    }

    UINT GetAdapterCount() override { return 1; }

    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override
    {
        if (adapter != 0 || !mode || !desktop_.Width)
            return D3DERR_INVALIDCALL;
        *mode = desktop_;
        return D3D_OK;
    }

    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override
    {
        return adapter == 0 && IsDisplayFormat(format) ? static_cast<UINT>(modes_.size()) : 0;
    }

    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index, D3DDISPLAYMODE* mode) override
    {
        // The count is 0 for a wrong adapter or format, so this one comparison rejects those as
        // well as an index past the end.
        if (!mode || index >= GetAdapterModeCount(adapter, format))
            return D3DERR_INVALIDCALL;
        *mode = modes_[index];
        // The list holds one entry per mode for both display formats; the copy is relabelled with
        // the format asked for.
        mode->Format = format;
        return D3D_OK;
    }

    // Display and back buffer must have the same format, so X8R8G8B8 with R5G6B5 is refused; the
    // windowed flag makes no difference.
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT display, D3DFORMAT backBuffer, BOOL) override
    {
        return adapter == 0 && type == D3DDEVTYPE_HAL && display == backBuffer && IsDisplayFormat(display)
                   ? D3D_OK
                   : D3DERR_NOTAVAILABLE;
    }

    // The adapter and target formats are ignored; the depth format alone decides.
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT, D3DFORMAT, D3DFORMAT depth) override
    {
        return adapter == 0 && type == D3DDEVTYPE_HAL && IsDepthMatch(depth) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }

    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override
    {
        if (adapter != 0 || type != D3DDEVTYPE_HAL || !caps)
            return D3DERR_INVALIDCALL;
        *caps = GlCaps();
        return D3D_OK;
    }

    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND window, DWORD, D3DPRESENT_PARAMETERS* params,
                         IDirect3DDevice9** device) override
    {
        if (!device || !params || adapter != 0 || type != D3DDEVTYPE_HAL)
            return D3DERR_INVALIDCALL;
        *device = nullptr;
        // One back buffer is all the off-screen scheme needs; more is granted as asked.
        HRESULT hr = D3DERR_NOTAVAILABLE;
        // The window in the parameters wins over the focus window, which serves only when the
        // former is null.
        SDL_Window* sdl = GetSdlWindow(params->hDeviceWindow ? params->hDeviceWindow : window);
        *device = GlDevice::Create(sdl, *params, GlCaps(), &hr);
        return hr;
    }

private:
    ~GlDirect3D() override = default;
    D3DDISPLAYMODE desktop_{};
    std::vector<D3DDISPLAYMODE> modes_;
};

} // namespace

IDirect3D9* CreateGlDirect3D()
{
    // Must come first: the constructor queries SDL's display modes.
    if (!EnsureSdlVideo())
        return nullptr;
    return new GlDirect3D;
}
