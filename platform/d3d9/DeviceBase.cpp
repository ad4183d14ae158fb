/*
 * Records the state a Direct3D device is given and checks the arguments on the way in, leaving
 * draws to other code. The render target, the depth surface and the swap chain's surfaces are held
 * with references. Textures and buffers are bound as bare pointers, so a dying resource must be
 * reported to ForgetResource, which buffers do through their ResourceTicket. The ticket and the
 * device share a DeviceLink, whose device pointer is null once the device is gone. AdoptSwapChain
 * must run before there is a back buffer or a target to hand out.
 */
#include "platform/d3d9/DeviceBase.h"

#include "platform/d3d9/Surface.h"
#include "platform/d3d9/Texture.h"

#include <cstring>

ResourceTicket::ResourceTicket(std::shared_ptr<DeviceLink> link, D3DPOOL pool, bool counted)
    : link_(std::move(link)), defaultPool_(pool == D3DPOOL_DEFAULT), counted_(counted)
{
    // The parameter has been moved from, so the body must use link_. An uncounted ticket touches
    // neither counter and can still call Forget.
    if (counted_) {
        ++link_->liveResources;
        if (defaultPool_)
            ++link_->liveDefaultPool;
    }
}

ResourceTicket::~ResourceTicket()
{
    // Uses the flags stored at construction, so exactly the counters raised there go down again.
    if (counted_) {
        --link_->liveResources;
        if (defaultPool_)
            --link_->liveDefaultPool;
    }
}

void ResourceTicket::Forget(const void* resource) const
{
    // A resource may outlive its device; the link survives with a null device and there is nothing
    // left to unbind.
    if (link_->device)
        link_->device->ForgetResource(resource);
}

DeviceBase::DeviceBase(std::shared_ptr<DeviceLink> link) : link_(std::move(link))
{
    link_->device = this;
    // No target exists yet, hence the zero size; AdoptSwapChain resets the state again with the
    // real one.
    ResetDeviceState(state_, 0, 0);
}

DeviceBase::~DeviceBase() { link_->device = nullptr; }

// Takes over the caller's reference to both surfaces and adds a second one for their role as
// current target and depth. backBuffer must not be null, autoDepth may be. Surfaces held from
// before are overwritten without a release, so DropSwapChain has to come first.
void DeviceBase::AdoptSwapChain(Surface* backBuffer, Surface* autoDepth, UINT width, UINT height)
{
    backBuffer_ = backBuffer;
    autoDepth_ = autoDepth;
    target_ = backBuffer_;
    target_->AddRef();
    depth_ = autoDepth_;
    if (depth_)
        depth_->AddRef();
    ResetRecordedState(width, height);
    inScene_ = false;
    OnTargetsChanged();
}

void DeviceBase::DropSwapChain()
{
    // The current target and depth may be surfaces set later by the caller, so they are released
    // apart from the swap chain's own pair. If they are the back buffer and auto depth, each loses
    // both of its references here.
    if (target_)
        target_->Release();
    if (depth_)
        depth_->Release();
    target_ = depth_ = nullptr;
    if (backBuffer_)
        backBuffer_->Release();
    if (autoDepth_)
        autoDepth_->Release();
    backBuffer_ = autoDepth_ = nullptr;
    // Called with the pointers already null, so an override must cope with having no target.
    OnTargetsChanged();
}

void DeviceBase::ResetRecordedState(UINT width, UINT height)
{
    ResetDeviceState(state_, width, height);
    // Cleared without a release because binding took no reference.
    stream_ = {};
    indices_ = nullptr;
}

void DeviceBase::ForgetResource(const void* resource)
{
    // One texture may be bound to several stages, so the loop does not stop at the first match.
    // The address is only compared, never followed, as the object is being destroyed.
    for (auto*& t : state_.textures)
        if (t == resource)
            t = nullptr;
    if (stream_.buffer == resource)
        stream_ = {};
    if (indices_ == resource)
        indices_ = nullptr;
}

HRESULT DeviceBase::SetRenderState(D3DRENDERSTATETYPE s, DWORD value)
{
    // Bounds the array index; the value itself is stored unchecked.
    if (s < 0 || s >= kRenderStateCount)
        return D3DERR_INVALIDCALL;
    state_.renderStates[s] = value;
    return D3D_OK;
}

