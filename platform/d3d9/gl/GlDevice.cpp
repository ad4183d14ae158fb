/*
 * Carries out Direct3D 9 device calls with OpenGL 3.3: it creates the context and swap chain,
 * makes resources, clears, copies, draws and presents. Rendering goes to an off-screen target
 * through framebuffer_, while copies attach their surfaces to readFramebuffer_ or drawFramebuffer_
 * and bind framebuffer_ again afterwards. A draw checks its arguments, makes the context current,
 * binds the target and hands a GlDrawCall to drawPath_. A change of target only sets a flag, which
 * the next BindTarget acts on.
 */
#include "platform/d3d9/gl/GlDevice.h"

#include "platform/d3d9/Buffer.h"
#include "platform/d3d9/Surface.h"
#include "platform/d3d9/SurfaceFormat.h"
#include "platform/d3d9/gl/GlBuffers.h"
#include "platform/d3d9/gl/GlResources.h"
#include "platform/d3d9/gl/GlTextures.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Off-screen colour of the back buffer (its formats are all 8 bits a channel or less).
constexpr GLenum kBackBufferFormat = GL_RGBA8;
// Every depth format is held as 24-bit depth with 8-bit stencil.
constexpr GLenum kDepthFormat = GL_DEPTH24_STENCIL8;

// A size of 0 becomes 1, because a framebuffer attachment without texels is incomplete.
UINT BufferWidth(const D3DPRESENT_PARAMETERS& p) { return p.BackBufferWidth ? p.BackBufferWidth : 1; }
UINT BufferHeight(const D3DPRESENT_PARAMETERS& p) { return p.BackBufferHeight ? p.BackBufferHeight : 1; }

// Gives 0 for a null surface or one that is not backed by a renderbuffer; attaching 0 detaches
// what was there before.
unsigned RenderbufferOf(Surface* s)
{
    auto* rb = s ? dynamic_cast<GlRenderbuffer*>(s->Gpu()) : nullptr;
    return rb ? rb->Name() : 0;
}

// Rectangle of a surface, whole when null; false when it leaves the surface.
bool SurfaceRect(Surface* s, const RECT* r, RECT* out)
{
    if (!r) {
        *out = {0, 0, static_cast<LONG>(s->Width()), static_cast<LONG>(s->Height())};
        return true;
    }
    // Negative and empty rectangles are refused first, so right and bottom are positive by the
    // time they are cast to UINT and cannot wrap.
    if (r->left < 0 || r->top < 0 || r->left >= r->right || r->top >= r->bottom ||
        static_cast<UINT>(r->right) > s->Width() || static_cast<UINT>(r->bottom) > s->Height())
        return false;
    *out = *r;
    return true;
}

// Errors left by earlier calls must not fail the call that checks next.
void DrainGlErrors()
{
    // glGetError hands back one recorded flag at a time, so it is called until none is left.
    while (glGetError() != GL_NO_ERROR) {
    }
}

// A texture of one face or a cube of six, with its GL texture; render targets keep no system copy.
template <class Made, class Interface>
HRESULT MakeTexture(const std::shared_ptr<GlContext>& context, const std::shared_ptr<DeviceLink>& link, UINT width,
                    UINT height, UINT faces, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, Interface** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    // From here on a failure leaves the caller with a null pointer, since the output was cleared
    // before the check.
    if (!IsValidTextureRequest(width, height, usage, format, pool))
        return D3DERR_INVALIDCALL;
    context->MakeCurrent();
    const bool target = usage & D3DUSAGE_RENDERTARGET;
    TextureImages images(width, height, faces, RequestedLevelCount(width, height, levels), format, usage, pool, !target);
    // The GL texture is built from the images before they are moved into the made object below. If
    // it is not valid, the unique_ptr drops it and no wrapper is made.
    auto gpu = std::make_unique<GlTextureGpu>(context, faces == 6, images);
    if (!gpu->Valid())
        return D3DERR_NOTAVAILABLE;
    *out = new Made(link, std::move(images), std::move(gpu));
    return D3D_OK;
}

} // namespace

