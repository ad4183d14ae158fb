// The null Direct3D object: the adapter NullD3D9Control describes.

#include "platform/d3d9/null/NullD3D9.h"
#include "platform/d3d9/null/NullDevice.h"

#include <algorithm>

namespace {

bool Contains(const std::vector<D3DFORMAT>& list, D3DFORMAT f)
{
    return std::find(list.begin(), list.end(), f) != list.end();
}

// Holds no state of its own: the answers come from the control object that NullD3D9 returns, so a
// script change takes effect on the next call.
class NullDirect3D final : public RefCounted<IDirect3D9> {
public:
    NullDirect3D() { ++NullD3D9().liveObjects; }

    UINT GetAdapterCount() override { return 1; }

    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override
    {
        if (adapter != 0 || !mode)
            return D3DERR_INVALIDCALL;
        *mode = NullD3D9().desktop;
        return D3D_OK;
    }

    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override
    {
        // A wrong adapter or an unlisted format yields zero modes, which also makes
        // EnumAdapterModes refuse every index.
        if (adapter != 0 || !Contains(NullD3D9().deviceFormats, format))
            return 0;
        return static_cast<UINT>(NullD3D9().modes.size());
    }

    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index, D3DDISPLAYMODE* mode) override
    {
        if (!mode || index >= GetAdapterModeCount(adapter, format))
            return D3DERR_INVALIDCALL;
        *mode = NullD3D9().modes[index];
        // One mode list serves all device formats, so the stored format is replaced by the one
        // asked for.
        mode->Format = format;
        return D3D_OK;
    }

    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE, D3DFORMAT display, D3DFORMAT backBuffer, BOOL) override
    {
        // Recorded before the check, so refused queries are logged too. The format is written as a
        // decimal number: D3DFMT_X8R8G8B8 gives "CheckDeviceType 22".
        if (NullD3D9().recordCalls)
            AppendNullRecord(NullD3D9().calls, "CheckDeviceType " + std::to_string(display));
        // Display and back buffer must have the same format; no conversion between them is
        // offered.
        if (adapter != 0 || display != backBuffer || !Contains(NullD3D9().deviceFormats, display))
            return D3DERR_NOTAVAILABLE;
        return D3D_OK;
    }

    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, D3DFORMAT depth) override
    {
        if (NullD3D9().recordCalls)
            AppendNullRecord(NullD3D9().calls, "CheckDepthStencilMatch " + std::to_string(depth));
        if (adapter != 0 || !Contains(NullD3D9().depthFormats, depth))
            return D3DERR_NOTAVAILABLE;
        return D3D_OK;
    }

    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE, D3DCAPS9* caps) override
    {
        if (adapter != 0 || !caps)
            return D3DERR_INVALIDCALL;
        if (FAILED(NullD3D9().capsResult))
            return NullD3D9().capsResult;
        *caps = NullD3D9().caps;
        return D3D_OK;
    }

    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE, HWND, DWORD flags, D3DPRESENT_PARAMETERS* params,
                         IDirect3DDevice9** device) override
    {
        // Calls refused here leave no entry in createAttempts.
        if (!device || !params || adapter != 0)
            return D3DERR_INVALIDCALL;
        *device = nullptr;
        NullD3D9Control& c = NullD3D9();
        AppendNullRecord(c.createAttempts, {flags, params->BackBufferCount, params->SwapEffect});
        // The allowed count is written back, so a retry with the same struct can pass: with a
        // maximum of 1, a request for 2 fails and leaves 1. This comes before the scripted
        // results, so such a refusal uses none of them up.
        if (params->BackBufferCount > c.maxBackBuffers) {
            params->BackBufferCount = c.maxBackBuffers;
            return D3DERR_INVALIDCALL;
        }
        // Each attempt that gets this far takes one result from the front. A scripted success goes
        // on to create the device, as does an empty queue.
        if (!c.createResults.empty()) {
            const HRESULT hr = c.createResults.front();
            c.createResults.pop_front();
            if (FAILED(hr))
                return hr;
        }
        *device = new NullDevice(*params);
        return D3D_OK;
    }

private:
    ~NullDirect3D() override { --NullD3D9().liveObjects; }
};

NullD3D9Control DefaultControl()
{
    NullD3D9Control c;
    c.modes = {{640, 480, 60, D3DFMT_X8R8G8B8}, {800, 600, 60, D3DFMT_X8R8G8B8}, {1024, 768, 60, D3DFMT_X8R8G8B8}};
    c.caps.DeviceType = D3DDEVTYPE_HAL;
    c.caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    c.caps.PrimitiveMiscCaps = D3DPMISCCAPS_PERSTAGECONSTANT;
    c.caps.MaxTextureWidth = c.caps.MaxTextureHeight = 4096;
    c.caps.MaxSimultaneousTextures = 8;
    c.caps.MaxTextureBlendStages = 8;
    c.caps.MaxActiveLights = 8;
    c.caps.MaxUserClipPlanes = 6;
    c.caps.VertexShaderVersion = D3DVS_VERSION(2, 0);
    c.caps.PixelShaderVersion = D3DPS_VERSION(2, 0);
    c.caps.MaxVertexShaderConst = 256;
    return c;
}

} // namespace

NullD3D9Control& NullD3D9()
{
    // Built on the first call and shared from then on. ResetNullD3D9 assigns into the same object,
    // so references to it stay valid.
    static NullD3D9Control control = DefaultControl();
    return control;
}

void ResetNullD3D9()
{
    NullD3D9Control& c = NullD3D9();
    // Saved across the reset because destructors still decrement the counters: with one object
    // alive, a counter restarted at 0 would end at -1.
    const int devices = c.liveDevices, objects = c.liveObjects;
    c = DefaultControl();
    // Objects still alive keep being counted.
    c.liveDevices = devices;
    c.liveObjects = objects;
}

// Matches whole strings, arguments included, so "CheckDeviceType" alone does not count
// "CheckDeviceType 22".
int CountNullCalls(const std::string& call)
{
    return static_cast<int>(std::count(NullD3D9().calls.begin(), NullD3D9().calls.end(), call));
}

IDirect3D9* CreateNullDirect3D()
{
    if (NullD3D9().failCreate)
        return nullptr;
    return new NullDirect3D;
}
