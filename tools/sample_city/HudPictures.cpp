// The in-game interface's pictures: the speed dial and its needle, the map frame, the icon and sprite
// atlases, the car-systems schematic, the panels with their captions, the cursor; the racers' name table
// and the 3D direction arrow. Each picture is drawn for the screen rectangle the game stretches it over,
// so captions are placed in screen units and painted squeezed where the game draws the picture narrower.

#include "tools/sample_city/SampleContent.h"
#include "tools/writers/DescriptionFileWriter.h"
#include "tools/writers/ImageWriter.h"
#include "tools/writers/MeshWriter.h"
#include "tools/writers/PictureText.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace sample {

namespace {

using datagen::BlendTexel;
using datagen::Picture;
using datagen::PictureText;

constexpr float kPi = 3.14159265f;
// AddHudPictures loads this one face for all the captions and returns false, before adding any
// picture, when it cannot be read.
constexpr const char kCaptionFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf";

// Colours are ARGB with alpha in the top byte: kPanel's 0xD8 is 216 of 255, about 85 percent
// opaque, while the two caption colours are fully opaque.
constexpr std::uint32_t kClear = 0x00000000u;
constexpr std::uint32_t kAmber = 0xFFFFB040u;
constexpr std::uint32_t kPale = 0xFFE8D8B0u;
constexpr std::uint32_t kPanel = 0xD8181410u;
constexpr std::uint32_t kPanelEdge = 0xFFC08030u;

// Coverage of a shape given by its signed distance (negative inside) in texels, one texel of smoothing.
void Fill(Picture* p, const std::function<float(float, float)>& distance, std::uint32_t colour)
{
    // Shapes are laid one over another in call order, so a later Fill covers an earlier one. A
    // call visits the whole picture and evaluates the distance for each texel, however small the
    // shape is.
    for (std::uint32_t y = 0; y < p->height; ++y)
        for (std::uint32_t x = 0; x < p->width; ++x) {
            // The added half moves the sample to the texel's centre. A centre exactly on the
            // outline has d = 0 and gets coverage 0.5, one half a texel inside gets 1, and one
            // half a texel outside is skipped.
            const float d = distance(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
            if (d < 0.5f)
                BlendTexel(p, static_cast<int>(x), static_cast<int>(y), colour, std::clamp(0.5f - d, 0.0f, 1.0f));
        }
}

float CircleDistance(float x, float y, float cx, float cy, float r) { return std::hypot(x - cx, y - cy) - r; }

float RingDistance(float x, float y, float cx, float cy, float r0, float r1)
{
    // Taking the larger distance intersects two regions: a point is inside only when it lies
    // beyond r0 and within r1. With radii 119 and 124, a point at 121 gives max(-2, -3) = -2.
    const float d = std::hypot(x - cx, y - cy);
    return std::max(r0 - d, d - r1);
}

float BoxDistance(float x, float y, float x0, float y0, float x1, float y1, float round = 0.0f)
{
    // The box is shrunk by the corner radius, measured, then grown back by it, which keeps the
    // sides in place and rounds only the corners. For a 20 by 20 box with round 4, hx is 6: the
    // middle of a side gives 4 - 4 = 0, while the corner gives 5.66 - 4 = 1.66 and lies outside.
    // Keep round within half the shorter side, or hx or hy turns negative.
    const float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;
    const float hx = (x1 - x0) * 0.5f - round, hy = (y1 - y0) * 0.5f - round;
    const float qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
    // The first term is the distance outside the shrunk box and the second the negative depth
    // inside it; at least one of them is zero at any point.
    return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - round;
}

float SegmentDistance(float x, float y, float ax, float ay, float bx, float by, float halfWidth)
{
    const float vx = bx - ax, vy = by - ay, wx = x - ax, wy = y - ay;
    const float len2 = vx * vx + vy * vy;
    // t is the place of the nearest point along the segment, held to 0..1 so that the ends come
    // out round. A segment of no length would divide by zero, so it takes t = 0 and becomes a disc
    // around its first end.
    const float t = len2 > 0.0f ? std::clamp((wx * vx + wy * vy) / len2, 0.0f, 1.0f) : 0.0f;
    return std::hypot(wx - vx * t, wy - vy * t) - halfWidth;
}

// A convex polygon in either winding.
float PolygonDistance(float x, float y, const std::vector<std::array<float, 2>>& corners)
{
    // The sum is twice the signed area, and its sign gives the winding: positive is clockwise on
    // the picture, because y grows downwards. That sign later turns the edge normals outwards for
    // either order of corners.
    float area = 0.0f;
    const std::size_t n = corners.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto& a = corners[i];
        const auto& b = corners[(i + 1) % n];
        area += a[0] * b[1] - b[0] * a[1];
    }
    const float sign = area >= 0.0f ? 1.0f : -1.0f;
    float d = -1e9f;
    for (std::size_t i = 0; i < n; ++i) {
        const auto& a = corners[i];
        const auto& b = corners[(i + 1) % n];
        const float ex = b[0] - a[0], ey = b[1] - a[1];
        const float len = std::hypot(ex, ey);
        // A repeated corner makes an edge without direction; leaving it out avoids dividing by
        // zero.
        if (len <= 0.0f)
            continue;
        // Outward normal of the edge.
        const float nx = ey * sign / len, ny = -ex * sign / len;
        // The largest half-plane distance wins, so a point is inside only if it is behind all the
        // edges; a concave outline needs OutlineDistance instead. Beyond a corner the value is
        // less than the true distance, which keeps corners sharp when a caller subtracts a margin
        // to grow the shape.
        d = std::max(d, (x - a[0]) * nx + (y - a[1]) * ny);
    }
    return d;
}

// Any simple polygon: the distance to its nearest edge, negative inside (even-odd rule).
float OutlineDistance(float x, float y, const std::vector<std::array<float, 2>>& corners)
{
    float d = 1e9f;
    bool inside = false;
    const std::size_t n = corners.size();
    // j trails i by one and starts at the last corner, so the closing edge is included.
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const auto& a = corners[i];
        const auto& b = corners[j];
        d = std::min(d, SegmentDistance(x, y, a[0], a[1], b[0], b[1], 0.0f));
        // A ray runs towards larger x, and each edge it crosses flips inside. The first test
        // treats a corner lying on the ray as belonging to one side only, and it rules out
        // horizontal edges, for which the division would be by zero.
        if ((a[1] > y) != (b[1] > y) && x < (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1]) + a[0])
            inside = !inside;
    }
    return inside ? -d : d;
}