HRESULT DeviceBase::GetRenderState(D3DRENDERSTATETYPE s, DWORD* value)
{
    if (s < 0 || s >= kRenderStateCount || !value)
        return D3DERR_INVALIDCALL;
    *value = state_.renderStates[s];
    return D3D_OK;
}

HRESULT DeviceBase::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    if (stage >= static_cast<DWORD>(kMaxTextureStages) || type < 0 || type >= kTextureStageStateCount)
        return D3DERR_INVALIDCALL;
    state_.textureStages[stage][type] = value;
    return D3D_OK;
}

HRESULT DeviceBase::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value)
{
    // On a refused call the output is left untouched, as in the other getters of recorded state.
    if (stage >= static_cast<DWORD>(kMaxTextureStages) || type < 0 || type >= kTextureStageStateCount || !value)
        return D3DERR_INVALIDCALL;
    *value = state_.textureStages[stage][type];
    return D3D_OK;
}

HRESULT DeviceBase::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value)
{
    if (sampler >= static_cast<DWORD>(kMaxTextureStages) || type < 0 || type >= kSamplerStateCount)
        return D3DERR_INVALIDCALL;
    state_.samplers[sampler][type] = value;
    return D3D_OK;
}

HRESULT DeviceBase::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value)
{
    if (sampler >= static_cast<DWORD>(kMaxTextureStages) || type < 0 || type >= kSamplerStateCount || !value)
        return D3DERR_INVALIDCALL;
    *value = state_.samplers[sampler][type];
    return D3D_OK;
}

HRESULT DeviceBase::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture)
{
    if (stage >= static_cast<DWORD>(kMaxTextureStages))
        return D3DERR_INVALIDCALL;
    // Bound without AddRef, and null unbinds the stage. The pointer stays valid only because
    // ForgetResource clears it when the texture goes.
    state_.textures[stage] = texture;
    return D3D_OK;
}

HRESULT DeviceBase::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture)
{
    if (stage >= static_cast<DWORD>(kMaxTextureStages) || !texture)
        return D3DERR_INVALIDCALL;
    *texture = state_.textures[stage];
    // The caller gets a reference of its own to release. An empty stage still succeeds and gives
    // null.
    if (*texture)
        (*texture)->AddRef();
    return D3D_OK;
}

namespace {

// Maps a transform type to its matrix in the state, shared by SetTransform and GetTransform so
// both accept the same types. Null stands for a type that is not kept.
D3DMATRIX* TransformSlot(DeviceState& s, D3DTRANSFORMSTATETYPE t)
{
    if (t == D3DTS_WORLD)
        return &s.world;
    if (t == D3DTS_VIEW)
        return &s.view;
    if (t == D3DTS_PROJECTION)
        return &s.projection;
    if (t >= D3DTS_TEXTURE0 && t <= D3DTS_TEXTURE7)
        return &s.textureTransforms[t - D3DTS_TEXTURE0];
    return nullptr;
}

} // namespace

HRESULT DeviceBase::SetTransform(D3DTRANSFORMSTATETYPE t, const D3DMATRIX* matrix)
{
    D3DMATRIX* slot = TransformSlot(state_, t);
    if (!slot || !matrix)
        return D3DERR_INVALIDCALL;
    *slot = *matrix;
    return D3D_OK;
}

HRESULT DeviceBase::GetTransform(D3DTRANSFORMSTATETYPE t, D3DMATRIX* matrix)
{
    D3DMATRIX* slot = TransformSlot(state_, t);
    if (!slot || !matrix)
        return D3DERR_INVALIDCALL;
    *matrix = *slot;
    return D3D_OK;
}

HRESULT DeviceBase::SetLight(DWORD index, const D3DLIGHT9* light)
{
    if (index >= static_cast<DWORD>(kMaxLights) || !light)
        return D3DERR_INVALIDCALL;
    // Copies the description only; whether the light is on is kept apart and set by LightEnable.
    state_.lights[index] = *light;
    return D3D_OK;
}

HRESULT DeviceBase::GetLight(DWORD index, D3DLIGHT9* light)
{
    if (index >= static_cast<DWORD>(kMaxLights) || !light)
        return D3DERR_INVALIDCALL;
    *light = state_.lights[index];
    return D3D_OK;
}

