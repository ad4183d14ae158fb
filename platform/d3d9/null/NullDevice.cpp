/*
 * Behaves as a Direct3D 9 device that draws nothing: it checks arguments, returns scripted results
 * and records what it was asked, while DeviceBase keeps the device state. Scripted results, the
 * failResource hook and the records live in the NullD3D9() control object, which all null devices
 * share. A call is recorded before its arguments are checked, so rejected calls show up in the
 * record too. Surfaces, textures and buffers are tied to the device through link_, whose counters
 * also decide whether Reset may go ahead.
 */
#include "platform/d3d9/null/NullDevice.h"

#include "platform/d3d9/Buffer.h"
#include "platform/d3d9/Surface.h"
#include "platform/d3d9/SurfaceFormat.h"
#include "platform/d3d9/null/NullD3D9.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace {

// Held weakly, so remembering the newest device does not keep its link alive once nothing else
// holds it.
std::weak_ptr<DeviceLink>& NewestLink()
{
    static std::weak_ptr<DeviceLink> link;
    return link;
}

// The caller builds the text in either case; recordCalls decides only whether it is kept.
void Record(const std::string& call)
{
    if (NullD3D9().recordCalls)
        AppendNullRecord(NullD3D9().calls, call);
}

// Uses up one scripted result per call, front first. With D3DERR_DEVICELOST and D3D_OK queued, the
// first call fails, the second succeeds, and later ones find the queue empty and succeed as well.
HRESULT Take(std::deque<HRESULT>& results)
{
    if (results.empty())
        return D3D_OK;
    const HRESULT hr = results.front();
    results.pop_front();
    return hr;
}

// 640 and 480 give "640x480". Lines are matched as whole texts, so a test must spell the size the
// same way.
std::string Size(UINT w, UINT h) { return std::to_string(w) + "x" + std::to_string(h); }

} // namespace

NullDevice::NullDevice(const D3DPRESENT_PARAMETERS& params)
    : DeviceBase(std::make_shared<DeviceLink>()), params_(params)
{
    // From here on CountNullLiveResources reports on this device, even if an older one is still
    // alive.
    NewestLink() = link_;
    ++NullD3D9().liveDevices;
    // Reads params_ and link_, so it has to come after both are set.
    MakeSwapChain();
    Record("CreateDevice");
}

NullDevice::~NullDevice()
{
    // Runs while the DeviceBase part is still whole, since a base is destroyed after the derived
    // destructor's body.
    DropSwapChain();
    --NullD3D9().liveDevices;
}

void NullDevice::MakeSwapChain()
{
    // Direct3D takes a zero size from the window. There is no window to measure here, so each zero
    // becomes 1 and the surfaces are never empty.
    const UINT w = params_.BackBufferWidth ? params_.BackBufferWidth : 1;
    const UINT h = params_.BackBufferHeight ? params_.BackBufferHeight : 1;
    auto* back = new Surface(link_, SurfaceKind::BackBuffer, w, h, params_.BackBufferFormat, D3DPOOL_DEFAULT, false,
                             nullptr, false);
    // Stays null unless the parameters ask for an automatic depth buffer.
    Surface* depth = params_.EnableAutoDepthStencil
                         ? new Surface(link_, SurfaceKind::DepthStencil, w, h, params_.AutoDepthStencilFormat,
                                       D3DPOOL_DEFAULT, false, nullptr, false)
                         : nullptr;
    AdoptSwapChain(back, depth, w, h);
}

// Asks the test's hook whether a creation should fail. An unset hook lets everything through, and
// testing f first matters because calling an empty std::function throws.
bool NullDevice::Fails(D3DRESOURCETYPE type, UINT width, UINT height, DWORD usage)
{
    const auto& f = NullD3D9().failResource;
    return f && f(type, width, height, usage);
}

// Common path of both texture kinds: Made is the class constructed, Interface the type handed out.
// The hook is asked only about requests that passed validation, so a test's failure is not mixed
// up with a bad argument. Once out itself is known to be usable it is set to null, so each later
// failure leaves the caller with null.
template <class Made, class Interface>
HRESULT NullDevice::MakeTexture(D3DRESOURCETYPE type, UINT width, UINT height, UINT faces, UINT levels, DWORD usage,
                                D3DFORMAT format, D3DPOOL pool, Interface** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (!IsValidTextureRequest(width, height, usage, format, pool))
        return D3DERR_INVALIDCALL;
    if (Fails(type, width, height, usage))
        return D3DERR_OUTOFVIDEOMEMORY;
    const UINT n = RequestedLevelCount(width, height, levels);
    *out = new Made(link_, TextureImages(width, height, faces, n, format, usage, pool, true), nullptr);
    return D3D_OK;
}

