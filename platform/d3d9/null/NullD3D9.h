#pragma once
// The null video backend: no window, no pixels. The Direct3D object reports the adapter described here and
// the device records what it is asked; tests script failures and lost devices through NullD3D9Control().

#include "platform/d3d9/D3D9.h"
#include "platform/d3d9/DeviceState.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct NullCreateAttempt {
    DWORD flags;
    UINT backBufferCount;
    D3DSWAPEFFECT swapEffect;
};

// One draw from user memory, as the device was given it.
struct NullUserDraw {
    D3DPRIMITIVETYPE type;
    UINT primitiveCount;
    UINT stride;
    DWORD fvf;
    std::vector<std::uint8_t> vertices;
    std::vector<std::uint16_t> indices; // indexed draws
};

// One state-setter call, recorded while NullD3D9Control::recordStates is set.
struct NullStateCall {
    enum Kind { RenderState, TextureStageState, SamplerState, Texture, Transform, Material, Light, LightEnable, Fvf,
                VertexConstantF, VertexConstantI, PixelConstantF };
    Kind kind;
    DWORD index; // stage, sampler, light, transform or first register; 0 for the others
    DWORD type;  // the state type, or the register count
    DWORD value; // the value (a pointer's low bits for a texture)
};

struct NullD3D9Control {
    // Adapter.
    bool failCreate = false; // Direct3DCreate9 returns null
    D3DDISPLAYMODE desktop{1024, 768, 60, D3DFMT_X8R8G8B8};
    std::vector<D3DDISPLAYMODE> modes; // listed for every format that passes CheckDeviceType
    std::vector<D3DFORMAT> deviceFormats{D3DFMT_X8R8G8B8, D3DFMT_R5G6B5};
    std::vector<D3DFORMAT> depthFormats{D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D16};
    HRESULT capsResult = D3D_OK;
    D3DCAPS9 caps{};
    // CreateDevice: results consumed one per call (empty: success); a request for more back buffers than
    // maxBackBuffers lowers the count in the parameters and fails, as Direct3D does.
    std::deque<HRESULT> createResults;
    UINT maxBackBuffers = 3;
    std::vector<NullCreateAttempt> createAttempts;

    // Device: results consumed one per call (empty: D3D_OK).
    std::deque<HRESULT> cooperativeResults;
    std::deque<HRESULT> resetResults;
    std::deque<HRESULT> presentResults;
    // Resource creation fails when this says so.
    std::function<bool(D3DRESOURCETYPE type, UINT width, UINT height, DWORD usage)> failResource;
    std::deque<HRESULT> stretchResults;

    // The records below are kept only when a test asks for them (off by default, so the game runs headless
    // for hours and a benchmark measures the device, not the record), and each stops growing at
    // kRecordLimit entries.
    static constexpr std::size_t kRecordLimit = std::size_t{1} << 16;
    // State setters, with recordStates.
    bool recordStates = false;
    std::vector<NullStateCall> stateCalls;
    // With recordCalls, every device call that is not a state setter, one line each ("Present", "Reset",
    // "Clear", ...).
    bool recordCalls = false;
    std::vector<std::string> calls;
    // With recordUserDraws, every DrawPrimitiveUP / DrawIndexedPrimitiveUP keeps its data here.
    bool recordUserDraws = false;
    std::vector<NullUserDraw> userDraws;
    int liveDevices = 0;
    int liveObjects = 0; // Direct3D objects
};

// Appends to one of the records while it has room.
template <class T>
void AppendNullRecord(std::vector<T>& record, T entry)
{
    if (record.size() < NullD3D9Control::kRecordLimit)
        record.push_back(std::move(entry));
}

// Back to an adapter with the modes 640 x 480, 800 x 600, 1024 x 768, shader model 2.0 and everything
// passing; clears the record.
void ResetNullD3D9();
NullD3D9Control& NullD3D9();
// Number of recorded state calls of a kind (and, unless negative, of that state type).
int CountNullStateCalls(NullStateCall::Kind kind, long type = -1);
// Counts of recorded lines equal to a text.
int CountNullCalls(const std::string& call);

// Resources of the newest null device still held (by anyone).
int CountNullLiveResources();

// The recorded state of a null device (tests).
const DeviceState* GetNullDeviceState(IDirect3DDevice9* device);

IDirect3D9* CreateNullDirect3D();