// A five-pointed star.
float StarDistance(float x, float y, float cx, float cy, float r)
{
    std::vector<std::array<float, 2>> outline;
    for (int i = 0; i < 10; ++i) {
        // The points step by 36 degrees from straight up. Even ones lie on the outer radius and
        // odd ones at 0.42 of it, so r = 30 puts the notches at 12.6. The result is concave, hence
        // OutlineDistance below.
        const float a = -kPi / 2 + static_cast<float>(i) * kPi / 5;
        const float radius = i % 2 ? 0.42f * r : r;
        outline.push_back({cx + radius * std::cos(a), cy + radius * std::sin(a)});
    }
    return OutlineDistance(x, y, outline);
}

// A picture drawn for the screen rectangle it is shown in: units are the virtual screen's.
struct Panel {
    Picture picture;
    // sx and sy are texels per screen unit, and they differ when texture and rectangle have
    // different proportions: InfoBar gets 256 / 390 = 0.656 across and 256 / 290 = 0.883 down. The
    // rectangle needs a width and height other than zero.
    float left, top, sx, sy;

    Panel(std::uint32_t w, std::uint32_t h, float screenLeft, float screenTop, float screenRight, float screenBottom)
        : picture(w, h, kClear), left(screenLeft), top(screenTop),
          sx(static_cast<float>(w) / (screenRight - screenLeft)), sy(static_cast<float>(h) / (screenBottom - screenTop))
    {
    }
    float X(float x) const { return (x - left) * sx; }
    float Y(float y) const { return (y - top) * sy; }

    // A caption whose letters are `height` screen units tall; align -1 left, 0 centred, 1 right of x.
    void Caption(const PictureText& text, float x, float y, const std::string& s, float height, std::uint32_t colour,
                 int align = -1)
    {
        // Letter height follows the vertical scale, and stretch corrects the width. In InfoBar a
        // 14-unit caption is 12.4 texels tall with letters at 0.74 of their usual width; showing
        // the picture in its rectangle restores their shape.
        const float h = height * sy, stretch = sx / sy;
        float at = X(x);
        // The width must be measured with the same height and stretch as the drawing, or centred
        // and right-aligned captions would be off their mark.
        const float w = text.Width(s, h, stretch);
        if (align == 0)
            at -= w * 0.5f;
        else if (align > 0)
            at -= w;
        text.Draw(&picture, at, Y(y), s, h, colour, stretch);
    }

    void Backdrop(float x0, float y0, float x1, float y1)
    {
        // The radius is converted to texels because BoxDistance receives converted corners. The
        // fill goes first so that the frame line stays on top.
        const float r = 10.0f * sy;
        Fill(&picture, [&](float x, float y) { return BoxDistance(x, y, X(x0), Y(y0), X(x1), Y(y1), r); }, kPanel);
        Fill(&picture,
             [&](float x, float y) {
                 return std::fabs(BoxDistance(x, y, X(x0) + 2, Y(y0) + 2, X(x1) - 2, Y(y1) - 2, r)) - 1.2f;
             },
             kPanelEdge);
    }
};

