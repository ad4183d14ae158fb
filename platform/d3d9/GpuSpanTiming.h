#pragma once
// GPU time per render-target span, for benchmarks: while timing is on, the GL device wraps the work sent to
// each target (up to the next change of target), each frame copy and each Present in a GL_TIME_ELAPSED
// query. Other devices time nothing.

#include "platform/d3d9/D3D9.h"

#include <vector>

enum class GpuSpanKind { Target, Copy, Present };

struct GpuSpan {
    GpuSpanKind kind;
    UINT width, height; // the target's size (the destination's for a copy, the back buffer's for Present)
    bool backBuffer;    // the target is the back buffer
    double ms;
};

// False when the device cannot time (not a GL device, or no timer queries).
bool SetGpuSpanTiming(IDirect3DDevice9* device, bool on);
// The spans of the last frame that Present closed, waiting for their results; empty when none.
std::vector<GpuSpan> TakeGpuSpans(IDirect3DDevice9* device);