GlDevice* GlDevice::Create(SDL_Window* window, const D3DPRESENT_PARAMETERS& params, const D3DCAPS9& caps,
                           HRESULT* result)
{
    *result = D3DERR_NOTAVAILABLE;
    if (!window)
        return nullptr;
    // SDL reads these attributes when it creates a context, so they have to be set first.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GLContext gl = SDL_GL_CreateContext(window);
    if (!gl) {
        std::fprintf(stderr, "OpenGL 3.3 context: %s\n", SDL_GetError());
        return nullptr;
    }
    // The shared GlContext owns gl from here: the context is deleted when the device and the last
    // resource holding it are gone.
    auto context = std::make_shared<GlContext>();
    context->window = window;
    context->context = gl;
    context->MakeCurrent();
    // The swap interval applies to the current context, so this follows MakeCurrent. Every
    // interval other than IMMEDIATE waits for one vertical refresh.
    SDL_GL_SetSwapInterval(params.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
    auto* device = new GlDevice(context, params, caps);
    if (!device->MakeSwapChain()) {
        device->Release();
        *result = D3DERR_OUTOFVIDEOMEMORY;
        return nullptr;
    }
    *result = D3D_OK;
    return device;
}

// The base is initialised first and is given the pointer before the move into context_ empties the
// parameter. The body makes GL objects at once, so the context must already be current, as Create
// leaves it.
GlDevice::GlDevice(std::shared_ptr<GlContext> context, const D3DPRESENT_PARAMETERS& params, const D3DCAPS9& caps)
    : DeviceBase(context), context_(std::move(context)), params_(params), caps_(caps)
{
    glGenFramebuffers(1, &framebuffer_);
    glGenFramebuffers(1, &readFramebuffer_);
    glGenFramebuffers(1, &drawFramebuffer_);
    drawPath_ = CreateGlDrawPath();
}

GlDevice::~GlDevice()
{
    // Everything released below lives in this context, so it has to be current first. The draw
    // path and the swap chain surfaces go before the framebuffers.
    context_->MakeCurrent();
    spanTimer_.Stop();
    drawPath_.reset();
    DropSwapChain();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer_);
    glDeleteFramebuffers(1, &readFramebuffer_);
    glDeleteFramebuffers(1, &drawFramebuffer_);
}

// Makes the back buffer and the optional depth surface at the size in params_, so Create and Reset
// must have stored the parameters before calling it.
bool GlDevice::MakeSwapChain()
{
    const UINT w = BufferWidth(params_), h = BufferHeight(params_);
    DrainGlErrors(); // only this swap chain's errors count below
    auto* back = new Surface(link_, SurfaceKind::BackBuffer, w, h, params_.BackBufferFormat, D3DPOOL_DEFAULT, false,
                             std::make_unique<GlColorBuffer>(context_, kBackBufferFormat, w, h), false);
    Surface* depth = params_.EnableAutoDepthStencil
                         ? new Surface(link_, SurfaceKind::DepthStencil, w, h, params_.AutoDepthStencilFormat,
                                       D3DPOOL_DEFAULT, false,
                                       std::make_unique<GlRenderbuffer>(context_, kDepthFormat, w, h), false)
                         : nullptr;
    AdoptSwapChain(back, depth, w, h);
    // GL reports failed storage through its error flags and not through a return value, so they
    // are read after both surfaces are made. BindTarget then confirms that the surfaces work as
    // attachments.
    return glGetError() == GL_NO_ERROR && BindTarget();
}