bool AddDds(datagen::DataDirectoryWriter& out, const std::string& name, const Picture& p)
{
    return out.Add(datagen::Archive::Textures, name, datagen::WriteDds({p}, datagen::DdsFormat::A8R8G8B8, 1));
}

// The dial's needle at rest points down-left and turns clockwise through 270 degrees for 190 km/h.
float DialAngle(float fraction) { return kPi * 0.75f + fraction * 1.5f * kPi; }

// The layers go from back to front: disc, rim, red zone, speed ticks with numbers, power scale,
// lettering. Both scales take their angles from DialAngle, so the same fraction points the same
// way on either.
Picture SpeedDial(const PictureText& text)
{
    Picture p(256, 256, kClear);
    const float c = 128.0f;
    Fill(&p, [&](float x, float y) { return CircleDistance(x, y, c, c, 124.0f); }, 0xC0101010u);
    Fill(&p, [&](float x, float y) { return RingDistance(x, y, c, c, 119.0f, 124.0f); }, 0xFFB0B0B0u);
    // The red zone above 160 km/h.
    Fill(&p,
         [&](float x, float y) {
             const float a = std::atan2(y - c, x - c);
             // t is the scale fraction at this angle. Past the left side atan2 jumps to negative
             // angles, so t is raised by a full turn, which is 2 pi / 1.5 pi = 4/3 of the scale.
             // The scale's end at 45 degrees gives -1/3 and then 1.
             float t = (a - kPi * 0.75f) / (1.5f * kPi);
             while (t < 0.0f)
                 t += 4.0f / 3.0f;
             // Fill paints nothing at a distance of 0.5 or more, so 10 removes the ring outside
             // the zone, which begins at 160 / 190 = 0.842 of the scale.
             const float inZone = (t >= 160.0f / 190.0f && t <= 1.0f) ? 0.0f : 10.0f;
             return std::max(RingDistance(x, y, c, c, 104.0f, 117.0f), inZone);
         },
         0xFFC02020u);
    for (int s = 0; s <= 190; s += 10) {
        // Half the scale, 95 km/h, gives 135 + 0.5 * 270 = 270 degrees, which is straight up
        // because y grows downwards.
        const float a = DialAngle(static_cast<float>(s) / 190.0f);
        // Multiples of 20 get a long, thick tick and a number, the tens between them a short, thin
        // one. Both kinds end at radius 117, the red zone's outer edge.
        const bool major = s % 20 == 0;
        const float r0 = major ? 100.0f : 108.0f;
        const float ca = std::cos(a), sa = std::sin(a);
        Fill(&p, [&](float x, float y) { return SegmentDistance(x, y, c + ca * r0, c + sa * r0, c + ca * 117, c + sa * 117, major ? 1.6f : 1.0f); },
             0xFFFFFFFFu);
        if (major && s <= 180) {
            const std::string label = std::to_string(s);
            const float h = 17.0f, w = text.Width(label, h);
            // The number is centred at radius 84, inside the long ticks that start at 100. Draw
            // takes the text's left edge, hence the half width.
            text.Draw(&p, c + ca * 84.0f - w * 0.5f, c + sa * 84.0f - h * 0.55f, label, h, 0xFFFFFFFFu);
        }
    }
    // The power scale inside: the smaller needle sweeps it from none to full engine force.
    for (int k = 0; k <= 10; ++k) {
        const float a = DialAngle(static_cast<float>(k) / 10.0f);
        const float ca = std::cos(a), sa = std::sin(a);
        Fill(&p, [&](float x, float y) { return SegmentDistance(x, y, c + ca * 52, c + sa * 52, c + ca * 60, c + sa * 60, 1.2f); },
             0xFFD0C040u);
    }
    Fill(&p,
         [&](float x, float y) {
             const float a = std::atan2(y - c, x - c);
             // The arc stays open between 45 and 135 degrees, the bottom quarter that DialAngle
             // does not reach for fractions from 0 to 1.
             const bool gap = a > kPi * 0.25f && a < kPi * 0.75f;
             return std::max(RingDistance(x, y, c, c, 60.0f, 62.0f), gap ? 10.0f : 0.0f);
         },
         0xFFD0C040u);
    const float ph = 11.0f;
    text.Draw(&p, c - text.Width("POWER", ph) * 0.5f, c - 40.0f, "POWER", ph, 0xFFD0C040u);
    text.Draw(&p, c - text.Width("km/h", 14.0f) * 0.5f, 230.0f, "km/h", 14.0f, 0xFFE0E0E0u);
    return p;
}

