#pragma once
// The GL device hands every draw to a draw path: the fixed-function emulation or the current effect's
// program. The device has bound the target framebuffer, set glViewport/glDepthRange from the viewport and
// resolved the sources to GL names before it calls Draw.
//
// GL state contract: the device itself touches, outside draws, the framebuffer bindings, the scissor test
// (off after it), colour/depth/stencil write masks (restored after a clear), GL_COPY_WRITE_BUFFER and the
// texture binding of the active unit (uploads). The draw path sets every other GL state it relies on.
//
// Orientation: every target, the back buffer too, holds its top row at GL row 0 (as an uploaded texture
// holds its first row at t = 0), so D3D texture coordinates, viewport and rectangles are used unchanged.
// The draw path negates clip-space y when flipY is set (always, today) and so swaps the front-face winding.

#include "platform/d3d9/DeviceState.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// Vertex data: a GL buffer (buffer != 0) at offset, or user memory (userData) for the *UP draws.
struct GlVertexSource {
    unsigned buffer = 0;
    std::size_t offset = 0; // bytes, to vertex 0 of the draw's numbering (stream offset)
    const void* userData = nullptr;
    UINT stride = 0;
};

// 16-bit indices: a GL element buffer at offset, or user memory.
struct GlIndexSource {
    unsigned buffer = 0;
    std::size_t offset = 0; // bytes, to the first index of the draw
    const std::uint16_t* userData = nullptr;
};

// GL texture bound to a stage: target GL_TEXTURE_2D or GL_TEXTURE_CUBE_MAP; name 0 none.
struct GlStageTexture {
    unsigned name = 0;
    unsigned target = 0;
};

// The program of an effect pass, in the variant the draw's fog and alpha-test states ask for.
class GlEffectPass {
public:
    virtual ~GlEffectPass() = default;
    // Binds the variant (alphaFunc a D3DCMP_ function, 0 for no test) with the pass's current parameter
    // values and returns it; 0 when it cannot be built.
    virtual unsigned Use(bool fog, DWORD alphaFunc) = 0;
};

struct GlDrawCall {
    const DeviceState* state = nullptr;
    D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST;
    UINT primitiveCount = 0;
    bool indexed = false;
    // Non-indexed: vertices firstVertex .. firstVertex + vertexCount - 1 of the source.
    UINT firstVertex = 0;
    UINT vertexCount = 0;
    // Indexed: indexCount indices; each index + baseVertex addresses the source; minIndex and numVertices
    // bound the vertices used (minIndex .. minIndex + numVertices - 1 before baseVertex).
    UINT indexCount = 0;
    int baseVertex = 0;
    UINT minIndex = 0;
    UINT numVertices = 0;
    GlVertexSource vertices;
    GlIndexSource indices;
    GlStageTexture textures[kMaxTextureStages];
    UINT targetWidth = 0;
    UINT targetHeight = 0;
    bool textureTarget = false; // the target is a texture level, not the back buffer
    bool flipY = true;
    GlEffectPass* effectPass = nullptr; // null: fixed function; else the current effect pass
};

// A rectangle of level 0 of a 2D texture (top row at t = 0) drawn into a rectangle of the bound draw
// framebuffer as a textured quad: a scaled, flipped or converting glBlitFramebuffer costs a software
// rasteriser several times the same pixels drawn.
struct GlCopy {
    unsigned texture = 0;
    UINT sourceWidth = 0, sourceHeight = 0; // of the whole level
    RECT source{};                          // texels, top row first
    RECT dest{};                            // pixels in GL rows of the draw framebuffer
    bool flipY = false;                     // the destination holds its top row last (the window)
    bool linear = false;
};

class GlDrawPath {
public:
    virtual ~GlDrawPath() = default;
    virtual void Draw(const GlDrawCall& call) = 0;
    // Leaves depth test, blending, culling and the scissor test off; false when it cannot copy.
    virtual bool Copy(const GlCopy& copy) = 0;
};

// Made once per device, with its context current.
std::unique_ptr<GlDrawPath> CreateGlDrawPath();