bool GlDevice::BindTarget()
{
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    // The status is asked only when the attachments change: asking makes a threaded GL driver wait for
    // every call queued before it, and the device draws hundreds of times into one target.
    if (targetDirty_) {
        // Both flags are settled before the attempt, so a target that cannot be attached keeps
        // giving false, without another check, until the targets change again.
        targetDirty_ = false;
        targetComplete_ = false;
        Surface* colour = AsSurface(target_);
        Surface* depth = AsSurface(depth_);
        if (!AttachGlColor(GL_FRAMEBUFFER, colour))
            return false;
        // GL draws only where every attachment reaches; Direct3D fills the whole target, so a depth surface
        // smaller than it (the back buffer's, while an advert screen larger than the window draws) stays off.
        const bool depthFits = depth && depth->Width() >= colour->Width() && depth->Height() >= colour->Height();
        // A 1024x768 target with an 800x600 depth surface attaches 0, which also removes the depth
        // surface of the previous target.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  depthFits ? RenderbufferOf(depth) : 0);
        targetComplete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    return targetComplete_;
}

// Leaves the framebuffer alone, so several changes in a row cost one attachment and one status
// check at the next BindTarget.
void GlDevice::OnTargetsChanged()
{
    targetDirty_ = true;
    TimeCurrentTarget();
}

// Opens a timing span for the current target. Present and StretchRect open spans of their own and
// call this afterwards, so that later draws count towards the target again.
void GlDevice::TimeCurrentTarget()
{
    Surface* t = AsSurface(target_);
    if (!spanTimer_.On() || !t)
        return;
    context_->MakeCurrent();
    spanTimer_.Next(GpuSpanKind::Target, t->Width(), t->Height(), t == backBuffer_, t);
}

bool SetGpuSpanTiming(IDirect3DDevice9* device, bool on)
{
    // The cast gives null for a device of another class, which is answered with false just like a
    // null device.
    auto* d = device ? dynamic_cast<GlDevice*>(device) : nullptr;
    if (!d)
        return false;
    d->MakeCurrent();
    if (!on) {
        d->SpanTimer().Stop();
        return true;
    }
    // Switching on twice keeps the timer that is already running.
    if (!d->SpanTimer().On() && !d->SpanTimer().Start())
        return false;
    // Opens a span right away; otherwise draws made before the next change of target would belong
    // to none.
    d->TimeCurrentTarget();
    return true;
}

std::vector<GpuSpan> TakeGpuSpans(IDirect3DDevice9* device)
{
    // A null device or one of another class yields an empty list, the same as a frame without
    // spans.
    auto* d = device ? dynamic_cast<GlDevice*>(device) : nullptr;
    if (!d)
        return {};
    d->MakeCurrent();
    return d->SpanTimer().TakeFrame();
}

// The device is never reported as lost, so a caller that polls this can go on drawing at once.
HRESULT GlDevice::TestCooperativeLevel() { return D3D_OK; }

// Replaces the swap chain with one of the new size and formats while keeping the GL context, so
// other resources survive.
HRESULT GlDevice::Reset(D3DPRESENT_PARAMETERS* params)
{
    if (!params)
        return D3DERR_INVALIDCALL;
    // Direct3D refuses while the application still holds default-pool resources.
    if (link_->liveDefaultPool > 0)
        return D3DERR_INVALIDCALL;
    context_->MakeCurrent();
    // The old surfaces are dropped before the new ones are made, and params_ is stored in between
    // because MakeSwapChain reads only from it.
    DropSwapChain();
    params_ = *params;
    SDL_GL_SetSwapInterval(params_.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
    return MakeSwapChain() ? D3D_OK : D3DERR_OUTOFVIDEOMEMORY;
}

// The back buffer into the window's own back buffer, stretched to its size.
void GlDevice::DrawToWindow()
{
    // The drawable size is in pixels and can be larger than the window size on high-density
    // displays.
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(context_->window, &dw, &dh);
    const GLint w = static_cast<GLint>(backBuffer_->Width()), h = static_cast<GLint>(backBuffer_->Height());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer_);
    AttachGlColor(GL_READ_FRAMEBUFFER, backBuffer_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The scissor test would also cut a blit, so it must be off for the whole window to be filled.
    glDisable(GL_SCISSOR_TEST);
    // An 800x600 back buffer in a 1600x1200 window is filtered linearly; at equal sizes the texels
    // are copied exactly.
    const bool scaled = w != dw || h != dh;
    GlCopy copy;
    copy.texture = GlSampleableTexture(backBuffer_);
    copy.sourceWidth = static_cast<UINT>(w), copy.sourceHeight = static_cast<UINT>(h);
    copy.source = {0, 0, w, h};
    copy.dest = {0, 0, dw, dh};
    copy.flipY = true;
    copy.linear = scaled;
    // The blit is the fallback when the draw path declines. Its destination runs from dh down to
    // 0, which flips the picture as flipY does. The window's framebuffer stays bound for drawing,
    // so callers bind framebuffer_ again.
    if (!drawPath_->Copy(copy))
        glBlitFramebuffer(0, 0, w, h, 0, dh, dw, 0, GL_COLOR_BUFFER_BIT, scaled ? GL_LINEAR : GL_NEAREST);
}

bool GlDevice::ReadWindowPixels(std::vector<std::uint32_t>* pixels, int* width, int* height)
{
    context_->MakeCurrent();
    DrainGlErrors();
    // The picture is drawn anew because a window's back buffer has undefined contents after a
    // swap.
    DrawToWindow();
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(context_->window, &w, &h);
    std::vector<std::uint32_t> rows(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    // The pack settings are shared GL state that GetRenderTargetData also sets, so they are put in
    // place before each read.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    // BGRA with the reversed packed type puts alpha in the top byte and blue in the lowest, so
    // each pixel reads as 0xAARRGGBB, the layout of a D3DCOLOR.
    glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, rows.data());
    // The window's rows run from the bottom.
    pixels->resize(rows.size());
    // With a height of 600, output row 0 comes from row 599 as read.
    for (int y = 0; y < h; ++y)
        std::copy_n(rows.begin() + static_cast<std::ptrdiff_t>(h - 1 - y) * w, w,
                    pixels->begin() + static_cast<std::ptrdiff_t>(y) * w);
    *width = w, *height = h;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    return glGetError() == GL_NO_ERROR;
}

// The back buffer holds its top row first; the window's framebuffer has it last, so the copy flips.
HRESULT GlDevice::Present(const RECT*, const RECT*, HWND, const void*)
{
    context_->MakeCurrent();
    // The copy to the window gets its own span, so its cost is not counted towards the last
    // target.
    spanTimer_.Next(GpuSpanKind::Present, backBuffer_->Width(), backBuffer_->Height(), true, nullptr);
    DrainGlErrors();
    DrawToWindow();
    SDL_GL_SwapWindow(context_->window);
    // The frame closes after the swap, and only then does the current target get its first span of
    // the next frame.
    spanTimer_.EndFrame();
    TimeCurrentTarget();
    // DrawToWindow left the window's framebuffer bound, and drawing has to go off-screen again.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    return glGetError() == GL_NO_ERROR ? D3D_OK : E_FAIL;
}

HRESULT GlDevice::GetDeviceCaps(D3DCAPS9* caps)
{
    if (!caps)
        return D3DERR_INVALIDCALL;
    *caps = caps_;
    return D3D_OK;
}

// Clears the parts of the target that lie inside the viewport, the scissor rectangle when that
// test is on, and the given rectangles when there are some.
HRESULT GlDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil)
{
    // A count without rectangles is refused, as is a depth or stencil clear while no depth surface
    // is set.
    if ((count && !rects) || ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depth_))
        return D3DERR_INVALIDCALL;
    context_->MakeCurrent();
    if (!BindTarget())
        return D3DERR_INVALIDCALL;
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET)
        mask |= GL_COLOR_BUFFER_BIT;
    if (flags & D3DCLEAR_ZBUFFER)
        mask |= GL_DEPTH_BUFFER_BIT;
    if (flags & D3DCLEAR_STENCIL)
        mask |= GL_STENCIL_BUFFER_BIT;
    if (!mask)
        return D3D_OK;

    // A clear ignores the write masks of the render states; keep the draw path's.
    GLboolean colorMask[4], depthMask;
    GLint stencilMask;
    glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    glGetIntegerv(GL_STENCIL_WRITEMASK, &stencilMask);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    // The colour is packed as ARGB: 0x80FF0000 gives red 1.0, green and blue 0.0 and alpha
    // 128/255, about 0.5.
    glClearColor(((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f,
                 ((color >> 24) & 0xFF) / 255.0f);
    glClearDepth(std::clamp(z, 0.0f, 1.0f));
    glClearStencil(static_cast<GLint>(stencil));
    // glClear ignores the viewport but obeys the scissor box, so each area to clear is set as a
    // scissor box.
    glEnable(GL_SCISSOR_TEST);

    const D3DVIEWPORT9& v = state_.viewport;
    LONG vx1 = static_cast<LONG>(v.X), vy1 = static_cast<LONG>(v.Y);
    // Right and bottom edges are exclusive, as in a RECT, so a width is simply x2 - x1.
    LONG vx2 = vx1 + static_cast<LONG>(v.Width), vy2 = vy1 + static_cast<LONG>(v.Height);
    // Direct3D 9 clears only inside the scissor rectangle while the test is on.
    if (state_.renderStates[D3DRS_SCISSORTESTENABLE]) {
        const RECT& r = state_.scissor;
        vx1 = std::max(vx1, r.left), vy1 = std::max(vy1, r.top);
        vx2 = std::min(vx2, r.right), vy2 = std::min(vy2, r.bottom);
    }
    // Without rectangles the loop still runs once and clears the whole clipped viewport.
    const DWORD n = count ? count : 1;
    for (DWORD i = 0; i < n; ++i) {
        LONG x1 = vx1, y1 = vy1, x2 = vx2, y2 = vy2;
        if (count) {
            // Intersects the rectangle with the clipped viewport: for a viewport from 0 to 800, a
            // rectangle from 700 to 900 becomes 700 to 800.
            x1 = std::max(x1, rects[i].x1);
            y1 = std::max(y1, rects[i].y1);
            x2 = std::min(x2, rects[i].x2);
            y2 = std::min(y2, rects[i].y2);
        }
        // Areas that do not overlap come out empty or negative. They are skipped, since glScissor
        // raises an error for a negative size.
        if (x2 <= x1 || y2 <= y1)
            continue;
        // No flip of Y is needed, because the off-screen targets hold their top row first.
        glScissor(x1, y1, x2 - x1, y2 - y1);
        glClear(mask);
    }

    // The colour, depth and stencil masks return to their earlier values, while the scissor test
    // always ends up off.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(colorMask[0], colorMask[1], colorMask[2], colorMask[3]);
    glDepthMask(depthMask);
    glStencilMask(static_cast<GLuint>(stencilMask));
    return D3D_OK;
}

HRESULT GlDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                IDirect3DTexture9** texture, HANDLE*)
{
    return MakeTexture<Texture>(context_, link_, width, height, 1, levels, usage, format, pool, texture);
}