// The needle is painted at its zero position, in a picture with the dial's size and centre, so a
// turn of 270 degrees times the fraction brings it to the matching tick. Its tip at 112 plus the
// half width of 2.4 stays within the ticks' outer radius of 117, and a tail of 14 texels runs past
// the hub.
Picture Needle()
{
    Picture p(256, 256, kClear);
    const float c = 128.0f, a = DialAngle(0.0f), tip = 112.0f;
    const float ca = std::cos(a), sa = std::sin(a);
    Fill(&p, [&](float x, float y) { return SegmentDistance(x, y, c - ca * 14, c - sa * 14, c + ca * tip, c + sa * tip, 2.4f); },
         0xFFFFFFFFu);
    Fill(&p, [&](float x, float y) { return CircleDistance(x, y, c, c, 9.0f); }, 0xFFFFFFFFu);
    Fill(&p, [&](float x, float y) { return CircleDistance(x, y, c, c, 4.0f); }, 0xFF404040u);
    return p;
}

Picture MapFrame()
{
    // The disc the map is drawn in: 75.15 x 70.975 units around (90, 516) on a 179 x 168 unit frame.
    Picture p(256, 256, kClear);
    // The frame's rectangle starts at (1, 432), so that corner is subtracted before scaling. The
    // centre comes out at (127.3, 128) and the radii at 107.5 and 108.2, almost a circle in
    // texels.
    const float cx = (90.0f - 1.0f) * 256.0f / 179.0f, cy = (516.0f - 432.0f) * 256.0f / 168.0f;
    const float rx = 75.15f * 256.0f / 179.0f, ry = 70.975f * 256.0f / 168.0f;
    const auto ellipse = [&](float x, float y, float grow) {
        const float nx = (x - cx) / (rx + grow), ny = (y - cy) / (ry + grow);
        // Scaling the normalised radius by the horizontal one gives a distance that is exact along
        // x and close elsewhere, since the two radii hardly differ.
        return (std::sqrt(nx * nx + ny * ny) - 1.0f) * (rx + grow);
    };
    // The negated inner ellipse cuts the hole. It is one texel smaller than the map's disc, so the
    // ring overlaps the map's edge and leaves no gap.
    Fill(&p, [&](float x, float y) { return std::max(-ellipse(x, y, -1.0f), ellipse(x, y, 18.0f)); }, 0xFF303030u);
    Fill(&p, [&](float x, float y) { return std::fabs(ellipse(x, y, 0.0f)) - 1.5f; }, 0xFFE0E0E0u);
    Fill(&p, [&](float x, float y) { return std::fabs(ellipse(x, y, 17.0f)) - 1.0f; }, 0xFFA0A0A0u);
    // North: up on the map is +z.
    Fill(&p, [&](float x, float y) { return PolygonDistance(x, y, {{cx - 8, cy - ry - 2}, {cx + 8, cy - ry - 2}, {cx, cy - ry - 16}}); },
         0xFFFF4030u);
    return p;
}

Picture Icons()
{
    Picture p(128, 128, kClear);
    // The black copy, 1.5 texels larger, has to go first; the white shape then covers all but its
    // rim.
    const auto outlined = [&](const std::function<float(float, float)>& shape) {
        Fill(&p, [&](float x, float y) { return shape(x, y) - 1.5f; }, 0xFF000000u);
        Fill(&p, shape, 0xFFFFFFFFu);
    };
    // (0, 0): a car seen from above, nose up.
    outlined([](float x, float y) { return PolygonDistance(x, y, {{16, 3}, {27, 28}, {16, 22}, {5, 28}}); });
    // (32, 0): the race start flag on its pole, the pole's foot at the cell's lower left.
    outlined([](float x, float y) {
        return std::min(SegmentDistance(x, y, 36, 30, 36, 4, 1.2f), BoxDistance(x, y, 37, 4, 60, 18));
    });
    Fill(&p,
         [](float x, float y) {
             // Cells of 4.6 texels give five columns and three rows on the 23 by 14 cloth, dark
             // where the sum is even, starting at the top left. The bounds test is needed because
             // the cast turns small negative values into cell 0.
             const int cx = static_cast<int>((x - 37) / 4.6f), cy = static_cast<int>((y - 4) / 4.6f);
             return (x >= 37 && x < 60 && y >= 4 && y < 18 && (cx + cy) % 2 == 0) ? -1.0f : 1.0f;
         },
         0xFF202020u);
    // (0, 32): a spanner for the work shop.
    outlined([](float x, float y) {
        // The larger of one distance and another's negative subtracts the small disc from the big
        // one, which opens the spanner's jaw; min then joins the handle.
        const float head = std::max(CircleDistance(x, y, 9, 41, 7.0f), -CircleDistance(x, y, 5, 37, 4.0f));
        return std::min(head, SegmentDistance(x, y, 12, 44, 27, 59, 2.6f));
    });
    // (32, 32): a car from the side for the auto trader.
    outlined([](float x, float y) {
        const float body = std::min(BoxDistance(x, y, 34, 44, 62, 53, 2.0f), BoxDistance(x, y, 40, 37, 55, 46, 2.0f));
        return std::min(body, std::min(CircleDistance(x, y, 41, 54, 3.5f), CircleDistance(x, y, 56, 54, 3.5f)));
    });
    // (64, 32): the police light.
    outlined([](float x, float y) {
        // Cutting the disc at y = 50 leaves its upper half, a dome standing on the base box.
        return std::min(std::max(CircleDistance(x, y, 80, 50, 11.0f), y - 50.0f), BoxDistance(x, y, 67, 50, 93, 57, 1.0f));
    });
    // (0, 64): the wanted star, 64 texels.
    Fill(&p, [](float x, float y) { return StarDistance(x, y, 32, 97, 30.0f) - 2.0f; }, 0xFF000000u);
    // The black star beneath reaches up to 97 - 30 - 2 = 65, just inside a cell that starts at row
    // 64; a larger one would spill into the icons above.
    Fill(&p, [](float x, float y) { return StarDistance(x, y, 32, 97, 28.0f); }, 0xFFFFFFFFu);
    return p;
}

