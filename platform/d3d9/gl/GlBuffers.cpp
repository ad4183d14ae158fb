/*
 * Creates, fills and deletes the GL buffer object behind a vertex or index buffer. The storage is
 * allocated once at full length, and uploads overwrite ranges of it.
 */
#include "platform/d3d9/gl/GlBuffers.h"

#include <epoxy/gl.h>

// Uploads go through the copy-write binding so no vertex-array or array-buffer binding changes.
GlBufferGpu::GlBufferGpu(std::shared_ptr<GlContext> context, UINT length) : context_(std::move(context))
{
    glGenBuffers(1, &name_);
    glBindBuffer(GL_COPY_WRITE_BUFFER, name_);
    glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(length), nullptr, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
}

GlBufferGpu::~GlBufferGpu()
{
    // A late release may find another context current, and the name belongs to this one.
    context_->MakeCurrent();
    glDeleteBuffers(1, &name_);
}

void GlBufferGpu::Upload(UINT offset, UINT size, const std::uint8_t* bytes)
{
    glBindBuffer(GL_COPY_WRITE_BUFFER, name_);
    glBufferSubData(GL_COPY_WRITE_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size), bytes);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
}