HRESULT GlDevice::CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DCubeTexture9** texture, HANDLE*)
{
    // Six faces are what makes MakeTexture ask for a cube map; both sides take the edge length
    // because cube faces are square.
    return MakeTexture<CubeTexture>(context_, link_, edge, edge, 6, levels, usage, format, pool, texture);
}

HRESULT GlDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                     IDirect3DVertexBuffer9** buffer, HANDLE*)
{
    if (!buffer)
        return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    // A length of 0 is refused after the output is cleared, so the caller is left with null and
    // not an old pointer.
    if (!length)
        return D3DERR_INVALIDCALL;
    // The GlBufferGpu constructor calls GL without switching contexts itself, so this has to come
    // first.
    context_->MakeCurrent();
    *buffer = new VertexBuffer(link_, length, usage, fvf, pool, std::make_unique<GlBufferGpu>(context_, length));
    return D3D_OK;
}

HRESULT GlDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DIndexBuffer9** buffer, HANDLE*)
{
    if (!buffer)
        return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    // Only 16-bit indices are accepted, and DrawIndexedPrimitive relies on it when it turns a
    // start index into a byte offset.
    if (!length || format != D3DFMT_INDEX16)
        return D3DERR_INVALIDCALL;
    context_->MakeCurrent();
    *buffer = new IndexBuffer(link_, length, usage, format, pool, std::make_unique<GlBufferGpu>(context_, length));
    return D3D_OK;
}

