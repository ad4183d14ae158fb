/*
 * Measures the GPU time of consecutive stretches of a frame. Next closes the running query and
 * opens another, EndFrame moves the frame's queries from current_ to finished_, and TakeFrame
 * reads them and returns their names to free_ for reuse. Start must have succeeded first, or Next
 * and EndFrame do nothing.
 */
#include "platform/d3d9/gl/GlSpanTimer.h"

#include <epoxy/gl.h>

GlSpanTimer::~GlSpanTimer() { Stop(); }

bool GlSpanTimer::Start()
{
    // Timer queries are core from GL 3.3, which epoxy reports as 33; older contexts need the
    // extension.
    if (epoxy_gl_version() < 33 && !epoxy_has_gl_extension("GL_ARB_timer_query"))
        return false;
    on_ = true;
    return true;
}

void GlSpanTimer::Stop()
{
    if (running_)
        glEndQuery(GL_TIME_ELAPSED);
    running_ = false;
    on_ = false;
    for (const Open& o : current_)
        free_.push_back(o.query);
    for (const Open& o : finished_)
        free_.push_back(o.query);
    current_.clear();
    finished_.clear();
    if (!free_.empty())
        glDeleteQueries(static_cast<GLsizei>(free_.size()), free_.data());
    free_.clear();
    identity_ = nullptr;
}

unsigned GlSpanTimer::Query()
{
    if (!free_.empty()) {
        const unsigned q = free_.back();
        free_.pop_back();
        return q;
    }
    GLuint q = 0;
    glGenQueries(1, &q);
    return q;
}

void GlSpanTimer::Close()
{
    if (running_)
        glEndQuery(GL_TIME_ELAPSED);
    running_ = false;
}

void GlSpanTimer::Next(GpuSpanKind kind, UINT width, UINT height, bool backBuffer, const void* identity)
{
    if (!on_)
        return;
    // Setting the same target again continues its span.
    if (running_ && kind == GpuSpanKind::Target && identity == identity_ && !current_.empty() &&
        current_.back().span.kind == GpuSpanKind::Target)
        return;
    Close();
    const unsigned q = Query();
    glBeginQuery(GL_TIME_ELAPSED, q);
    running_ = true;
    identity_ = identity;
    current_.push_back({q, {kind, width, height, backBuffer, 0.0}});
}

void GlSpanTimer::EndFrame()
{
    if (!on_)
        return;
    Close();
    identity_ = nullptr;
    // Results of the previous frame that were not taken are dropped unread.
    for (const Open& o : finished_)
        free_.push_back(o.query);
    finished_ = std::move(current_);
    current_.clear();
}

std::vector<GpuSpan> GlSpanTimer::TakeFrame()
{
    std::vector<GpuSpan> spans;
    for (Open& o : finished_) {
        GLuint64 ns = 0;
        // GL_QUERY_RESULT waits until the GPU has finished the span, so an early call can stall.
        glGetQueryObjectui64v(o.query, GL_QUERY_RESULT, &ns);
        // Nanoseconds to milliseconds: 2500000 becomes 2.5.
        o.span.ms = static_cast<double>(ns) / 1.0e6;
        spans.push_back(o.span);
        free_.push_back(o.query);
    }
    finished_.clear();
    return spans;
}
