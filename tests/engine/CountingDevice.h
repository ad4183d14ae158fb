/*
 * Wraps one IDirect3DDevice9 and forwards the device methods with unchanged arguments, returning
 * the inner result as it came. The setters for render states, texture stage states, sampler states
 * and textures add to a public counter first, then forward. Reference counting stays in the
 * wrapper: AddRef and Release work on its own count, and the inner device is released when that
 * count reaches zero. A test typically hands the wrapper to the code under test, calls ClearCounts
 * after the setup, and then reads the counters directly.
 */
#pragma once
// A device that counts the state calls reaching it and passes every call on to a real (null) device, so
// tests can see which calls the renderer's cache let through.

#include "platform/d3d9/D3D9.h"

#include <map>

// Instances have to come from new, because the last Release deletes the object and the private
// destructor rules out anything else.
class CountingDevice final : public IDirect3DDevice9 {
public:
    // Takes over the caller's reference to the real device: nothing is added here, yet the last
    // Release gives one up. The pointer must not be null, since the methods call through it
    // without a check.
    explicit CountingDevice(IDirect3DDevice9* real) : real_(real) {}

    // A state that was never set has no entry, so read it through RenderStateCalls, which turns
    // that into 0.
    std::map<DWORD, int> renderStates; // calls per D3DRENDERSTATETYPE
    // The last slot also collects stages 8 and up; see SetTexture.
    int textures[8] = {};             // SetTexture calls per stage
    // One total over all stages and types: setting the same type on stages 0 and 1 adds 2.
    int stageStates = 0;
    // One total over all samplers and types, like stageStates.
    int samplerStates = 0;

    // Zeroes the counters and leaves the real device's state alone, so a test can bring the device
    // into a known state, clear, and count just the calls that follow.
    void ClearCounts()
    {
        renderStates.clear();
        for (int& t : textures)
            t = 0;
        stageStates = samplerStates = 0;
    }
    // Uses find because operator[] would insert an entry and cannot be called on a const map.
    int RenderStateCalls(D3DRENDERSTATETYPE state) const
    {
        const auto found = renderStates.find(state);
        return found == renderStates.end() ? 0 : found->second;
    }
    // The pointer is borrowed, with no reference added, and stays good while the wrapper holds its
    // own. Setters called through it bypass the counters.
    IDirect3DDevice9* Real() const { return real_; }

    // Counts references to the wrapper alone. The first AddRef on a new object returns 2, because
    // refs_ starts at 1.
    ULONG AddRef() override { return ++refs_; }
    // With one AddRef after construction the count goes 2, 1, 0, and the real device is released
    // once, on the step to 0.
    ULONG Release() override
    {
        // Kept in a local because refs_ no longer exists after delete this, while the count still
        // has to be returned.
        const ULONG left = --refs_;
        if (left == 0) {
            // Must come before the delete, which ends the life of real_ as well.
            real_->Release();
            delete this;
        }
        return left;
    }

    HRESULT TestCooperativeLevel() override
    {
        return real_->TestCooperativeLevel();
    }

    // The counters survive a reset, so calls before and after it add up until ClearCounts.
    HRESULT Reset(D3DPRESENT_PARAMETERS* params) override
    {
        return real_->Reset(params);
    }

    HRESULT Present(const RECT* source, const RECT* dest, HWND overrideWindow, const void* dirty) override
    {
        return real_->Present(source, dest, overrideWindow, dirty);
    }

    HRESULT GetDeviceCaps(D3DCAPS9* caps) override
    {
        return real_->GetDeviceCaps(caps);
    }

    HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) override
    {
        return real_->GetBackBuffer(swapChain, index, type, surface);
    }

    HRESULT BeginScene() override
    {
        return real_->BeginScene();
    }

    HRESULT EndScene() override
    {
        return real_->EndScene();
    }

    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override
    {
        return real_->Clear(count, rects, flags, color, z, stencil);
    }

    // The texture is created by the real device and handed out unwrapped, as are the buffers and
    // surfaces of the other Create methods. Work done on them directly does not pass through this
    // class.
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* shared) override
    {
        return real_->CreateTexture(width, height, levels, usage, format, pool, texture, shared);
    }

    HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DCubeTexture9** texture, HANDLE* shared) override
    {
        return real_->CreateCubeTexture(edge, levels, usage, format, pool, texture, shared);
    }

    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer, HANDLE* shared) override
    {
        return real_->CreateVertexBuffer(length, usage, fvf, pool, buffer, shared);
    }

    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** buffer, HANDLE* shared) override
    {
        return real_->CreateIndexBuffer(length, usage, format, pool, buffer, shared);
    }

    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample, DWORD quality, BOOL discard, IDirect3DSurface9** surface, HANDLE* shared) override
    {
        return real_->CreateDepthStencilSurface(width, height, format, multiSample, quality, discard, surface, shared);
    }

    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, IDirect3DSurface9** surface, HANDLE* shared) override
    {
        return real_->CreateOffscreenPlainSurface(width, height, format, pool, surface, shared);
    }

    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override
    {
        return real_->SetRenderTarget(index, surface);
    }

    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override
    {
        return real_->GetRenderTarget(index, surface);
    }

    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override
    {
        return real_->SetDepthStencilSurface(surface);
    }

    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override
    {
        return real_->GetDepthStencilSurface(surface);
    }

    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest, const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override
    {
        return real_->StretchRect(source, sourceRect, dest, destRect, filter);
    }

    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* dest) override
    {
        return real_->GetRenderTargetData(renderTarget, dest);
    }

    // Counts before forwarding, so a call the real device rejects, or one that repeats the current
    // value, is counted too. The first call for a state creates its map entry at zero and raises
    // it to 1.
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override
    {
        ++renderStates[state];
        return real_->SetRenderState(state, value);
    }

    // Reads leave the counters alone and report the real device's value, so a test can check the
    // resulting state without disturbing the counts.
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override
    {
        return real_->GetRenderState(state, value);
    }

    // The counter ignores stage and type, so it tells how many calls arrived but not which ones.
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override
    {
        ++stageStates;
        return real_->SetTextureStageState(stage, type, value);
    }

    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override
    {
        return real_->GetTextureStageState(stage, type, value);
    }

    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override
    {
        ++samplerStates;
        return real_->SetSamplerState(sampler, type, value);
    }

    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override
    {
        return real_->GetSamplerState(sampler, type, value);
    }

    // A null texture, which unbinds the stage, counts like any other.
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override
    {
        // Clamped so that a large stage cannot write past the array: stage 3 counts in slot 3,
        // stage 9 in slot 7. The real device still gets the stage as passed.
        ++textures[stage < 8 ? stage : 7];
        return real_->SetTexture(stage, texture);
    }

    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override
    {
        return real_->GetTexture(stage, texture);
    }

    // Transforms are forwarded uncounted, as are lights, materials, viewports, shader constants
    // and stream bindings. A test on those has to compare values through the getters instead.
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override
    {
        return real_->SetTransform(state, matrix);
    }

    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override
    {
        return real_->GetTransform(state, matrix);
    }

    HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override
    {
        return real_->SetLight(index, light);
    }

    HRESULT GetLight(DWORD index, D3DLIGHT9* light) override
    {
        return real_->GetLight(index, light);
    }

    HRESULT LightEnable(DWORD index, BOOL enable) override
    {
        return real_->LightEnable(index, enable);
    }

    HRESULT GetLightEnable(DWORD index, BOOL* enable) override
    {
        return real_->GetLightEnable(index, enable);
    }

    HRESULT SetMaterial(const D3DMATERIAL9* material) override
    {
        return real_->SetMaterial(material);
    }

    HRESULT GetMaterial(D3DMATERIAL9* material) override
    {
        return real_->GetMaterial(material);
    }

    HRESULT SetClipPlane(DWORD index, const float* plane) override
    {
        return real_->SetClipPlane(index, plane);
    }

    HRESULT GetClipPlane(DWORD index, float* plane) override
    {
        return real_->GetClipPlane(index, plane);
    }

    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override
    {
        return real_->SetViewport(viewport);
    }

    HRESULT GetViewport(D3DVIEWPORT9* viewport) override
    {
        return real_->GetViewport(viewport);
    }

    HRESULT SetFVF(DWORD fvf) override
    {
        return real_->SetFVF(fvf);
    }

    HRESULT GetFVF(DWORD* fvf) override
    {
        return real_->GetFVF(fvf);
    }

    HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count) override
    {
        return real_->SetVertexShaderConstantF(start, data, count);
    }

    HRESULT SetVertexShaderConstantI(UINT start, const int* data, UINT count) override
    {
        return real_->SetVertexShaderConstantI(start, data, count);
    }

    HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) override
    {
        return real_->SetPixelShaderConstantF(start, data, count);
    }

    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override
    {
        return real_->SetStreamSource(stream, buffer, offset, stride);
    }

    HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) override
    {
        return real_->SetIndices(buffer);
    }

    // Draw calls leave the counters alone, so counts taken across a whole frame consist of state
    // calls.
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override
    {
        return real_->DrawPrimitive(type, startVertex, primitiveCount);
    }

    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int baseVertex, UINT minIndex, UINT numVertices, UINT startIndex, UINT primitiveCount) override
    {
        return real_->DrawIndexedPrimitive(type, baseVertex, minIndex, numVertices, startIndex, primitiveCount);
    }

    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) override
    {
        return real_->DrawPrimitiveUP(type, primitiveCount, vertices, stride);
    }

    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT primitiveCount, const void* indices, D3DFORMAT indexFormat, const void* vertices, UINT stride) override
    {
        return real_->DrawIndexedPrimitiveUP(type, minIndex, numVertices, primitiveCount, indices, indexFormat, vertices, stride);
    }

private:
    // Private, so a stack object or a delete from outside does not compile and Release stays the
    // way to end the object.
    ~CountingDevice() override = default;
    // Holds the one reference taken over in the constructor.
    IDirect3DDevice9* real_;
    // Starts at 1 for the creator's reference. The count is a plain integer, so AddRef and Release
    // must not run on several threads at once.
    ULONG refs_ = 1;
};