HRESULT NullDevice::TestCooperativeLevel()
{
    Record("TestCooperativeLevel");
    return Take(NullD3D9().cooperativeResults);
}

// Replaces the swap chain only once everything has passed. A failing call returns earlier and
// leaves the old surfaces and params_ as they were.
HRESULT NullDevice::Reset(D3DPRESENT_PARAMETERS* params)
{
    Record("Reset");
    if (!params)
        return D3DERR_INVALIDCALL;
    // Direct3D refuses while the application still holds default-pool resources.
    if (link_->liveDefaultPool > 0)
        return D3DERR_INVALIDCALL;
    // Taken after the checks above, so a refused call does not use up a scripted result.
    const HRESULT hr = Take(NullD3D9().resetResults);
    if (FAILED(hr))
        return hr;
    DropSwapChain();
    params_ = *params;
    MakeSwapChain();
    return D3D_OK;
}

// The outcome is the next scripted result alone; rectangles and window are ignored.
HRESULT NullDevice::Present(const RECT*, const RECT*, HWND, const void*)
{
    Record("Present");
    return Take(NullD3D9().presentResults);
}

HRESULT NullDevice::GetDeviceCaps(D3DCAPS9* caps)
{
    if (!caps)
        return D3DERR_INVALIDCALL;
    *caps = NullD3D9().caps;
    return D3D_OK;
}

// The line is recorded even when DeviceBase then refuses the call; EndScene works the same way.
HRESULT NullDevice::BeginScene()
{
    Record("BeginScene");
    return DeviceBase::BeginScene();
}

HRESULT NullDevice::EndScene()
{
    Record("EndScene");
    return DeviceBase::EndScene();
}

HRESULT NullDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR, float, DWORD)
{
    Record("Clear");
    // A nonzero count needs a rectangle array, and clearing depth needs a depth surface to be set.
    // The clear values are ignored, as there are no pixels.
    if ((count && !rects) || (flags & D3DCLEAR_ZBUFFER && !depth_))
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

HRESULT NullDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                  D3DPOOL pool, IDirect3DTexture9** texture, HANDLE*)
{
    Record("CreateTexture " + Size(width, height));
    return MakeTexture<Texture>(D3DRTYPE_TEXTURE, width, height, 1, levels, usage, format, pool, texture);
}

HRESULT NullDevice::CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DCubeTexture9** texture, HANDLE*)
{
    Record("CreateCubeTexture " + std::to_string(edge));
    // A cube is six square faces, so the edge serves as both width and height for validation and
    // for the hook.
    return MakeTexture<CubeTexture>(D3DRTYPE_CUBETEXTURE, edge, edge, 6, levels, usage, format, pool, texture);
}

HRESULT NullDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer9** buffer, HANDLE*)
{
    Record("CreateVertexBuffer " + std::to_string(length));
    if (!buffer)
        return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    if (!length)
        return D3DERR_INVALIDCALL;
    // The hook sees a buffer's byte length as its width and 1 as its height: a 4096-byte buffer is
    // asked about as 4096 by 1.
    if (Fails(D3DRTYPE_VERTEXBUFFER, length, 1, usage))
        return D3DERR_OUTOFVIDEOMEMORY;
    *buffer = new VertexBuffer(link_, length, usage, fvf, pool, nullptr);
    return D3D_OK;
}

HRESULT NullDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DIndexBuffer9** buffer, HANDLE*)
{
    Record("CreateIndexBuffer " + std::to_string(length));
    if (!buffer)
        return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    // Only 16-bit indices are accepted, which matches the check in DrawIndexedPrimitiveUP.
    if (!length || format != D3DFMT_INDEX16)
        return D3DERR_INVALIDCALL;
    if (Fails(D3DRTYPE_INDEXBUFFER, length, 1, usage))
        return D3DERR_OUTOFVIDEOMEMORY;
    *buffer = new IndexBuffer(link_, length, usage, format, pool, nullptr);
    return D3D_OK;
}

HRESULT NullDevice::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE,
                                              DWORD, BOOL, IDirect3DSurface9** surface, HANDLE*)
{
    Record("CreateDepthStencilSurface " + Size(width, height));
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (!width || !height || !IsDepthFormat(format))
        return D3DERR_INVALIDCALL;
    // The usage flag lets the hook tell depth surfaces from offscreen plain ones, which have the
    // same resource type but pass 0.
    if (Fails(D3DRTYPE_SURFACE, width, height, D3DUSAGE_DEPTHSTENCIL))
        return D3DERR_OUTOFVIDEOMEMORY;
    *surface = new Surface(link_, SurfaceKind::DepthStencil, width, height, format, D3DPOOL_DEFAULT, false, nullptr,
                           true);
    return D3D_OK;
}

