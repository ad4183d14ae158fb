// The draw path of the GL device: fixed-function emulation by generated programs, or the program of the
// effect pass in progress; the device's render and sampler states are applied to GL right before the draw.

#include "platform/d3d9/gl/GlDrawPath.h"

#include "platform/d3d9/FvfLayout.h"
#include "platform/d3d9/MatrixProduct.h"
#include "platform/d3d9/gl/FixedFunctionGenerator.h"
#include "platform/d3d9/gl/GlFixedFunctionCache.h"
#include "platform/d3d9/gl/GlProgram.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Turns one draw call plus the Direct3D device state into GL calls. Draw picks a program, from the
// effect pass or from the fixed-function cache, then applies render states, textures and samplers,
// then uniforms or the constant block, then vertices and indices, and issues the draw. Copy draws
// a textured quad with its own program, vertex array and sampler. Both share a record of what GL
// was last told, so code that changes GL state must keep that record true or mark it with this
// value. The context must be current throughout.
constexpr DWORD kUnknown = 0xFFFFFFFFu;

// Direct3D passes float render and sampler states as raw bits in a DWORD; copying the bytes keeps
// the bits, where a cast would convert the number. For example 0x3F800000 becomes 1.0.
float Float(DWORD bits)
{
    float f = 0.0f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Unpacks A8R8G8B8 into r, g, b, a order. For example 0x80FF4000 gives 1.0, 0.251, 0.0, 0.502.
void ColorToFloats(D3DCOLOR c, float out[4])
{
    out[0] = static_cast<float>((c >> 16) & 0xFFu) / 255.0f;
    out[1] = static_cast<float>((c >> 8) & 0xFFu) / 255.0f;
    out[2] = static_cast<float>(c & 0xFFu) / 255.0f;
    out[3] = static_cast<float>((c >> 24) & 0xFFu) / 255.0f;
}

// Inverse transpose of the upper 3 x 3 (normals); the plain 3 x 3 when it is singular.
void NormalMatrix(const D3DMATRIX& m, float out[9])
{
    const float a = m._11, b = m._12, c = m._13, d = m._21, e = m._22, f = m._23, g = m._31, h = m._32, i = m._33;
    const float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const float det = a * A + b * B + c * C;
    // Dividing by a determinant this small would give infinite or meaningless normals. A matrix
    // that flattens one axis ends up here.
    if (std::fabs(det) < 1e-20f) {
        const float plain[9] = {a, b, c, d, e, f, g, h, i};
        std::memcpy(out, plain, sizeof plain);
        return;
    }
    const float inv = 1.0f / det;
    // Cofactor matrix / det is the inverse transpose.
    const float r[9] = {A * inv,
                        B * inv,
                        C * inv,
                        -(b * i - c * h) * inv,
                        (a * i - c * g) * inv,
                        -(a * h - b * g) * inv,
                        (b * f - c * e) * inv,
                        -(a * f - c * d) * inv,
                        (a * e - b * d) * inv};
    std::memcpy(out, r, sizeof r);
}

// Row vector times matrix, with the translation taken from the fourth row. The fourth column is
// ignored, so the matrix is taken to be affine, as a view matrix is.
void TransformPoint(const D3DMATRIX& m, const D3DVECTOR& p, float out[3])
{
    for (int j = 0; j < 3; ++j)
        out[j] = p.x * m.m[0][j] + p.y * m.m[1][j] + p.z * m.m[2][j] + m.m[3][j];
}

// Leaves the translation out and normalises, so scale in the matrix does not change the length. A
// zero direction stays zero instead of becoming NaN.
void TransformDirection(const D3DMATRIX& m, const D3DVECTOR& d, float out[3])
{
    for (int j = 0; j < 3; ++j)
        out[j] = d.x * m.m[0][j] + d.y * m.m[1][j] + d.z * m.m[2][j];
    const float len = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    if (len > 0.0f)
        for (int j = 0; j < 3; ++j)
            out[j] /= len;
}

// D3DCMP_ALWAYS and values outside the enumeration both end in the default, which lets every
// fragment pass.
GLenum GlCompare(DWORD f)
{
    switch (f) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

// D3DBLEND_ONE has no case of its own and falls to the default, as do unknown values. The two
// BOTH* factors give only their source half here; GlDestBlend supplies the other half.
GLenum GlBlend(DWORD b)
{
    switch (b) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    case D3DBLEND_BOTHSRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_BOTHINVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_BLENDFACTOR: return GL_CONSTANT_COLOR;
    case D3DBLEND_INVBLENDFACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ONE;
    }
}

// The BOTH* source factors fix the destination factor too.
GLenum GlDestBlend(DWORD src, DWORD dest)
{
    if (src == D3DBLEND_BOTHSRCALPHA)
        return GL_ONE_MINUS_SRC_ALPHA;
    if (src == D3DBLEND_BOTHINVSRCALPHA)
        return GL_SRC_ALPHA;
    return GlBlend(dest);
}

GLenum GlBlendOp(DWORD op)
{
    switch (op) {
    case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN: return GL_MIN;
    case D3DBLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

// Wrap and unknown modes repeat. Mirror-once is mapped to plain mirroring, since core GL 3.3 has
// no mode that mirrors a single time.
GLenum GlWrap(DWORD a)
{
    switch (a) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE: return GL_MIRRORED_REPEAT;
    default: return GL_REPEAT;
    }
}

// GL folds Direct3D's separate minification and mip filters into one value. Linear with mip POINT
// gives GL_LINEAR_MIPMAP_NEAREST; with mip NONE it gives GL_LINEAR, which reads the base level
// alone. Any other mip filter blends between two levels.
GLenum GlMinFilter(DWORD min, DWORD mip)
{
    const bool linear = min == D3DTEXF_LINEAR || min == D3DTEXF_ANISOTROPIC;
    if (mip == D3DTEXF_NONE)
        return linear ? GL_LINEAR : GL_NEAREST;
    if (mip == D3DTEXF_POINT)
        return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
}

// Triangle lists take the default.
GLenum GlPrimitive(D3DPRIMITIVETYPE t)
{
    switch (t) {
    case D3DPT_POINTLIST: return GL_POINTS;
    case D3DPT_LINELIST: return GL_LINES;
    case D3DPT_LINESTRIP: return GL_LINE_STRIP;
    case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
    }
}

// The result goes into the fixed-function key, so a stage changing from empty to 2D or cube
// selects another program. GL never gives out texture name 0, so 0 can mean an empty stage.
StageTextureKind KindOf(const GlStageTexture& t)
{
    if (!t.name)
        return StageTextureKind::None;
    return t.target == GL_TEXTURE_CUBE_MAP ? StageTextureKind::Cube : StageTextureKind::Texture2D;
}

// The copy's quad from the vertex number alone; the texture read as it is, so a level copied 1:1 with
// nearest sampling keeps every texel.
const char* const kCopyVertex = "#version 330 core\n"
                                "uniform vec4 uDest;   // clip-space x0, y0, x1, y1\n"
                                "uniform vec4 uSource; // texture coordinates at those corners\n"
                                "out vec2 vUV;\n"
                                "void main()\n"
                                "{\n"
                                "    vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));\n"
                                "    gl_Position = vec4(mix(uDest.xy, uDest.zw, corner), 0.0, 1.0);\n"
                                "    vUV = mix(uSource.xy, uSource.zw, corner);\n"
                                "}\n";
// Passes the sample through with no colour change; filtering comes entirely from the sampler
// object that Copy binds.
const char* const kCopyFragment = "#version 330 core\n"
                                  "uniform sampler2D uFrom;\n"
                                  "in vec2 vUV;\n"
                                  "out vec4 fragColor;\n"
                                  "void main() { fragColor = texture(uFrom, vUV); }\n";

// The uniform block every program sees; std140 layout, see GlProgram.h.
struct ConstantsBlock {
    // Each array element is four 4-byte values, which is also the std140 array stride of 16 bytes,
    // so the C++ arrays can be copied in without padding. Changing an element's size or the order
    // of the members breaks the match with the shaders.
    float vsC[kVertexShaderConstantsF][4];
    int vsI[kVertexShaderConstantsI][4];
    float psC[kPixelShaderConstantsF][4];
    float viewport[4];
    // Only the first component carries a value, -1 for a flipped target and 1 otherwise; the rest
    // are zero.
    float flip[4];
    // The fourth component is not the colour's alpha but the fog switch, 1 or 0.
    float fogColor[4];
    // Compare function, then the reference in 0 to 255; a function of 0 means no alpha test. The
    // last two are zero.
    float alphaTest[4];
};

class GlStandardDrawPath final : public GlDrawPath {
public:
    GlStandardDrawPath()
    {
        glGenVertexArrays(1, &vao_);
        glGenBuffers(1, &streamVertices_);
        glGenBuffers(1, &streamIndices_);
        glGenBuffers(1, &constants_);
        glBindBuffer(GL_UNIFORM_BUFFER, constants_);
        // Allocates the storage without contents; constantsValid_ stays false until
        // UploadConstants has filled it.
        glBufferData(GL_UNIFORM_BUFFER, sizeof(ConstantsBlock), nullptr, GL_DYNAMIC_DRAW);
        glBindBufferBase(GL_UNIFORM_BUFFER, kConstantsBinding, constants_);
        glGenSamplers(kMaxTextureStages, samplers_);
        // Each sampler object stays bound to its unit for good, so ApplySampler only changes
        // parameters and never binds. A bound sampler overrides the filter and wrap settings of
        // the texture itself.
        for (int unit = 0; unit < kMaxTextureStages; ++unit)
            glBindSampler(static_cast<GLuint>(unit), samplers_[unit]);
        // Flat shading takes the first vertex's colour, as Direct3D does.
        glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
        std::memset(&uploaded_, 0, sizeof uploaded_);
        // All bits set should match no real set of sampler states, so the first ApplySampler for
        // each unit writes every parameter.
        std::memset(samplerShadow_, 0xFF, sizeof samplerShadow_);
        // Core GL refuses to draw without a vertex array bound, even though the copy quad reads no
        // attributes. A separate one leaves the attribute setup in vao_ alone.
        glGenVertexArrays(1, &copyVao_);
        glGenSamplers(1, &copySampler_);
        glSamplerParameteri(copySampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glSamplerParameteri(copySampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        std::string log;
        // Copy checks the resulting name and returns false when it is 0, so the caller learns of
        // it there.
        copyProgram_ = LinkGlProgram(kCopyVertex, kCopyFragment, &log);
        copyDest_ = glGetUniformLocation(copyProgram_, "uDest");
        copySource_ = glGetUniformLocation(copyProgram_, "uSource");
    }

    // These are GL calls, so the context that made the objects must still exist and be current
    // when the draw path is destroyed.
    ~GlStandardDrawPath() override
    {
        glDeleteProgram(copyProgram_);
        glDeleteSamplers(1, &copySampler_);
        glDeleteVertexArrays(1, &copyVao_);
        glDeleteSamplers(kMaxTextureStages, samplers_);
        glDeleteBuffers(1, &constants_);
        glDeleteBuffers(1, &streamIndices_);
        glDeleteBuffers(1, &streamVertices_);
        glDeleteVertexArrays(1, &vao_);
    }

    void Draw(const GlDrawCall& call) override;
    bool Copy(const GlCopy& copy) override;

    const GlFixedFunctionCache& Cache() const { return cache_; }

private:
    void ApplyRenderStates(const DeviceState& s, bool flipY, bool clipPlane);
    void ApplySampler(int unit, const DWORD* ss);
    void SetFixedFunctionUniforms(const GlFixedFunctionProgram& p, const DeviceState& s, const GlDrawCall& call);
    void UploadConstants(const DeviceState& s, const GlDrawCall& call);
    bool BindVertices(const GlDrawCall& call, const FvfLayout& layout, std::size_t* firstByte);

    GlFixedFunctionCache cache_;
    // The index buffer binding is part of vao_, while the array and uniform buffer bindings belong
    // to the context.
    GLuint vao_ = 0, streamVertices_ = 0, streamIndices_ = 0, constants_ = 0;
    GLuint samplers_[kMaxTextureStages] = {};
    // The sampler states last written to each sampler object, compared as a whole block.
    DWORD samplerShadow_[kMaxTextureStages][kSamplerStateCount];
    // A CPU copy of the uniform buffer's contents, meaningful only once constantsValid_ is true.
    ConstantsBlock uploaded_;
    bool constantsValid_ = false;
    // What GL was last told, to skip repeated calls; kUnknown forces the first.
    DWORD zEnable_ = kUnknown, zFunc_ = kUnknown, zWrite_ = kUnknown, blend_ = kUnknown, cull_ = kUnknown;
    DWORD fill_ = kUnknown, colorWrite_ = kUnknown, clip_ = kUnknown;
    DWORD blendSrc_ = kUnknown, blendDest_ = kUnknown, blendSrcA_ = kUnknown, blendDestA_ = kUnknown;
    DWORD blendOp_ = kUnknown, blendOpA_ = kUnknown;
    // Starts false because a new context has the scissor test off.
    bool scissor_ = false;
    GLuint copyVao_ = 0, copySampler_ = 0, copyProgram_ = 0;
    GLint copyDest_ = -1, copySource_ = -1;
};

// Draws the source rectangle over the destination rectangle of the framebuffer now bound for
// drawing, which the caller must have bound. The source texture must not be attached to that
// framebuffer, as GL leaves reading and writing one image at once undefined. Returns false, with
// nothing touched, when there is no program or texture or a source size is zero.
bool GlStandardDrawPath::Copy(const GlCopy& c)
{
    if (!copyProgram_ || !c.texture || !c.sourceWidth || !c.sourceHeight)
        return false;
    // With the depth test off GL does not write depth either, so the depth mask and its record can
    // stay as they are.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CLIP_DISTANCE0);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // The record must follow the direct calls above, or the next Draw would skip states it
    // believes are still set. The blend factors and equations were not changed, so their records
    // remain true.
    zEnable_ = 0, blend_ = 0, clip_ = 0, fill_ = D3DFILL_SOLID;
    // Culling is recorded together with the target's orientation, so no single value stands for
    // "off"; unknown makes the next draw set it afresh, and the colour mask likewise.
    cull_ = colorWrite_ = kUnknown;
    scissor_ = false;

    // The quad fills clip space, so the viewport alone places it. It is not put back here and Draw
    // does not set one, so the caller must set the viewport before the next draw.
    glViewport(c.dest.left, c.dest.top, c.dest.right - c.dest.left, c.dest.bottom - c.dest.top);
    glUseProgram(copyProgram_);
    const float w = static_cast<float>(c.sourceWidth), h = static_cast<float>(c.sourceHeight);
    // Texel edges become texture coordinates: with a source 256 wide, left 64 and right 192 give
    // 0.25 and 0.75.
    const float u0 = static_cast<float>(c.source.left) / w, u1 = static_cast<float>(c.source.right) / w;
    const float v0 = static_cast<float>(c.source.top) / h, v1 = static_cast<float>(c.source.bottom) / h;
    // Vertices 0 to 3 take the corners (0,0), (1,0), (0,1) and (1,1), the order a four-vertex
    // triangle strip needs to cover this square.
    glUniform4f(copyDest_, -1.0f, -1.0f, 1.0f, 1.0f);
    // GL row 0 of the destination is the source's top row, or its bottom row where the destination flips.
    if (c.flipY)
        glUniform4f(copySource_, u0, v1, u1, v0);
    else
        glUniform4f(copySource_, u0, v0, u1, v1);
    const GLint filter = c.linear ? GL_LINEAR : GL_NEAREST;
    glSamplerParameteri(copySampler_, GL_TEXTURE_MIN_FILTER, filter);
    glSamplerParameteri(copySampler_, GL_TEXTURE_MAG_FILTER, filter);
    glActiveTexture(GL_TEXTURE0);
    // Takes the place of unit 0's regular sampler, whose wrap and filter states would otherwise
    // apply to the copy.
    glBindSampler(0, copySampler_);
    glBindTexture(GL_TEXTURE_2D, c.texture);
    glBindVertexArray(copyVao_);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // Must be undone here, because Draw relies on the constructor's bindings and would sample
    // stage 0 with the copy's settings.
    glBindSampler(0, samplers_[0]);
    return true;
}

// Compares each state with the record and calls GL only on a difference. The caller passes the
// orientation of the target and whether the chosen program uses the clip plane, as neither can be
// read from the render states alone.
void GlStandardDrawPath::ApplyRenderStates(const DeviceState& s, bool flipY, bool clipPlane)
{
    const DWORD* rs = s.renderStates;
    // Reduced to 0 or 1, so switching between D3DZB_TRUE and D3DZB_USEW causes no GL call.
    const DWORD zEnable = rs[D3DRS_ZENABLE] != D3DZB_FALSE;
    if (zEnable != zEnable_) {
        zEnable ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
        zEnable_ = zEnable;
    }
    if (rs[D3DRS_ZFUNC] != zFunc_) {
        glDepthFunc(GlCompare(rs[D3DRS_ZFUNC]));
        zFunc_ = rs[D3DRS_ZFUNC];
    }
    const DWORD zWrite = rs[D3DRS_ZWRITEENABLE] ? 1 : 0;
    if (zWrite != zWrite_) {
        glDepthMask(zWrite ? GL_TRUE : GL_FALSE);
        zWrite_ = zWrite;
    }
    const DWORD blend = rs[D3DRS_ALPHABLENDENABLE] ? 1 : 0;
    if (blend != blend_) {
        blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
        blend_ = blend;
    }
    // Factors and equations have no effect while blending is off, so they wait. Their records keep
    // the last values really sent, and changes made in the meantime are picked up when blending
    // comes back.
    if (blend) {
        const bool separate = rs[D3DRS_SEPARATEALPHABLENDENABLE] != 0;
        const DWORD src = rs[D3DRS_SRCBLEND], dest = rs[D3DRS_DESTBLEND];
        // Without separate alpha blending the alpha channel follows the colour factors. The
        // resolved values are recorded, so toggling the switch with equal factors costs nothing.
        const DWORD srcA = separate ? rs[D3DRS_SRCBLENDALPHA] : src;
        const DWORD destA = separate ? rs[D3DRS_DESTBLENDALPHA] : dest;
        if (src != blendSrc_ || dest != blendDest_ || srcA != blendSrcA_ || destA != blendDestA_) {
            glBlendFuncSeparate(GlBlend(src), GlDestBlend(src, dest), GlBlend(srcA), GlDestBlend(srcA, destA));
            blendSrc_ = src, blendDest_ = dest, blendSrcA_ = srcA, blendDestA_ = destA;
        }
        const DWORD op = rs[D3DRS_BLENDOP];
        const DWORD opA = separate ? rs[D3DRS_BLENDOPALPHA] : op;
        if (op != blendOp_ || opA != blendOpA_) {
            glBlendEquationSeparate(GlBlendOp(op), GlBlendOp(opA));
            blendOp_ = op, blendOpA_ = opA;
        }
    }
    // Front faces: clockwise on screen culled by CW; a flipped target mirrors the winding.
    const DWORD cull = rs[D3DRS_CULLMODE] | (flipY ? 0x100u : 0u);
    if (cull != cull_) {
        const DWORD mode = rs[D3DRS_CULLMODE];
        if (mode == D3DCULL_CW || mode == D3DCULL_CCW) {
            glEnable(GL_CULL_FACE);
            // GL always discards back faces here, and the choice of front winding decides which
            // faces those are. D3DCULL_CW unflipped makes counter-clockwise the front, so
            // clockwise faces go; flipped, clockwise is the front.
            glCullFace(GL_BACK);
            const bool cullClockwise = mode == D3DCULL_CW;
            // Unflipped, a face clockwise on screen is clockwise in GL window coordinates.
            const bool frontIsCcw = flipY ? !cullClockwise : cullClockwise;
            glFrontFace(frontIsCcw ? GL_CCW : GL_CW);
        } else {
            glDisable(GL_CULL_FACE);
        }
        cull_ = cull;
    }
    if (rs[D3DRS_FILLMODE] != fill_) {
        const DWORD f = rs[D3DRS_FILLMODE];
        glPolygonMode(GL_FRONT_AND_BACK, f == D3DFILL_POINT ? GL_POINT : (f == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL));
        fill_ = f;
    }
    if (rs[D3DRS_COLORWRITEENABLE] != colorWrite_) {
        const DWORD m = rs[D3DRS_COLORWRITEENABLE];
        glColorMask((m & D3DCOLORWRITEENABLE_RED) != 0, (m & D3DCOLORWRITEENABLE_GREEN) != 0,
                    (m & D3DCOLORWRITEENABLE_BLUE) != 0, (m & D3DCOLORWRITEENABLE_ALPHA) != 0);
        colorWrite_ = m;
    }
    // The device turns the scissor test off behind the draw path (clears, copies), so an enabled test is set
    // again on every draw; the test off is only told once.
    if (rs[D3DRS_SCISSORTESTENABLE]) {
        const RECT& r = s.scissor;
        glEnable(GL_SCISSOR_TEST);
        // A rectangle with right before left becomes empty; glScissor rejects a negative size with
        // an error and would leave the old rectangle in force.
        glScissor(r.left, r.top, std::max<LONG>(r.right - r.left, 0), std::max<LONG>(r.bottom - r.top, 0));
        scissor_ = true;
    } else if (scissor_) {
        glDisable(GL_SCISSOR_TEST);
        scissor_ = false;
    }
    const DWORD clip = clipPlane ? 1 : 0;
    // GL clips against the distance only while this is enabled, and the result is undefined if the
    // program does not write it, so it follows the program and not just the render state.
    if (clip != clip_) {
        clip ? glEnable(GL_CLIP_DISTANCE0) : glDisable(GL_CLIP_DISTANCE0);
        clip_ = clip;
    }
}

// Writes all parameters of one unit when any of its states differs, which keeps the check to a
// single memory compare.
void GlStandardDrawPath::ApplySampler(int unit, const DWORD* ss)
{
    DWORD* shadow = samplerShadow_[unit];
    if (std::memcmp(shadow, ss, sizeof(DWORD) * kSamplerStateCount) == 0)
        return;
    const GLuint smp = samplers_[unit];
    glSamplerParameteri(smp, GL_TEXTURE_MIN_FILTER,
                        static_cast<GLint>(GlMinFilter(ss[D3DSAMP_MINFILTER], ss[D3DSAMP_MIPFILTER])));
    // Only POINT gives nearest sampling; every other value, anisotropic included, magnifies
    // linearly.
    glSamplerParameteri(smp, GL_TEXTURE_MAG_FILTER, ss[D3DSAMP_MAGFILTER] == D3DTEXF_POINT ? GL_NEAREST : GL_LINEAR);
    glSamplerParameteri(smp, GL_TEXTURE_WRAP_S, static_cast<GLint>(GlWrap(ss[D3DSAMP_ADDRESSU])));
    glSamplerParameteri(smp, GL_TEXTURE_WRAP_T, static_cast<GLint>(GlWrap(ss[D3DSAMP_ADDRESSV])));
    glSamplerParameteri(smp, GL_TEXTURE_WRAP_R, static_cast<GLint>(GlWrap(ss[D3DSAMP_ADDRESSW])));
    float border[4];
    ColorToFloats(ss[D3DSAMP_BORDERCOLOR], border);
    glSamplerParameterfv(smp, GL_TEXTURE_BORDER_COLOR, border);
    glSamplerParameterf(smp, GL_TEXTURE_LOD_BIAS, Float(ss[D3DSAMP_MIPMAPLODBIAS]));
    // Direct3D's MAXMIPLEVEL names the most detailed level allowed, which is GL's minimum LOD: a
    // value of 2 keeps levels 0 and 1 from being used.
    glSamplerParameterf(smp, GL_TEXTURE_MIN_LOD, static_cast<float>(ss[D3DSAMP_MAXMIPLEVEL]));
    std::memcpy(shadow, ss, sizeof(DWORD) * kSamplerStateCount);
}

// Sets the uniforms of the program now in use, so Draw must have bound it first. A location of -1
// means the program has no such uniform, and the work for it is skipped. Nothing is remembered
// between calls; the values are sent on each fixed-function draw.
void GlStandardDrawPath::SetFixedFunctionUniforms(const GlFixedFunctionProgram& p, const DeviceState& s,
                                                  const GlDrawCall& call)
{
    const DWORD* rs = s.renderStates;
    // World comes first because Direct3D multiplies row vectors from the left. The matrices are
    // sent untransposed: GL reads their rows as columns, so matrix times column vector in the
    // shader gives the same result.
    const D3DMATRIX worldView = Multiply(s.world, s.view);
    if (p.world >= 0)
        glUniformMatrix4fv(p.world, 1, GL_FALSE, &s.world._11);
    if (p.worldView >= 0)
        glUniformMatrix4fv(p.worldView, 1, GL_FALSE, &worldView._11);
    if (p.projection >= 0)
        glUniformMatrix4fv(p.projection, 1, GL_FALSE, &s.projection._11);
    if (p.normalMatrix >= 0) {
        float n[9];
        NormalMatrix(worldView, n);
        glUniformMatrix3fv(p.normalMatrix, 1, GL_FALSE, n);
    }
    // Sends all stages in one call from the first matrix on, which needs textureTransforms to be a
    // contiguous array of plain 4 x 4 floats.
    if (p.texMatrix >= 0)
        glUniformMatrix4fv(p.texMatrix, kMaxTextureStages, GL_FALSE, &s.textureTransforms[0]._11);
    // A zero width or height is sent as 1, so the program never receives an empty extent.
    if (p.viewport >= 0)
        glUniform4f(p.viewport, static_cast<float>(s.viewport.X), static_cast<float>(s.viewport.Y),
                    static_cast<float>(s.viewport.Width ? s.viewport.Width : 1),
                    static_cast<float>(s.viewport.Height ? s.viewport.Height : 1));
    if (p.flipY >= 0)
        glUniform1f(p.flipY, call.flipY ? -1.0f : 1.0f);
    // Each on its own: a colour taken from the vertices leaves its material uniform out of the program.
    if (p.matDiffuse >= 0)
        glUniform4fv(p.matDiffuse, 1, &s.material.Diffuse.r);
    if (p.matAmbient >= 0)
        glUniform4fv(p.matAmbient, 1, &s.material.Ambient.r);
    if (p.matSpecular >= 0)
        glUniform4fv(p.matSpecular, 1, &s.material.Specular.r);
    if (p.matEmissive >= 0)
        glUniform4fv(p.matEmissive, 1, &s.material.Emissive.r);
    if (p.matPower >= 0)
        glUniform1f(p.matPower, s.material.Power);
    float c[4];
    if (p.ambient >= 0) {
        ColorToFloats(rs[D3DRS_AMBIENT], c);
        glUniform4fv(p.ambient, 1, c);
    }
    // One check covers the whole light set, since preparing it is the costly part; the setters
    // below still test each location.
    if (p.lightDiffuse >= 0 || p.lightAmbient >= 0) {
        float diffuse[kMaxLights][4], specular[kMaxLights][4], ambient[kMaxLights][4], atten[kMaxLights][4];
        float position[kMaxLights][3], direction[kMaxLights][3], spot[kMaxLights][3];
        // All slots are filled, whether or not a light is enabled, so array index i in the program
        // matches light i of the device.
        for (int i = 0; i < kMaxLights; ++i) {
            const D3DLIGHT9& l = s.lights[i];
            std::memcpy(diffuse[i], &l.Diffuse, sizeof diffuse[i]);
            std::memcpy(specular[i], &l.Specular, sizeof specular[i]);
            std::memcpy(ambient[i], &l.Ambient, sizeof ambient[i]);
            // Packed as range, then the constant, linear and quadratic attenuation factors.
            atten[i][0] = l.Range, atten[i][1] = l.Attenuation0, atten[i][2] = l.Attenuation1;
            atten[i][3] = l.Attenuation2;
            // Positions and directions go to view space, the space that the world-view matrix
            // takes vertices to.
            TransformPoint(s.view, l.Position, position[i]);
            TransformDirection(s.view, l.Direction, direction[i]);
            // The angles are full cone angles, so half of each is used, and as cosines they can be
            // compared with a dot product. A Theta of 60 degrees (1.047) gives cos 30 degrees,
            // about 0.866.
            spot[i][0] = std::cos(l.Theta * 0.5f), spot[i][1] = std::cos(l.Phi * 0.5f), spot[i][2] = l.Falloff;
        }
        const auto set4 = [](int loc, float (*v)[4]) {
            if (loc >= 0)
                glUniform4fv(loc, kMaxLights, v[0]);
        };
        const auto set3 = [](int loc, float (*v)[3]) {
            if (loc >= 0)
                glUniform3fv(loc, kMaxLights, v[0]);
        };
        set4(p.lightDiffuse, diffuse);
        set4(p.lightSpecular, specular);
        set4(p.lightAmbient, ambient);
        set4(p.lightAtten, atten);
        set3(p.lightPosition, position);
        set3(p.lightDirection, direction);
        set3(p.lightSpot, spot);
    }
    if (p.fogParams >= 0)
        glUniform3f(p.fogParams, Float(rs[D3DRS_FOGSTART]), Float(rs[D3DRS_FOGEND]), Float(rs[D3DRS_FOGDENSITY]));
    if (p.fogColor >= 0) {
        ColorToFloats(rs[D3DRS_FOGCOLOR], c);
        glUniform4fv(p.fogColor, 1, c);
    }
    if (p.textureFactor >= 0) {
        ColorToFloats(rs[D3DRS_TEXTUREFACTOR], c);
        glUniform4fv(p.textureFactor, 1, c);
    }
    if (p.stageConstant >= 0) {
        float constants[kMaxTextureStages][4];
        for (int st = 0; st < kMaxTextureStages; ++st)
            ColorToFloats(s.textureStages[st][D3DTSS_CONSTANT], constants[st]);
        glUniform4fv(p.stageConstant, kMaxTextureStages, constants[0]);
    }
    // Sent as 0 to 255, not scaled to 0 to 1; the mask drops bits above the low byte.
    if (p.alphaRef >= 0)
        glUniform1f(p.alphaRef, static_cast<float>(rs[D3DRS_ALPHAREF] & 0xFFu));
    if (p.clipPlane0 >= 0)
        glUniform4fv(p.clipPlane0, 1, s.clipPlanes[0]);
}

// Builds the whole block on the stack and uploads it only when it differs from the last one. Used
// for effect passes; fixed-function programs get their values through SetFixedFunctionUniforms.
void GlStandardDrawPath::UploadConstants(const DeviceState& s, const GlDrawCall& call)
{
    ConstantsBlock block;
    std::memcpy(block.vsC, s.vsConstantsF, sizeof block.vsC);
    std::memcpy(block.vsI, s.vsConstantsI, sizeof block.vsI);
    std::memcpy(block.psC, s.psConstantsF, sizeof block.psC);
    block.viewport[0] = static_cast<float>(s.viewport.X);
    block.viewport[1] = static_cast<float>(s.viewport.Y);
    block.viewport[2] = static_cast<float>(s.viewport.Width);
    block.viewport[3] = static_cast<float>(s.viewport.Height);
    block.flip[0] = call.flipY ? -1.0f : 1.0f;
    // Unused components must be written too: the compare below covers every byte, and leftover
    // stack values would make equal blocks look different.
    block.flip[1] = block.flip[2] = block.flip[3] = 0.0f;
    const DWORD* rs = s.renderStates;
    ColorToFloats(rs[D3DRS_FOGCOLOR], block.fogColor);
    block.fogColor[3] = rs[D3DRS_FOGENABLE] ? 1.0f : 0.0f;
    const DWORD func = rs[D3DRS_ALPHAFUNC];
    // NEVER (1) to GREATEREQUAL (7) are passed on as numbers, so GREATER arrives as 5.0. ALWAYS
    // (8) passes everything, so it is sent as 0, the same as the test being off. Draw applies the
    // same rule when it asks the effect pass for its program.
    block.alphaTest[0] = rs[D3DRS_ALPHATESTENABLE] && func >= D3DCMP_NEVER && func < D3DCMP_ALWAYS ? static_cast<float>(func) : 0.0f;
    block.alphaTest[1] = static_cast<float>(rs[D3DRS_ALPHAREF] & 0xFFu);
    block.alphaTest[2] = block.alphaTest[3] = 0.0f;
    // The flag is needed for the first call, when uploaded_ is all zeros but the GL buffer has no
    // defined contents.
    if (constantsValid_ && std::memcmp(&block, &uploaded_, sizeof block) == 0)
        return;
    glBindBuffer(GL_UNIFORM_BUFFER, constants_);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof block, &block);
    uploaded_ = block;
    constantsValid_ = true;
}

// Binds the vertex attributes; firstByte receives the byte offset of vertex 0 of the draw's numbering.
bool GlStandardDrawPath::BindVertices(const GlDrawCall& call, const FvfLayout& layout, std::size_t* firstByte)
{
    // A stride given with the call wins; zero means vertices packed as the format describes.
    const UINT stride = call.vertices.stride ? call.vertices.stride : layout.stride;
    std::size_t base = 0;
    if (call.vertices.buffer) {
        glBindBuffer(GL_ARRAY_BUFFER, call.vertices.buffer);
        base = call.vertices.offset;
    } else if (call.vertices.userData) {
        // User memory goes through a streaming buffer, orphaned on every draw.
        std::size_t end = 0;
        // The upload starts at vertex 0 of the user's array, so vertex numbers stay valid without
        // an offset. For indexed draws with minIndex 2, numVertices 6 and a stride of 24, that is
        // 192 bytes.
        if (call.indexed)
            end = static_cast<std::size_t>(call.minIndex + call.numVertices) * stride;
        else
            end = static_cast<std::size_t>(call.firstVertex + call.vertexCount) * stride;
        if (end == 0)
            return false;
        glBindBuffer(GL_ARRAY_BUFFER, streamVertices_);
        // Giving the buffer new storage lets the driver keep the old one for draws still in
        // flight. The data is copied before the call returns, so the user's memory is free again
        // afterwards.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(end), call.vertices.userData, GL_STREAM_DRAW);
    } else {
        return false;
    }
    *firstByte = base;
    // With a buffer bound, GL takes the pointer argument as a byte offset into it.
    const auto ptr = [base](int offset) { return reinterpret_cast<const void*>(base + static_cast<std::size_t>(offset)); };
    const auto s = static_cast<GLsizei>(stride);
    glEnableVertexAttribArray(kAttribPosition);
    glVertexAttribPointer(kAttribPosition, layout.positionFloats, GL_FLOAT, GL_FALSE, s,
                          ptr(static_cast<int>(layout.positionOffset)));
    if (layout.normalOffset >= 0) {
        glEnableVertexAttribArray(kAttribNormal);
        glVertexAttribPointer(kAttribNormal, 3, GL_FLOAT, GL_FALSE, s, ptr(layout.normalOffset));
    } else {
        // A disabled array makes the shader read the constant set with glVertexAttrib4f. Disabling
        // matters because vao_ is shared by all vertex formats, and an array left on from the last
        // draw would read with the old layout.
        glDisableVertexAttribArray(kAttribNormal);
        glVertexAttrib4f(kAttribNormal, 0.0f, 0.0f, 0.0f, 0.0f);
    }
    // D3DCOLOR is B, G, R, A in memory: GL's BGRA size reads it as is.
    if (layout.diffuseOffset >= 0) {
        glEnableVertexAttribArray(kAttribDiffuse);
        glVertexAttribPointer(kAttribDiffuse, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, s, ptr(layout.diffuseOffset));
    } else {
        glDisableVertexAttribArray(kAttribDiffuse);
        // Opaque white, so that vertices without a diffuse colour leave what they are multiplied
        // with unchanged.
        glVertexAttrib4f(kAttribDiffuse, 1.0f, 1.0f, 1.0f, 1.0f);
    }
    if (layout.specularOffset >= 0) {
        glEnableVertexAttribArray(kAttribSpecular);
        glVertexAttribPointer(kAttribSpecular, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, s, ptr(layout.specularOffset));
    } else {
        glDisableVertexAttribArray(kAttribSpecular);
        glVertexAttrib4f(kAttribSpecular, 0.0f, 0.0f, 0.0f, 0.0f);
    }
    for (int t = 0; t < kMaxTexCoordSets; ++t) {
        const GLuint loc = static_cast<GLuint>(kAttribTexCoord0 + t);
        // Sets beyond the format's count read (0, 0, 0, 1), the values GL also fills in for
        // missing components.
        if (t < layout.texCoordCount) {
            glEnableVertexAttribArray(loc);
            glVertexAttribPointer(loc, layout.texCoordFloats[t], GL_FLOAT, GL_FALSE, s, ptr(layout.texCoordOffset[t]));
        } else {
            glDisableVertexAttribArray(loc);
            glVertexAttrib4f(loc, 0.0f, 0.0f, 0.0f, 1.0f);
        }
    }
    return true;
}

// Runs one draw from start to end. A call without state, with an invalid vertex format, with
// nothing to draw or without a program returns silently. The program is chosen first because the
// clip plane switch and the kind of uniform upload depend on it.
void GlStandardDrawPath::Draw(const GlDrawCall& call)
{
    if (!call.state)
        return;
    const DeviceState& s = *call.state;
    const FvfLayout layout = DescribeFvf(s.fvf);
    if (!layout.valid)
        return;
    if (call.indexed ? call.indexCount == 0 : call.vertexCount == 0)
        return;

    bool clipPlane = false;
    GLuint program = 0;
    const GlFixedFunctionProgram* ff = nullptr;
    if (call.effectPass) {
        const DWORD* rs = s.renderStates;
        const DWORD func = rs[D3DRS_ALPHAFUNC];
        // Must agree with the test in UploadConstants, so that the program chosen and the function
        // number in its constant block describe the same alpha test.
        const bool alphaTest = rs[D3DRS_ALPHATESTENABLE] && func >= D3DCMP_NEVER && func < D3DCMP_ALWAYS;
        program = call.effectPass->Use(rs[D3DRS_FOGENABLE] != 0, alphaTest ? func : 0);
    } else {
        StageTextureKind kinds[kMaxTextureStages];
        // The key depends on what is really bound, so the texture kinds are collected before it is
        // made.
        for (int st = 0; st < kMaxTextureStages; ++st)
            kinds[st] = KindOf(call.textures[st]);
        const FixedFunctionKey key = MakeFixedFunctionKey(s, kinds);
        ff = &cache_.Get(key);
        program = ff->program;
        clipPlane = (key.flags & kFfClipPlane0) != 0;
    }
    if (!program)
        return;

    // Copy leaves its own vertex array bound, and both the attribute setup and the index buffer
    // binding below are stored in whichever one is bound.
    glBindVertexArray(vao_);
    // An effect's pass has bound its program; the fixed-function one is bound here.
    if (ff)
        glUseProgram(program);
    ApplyRenderStates(s, call.flipY, clipPlane);
    for (int unit = 0; unit < kMaxTextureStages; ++unit) {
        const GlStageTexture& t = call.textures[unit];
        // An empty stage keeps its old GL binding; a fixed-function program was generated knowing
        // the stage is empty.
        if (!t.name)
            continue;
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glBindTexture(t.target, t.name);
        ApplySampler(unit, s.samplers[unit]);
    }
    // Leaves unit 0 active, so later texture binds do not land on the last stage used here.
    glActiveTexture(GL_TEXTURE0);
    if (ff)
        SetFixedFunctionUniforms(*ff, s, call);
    else
        UploadConstants(s, call);

    std::size_t base = 0;
    if (!BindVertices(call, layout, &base))
        return;
    const GLenum mode = GlPrimitive(call.type);
    if (!call.indexed) {
        glDrawArrays(mode, static_cast<GLint>(call.firstVertex), static_cast<GLsizei>(call.vertexCount));
        return;
    }
    // With an index buffer bound, GL reads the last pointer of the draw as a byte offset; streamed
    // indices start at 0.
    std::size_t indexOffset = 0;
    if (call.indices.buffer) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, call.indices.buffer);
        indexOffset = call.indices.offset;
    } else if (call.indices.userData) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, streamIndices_);
        // Indices are 16-bit on both paths, matching GL_UNSIGNED_SHORT below: 36 indices take 72
        // bytes.
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(call.indexCount * sizeof(std::uint16_t)),
                     call.indices.userData, GL_STREAM_DRAW);
    } else {
        return;
    }
    // GL adds baseVertex to each index after reading it, so the attribute pointers need not be
    // moved for a different base.
    glDrawElementsBaseVertex(mode, static_cast<GLsizei>(call.indexCount), GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>(indexOffset), call.baseVertex);
}

} // namespace

// The constructor makes GL objects at once, so the context must be current here already.
std::unique_ptr<GlDrawPath> CreateGlDrawPath() { return std::make_unique<GlStandardDrawPath>(); }

// Yields null for a null path or another implementation. The cache is a member of the draw path,
// so the pointer is valid only as long as the path lives.
const GlFixedFunctionCache* GetGlFixedFunctionCache(const GlDrawPath* path)
{
    const auto* standard = dynamic_cast<const GlStandardDrawPath*>(path);
    return standard ? &standard->Cache() : nullptr;
}
