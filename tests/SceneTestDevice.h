/*
 * Swaps the renderer's global device and effect for a test's own. The constructor installs the
 * device, builds the effect on it from a short text and then applies the default states through
 * it. A test afterwards draws through the renderer and reads the outcome here, states from the
 * null device and light or fog values from the effect. The end sets both globals to null, not to
 * what they held before, so two such objects must not overlap.
 */
#pragma once
// A fresh null device (and optionally an effect declaring the scene parameters) installed as the renderer's, for
// tests of components that light and draw the scene.

#include "engine/D3DRender.h"
#include "platform/d3dx9/Effect.h"
#include "tests/TestDevice.h"

#include <cstring>

class SceneTestDevice {
public:
    explicit SceneTestDevice(bool withEffect = true)
    {
        IDirect3DDevice9* device = nullDevice_.get();
        g_Render.device = device;
        // When no effect is asked for, effect_ keeps the null of its initialiser, and that null is
        // what the renderer receives.
        if (withEffect && device) {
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
            D3DXCreateEffect(device, kTechniques, static_cast<UINT>(std::strlen(kTechniques)), nullptr, nullptr, 0,
                             nullptr, &effect_, nullptr);
        }
        g_Render.effect = effect_;
        g_Render.SetDefaultStates(); // the state cache starts from what this device holds
    }
    ~SceneTestDevice()
    {
        // The globals are cleared before the effect is released. The device member is destroyed
        // only after this body, so the effect goes while its device still exists.
        g_Render.effect = nullptr;
        g_Render.device = nullptr;
        if (effect_)
            effect_->Release();
    }
    SceneTestDevice(const SceneTestDevice&) = delete;
    SceneTestDevice& operator=(const SceneTestDevice&) = delete;

    IDirect3DDevice9* device() const { return nullDevice_.get(); }
    ID3DXEffect* effect() const { return effect_; }
    const DeviceState& state() const { return nullDevice_.State(); }
    D3DXVECTOR4 Vector(const char* name) const
    {
        // Without an effect the caller gets -9 in each component, which cannot be mistaken for a
        // black light or a zero direction.
        D3DXVECTOR4 v(-9, -9, -9, -9);
        if (effect_)
            effect_->GetVector(name, &v);
        return v;
    }

private:
    ScopedNullDevice nullDevice_;
    ID3DXEffect* effect_ = nullptr;
};