HRESULT NullDevice::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                IDirect3DSurface9** surface, HANDLE*)
{
    Record("CreateOffscreenPlainSurface " + Size(width, height));
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (!width || !height || !IsTextureFormat(format))
        return D3DERR_INVALIDCALL;
    if (Fails(D3DRTYPE_SURFACE, width, height, 0))
        return D3DERR_OUTOFVIDEOMEMORY;
    *surface = new Surface(link_, SurfaceKind::OffscreenPlain, width, height, format, pool, true, nullptr, true);
    return D3D_OK;
}

HRESULT NullDevice::SetRenderTarget(DWORD index, IDirect3DSurface9* surface)
{
    Record("SetRenderTarget");
    return DeviceBase::SetRenderTarget(index, surface);
}

HRESULT NullDevice::SetDepthStencilSurface(IDirect3DSurface9* surface)
{
    Record("SetDepthStencilSurface");
    return DeviceBase::SetDepthStencilSurface(surface);
}

HRESULT NullDevice::StretchRect(IDirect3DSurface9* source, const RECT*, IDirect3DSurface9* dest, const RECT*,
                                D3DTEXTUREFILTERTYPE)
{
    Record("StretchRect");
    // A rejected pair returns before the queue is touched. Otherwise the scripted result is the
    // whole effect: no pixels are copied, and rectangles and filter are ignored.
    if (!AsSurface(source) || !AsSurface(dest))
        return D3DERR_INVALIDCALL;
    return Take(NullD3D9().stretchResults);
}

HRESULT NullDevice::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* dest)
{
    Record("GetRenderTargetData");
    Surface* s = AsSurface(renderTarget);
    Surface* d = AsSurface(dest);
    // The destination must be an offscreen plain surface of exactly the source's size, because
    // this call cannot scale. On success its contents are left as they were.
    if (!s || !d || d->Kind() != SurfaceKind::OffscreenPlain || s->Width() != d->Width() ||
        s->Height() != d->Height())
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

HRESULT NullDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT, UINT count)
{
    Record("DrawPrimitive");
    // A draw that needs no vertices is invalid, and so is one without a vertex stream.
    return VerticesForPrimitives(type, count) && stream_.buffer ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT NullDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int, UINT, UINT, UINT, UINT count)
{
    Record("DrawIndexedPrimitive");
    // An indexed draw needs an index buffer as well as the stream.
    return VerticesForPrimitives(type, count) && stream_.buffer && indices_ ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT NullDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* vertices, UINT stride)
{
    Record("DrawPrimitiveUP");
    if (NullD3D9().recordUserDraws && vertices && stride) {
        const auto* p = static_cast<const std::uint8_t*>(vertices);
        // The data is copied because the caller's memory need only last for the call. Two
        // triangles of a list need 6 vertices, so a stride of 20 keeps 120 bytes.
        const size_t n = VerticesForPrimitives(type, count);
        AppendNullRecord(NullD3D9().userDraws, {type, count, stride, state_.fvf, {p, p + n * stride}, {}});
    }
    // Direct3D forgets the stream source after a draw from user memory.
    stream_ = {};
    return VerticesForPrimitives(type, count) && vertices && stride ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT NullDevice::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT count,
                                           const void* indices, D3DFORMAT indexFormat, const void* vertices,
                                           UINT stride)
{
    Record("DrawIndexedPrimitiveUP");
    // A draw is kept only if its memory can be read as described, so one with a null pointer, a
    // zero stride or other index formats leaves no entry here.
    if (NullD3D9().recordUserDraws && vertices && stride && indices && indexFormat == D3DFMT_INDEX16) {
        const auto* p = static_cast<const std::uint8_t*>(vertices);
        const auto* i = static_cast<const std::uint16_t*>(indices);
        const size_t n = VerticesForPrimitives(type, count);
        // Indices count from the start of the vertex memory, not from minIndex, so the copy begins
        // at vertex 0. With minIndex 4, numVertices 8 and stride 20 it keeps 12 vertices, 240
        // bytes, and the recorded indices fit it unchanged.
        AppendNullRecord(NullD3D9().userDraws,
                         {type, count, stride, state_.fvf,
                          {p, p + (static_cast<size_t>(minIndex) + numVertices) * stride},
                          {i, i + n}});
    }
    // Direct3D drops the index source too, so a following DrawIndexedPrimitive fails until both
    // are set again. This happens even if the draw is rejected below.
    stream_ = {};
    indices_ = nullptr;
    return VerticesForPrimitives(type, count) && indices && vertices && stride && indexFormat == D3DFMT_INDEX16
               ? D3D_OK
               : D3DERR_INVALIDCALL;
}