HRESULT GlDevice::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE, DWORD,
                                            BOOL, IDirect3DSurface9** surface, HANDLE*)
{
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    // The requested format is passed to the surface, but the GL storage is kDepthFormat whichever
    // depth format was asked for.
    if (!width || !height || !IsDepthFormat(format))
        return D3DERR_INVALIDCALL;
    context_->MakeCurrent();
    *surface = new Surface(link_, SurfaceKind::DepthStencil, width, height, format, D3DPOOL_DEFAULT, false,
                           std::make_unique<GlRenderbuffer>(context_, kDepthFormat, width, height), true);
    return D3D_OK;
}

HRESULT GlDevice::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                              IDirect3DSurface9** surface, HANDLE*)
{
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    // No GL object is made, so the context is not needed. The surface keeps its pixels in system
    // memory, where GetRenderTargetData can write them.
    if (!width || !height || !IsTextureFormat(format))
        return D3DERR_INVALIDCALL;
    *surface = new Surface(link_, SurfaceKind::OffscreenPlain, width, height, format, pool, true, nullptr, true);
    return D3D_OK;
}

// Copies between surfaces by a draw or a blit. The source may not be a depth or off-screen plain
// surface, and the destination must be a render target.
HRESULT GlDevice::StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                              const RECT* destRect, D3DTEXTUREFILTERTYPE filter)
{
    Surface* s = AsSurface(source);
    Surface* d = AsSurface(dest);
    RECT sr, dr;
    if (!s || !IsRenderTargetSurface(d) || s->Kind() == SurfaceKind::DepthStencil || s->Kind() == SurfaceKind::OffscreenPlain ||
        !SurfaceRect(s, sourceRect, &sr) || !SurfaceRect(d, destRect, &dr))
        return D3DERR_INVALIDCALL;
    context_->MakeCurrent();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFramebuffer_);
    // Stays an error unless both attachments are complete, so a surface GL cannot attach fails the
    // call without copying.
    HRESULT hr = D3DERR_INVALIDCALL;
    if (AttachGlColor(GL_READ_FRAMEBUFFER, s) && AttachGlColor(GL_DRAW_FRAMEBUFFER, d) &&
        glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE &&
        glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        // A blit is cut by the scissor test too, and an earlier draw may have left it on.
        glDisable(GL_SCISSOR_TEST);
        spanTimer_.Next(GpuSpanKind::Copy, d->Width(), d->Height(), false, nullptr);
        DrainGlErrors();
        // Both hold their top row first, so rectangles carry over as they are. Texels copied 1:1 between
        // levels of one format are a plain memory copy for the blit; any other copy is a draw.
        const bool point = filter == D3DTEXF_POINT || filter == D3DTEXF_NONE;
        // A 256x256 level copied to a 256x256 level of the same format is plain and goes to the
        // blit; copied to 128x128 it is drawn.
        const bool plain = sr.right - sr.left == dr.right - dr.left && sr.bottom - sr.top == dr.bottom - dr.top &&
                           s->Kind() == SurfaceKind::TextureLevel && d->Kind() == SurfaceKind::TextureLevel &&
                           s->Format() == d->Format();
        GlCopy copy;
        copy.texture = GlSampleableTexture(s);
        copy.sourceWidth = s->Width(), copy.sourceHeight = s->Height();
        copy.source = sr;
        copy.dest = dr;
        copy.linear = !point;
        // A draw may not read the texture it writes, whatever the levels.
        const bool sameTexture = s->Kind() == SurfaceKind::TextureLevel && d->Kind() == SurfaceKind::TextureLevel &&
                                 s->Texture() == d->Texture();
        const bool drawn = !plain && !sameTexture && copy.texture && drawPath_->Copy(copy);
        // The blit serves plain copies, copies within one texture, sources that cannot be sampled
        // and draws the draw path declines.
        if (!drawn)
            glBlitFramebuffer(sr.left, sr.top, sr.right, sr.bottom, dr.left, dr.top, dr.right, dr.bottom,
                              GL_COLOR_BUFFER_BIT, point ? GL_NEAREST : GL_LINEAR);
        hr = glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_INVALIDCALL;
        // Ends the stretch of work timed as a copy, so that later draws count towards the target
        // again.
        TimeCurrentTarget();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    return hr;
}

