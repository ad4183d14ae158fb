#pragma once
// Where on the current target a run of draws may have drawn, for a caller that redoes full-target work only
// over the part that changed. Direct3D has no such query; the GL device answers it from the vertices it is
// given (fixed-function transforms only), other devices cannot tell.

#include "platform/d3d9/D3D9.h"
#include "platform/d3d9/DeviceState.h"

#include <cstdint>
#include <vector>

struct DrawnArea {
    bool known = false; // false: some draw's extent could not be told, assume the whole target
    bool any = false;   // a draw was seen
    // Pixels the draws may have touched (right and bottom exclusive), one rectangle per group of draws that
    // overlap; they may reach past the target's edges.
    std::vector<RECT> rects;
};

void BeginDrawBounds(IDirect3DDevice9* device);
// The area since BeginDrawBounds; unknown on a device that cannot tell or when no run was begun.
DrawnArea EndDrawBounds(IDirect3DDevice9* device);

// Grows an area by the screen rectangle of the vertices a draw uses, transformed as the fixed-function
// pipeline does (world, view, projection, viewport; pre-transformed positions as they are). Indices null:
// vertices first .. first + count - 1; else each of count indices plus baseVertex. A vertex outside the
// buffer, on or behind the eye plane, or a position format it cannot read makes the area unknown.
class DrawBoundsTracker {
public:
    void Begin();
    DrawnArea End();
    bool On() const { return on_; }
    void Unknown() { area_.any = true, area_.known = false; }
    void Add(const DeviceState& state, const std::uint8_t* vertices, std::size_t vertexBytes, UINT stride,
             const std::uint16_t* indices, UINT count, int baseVertex, UINT first);

private:
    void Merge(RECT r);

    bool on_ = false;
    DrawnArea area_;
};