namespace {

// The setters below call this before DeviceBase, so the record also holds repeated values and
// calls the base may refuse.
void RecordState(NullStateCall::Kind kind, DWORD index, DWORD type, DWORD value)
{
    if (NullD3D9().recordStates)
        AppendNullRecord(NullD3D9().stateCalls, {kind, index, type, value});
}

} // namespace

HRESULT NullDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    RecordState(NullStateCall::RenderState, 0, static_cast<DWORD>(state), value);
    return DeviceBase::SetRenderState(state, value);
}

HRESULT NullDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    RecordState(NullStateCall::TextureStageState, stage, static_cast<DWORD>(type), value);
    return DeviceBase::SetTextureStageState(stage, type, value);
}

HRESULT NullDevice::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value)
{
    RecordState(NullStateCall::SamplerState, sampler, static_cast<DWORD>(type), value);
    return DeviceBase::SetSamplerState(sampler, type, value);
}

HRESULT NullDevice::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture)
{
    // On 64-bit builds only the lower half of the address fits. That is enough to compare with a
    // known texture's low bits, but not to get the pointer back; null is recorded as 0.
    RecordState(NullStateCall::Texture, stage, 0,
                static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(texture) & 0xFFFFFFFFu));
    return DeviceBase::SetTexture(stage, texture);
}

HRESULT NullDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix)
{
    // The transform is stored as index and as type, so CountNullStateCalls can filter by it. The
    // matrix itself is not recorded.
    RecordState(NullStateCall::Transform, static_cast<DWORD>(state), static_cast<DWORD>(state), 0);
    return DeviceBase::SetTransform(state, matrix);
}

HRESULT NullDevice::SetMaterial(const D3DMATERIAL9* material)
{
    // Only the fact of the call is recorded, not the material's contents.
    RecordState(NullStateCall::Material, 0, 0, 0);
    return DeviceBase::SetMaterial(material);
}

HRESULT NullDevice::SetLight(DWORD index, const D3DLIGHT9* light)
{
    // The light's number goes into index while type stays 0, so a type filter cannot pick out one
    // light.
    RecordState(NullStateCall::Light, index, 0, 0);
    return DeviceBase::SetLight(index, light);
}

HRESULT NullDevice::LightEnable(DWORD index, BOOL enable)
{
    RecordState(NullStateCall::LightEnable, index, 0, static_cast<DWORD>(enable));
    return DeviceBase::LightEnable(index, enable);
}

HRESULT NullDevice::SetFVF(DWORD fvf)
{
    RecordState(NullStateCall::Fvf, 0, 0, fvf);
    return DeviceBase::SetFVF(fvf);
}

HRESULT NullDevice::SetVertexShaderConstantF(UINT start, const float* data, UINT count)
{
    // Setting 3 registers from register 4 is recorded as index 4 and type 3. For the constant
    // setters a type filter therefore selects by register count, and the data is not kept.
    RecordState(NullStateCall::VertexConstantF, start, count, 0);
    return DeviceBase::SetVertexShaderConstantF(start, data, count);
}

HRESULT NullDevice::SetVertexShaderConstantI(UINT start, const int* data, UINT count)
{
    RecordState(NullStateCall::VertexConstantI, start, count, 0);
    return DeviceBase::SetVertexShaderConstantI(start, data, count);
}

HRESULT NullDevice::SetPixelShaderConstantF(UINT start, const float* data, UINT count)
{
    RecordState(NullStateCall::PixelConstantF, start, count, 0);
    return DeviceBase::SetPixelShaderConstantF(start, data, count);
}

// Counts only what was recorded: calls made while recordStates was off, or after the record was
// full, are missing. A negative type matches every type, while 0 or more must match exactly.
int CountNullStateCalls(NullStateCall::Kind kind, long type)
{
    int n = 0;
    for (const NullStateCall& c : NullD3D9().stateCalls)
        if (c.kind == kind && (type < 0 || c.type == static_cast<DWORD>(type)))
            ++n;
    return n;
}

int CountNullLiveResources()
{
    // The lock fails before the first device is made and after the last holder of its link is
    // gone; both count as 0.
    const auto link = NewestLink().lock();
    return link ? link->liveResources : 0;
}

const DeviceState* GetNullDeviceState(IDirect3DDevice9* device)
{
    // A null pointer or another backend's device gives null. The result points to the device's
    // live state, so later setter calls show through it and it must not be used after the device
    // is gone.
    auto* d = dynamic_cast<NullDevice*>(device);
    return d ? &d->State() : nullptr;
}
