/*
 * Collects the screen rectangles that draws may have touched between Begin and End. Add projects
 * the vertices of one draw to target pixels, boxes them and hands the box to Merge, which joins it
 * with the rectangles it meets. As soon as one draw's extent cannot be told, the area turns
 * unknown and further draws are skipped until the next Begin.
 */
#include "platform/d3d9/DrawBounds.h"

#include "platform/d3d9/FvfLayout.h"
#include "platform/d3d9/MatrixProduct.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Vertices closer to the eye plane than this in w make the area unknown rather than huge.
constexpr float kMinW = 1e-4f;
// Converting a float outside LONG's range is undefined, so coordinates are held to this first; the
// slack added afterwards still fits.
constexpr float kFar = 1e7f;

} // namespace

void DrawBoundsTracker::Begin()
{
    on_ = true;
    area_ = {};
    area_.known = true;
}

// Leaves a default area behind, whose known is false, so an End without a Begin reports unknown.
// Rectangles gathered before the area became unknown are dropped, while any is kept.
DrawnArea DrawBoundsTracker::End()
{
    on_ = false;
    DrawnArea out = std::move(area_);
    if (!out.known)
        out.rects.clear();
    area_ = {};
    return out;
}

// Rectangles that overlap or touch become one, so a car drawn in parts counts once.
void DrawBoundsTracker::Merge(RECT r)
{
    // Right and bottom are exclusive, so the equality cases are rectangles that only share an edge
    // or a corner.
    const auto meet = [](const RECT& a, const RECT& b) {
        return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
    };
    // The scan restarts after each join, because the grown rectangle may now reach ones already
    // passed. With spans 0..10 and 20..30 stored, adding 10..20 first gives 0..20, then 0..30.
    // Each join removes one entry, so the loop ends, and the stored rectangles never meet one
    // another.
    for (bool grown = true; grown;) {
        grown = false;
        for (std::size_t i = 0; i < area_.rects.size(); ++i) {
            const RECT& o = area_.rects[i];
            if (!meet(o, r))
                continue;
            r = {std::min(o.left, r.left), std::min(o.top, r.top), std::max(o.right, r.right),
                 std::max(o.bottom, r.bottom)};
            area_.rects.erase(area_.rects.begin() + static_cast<std::ptrdiff_t>(i));
            grown = true;
            break;
        }
    }
    area_.rects.push_back(r);
}

void DrawBoundsTracker::Add(const DeviceState& state, const std::uint8_t* vertices, std::size_t vertexBytes,
                            UINT stride, const std::uint16_t* indices, UINT count, int baseVertex, UINT first)
{
    if (!on_ || !area_.known || count == 0)
        return;
    const FvfLayout layout = DescribeFvf(state.fvf);
    if (!layout.valid || !vertices || stride < layout.positionOffset + sizeof(float) * 3) {
        Unknown();
        return;
    }
    // Row-vector order: a position is multiplied by world, then view, then projection, with the
    // translation in the fourth row.
    const D3DMATRIX m = Multiply(Multiply(state.world, state.view), state.projection);
    const D3DVIEWPORT9& v = state.viewport;
    const float vx = static_cast<float>(v.X), vy = static_cast<float>(v.Y);
    const float vw = static_cast<float>(v.Width), vh = static_cast<float>(v.Height);
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    for (UINT i = 0; i < count; ++i) {
        // Widened to a signed 64-bit value so that a negative baseVertex gives a negative index,
        // caught below, instead of wrapping round.
        const long long index = indices ? static_cast<long long>(indices[i]) + baseVertex : static_cast<long long>(first) + i;
        const std::size_t need = layout.positionOffset + sizeof(float) * (layout.pretransformed ? 4 : 3);
        if (index < 0 || static_cast<std::size_t>(index) * stride + need > vertexBytes) {
            Unknown();
            return;
        }
        float p[4];
        std::memcpy(p, vertices + static_cast<std::size_t>(index) * stride + layout.positionOffset,
                    sizeof(float) * (layout.pretransformed ? 4 : 3));
        float sx, sy;
        if (layout.pretransformed) {
            sx = p[0];
            sy = p[1];
        } else {
            const float x = p[0] * m._11 + p[1] * m._21 + p[2] * m._31 + m._41;
            const float y = p[0] * m._12 + p[1] * m._22 + p[2] * m._32 + m._42;
            const float w = p[0] * m._14 + p[1] * m._24 + p[2] * m._34 + m._44;
            // Written as a negated comparison so that a NaN w is rejected too.
            if (!(w > kMinW)) {
                Unknown();
                return;
            }
            // Maps -1..1 to the viewport, with y turned over because pixel rows run downwards. For
            // 640 x 480 at the origin, x/w = 0.5 gives 480 and y/w = 0.5 gives 120.
            sx = vx + (x / w + 1.0f) * 0.5f * vw;
            sy = vy + (1.0f - y / w) * 0.5f * vh;
        }
        if (!std::isfinite(sx) || !std::isfinite(sy)) {
            Unknown();
            return;
        }
        minX = std::min(minX, sx), maxX = std::max(maxX, sx);
        minY = std::min(minY, sy), maxY = std::max(maxY, sy);
    }
    area_.any = true;
    // Every pixel whose centre could lie inside the vertices' box, with one pixel of slack; far off-target
    // vertices are held to a range the rectangle's integers keep.
    const auto whole = [](float f) { return static_cast<LONG>(std::clamp(f, -kFar, kFar)); };
    // A box from 10.4 to 20.2 becomes 9..23, which covers pixels 9 to 22.
    Merge({whole(std::floor(minX)) - 1, whole(std::floor(minY)) - 1, whole(std::ceil(maxX)) + 2,
           whole(std::ceil(maxY)) + 2});
}