HRESULT DeviceBase::LightEnable(DWORD index, BOOL enable)
{
    if (index >= static_cast<DWORD>(kMaxLights))
        return D3DERR_INVALIDCALL;
    // Any nonzero value is stored as TRUE, so GetLightEnable reports just TRUE or FALSE.
    state_.lightEnabled[index] = enable ? TRUE : FALSE;
    return D3D_OK;
}

HRESULT DeviceBase::GetLightEnable(DWORD index, BOOL* enable)
{
    if (index >= static_cast<DWORD>(kMaxLights) || !enable)
        return D3DERR_INVALIDCALL;
    *enable = state_.lightEnabled[index];
    return D3D_OK;
}

HRESULT DeviceBase::SetMaterial(const D3DMATERIAL9* material)
{
    if (!material)
        return D3DERR_INVALIDCALL;
    state_.material = *material;
    return D3D_OK;
}

HRESULT DeviceBase::GetMaterial(D3DMATERIAL9* material)
{
    if (!material)
        return D3DERR_INVALIDCALL;
    *material = state_.material;
    return D3D_OK;
}

HRESULT DeviceBase::SetClipPlane(DWORD index, const float* plane)
{
    if (index >= static_cast<DWORD>(kMaxClipPlanes) || !plane)
        return D3DERR_INVALIDCALL;
    // Copies a whole plane, so the caller's array must hold as many floats as one row of
    // clipPlanes.
    std::memcpy(state_.clipPlanes[index], plane, sizeof state_.clipPlanes[index]);
    return D3D_OK;
}

HRESULT DeviceBase::GetClipPlane(DWORD index, float* plane)
{
    if (index >= static_cast<DWORD>(kMaxClipPlanes) || !plane)
        return D3DERR_INVALIDCALL;
    std::memcpy(plane, state_.clipPlanes[index], sizeof state_.clipPlanes[index]);
    return D3D_OK;
}

HRESULT DeviceBase::SetViewport(const D3DVIEWPORT9* viewport)
{
    if (!viewport)
        return D3DERR_INVALIDCALL;
    state_.viewport = *viewport;
    return D3D_OK;
}

HRESULT DeviceBase::GetViewport(D3DVIEWPORT9* viewport)
{
    if (!viewport)
        return D3DERR_INVALIDCALL;
    *viewport = state_.viewport;
    return D3D_OK;
}

HRESULT DeviceBase::SetScissorRect(const RECT* rect)
{
    // An inverted rectangle is refused, but an empty one with left equal to right passes.
    if (!rect || rect->left > rect->right || rect->top > rect->bottom)
        return D3DERR_INVALIDCALL;
    state_.scissor = *rect;
    return D3D_OK;
}

HRESULT DeviceBase::GetScissorRect(RECT* rect)
{
    if (!rect)
        return D3DERR_INVALIDCALL;
    *rect = state_.scissor;
    return D3D_OK;
}

HRESULT DeviceBase::SetFVF(DWORD fvf)
{
    state_.fvf = fvf;
    return D3D_OK;
}

HRESULT DeviceBase::GetFVF(DWORD* fvf)
{
    if (!fvf)
        return D3DERR_INVALIDCALL;
    *fvf = state_.fvf;
    return D3D_OK;
}

// Registers outside the file are refused whole; only the registers asked for are read from data.
HRESULT DeviceBase::SetVertexShaderConstantF(UINT start, const float* data, UINT count)
{
    // start is checked first so that the subtraction cannot wrap. A start just past the last
    // register passes with count 0 alone, which copies nothing.
    if (!data || start > static_cast<UINT>(kVertexShaderConstantsF) || count > kVertexShaderConstantsF - start)
        return D3DERR_INVALIDCALL;
    // A register is four floats, so count 3 copies 48 bytes.
    std::memcpy(state_.vsConstantsF[start], data, sizeof(float) * 4 * count);
    return D3D_OK;
}

HRESULT DeviceBase::SetVertexShaderConstantI(UINT start, const int* data, UINT count)
{
    if (!data || start > static_cast<UINT>(kVertexShaderConstantsI) || count > kVertexShaderConstantsI - start)
        return D3DERR_INVALIDCALL;
    std::memcpy(state_.vsConstantsI[start], data, sizeof(int) * 4 * count);
    return D3D_OK;
}