Picture Sprites()
{
    // The right half backs the race and taxi panels: a soft upright glow, tinted by the game.
    Picture p(256, 256, kClear);
    // Only columns from 128 on are written, so the left half stays clear.
    for (std::uint32_t y = 0; y < 256; ++y)
        for (std::uint32_t x = 128; x < 256; ++x) {
            const float u = (static_cast<float>(x) - 191.5f) / 64.0f, v = (static_cast<float>(y) - 110.0f) / 128.0f;
            const float f = std::clamp(1.0f - std::sqrt(u * u * 0.9f + v * v), 0.0f, 1.0f);
            // Squaring f makes the glow fall off softly: alpha is 150 at the centre and 37 where f
            // is 0.5. The colour stays white at each alpha, so a tint is not darkened towards the
            // rim.
            p.At(x, y) = (static_cast<std::uint32_t>(f * f * 150.0f) << 24) | 0x00FFFFFFu;
        }
    return p;
}

Picture Systems(const PictureText& text)
{
    Picture p(256, 256, kClear);
    // A third of 256, for a grid of three by three cells. cellCentre writes into the shared x and
    // y, which the shapes read by reference; Fill evaluates them at once, so finish one cell
    // before moving on to the next.
    const float k = 85.333f;
    const auto cellCentre = [&](int col, int row, float& x, float& y) {
        x = (static_cast<float>(col) + 0.5f) * k;
        y = (static_cast<float>(row) + 0.5f) * k;
    };
    float x, y;
    // Engine block.
    cellCentre(0, 0, x, y);
    Fill(&p, [&](float px, float py) { return BoxDistance(px, py, x - 30, y - 22, x + 30, y + 26, 4); }, 0xFFFFFFFFu);
    Fill(&p, [&](float px, float py) { return BoxDistance(px, py, x - 18, y - 34, x + 18, y - 20, 2); }, 0xFFFFFFFFu);
    for (int i = -1; i <= 1; ++i)
        Fill(&p, [&](float px, float py) { return CircleDistance(px, py, x + 17.0f * static_cast<float>(i), y + 2, 6); }, 0xFF606060u);
    // Gearbox, suspension, tyre and paint cells for the work shop.
    cellCentre(1, 0, x, y);
    Fill(&p, [&](float px, float py) { return RingDistance(px, py, x, y, 14, 30); }, 0xFFFFFFFFu);
    cellCentre(2, 0, x, y);
    Fill(&p, [&](float px, float py) {
        // Five slanted bars, 12 texels apart, are merged into one distance by min and painted in a
        // single pass. The large start value loses to the first bar.
        float d = 1e9f;
        for (int i = 0; i < 5; ++i)
            d = std::min(d, SegmentDistance(px, py, x - 20, y - 28 + 12.0f * static_cast<float>(i), x + 20, y - 22 + 12.0f * static_cast<float>(i), 3));
        return d;
    }, 0xFFFFFFFFu);
    cellCentre(0, 1, x, y);
    Fill(&p, [&](float px, float py) { return RingDistance(px, py, x, y, 12, 34); }, 0xFFFFFFFFu);
    cellCentre(1, 1, x, y);
    Fill(&p, [&](float px, float py) { return BoxDistance(px, py, x - 20, y - 20, x + 20, y + 32, 5); }, 0xFFFFFFFFu);
    // The body from above, nose up: 84 x 170 texels.
    const float bx0 = 170.667f, by0 = 85.333f;
    // The body fills the last column over the lower two rows of the grid. The two windows that
    // follow are translucent black, so they darken the white instead of replacing it.
    Fill(&p, [&](float px, float py) { return BoxDistance(px, py, bx0 + 10, by0 + 6, bx0 + 74, by0 + 164, 18); }, 0xFFFFFFFFu);
    Fill(&p, [&](float px, float py) { return BoxDistance(px, py, bx0 + 20, by0 + 46, bx0 + 64, by0 + 70, 6); }, 0x90000000u);
    Fill(&p, [&](float px, float py) { return BoxDistance(px, py, bx0 + 22, by0 + 118, bx0 + 62, by0 + 136, 6); }, 0x90000000u);
    // A wheel: 41 x 84 texels.
    Fill(&p, [&](float px, float py) { return BoxDistance(px, py, 131, 174, 166, 251, 6); }, 0xFFFFFFFFu);
    // Six bars of 4 texels at steps of 12 run from 182 to 246, inside the wheel's 174 to 251.
    for (int i = 0; i < 6; ++i)
        Fill(&p, [&](float px, float py) { return BoxDistance(px, py, 133, 182 + 12.0f * static_cast<float>(i), 164, 186 + 12.0f * static_cast<float>(i)); }, 0xFF505050u);
    // The light bar over the wanted stars: 127 x 41.667 texels.
    const float sy0 = 170.667f;
    Fill(&p, [&](float px, float py) { return BoxDistance(px, py, 2, sy0 + 3, 125, sy0 + 39, 8); }, 0xFF202020u);
    Fill(&p, [&](float px, float py) { return BoxDistance(px, py, 6, sy0 + 7, 44, sy0 + 35, 6); }, 0xFFE02020u);
    Fill(&p, [&](float px, float py) { return BoxDistance(px, py, 83, sy0 + 7, 121, sy0 + 35, 6); }, 0xFF2040E0u);
    const float h = 15.0f;
    // 63.5 is the middle of the 127-texel bar; the width is measured with the same 0.8 stretch
    // that Draw uses.
    text.Draw(&p, 63.5f - text.Width("WANTED", h, 0.8f) * 0.5f, sy0 + 12, "WANTED", h, 0xFFFFFFFFu, 0.8f);
    return p;
}

