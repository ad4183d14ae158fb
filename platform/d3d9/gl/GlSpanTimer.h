#pragma once
// The GL device's span timer (see platform/d3d9/GpuSpanTiming.h): one GL_TIME_ELAPSED query a span, never
// nested; a frame's spans are read after Present.

#include "platform/d3d9/GpuSpanTiming.h"

#include <vector>

class GlSpanTimer {
public:
    ~GlSpanTimer();
    bool Start();
    void Stop();
    bool On() const { return on_; }
    // Ends the running span and starts the next one.
    void Next(GpuSpanKind kind, UINT width, UINT height, bool backBuffer, const void* identity);
    // Ends the running span; the frame's spans wait for TakeFrame.
    void EndFrame();
    std::vector<GpuSpan> TakeFrame();

private:
    struct Open {
        unsigned query;
        GpuSpan span;
    };
    void Close();
    unsigned Query();

    bool on_ = false, running_ = false;
    const void* identity_ = nullptr;
    std::vector<Open> current_, finished_;
    std::vector<unsigned> free_;
};