// Reads a render target back into the system memory of an off-screen plain surface. The sizes must
// match, as nothing is scaled.
HRESULT GlDevice::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* dest)
{
    Surface* s = AsSurface(renderTarget);
    Surface* d = AsSurface(dest);
    // The format is that of the destination, so GL converts the pixels while reading. Compressed
    // formats are refused because glReadPixels cannot produce them.
    GlPixelFormat format;
    if (!IsRenderTargetSurface(s) || !d || d->Kind() != SurfaceKind::OffscreenPlain || s->Width() != d->Width() ||
        s->Height() != d->Height() || !GetGlPixelFormat(d->Format(), &format) || format.compressed)
        return D3DERR_INVALIDCALL;
    context_->MakeCurrent();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer_);
    HRESULT hr = D3DERR_INVALIDCALL;
    if (AttachGlColor(GL_READ_FRAMEBUFFER, s) &&
        glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        // An alignment of 1 packs rows without gaps: three 16-bit pixels take 6 bytes, where the
        // default alignment of 4 would use 8.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        DrainGlErrors();
        // The target's first row is its top row, so the rows land in the order Direct3D expects.
        // The call waits until the GPU has finished drawing them.
        glReadPixels(0, 0, static_cast<GLsizei>(s->Width()), static_cast<GLsizei>(s->Height()), format.format,
                     format.type, d->Images()->Bytes(0, 0));
        hr = glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_INVALIDCALL;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    return hr;
}

