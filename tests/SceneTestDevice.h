#pragma once
// A null device (and optionally an effect declaring the scene parameters) installed as the renderer's, for
// tests of components that light and draw the scene.

#include "engine/D3DRender.h"
#include "platform/d3d9/null/NullD3D9.h"
#include "platform/d3dx9/Effect.h"

#include <cstring>

class SceneTestDevice {
public:
    explicit SceneTestDevice(bool withEffect = true)
    {
        ResetNullD3D9();
        d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = 800;
        pp.BackBufferHeight = 600;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = TRUE;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
        if (d3d_)
            d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                               &device_);
        g_Render.device = device_;
        if (withEffect && device_) {
            static const char kTechniques[] = "corvanta-techniques 1\n"
                                              "parameter DirLight1_Diff vector\n"
                                              "parameter DirLight1_Spec vector\n"
                                              "parameter DirLight1_Dir vector\n"
                                              "parameter DirLight1_Pos vector\n"
                                              "parameter DirLight2_Diff vector\n"
                                              "parameter DirLight2_Spec vector\n"
                                              "parameter DirLight2_Dir vector\n"
                                              "parameter DirLight2_Pos vector\n"
                                              "parameter GlobalAmbient vector\n"
                                              "parameter FogColor vector\n"
                                              "parameter PntLight_Pos vector 5\n"
                                              "parameter PntLight_Diff vector 5\n"
                                              "parameter PntLight_Spec vector 5\n"
                                              "technique Scene\n"
                                              "  pass fixed\n"
                                              "  endpass\n"
                                              "endtechnique\n";
            D3DXCreateEffect(device_, kTechniques, static_cast<UINT>(std::strlen(kTechniques)), nullptr, nullptr, 0,
                             nullptr, &effect_, nullptr);
        }
        g_Render.effect = effect_;
        g_Render.SetDefaultStates(); // the state cache starts from what this device holds
    }
    ~SceneTestDevice()
    {
        g_Render.effect = nullptr;
        g_Render.device = nullptr;
        if (effect_)
            effect_->Release();
        if (device_)
            device_->Release();
        if (d3d_)
            d3d_->Release();
    }
    SceneTestDevice(const SceneTestDevice&) = delete;
    SceneTestDevice& operator=(const SceneTestDevice&) = delete;

    IDirect3DDevice9* device() const { return device_; }
    ID3DXEffect* effect() const { return effect_; }
    const DeviceState& state() const { return *GetNullDeviceState(device_); }
    D3DXVECTOR4 Vector(const char* name) const
    {
        D3DXVECTOR4 v(-9, -9, -9, -9);
        if (effect_)
            effect_->GetVector(name, &v);
        return v;
    }

private:
    IDirect3D9* d3d_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
    ID3DXEffect* effect_ = nullptr;
};