Picture InfoBar(const PictureText& text)
{
    // The arguments are the picture's size, then the rectangle's left, top, right and bottom. The
    // backdrop begins at y = 40, so the picture stays clear above it.
    Panel panel(256, 256, 205, 0, 595, 290);
    panel.Backdrop(210, 40, 590, 284);
    panel.Caption(text, 400, 46, "INFORMATION", 14, kAmber, 0);
    return panel.picture;
}

Picture RequestBar()
{
    Panel panel(256, 256, 270, 10, 530, 180);
    // The rectangle starts at y = 10 and the backdrop at 40, which leaves 30 * 256 / 170 = 45
    // clear rows at the top.
    panel.Backdrop(274, 40, 526, 176);
    return panel.picture;
}

Picture BalanceBar(const PictureText& text)
{
    // Here the horizontal scale is the larger one, 512 / 310 = 1.65 against 512 / 400 = 1.28, so
    // captions are painted 1.29 times wider than usual.
    Panel panel(512, 512, 490, 0, 800, 400);
    panel.Backdrop(495, 20, 795, 392);
    panel.Caption(text, 642, 30, "DRIVER INFORMATION", 16, kAmber, 0);
    const float h = 11.5f;
    panel.Caption(text, 505, 65, "Driver:", h, kPale);
    panel.Caption(text, 505, 79, "Play time:", h, kPale);
    panel.Caption(text, 505, 95, "Rating place:", h, kPale);
    panel.Caption(text, 505, 110, "Money:", h, kPale);
    const char* counters[] = {"Cars hit:", "Pedestrians hit:", "Times arrested:", "Fines total:", "Earnings total:",
                              "Bodily injury:"};
    // k is the row number, so row 4 lies at 96 + 59.2 = 155.2 and row 9 at 229.2. The array needs
    // one entry for each row in this range.
    for (int k = 4; k <= 9; ++k)
        panel.Caption(text, 505, 96.0f + 14.8f * static_cast<float>(k), counters[k - 4], h, kPale);
    panel.Caption(text, 642, 250, "CAR", 14, kAmber, 0);
    panel.Caption(text, 505, 274, "Car:", h, kPale);
    panel.Caption(text, 505, 289, "Car age:", h, kPale);
    panel.Caption(text, 505, 304, "Damage:", h, kPale);
    panel.Caption(text, 505, 321, "Power", h, kPale);
    panel.Caption(text, 505, 336, "Acceleration", h, kPale);
    panel.Caption(text, 505, 351, "Handling", h, kPale);
    panel.Caption(text, 642, 372, "I or Enter: close", 10, 0xFFA09070u, 0);
    return panel.picture;
}

