/*
 * Declares the GL buffer object that receives the bytes of a vertex or index buffer, and gives out
 * its GL name.
 */
#pragma once
// The GL side of vertex and index buffers.

#include "platform/d3d9/Buffer.h"
#include "platform/d3d9/gl/GlContext.h"

class GlBufferGpu final : public BufferGpu {
public:
    GlBufferGpu(std::shared_ptr<GlContext> context, UINT length);
    ~GlBufferGpu() override;
    void Upload(UINT offset, UINT size, const std::uint8_t* bytes) override;
    unsigned Name() const { return name_; }

private:
    std::shared_ptr<GlContext> context_;
    unsigned name_ = 0;
};
