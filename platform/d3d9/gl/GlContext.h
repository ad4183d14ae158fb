#pragma once
// The GL context of a device, shared by the device and every resource it made: it lives until the last of
// them is gone, so late releases still free their GL objects.

#include "platform/d3d9/DeviceBase.h"

struct SDL_Window;

struct GlContext final : DeviceLink {
    SDL_Window* window = nullptr;
    void* context = nullptr; // SDL_GLContext
    ~GlContext() override;
    void MakeCurrent() const;
};
