/*
 * Builds a Direct3D interface and an 800x600 windowed device in the constructor, lends the device
 * and its recorded state to the test, and releases both in the destructor.
 */
#pragma once
// A null Direct3D device for a test: made fresh (the null backend's record cleared), released at the end.

#include "platform/d3d9/D3D9.h"
#include "platform/d3d9/null/NullD3D9.h"

class ScopedNullDevice {
public:
    ScopedNullDevice()
    {
        // Must come before the creation, or it would clear the record of the device made here.
        ResetNullD3D9();
        d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS params{};
        params.BackBufferWidth = 800;
        params.BackBufferHeight = 600;
        params.BackBufferFormat = D3DFMT_X8R8G8B8;
        params.BackBufferCount = 1;
        params.SwapEffect = D3DSWAPEFFECT_DISCARD;
        params.Windowed = 1;
        params.EnableAutoDepthStencil = 1;
        params.AutoDepthStencilFormat = D3DFMT_D24S8;
        // Without an interface no device is made, and get() then returns null.
        if (d3d_)
            d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &device_);
    }
    ~ScopedNullDevice()
    {
        // The device goes first, then the interface that created it.
        if (device_)
            device_->Release();
        if (d3d_)
            d3d_->Release();
    }
    // A copy would release the same two pointers a second time.
    ScopedNullDevice(const ScopedNullDevice&) = delete;
    ScopedNullDevice& operator=(const ScopedNullDevice&) = delete;

    // Adds no reference: a caller that keeps the pointer beyond this object's life needs its own
    // AddRef.
    IDirect3DDevice9* get() const { return device_; }
    const DeviceState* State() const { return GetNullDeviceState(device_); }

private:
    IDirect3D9* d3d_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
};