Picture RatingBar(const PictureText& text)
{
    // The tall rectangle gives 1.83 texels per unit across but only 0.85 down, so letters are
    // painted 2.14 times wider.
    Panel panel(512, 512, 520, 0, 800, 600);
    panel.Backdrop(525, 40, 795, 590);
    panel.Caption(text, 660, 60, "RACERS RATING", 20, kAmber, 0);
    panel.Caption(text, 556, 108, "No.", 11, kPale);
    panel.Caption(text, 585, 108, "Name", 11, kPale);
    panel.Caption(text, 675, 108, "Car", 11, kPale);
    return panel.picture;
}

Picture TitledPanel(const PictureText& text, std::uint32_t w, std::uint32_t h, const std::string& title)
{
    // The rectangle equals the picture's size, so units are texels and the title is not stretched.
    Panel panel(w, h, 0, 0, static_cast<float>(w), static_cast<float>(h));
    panel.Backdrop(6, 6, static_cast<float>(w) - 6, static_cast<float>(h) - 6);
    panel.Caption(text, static_cast<float>(w) * 0.5f, 24, title, 40, kAmber, 0);
    return panel.picture;
}

// A shop's picture, drawn at (220, 400)-(580, 630): its lower edge lies below the screen, so the panel ends
// just above the screen's bottom and keeps its frame in sight.
Picture ShopBar(const PictureText& text, const std::string& title)
{
    // The frame's bottom at 597 lands on row (597 - 400) * 512 / 230 = 438 of 512; the rows below
    // it stay clear.
    Panel panel(512, 512, 220, 400, 580, 630);
    panel.Backdrop(223, 403, 577, 597);
    panel.Caption(text, 400, 411, title, 18, kAmber, 0);
    return panel.picture;
}

Picture Cursor()
{
    Picture p(64, 64, kClear);
    // The left edge at x = 2 leaves room for the 2-texel outline, which reaches x = 0. The same
    // union of triangle and tail is painted twice, the larger black one first.
    const std::vector<std::array<float, 2>> tip = {{2, 2}, {2, 46}, {30, 30}};
    Fill(&p, [&](float x, float y) { return std::min(PolygonDistance(x, y, tip), SegmentDistance(x, y, 14, 30, 24, 52, 4)) - 2.0f; },
         0xFF000000u);
    Fill(&p, [&](float x, float y) { return std::min(PolygonDistance(x, y, tip), SegmentDistance(x, y, 14, 30, 24, 52, 4)); },
         0xFFFFFFFFu);
    return p;
}

// Two lists of 64 racers; each line pads its name well past the 15 characters the game keeps, so the
// rest of the line is what the game skips.
std::string RacerNames()
{
    const char* adjectives[] = {"Red", "Black", "Silver", "Mad", "Fast", "Wild", "Iron", "Night"};
    const char* animals[] = {"Fox", "Wolf", "Cobra", "Hawk", "Tiger", "Shark", "Viper", "Bull"};
    const char* first[] = {"Ivan", "Max", "Leo", "Nick", "Sam", "Igor", "Tom", "Alex"};
    const char* last[] = {"Petrov", "Stone", "Marek", "Volkov", "Baker", "Orlov", "Kane", "Novak"};
    std::string s;
    const auto pad = [&](const std::string& name) {
        char line[64];
        // The longest names, such as "Silver Cobra", have 12 characters, so padding to 15 puts the
        // semicolon in the same column on each line.
        std::snprintf(line, sizeof line, "%-15s ; racer\r\n", name.c_str());
        s += line;
    };
    s += "//-------------------------------------\r\n// street names of the racers\r\n//-------------------------------------\r\n";
    // Eight words by eight make the 64 names of a list; one more word in either array would add
    // eight lines.
    for (const char* a : adjectives)
        for (const char* b : animals)
            pad(std::string(a) + " " + b);
    s += "//-------------------------------------\r\n// real names of the racers\r\n//-------------------------------------\r\n";
    for (const char* a : first)
        for (const char* b : last)
            pad(std::string(a) + " " + b);
    return s;
}

