// State changes and draw submission through the renderer's cache on the null device, and the fixed-function
// program cache on the GL device (no program may be built again once a state has been drawn).

#include "engine/D3DRender.h"
#include "platform/Backend.h"
#include "platform/d3d9/gl/FixedFunctionKey.h"
#include "platform/d3d9/gl/GlFixedFunctionCache.h"
#include "platform/d3d9/gl/GlResources.h"
#include "platform/d3d9/null/NullD3D9.h"
#include "platform/win32/Win32.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <unordered_map>

namespace {

struct Device {
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    ~Device()
    {
        if (device)
            device->Release();
        if (d3d)
            d3d->Release();
    }
};

bool MakeDevice(VideoBackend backend, Device* out)
{
    SetVideoBackendForTesting(backend);
    if (backend == VideoBackend::Null)
        ResetNullD3D9();
    HWND window = nullptr;
    if (backend == VideoBackend::Gl) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "RenderStatesBench";
        RegisterClassA(&wc);
        window = CreateWindowExA(0, "RenderStatesBench", "bench", 0, 0, 0, 256, 256, nullptr, nullptr, nullptr, nullptr);
    }
    out->d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!out->d3d)
        return false;
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = 256;
    p.BackBufferHeight = 256;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.hDeviceWindow = window;
    p.Windowed = TRUE;
    p.EnableAutoDepthStencil = TRUE;
    p.AutoDepthStencilFormat = D3DFMT_D24S8;
    return SUCCEEDED(out->d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, 0, &p, &out->device));
}

struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
};
const ScreenVertex kQuad[4] = {{0, 0, 0.5f, 1, 0xFFFFFFFFu, 0, 0},
                               {64, 0, 0.5f, 1, 0xFFFFFFFFu, 1, 0},
                               {0, 64, 0.5f, 1, 0xFFFFFFFFu, 0, 1},
                               {64, 64, 0.5f, 1, 0xFFFFFFFFu, 1, 1}};

// What a HUD frame does per element: the same few states again and again, then a draw from memory.
void BM_CachedStatesAndDrawNull(benchmark::State& st)
{
    Device d;
    if (!MakeDevice(VideoBackend::Null, &d)) {
        st.SkipWithError("no null device");
        return;
    }
    auto render = std::make_unique<CD3DRender>();
    render->device = d.device;
    render->SetDefaultStates();
    int i = 0;
    for (auto _ : st) {
        const int blend = (i++ >> 3) & 1; // a change every eighth element
        render->SetFogEnable(0);
        render->SetZEnable(0);
        render->SetZWrite(0);
        render->SetLighting(0);
        render->BindTexture(-1, blend, 0, 0);
        d.device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        d.device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, kQuad, sizeof(ScreenVertex));
    }
    render->device = nullptr;
}
BENCHMARK(BM_CachedStatesAndDrawNull);

// The key of a draw and its lookup, as the GL draw path does it before every draw.
void BM_FixedFunctionKeyLookup(benchmark::State& st)
{
    DeviceState s;
    ResetDeviceState(s, 256, 256);
    s.fvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2;
    s.lightEnabled[0] = s.lightEnabled[1] = TRUE;
    s.textureStages[1][D3DTSS_COLOROP] = D3DTOP_MODULATE2X;
    StageTextureKind kinds[kMaxTextureStages] = {StageTextureKind::Texture2D, StageTextureKind::Texture2D};
    std::unordered_map<FixedFunctionKey, int, FixedFunctionKeyHash> programs;
    programs[MakeFixedFunctionKey(s, kinds)] = 1;
    for (auto _ : st) {
        const auto found = programs.find(MakeFixedFunctionKey(s, kinds));
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_FixedFunctionKeyLookup);

// Draws on GL alternating between three states; the programs are built once, then only looked up.
void BM_FixedFunctionDrawsGl(benchmark::State& st)
{
    Device d;
    if (!MakeDevice(VideoBackend::Gl, &d)) {
        st.SkipWithError("no GL device (needs a display)");
        return;
    }
    const GlFixedFunctionCache* cache = GetGlFixedFunctionCache(GetGlDrawPath(d.device));
    d.device->SetRenderState(D3DRS_LIGHTING, FALSE);
    d.device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    const DWORD ops[3] = {D3DTOP_MODULATE, D3DTOP_ADD, D3DTOP_SELECTARG2};
    for (DWORD op : ops) {
        d.device->SetTextureStageState(0, D3DTSS_COLOROP, op);
        d.device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, kQuad, sizeof(ScreenVertex));
    }
    const unsigned long long built = cache ? cache->CompileCount() : 0;
    int i = 0;
    for (auto _ : st) {
        d.device->SetTextureStageState(0, D3DTSS_COLOROP, ops[i++ % 3]);
        d.device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, kQuad, sizeof(ScreenVertex));
    }
    IDirect3DSurface9* back = nullptr;
    d.device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back); // waits for the queued draws
    if (back)
        back->Release();
    st.counters["programs built while timed"] = static_cast<double>(cache ? cache->CompileCount() - built : 0);
    if (cache && cache->CompileCount() != built)
        st.SkipWithError("a program was built again");
}
BENCHMARK(BM_FixedFunctionDrawsGl);

} // namespace