HRESULT DeviceBase::SetPixelShaderConstantF(UINT start, const float* data, UINT count)
{
    if (!data || start > static_cast<UINT>(kPixelShaderConstantsF) || count > kPixelShaderConstantsF - start)
        return D3DERR_INVALIDCALL;
    std::memcpy(state_.psConstantsF[start], data, sizeof(float) * 4 * count);
    return D3D_OK;
}

HRESULT DeviceBase::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride)
{
    // Stream 0 is the one stream kept.
    if (stream != 0)
        return D3DERR_INVALIDCALL;
    // Takes no reference; a null buffer unbinds the stream.
    stream_.buffer = buffer;
    stream_.offset = offset;
    stream_.stride = stride;
    return D3D_OK;
}

HRESULT DeviceBase::SetIndices(IDirect3DIndexBuffer9* buffer)
{
    indices_ = buffer;
    return D3D_OK;
}

// Accepts the back buffer, or a texture level whose texture was created for rendering; a null
// surface is refused.
bool IsRenderTargetSurface(Surface* s)
{
    return s && (s->Kind() == SurfaceKind::BackBuffer ||
                 (s->Kind() == SurfaceKind::TextureLevel && (s->Images()->Usage() & D3DUSAGE_RENDERTARGET)));
}

HRESULT DeviceBase::SetRenderTarget(DWORD index, IDirect3DSurface9* surface)
{
    Surface* s = AsSurface(surface);
    if (index != 0 || !IsRenderTargetSurface(s))
        return D3DERR_INVALIDCALL;
    // Added before the old target is released, because both may be the same surface and the
    // release could otherwise destroy it.
    surface->AddRef();
    if (target_)
        target_->Release();
    target_ = surface;
    // Setting target 0 resets the viewport to the whole target, as Direct3D does.
    state_.viewport = {0, 0, s->Width(), s->Height(), 0.0f, 1.0f};
    state_.scissor = {0, 0, static_cast<LONG>(s->Width()), static_cast<LONG>(s->Height())};
    OnTargetsChanged();
    return D3D_OK;
}

HRESULT DeviceBase::GetRenderTarget(DWORD index, IDirect3DSurface9** surface)
{
    if (index != 0 || !surface)
        return D3DERR_INVALIDCALL;
    *surface = target_;
    // The output is already null at this point, so the caller never sees a stale pointer with this
    // error.
    if (!target_)
        return D3DERR_NOTFOUND;
    target_->AddRef();
    return D3D_OK;
}

HRESULT DeviceBase::SetDepthStencilSurface(IDirect3DSurface9* surface)
{
    Surface* s = AsSurface(surface);
    // Unlike the render target, the depth surface may be null, which leaves the device without
    // one.
    if (surface && (!s || s->Kind() != SurfaceKind::DepthStencil))
        return D3DERR_INVALIDCALL;
    if (surface)
        surface->AddRef();
    if (depth_)
        depth_->Release();
    depth_ = surface;
    OnTargetsChanged();
    return D3D_OK;
}

HRESULT DeviceBase::GetDepthStencilSurface(IDirect3DSurface9** surface)
{
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = depth_;
    if (!depth_)
        return D3DERR_NOTFOUND;
    depth_->AddRef();
    return D3D_OK;
}

HRESULT DeviceBase::GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface9** surface)
{
    if (!surface || swapChain != 0 || index != 0)
        return D3DERR_INVALIDCALL;
    *surface = backBuffer_;
    // This is the case before AdoptSwapChain and after DropSwapChain.
    if (!backBuffer_)
        return D3DERR_NOTAVAILABLE;
    backBuffer_->AddRef();
    return D3D_OK;
}

HRESULT DeviceBase::BeginScene()
{
    // Scenes do not nest: a second BeginScene fails until EndScene, or until AdoptSwapChain clears
    // the flag.
    if (inScene_)
        return D3DERR_INVALIDCALL;
    inScene_ = true;
    return D3D_OK;
}

HRESULT DeviceBase::EndScene()
{
    if (!inScene_)
        return D3DERR_INVALIDCALL;
    inScene_ = false;
    return D3D_OK;
}