// The arrow that floats before the camera and points along the route: nose along +z, about 0.14 long.
bool AddDirectionArrow(datagen::DataDirectoryWriter& out)
{
    const std::string folder = "Data/Interface/Elements/DirectArrow/";
    datagen::MeshPart shaft, head;
    // The shaft covers z from -0.07 to 0 and the head continues from 0 to 0.07, so they meet at
    // the origin.
    const float lo[3] = {-0.012f, -0.008f, -0.07f}, hi[3] = {0.012f, 0.008f, 0.0f};
    shaft.AddBox(lo, hi);
    head.AddExtrusion({{-0.035f, 0.0f}, {0.035f, 0.0f}, {0.0f, 0.07f}}, -0.01f, 0.01f);
    datagen::MeshPart body = shaft;
    // The head's indices count from its own first vertex, so they are shifted by the shaft's
    // vertex count, which must be read before the head's vertices are appended. Indices have 16
    // bits, which limits the joined body's size.
    const auto first = static_cast<std::uint16_t>(body.vertices.size());
    body.vertices.insert(body.vertices.end(), head.vertices.begin(), head.vertices.end());
    for (std::uint16_t i : head.indices)
        body.indices.push_back(static_cast<std::uint16_t>(first + i));
    datagen::MeshFile mesh;
    datagen::SetGroupPart(&mesh, 0, body);
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!datagen::WriteMesh(mesh, &bytes, &error))
        return false;
    Picture texture(32, 32);
    for (std::uint32_t y = 0; y < 32; ++y)
        for (std::uint32_t x = 0; x < 32; ++x) {
            // Green falls from 200 in the top row to 107 in the last, shading the arrow from amber
            // to orange.
            const auto g = static_cast<std::uint32_t>(200 - y * 3);
            texture.At(x, y) = 0xFFFF0000u | (g << 8) | 0x20u;
        }
    datagen::DescriptionFileWriter w;
    // The description refers to the mesh and texture by the paths they are stored under below, so
    // change both places together. The three files go to three different archives.
    w.Head("direction arrow", "GCLASS_STATIC", "GTYPE_DECORS").Mesh(folder + "Main.msh").Texture(folder + "Arrow.dds").End();
    return out.Add(datagen::Archive::World, folder + "Main.msh", std::move(bytes)) && AddDds(out, folder + "Arrow.dds", texture) &&
           out.AddText(datagen::Archive::Objects, folder + "Main.obj", w.Text());
}

} // namespace

bool AddHudPictures(datagen::DataDirectoryWriter& out)
{
    PictureText text;
    if (!text.Load(kCaptionFont)) {
        std::fprintf(stderr, "make_sample_data: cannot read %s (install fonts-dejavu-core)\n", kCaptionFont);
        return false;
    }
    const std::string hud = "Data/Interface/HUD/", elements = "Data/Interface/Elements/";
    // Each picture is painted only when its turn comes, and the first failed add ends the chain,
    // so the later ones are neither painted nor added.
    return AddDds(out, hud + "SpeedBar/Main.dds", SpeedDial(text)) && AddDds(out, hud + "SpeedBar/Arrow.dds", Needle()) &&
           AddDds(out, hud + "MapBar/Main.dds", MapFrame()) && AddDds(out, hud + "Icons/Icons.dds", Icons()) &&
           AddDds(out, hud + "Icons/Sprites.dds", Sprites()) && AddDds(out, hud + "Systems/Systems.dds", Systems(text)) &&
           AddDds(out, elements + "InfoBar/InfoBar_EN.dds", InfoBar(text)) &&
           AddDds(out, elements + "RequestBar/RequestBar_EN.dds", RequestBar()) &&
           AddDds(out, elements + "BalanceBar/BalanceBar_EN.dds", BalanceBar(text)) &&
           AddDds(out, elements + "RacerRatingBar/RacerRatingBar_EN.dds", RatingBar(text)) &&
           AddDds(out, elements + "RaceAskBar/AskBar1_EN.dds", TitledPanel(text, 512, 1024, "STREET RACE")) &&
           AddDds(out, elements + "RaceAskBar/AskBar2_EN.dds", TitledPanel(text, 512, 1024, "TIME RACE")) &&
           AddDds(out, elements + "ResultBar/ResultBar_EN.dds", TitledPanel(text, 512, 512, "RACE RESULTS")) &&
           AddDds(out, elements + "ShopsBar/WorkShopBar_EN.dds", ShopBar(text, "WORK SHOP")) &&
           AddDds(out, elements + "ShopsBar/AvtoShopBar_EN.dds", ShopBar(text, "AUTO TRADER")) &&
           AddDds(out, "Data/Interface/Cursor/Cursor.dds", Cursor()) &&
           out.AddText(datagen::Archive::Objects, "Data/Misc/RacersName.obj", RacerNames()) && AddDirectionArrow(out);
}

} // namespace sample