// Fills in what the four draw calls have in common and sets the GL viewport and depth range. It
// runs after BindTarget has succeeded, because it reads the size and kind of the target.
GlDrawCall GlDevice::BeginDraw(D3DPRIMITIVETYPE type, UINT primitiveCount)
{
    GlDrawCall call;
    call.state = &state_;
    call.type = type;
    call.primitiveCount = primitiveCount;
    // Every stage is filled on each draw, so a call does not depend on the textures of the one
    // before.
    for (int i = 0; i < kMaxTextureStages; ++i) {
        const GlTextureName t = GetGlTexture(state_.textures[i]);
        call.textures[i] = {t.name, t.target};
    }
    Surface* target = AsSurface(target_);
    call.targetWidth = target->Width();
    call.targetHeight = target->Height();
    call.textureTarget = target->Kind() == SurfaceKind::TextureLevel;
    call.effectPass = effectPass_;
    const D3DVIEWPORT9& v = state_.viewport;
    glViewport(static_cast<GLint>(v.X), static_cast<GLint>(v.Y), static_cast<GLsizei>(v.Width),
               static_cast<GLsizei>(v.Height));
    glDepthRange(v.MinZ, v.MaxZ);
    return call;
}

HRESULT GlDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount)
{
    const UINT vertices = VerticesForPrimitives(type, primitiveCount);
    const unsigned buffer = GetGlBuffer(stream_.buffer);
    // An empty draw, a missing vertex buffer or a stride of 0 is refused before any GL state
    // changes.
    if (!vertices || !buffer || !stream_.stride)
        return D3DERR_INVALIDCALL;
    context_->MakeCurrent();
    if (!BindTarget())
        return D3DERR_INVALIDCALL;
    GlDrawCall call = BeginDraw(type, primitiveCount);
    call.firstVertex = startVertex;
    call.vertexCount = vertices;
    // A buffer name with a null pointer means vertices in GL memory. The UP calls do the reverse,
    // with name 0 and the caller's pointer.
    call.vertices = {buffer, stream_.offset, nullptr, stream_.stride};
    drawPath_->Draw(call);
    return D3D_OK;
}

HRESULT GlDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int baseVertex, UINT minIndex, UINT numVertices,
                                       UINT startIndex, UINT primitiveCount)
{
    const UINT indices = VerticesForPrimitives(type, primitiveCount);
    const unsigned vb = GetGlBuffer(stream_.buffer);
    const unsigned ib = GetGlBuffer(indices_);
    if (!indices || !vb || !ib || !stream_.stride)
        return D3DERR_INVALIDCALL;
    context_->MakeCurrent();
    if (!BindTarget())
        return D3DERR_INVALIDCALL;
    GlDrawCall call = BeginDraw(type, primitiveCount);
    call.indexed = true;
    call.indexCount = indices;
    // The base is added to each index when the vertex is fetched, so minIndex and numVertices
    // describe the range before that addition.
    call.baseVertex = baseVertex;
    call.minIndex = minIndex;
    call.numVertices = numVertices;
    call.vertices = {vb, stream_.offset, nullptr, stream_.stride};
    // GL wants a byte offset, so start index 300 becomes 600. Widening to size_t first keeps a
    // large index from overflowing.
    call.indices = {ib, static_cast<std::size_t>(startIndex) * sizeof(std::uint16_t), nullptr};
    drawPath_->Draw(call);
    return D3D_OK;
}

// Draws from the caller's memory. The stream is cleared before the arguments are checked, so even
// a refused call forgets it.
HRESULT GlDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride)
{
    const UINT count = VerticesForPrimitives(type, primitiveCount);
    // Direct3D forgets the stream source after a draw from user memory.
    stream_ = {};
    if (!count || !vertices || !stride)
        return D3DERR_INVALIDCALL;
    context_->MakeCurrent();
    if (!BindTarget())
        return D3DERR_INVALIDCALL;
    GlDrawCall call = BeginDraw(type, primitiveCount);
    call.vertexCount = count;
    call.vertices = {0, 0, vertices, stride};
    drawPath_->Draw(call);
    return D3D_OK;
}

HRESULT GlDevice::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices,
                                         UINT primitiveCount, const void* indices, D3DFORMAT indexFormat,
                                         const void* vertices, UINT stride)
{
    const UINT count = VerticesForPrimitives(type, primitiveCount);
    // Both the stream and the index buffer are forgotten here, again even when the call is refused
    // below.
    stream_ = {};
    indices_ = nullptr;
    if (!count || !indices || !vertices || !stride || indexFormat != D3DFMT_INDEX16)
        return D3DERR_INVALIDCALL;
    context_->MakeCurrent();
    if (!BindTarget())
        return D3DERR_INVALIDCALL;
    GlDrawCall call = BeginDraw(type, primitiveCount);
    call.indexed = true;
    call.indexCount = count;
    call.minIndex = minIndex;
    call.numVertices = numVertices;
    // Index 0 means the first vertex at this pointer, so minIndex narrows the range in use but
    // does not shift it.
    call.vertices = {0, 0, vertices, stride};
    call.indices = {0, 0, static_cast<const std::uint16_t*>(indices)};
    drawPath_->Draw(call);
    return D3D_OK;
}
