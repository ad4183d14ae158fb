// The menu's pictures: twelve city views behind the menu (from dawn to night), the darkening hider, the
// title, the two logos and the start-up splash.

#include "tools/sample_city/SampleContent.h"
#include "tools/writers/ImageWriter.h"
#include "tools/writers/PictureText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace sample {

namespace {

using datagen::Picture;
using datagen::PictureText;

// An absolute path on the machine that runs the tool. If the font cannot be loaded,
// AddMenuPictures fails before it adds any picture.
constexpr const char kTitleFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// Channels are fractions, 0..1. Intermediate values may leave that range because Pack clamps them.
struct Rgb {
    float r, g, b;
};

// Returns a at t = 0 and b at t = 1. It does not clamp t, so a caller whose weight could pass 1
// limits it first, as the sun's glow does.
Rgb Mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// Rounds to the nearest step, unlike a plain cast: 0.5 becomes 127.5 + 0.5 = 128. The result is
// ARGB, opaque unless a is given.
std::uint32_t Pack(Rgb c, float a = 1.0f)
{
    const auto q = [](float v) { return static_cast<std::uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return q(a) << 24 | q(c.r) << 16 | q(c.g) << 8 | q(c.b);
}

// A small deterministic generator, so every build paints the same pictures.
struct Random {
    // The seed fixes the whole sequence, so the number and order of Next calls are part of each
    // picture. One extra call shifts everything drawn after it.
    std::uint32_t state;
    float Next()
    {
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits divided by 2^24 fit a float exactly and give 0 up to, but not
        // including, 1.
        return static_cast<float>(state >> 8) / 16777216.0f;
    }
};

// The palette for one view: top fades into horizon down the sky, and light colours the sun's glow
// and the daylit walls. The night value also darkens road and walls.
struct Sky {
    Rgb top, horizon, light;
    float night; // 0 day .. 1 night: windows and street lamps lit
};

// Twelve moments of the day, dawn to night.
constexpr Sky kSkies[12] = {
    {{0.20f, 0.25f, 0.45f}, {0.95f, 0.60f, 0.40f}, {1.0f, 0.8f, 0.6f}, 0.4f},
    {{0.25f, 0.45f, 0.75f}, {0.90f, 0.80f, 0.65f}, {1.0f, 0.9f, 0.7f}, 0.1f},
    {{0.20f, 0.45f, 0.85f}, {0.70f, 0.82f, 0.95f}, {1.0f, 1.0f, 0.9f}, 0.0f},
    {{0.15f, 0.40f, 0.80f}, {0.65f, 0.78f, 0.92f}, {1.0f, 1.0f, 0.95f}, 0.0f},
    {{0.30f, 0.40f, 0.60f}, {0.80f, 0.75f, 0.70f}, {1.0f, 0.9f, 0.8f}, 0.1f},
    {{0.35f, 0.30f, 0.55f}, {1.00f, 0.55f, 0.30f}, {1.0f, 0.7f, 0.4f}, 0.4f},
    {{0.25f, 0.15f, 0.40f}, {0.95f, 0.40f, 0.25f}, {1.0f, 0.6f, 0.3f}, 0.6f},
    {{0.10f, 0.10f, 0.30f}, {0.60f, 0.30f, 0.40f}, {0.9f, 0.5f, 0.4f}, 0.8f},
    {{0.03f, 0.04f, 0.15f}, {0.20f, 0.15f, 0.30f}, {0.7f, 0.7f, 0.9f}, 1.0f},
    {{0.02f, 0.03f, 0.10f}, {0.15f, 0.12f, 0.25f}, {0.6f, 0.6f, 0.8f}, 1.0f},
    {{0.05f, 0.05f, 0.12f}, {0.35f, 0.20f, 0.20f}, {0.9f, 0.6f, 0.4f}, 1.0f},
    {{0.08f, 0.10f, 0.25f}, {0.50f, 0.35f, 0.45f}, {0.9f, 0.7f, 0.6f}, 0.7f},
};

// A street view: the sky, a far skyline, the buildings along both sides of a road running to the horizon,
// their windows lit as night falls, and the road with its markings.
Picture CityView(int index, std::uint32_t size)
{
    // The index must be 0 to 11, as it is not checked. It also seeds the generator, so each view
    // has its own layout.
    const Sky& sky = kSkies[index];
    Random random{static_cast<std::uint32_t>(index) * 7919u + 17u};
    Picture p(size, size);
    const float s = static_cast<float>(size);
    // Everything is placed as a fraction of the size, so the same index gives a similar
    // composition at other sizes. At 512 the horizon falls between rows 281.6 and 307.2.
    const float horizon = s * (0.55f + 0.05f * random.Next());
    const float vanishX = s * (0.35f + 0.3f * random.Next());
    const float sunX = s * random.Next(), sunY = horizon * (0.3f + 0.5f * random.Next());
    for (std::uint32_t y = 0; y < size; ++y)
        for (std::uint32_t x = 0; x < size; ++x) {
            const float fy = static_cast<float>(y), fx = static_cast<float>(x);
            // The exponent holds the top colour longer: halfway down, 0.5 to the power 1.6 is
            // about 0.33. Below the horizon the ratio is capped at 1, leaving the plain horizon
            // colour for the later layers to cover.
            Rgb c = Mix(sky.top, sky.horizon, std::pow(std::min(fy / horizon, 1.0f), 1.6f));
            const float d = std::hypot(fx - sunX, fy - sunY) / s;
            // A soft halo plus a solid disc with a radius of 3% of the width. At d = 0.1 the halo
            // alone gives about 0.24.
            const float glow = std::exp(-d * 9.0f) * 0.6f + (d < 0.03f ? 1.0f : 0.0f);
            c = Mix(c, sky.light, std::min(glow, 1.0f));
            // The night test comes first, so daytime views draw no random numbers here. Reordering
            // these conditions would change the generator's sequence and with it the buildings.
            // The comparison is strict, so the last sky, at 0.7, has no stars.
            if (sky.night > 0.7f && random.Next() < 0.0015f && fy < horizon * 0.8f)
                c = {0.9f, 0.9f, 1.0f}; // stars
            p.At(x, y) = Pack(c);
        }
    // The far skyline, a haze-coloured band of blocks.
    const Rgb haze = Mix(sky.horizon, sky.top, 0.5f);
    // Each block is at least 2% of the width, so x always advances and the loop ends. The last
    // block may overrun the edge, which is why its columns are limited to size.
    for (float x = 0.0f; x < s;) {
        const float w = s * (0.02f + 0.05f * random.Next());
        const float h = s * (0.05f + 0.18f * random.Next());
        for (std::uint32_t xi = static_cast<std::uint32_t>(x); xi < std::min(size, static_cast<std::uint32_t>(x + w)); ++xi)
            for (std::uint32_t yi = static_cast<std::uint32_t>(std::max(0.0f, horizon - h));
                 yi < static_cast<std::uint32_t>(horizon); ++yi)
                p.At(xi, yi) = Pack(Mix(haze, {0.1f, 0.1f, 0.15f}, 0.3f + 0.3f * sky.night));
        x += w;
    }
    // The road: a wedge from the vanishing point to the bottom of the picture.
    const Rgb asphalt = Mix({0.35f, 0.35f, 0.37f}, {0.08f, 0.08f, 0.1f}, sky.night);
    const Rgb pavement = Mix({0.55f, 0.53f, 0.5f}, {0.15f, 0.14f, 0.14f}, sky.night);
    // Starts at the row containing the horizon, so the first t can be slightly negative. At the
    // sizes used here it stays well above -0.02, which keeps the divisor in the dash formula
    // positive.
    for (std::uint32_t y = static_cast<std::uint32_t>(horizon); y < size; ++y) {
        const float t = (static_cast<float>(y) - horizon) / (s - horizon); // 0 at the horizon, 1 at the bottom
        // Half-widths measured from the vanishing point. At t = 1 in a 512 picture the road
        // reaches 281.6 texels to each side and the pavement 460.8, so both run off the edges.
        const float half = t * s * 0.55f, walk = t * s * 0.9f;
        for (std::uint32_t x = 0; x < size; ++x) {
            const float dx = std::fabs(static_cast<float>(x) - vanishX);
            Rgb c = dx < half ? asphalt : dx < walk ? pavement : Mix(pavement, {0.2f, 0.3f, 0.15f}, 0.3f);
            // Dashed centre line and the edge lines.
            const bool dash = std::fmod(1.0f / (t + 0.02f), 1.0f) < 0.5f;
            // The dash phase follows 1 / (t + 0.02), which grows like distance, so dashes crowd
            // together towards the horizon. At t = 0.8 it is about 1.22, whose fraction 0.22 is
            // below 0.5 and paints a dash.
            if ((dx < t * s * 0.012f && dash) || std::fabs(dx - half * 0.95f) < t * s * 0.008f)
                c = Mix({0.95f, 0.9f, 0.7f}, {0.6f, 0.55f, 0.3f}, sky.night);
            c = Mix(c, sky.horizon, (1.0f - t) * 0.35f); // haze towards the horizon
            p.At(x, y) = Pack(c);
        }
    }
    // The buildings along the street, nearer (taller, wider) towards the edges of the picture.
    for (int side = -1; side <= 1; side += 2) {
        // Works from far to near, so a nearer building paints over the one behind it. Both sides
        // draw from the same generator, the left side first.
        float t = 0.04f;
        while (t < 1.2f) {
            const float depth = 0.05f + 0.12f * random.Next();
            const float t1 = t + depth;
            const float height = s * (0.25f + 0.6f * random.Next());
            const Rgb wall = Mix(Mix({0.55f, 0.5f, 0.45f}, {0.35f, 0.4f, 0.5f}, random.Next()), {0.05f, 0.05f, 0.08f},
                                 0.75f * sky.night);
            // Half a texel of u moves x by 0.45 texels, so no column is skipped. Columns may be
            // painted twice, which does no harm.
            for (float u = t; u < t1; u += 0.5f / s) {
                // The factor 0.9 matches the pavement's outer edge, so the walls stand where the
                // pavement ends. Change both together.
                const float x = vanishX + side * u * s * 0.9f;
                if (x < 0.0f || x >= s)
                    continue;
                const float base = horizon + u * (s - horizon);
                // Height shrinks with u as the street recedes: at u = 0.5 a building shows 0.7 of
                // its height. As u is positive, top lies above base and the division for v is
                // never by zero.
                const float top = base - height * u * 1.4f;
                const float along = (u - t) / depth;
                for (std::uint32_t y = static_cast<std::uint32_t>(std::max(0.0f, top)); y < static_cast<std::uint32_t>(std::min(base, s)); ++y) {
                    const float v = (base - static_cast<float>(y)) / (base - top);
                    // Divides the wall into 6 window columns and 14 floors, with v running from 0
                    // at the ground to 1 at the roof. The thresholds leave wall between the
                    // windows.
                    const bool window = std::fmod(along * 6.0f, 1.0f) > 0.3f && std::fmod(v * 14.0f, 1.0f) > 0.45f;
                    Rgb c = Mix(wall, sky.light, 0.15f * (1.0f - sky.night) * (side > 0 ? 1.0f : 0.4f));
                    if (window) {
                        // Uses the window's column, its floor and the building's t instead of the
                        // generator, so all texels of one window agree. Column 1 on floor 2 with t
                        // = 0.04 gives 13 + 14 + 4 = 31, which leaves 1 modulo 3 and counts as
                        // lit.
                        const bool lit = std::fmod(std::floor(along * 6.0f) * 13.0f + std::floor(v * 14.0f) * 7.0f + t * 100.0f, 3.0f) < 1.4f;
                        c = lit && sky.night > 0.3f ? Mix({1.0f, 0.85f, 0.5f}, c, 0.1f) : Mix(c, {0.2f, 0.3f, 0.45f}, 0.6f);
                    }
                    // Distant walls fade into the horizon colour, by 23% at u = 0.04 and not at
                    // all from u = 0.5 on.
                    c = Mix(c, sky.horizon, std::max(0.0f, 0.5f - u) * 0.5f);
                    p.At(static_cast<std::uint32_t>(x), y) = Pack(c);
                }
            }
            t = t1 + 0.01f;
        }
    }
    return p;
}

// Works on its own copy and scales red, green and blue by 1 - amount, dropping fractions: with
// 0.35, 255 becomes 165. Alpha is set to opaque whatever it was.
Picture Darkened(Picture p, float amount)
{
    for (std::uint32_t& texel : p.texels) {
        const auto f = [&](int shift) { return static_cast<std::uint32_t>(((texel >> shift) & 0xFF) * (1.0f - amount)); };
        texel = 0xFF000000u | f(16) << 16 | f(8) << 8 | f(0);
    }
    return p;
}

// Draws 25 offset black copies of the name and then the coloured one, which has to come last to
// lie on top. The stripe's alpha falls from 1 at x = 256 to 0 at x = 60.
Picture Title(const PictureText& text)
{
    // Drawn at 430 x 360 units in the top-left corner of the menu.
    Picture p(512, 512, 0x00000000u);
    // Width must get the same height and last argument as the Draw calls, or the centring is off.
    const float h = 96.0f, w = text.Width("CORVANTA", h, 0.7f);
    for (int dy = -4; dy <= 4; dy += 2)
        for (int dx = -4; dx <= 4; dx += 2)
            text.Draw(&p, (512.0f - w) / 2.0f + static_cast<float>(dx), 150.0f + static_cast<float>(dy), "CORVANTA", h,
                      0x60000000u, 0.7f);
    text.Draw(&p, (512.0f - w) / 2.0f, 150.0f, "CORVANTA", h, 0xFFFFC850u, 0.7f);
    const float sw = text.Width("CITY DRIVING", 30.0f, 0.8f);
    text.Draw(&p, (512.0f - sw) / 2.0f, 260.0f, "CITY DRIVING", 30.0f, 0xFFFFFFFFu, 0.8f);
    // A speed stripe under the name.
    for (std::uint32_t y = 300; y < 306; ++y)
        for (std::uint32_t x = 60; x < 452; ++x)
            p.At(x, y) = Pack({1.0f, 0.5f, 0.1f}, 1.0f - std::fabs(static_cast<float>(x) - 256.0f) / 196.0f);
    return p;
}

// A disc around (31.5, 31.5), the middle of 64 texels, shaded from the centre outwards. Its alpha
// drops over the last texel to smooth the edge: at d = 29.5 it is 0.5.
Picture MakerLogo(const PictureText& text)
{
    Picture p(64, 64, 0x00000000u);
    for (std::uint32_t y = 0; y < 64; ++y)
        for (std::uint32_t x = 0; x < 64; ++x) {
            const float d = std::hypot(static_cast<float>(x) - 31.5f, static_cast<float>(y) - 31.5f);
            if (d < 30.0f)
                p.At(x, y) = Pack(Mix({0.9f, 0.4f, 0.1f}, {0.5f, 0.1f, 0.05f}, d / 30.0f), std::min(1.0f, 30.0f - d));
        }
    const float w = text.Width("B", 44.0f);
    text.Draw(&p, 32.0f - w / 2.0f, 8.0f, "B", 44.0f, 0xFFFFFFFFu);
    return p;
}

// Has an opaque background because it is saved as BMP and JPEG, and JPEG carries no alpha.
Picture PhysicsLogo(const PictureText& text)
{
    Picture p(128, 64, 0xFF101010u);
    const float w = text.Width("BULLET", 30.0f);
    text.Draw(&p, 64.0f - w / 2.0f, 6.0f, "BULLET", 30.0f, 0xFFE0E0E0u);
    const float pw = text.Width("physics", 16.0f);
    text.Draw(&p, 64.0f - pw / 2.0f, 40.0f, "physics", 16.0f, 0xFFE08030u);
    return p;
}

// Squeezes a square view into 1024 x 768 by picking rows. The multiplication comes before the
// integer division, so row 3 reads row 4 and row 767 reads row 1022, always inside the source.
Picture Splash(const PictureText& text)
{
    Picture p = Darkened(CityView(6, 1024), 0.35f);
    Picture wide(1024, 768);
    for (std::uint32_t y = 0; y < 768; ++y)
        for (std::uint32_t x = 0; x < 1024; ++x)
            wide.At(x, y) = p.At(x, y * 1024 / 768);
    const float h = 150.0f, w = text.Width("CORVANTA", h, 0.8f);
    for (int dy = -5; dy <= 5; dy += 5)
        for (int dx = -5; dx <= 5; dx += 5)
            text.Draw(&wide, (1024.0f - w) / 2.0f + static_cast<float>(dx), 250.0f + static_cast<float>(dy), "CORVANTA", h,
                      0x80000000u, 0.8f);
    text.Draw(&wide, (1024.0f - w) / 2.0f, 250.0f, "CORVANTA", h, 0xFFFFC850u, 0.8f);
    return wide;
}

// Stores one picture under both extensions; the JPEG is tried only after the BMP has been
// accepted.
bool AddBmpWithJpg(datagen::DataDirectoryWriter& out, const std::string& stem, const Picture& p)
{
    return out.Add(datagen::Archive::Textures, stem + ".bmp", datagen::WriteBmp(p)) &&
           out.Add(datagen::Archive::Textures, stem + ".jpg", datagen::WriteJpg(p));
}

// Uncompressed 32-bit texels keep the full 8-bit alpha that the title, the round logo and the
// hider rely on.
bool AddDds(datagen::DataDirectoryWriter& out, const std::string& name, const Picture& p)
{
    return out.Add(datagen::Archive::Textures, name, datagen::WriteDds({p}, datagen::DdsFormat::A8R8G8B8, 1));
}

// The hider darkens what lies under it by its alpha: less in the middle, where the shops keep the car in sight
// while they work on it, more towards the corners.
Picture BackHider()
{
    Picture p(64, 64, 0);
    for (std::uint32_t y = 0; y < p.height; ++y)
        for (std::uint32_t x = 0; x < p.width; ++x) {
            // Maps texel centres to -1..1 on both axes. Half the squared radius is near 0 in the
            // middle and 0.97 at the corner texels, so alpha runs from 96 to 204 while the colour
            // stays black.
            const float u = (static_cast<float>(x) + 0.5f) / 32.0f - 1.0f, v = (static_cast<float>(y) + 0.5f) / 32.0f - 1.0f;
            const float d = std::min((u * u + v * v) * 0.5f, 1.0f);
            p.At(x, y) = static_cast<std::uint32_t>(96.0f + 112.0f * d) << 24;
        }
    return p;
}

} // namespace

// Loads the font before anything else because the title, both logos and the splash draw text with
// it. Later failures return false and leave the message to the writer's Error, which main prints.
bool AddMenuPictures(datagen::DataDirectoryWriter& out)
{
    PictureText text;
    if (!text.Load(kTitleFont)) {
        std::fprintf(stderr, "make_sample_data: cannot read %s\n", kTitleFont);
        return false;
    }
    const std::string folder = "Data/Interface/GameMenu/";
    // The count must match kSkies, which CityView indexes with i. File names start at 1: Back01 to
    // Back12.
    for (int i = 0; i < 12; ++i) {
        char stem[96];
        std::snprintf(stem, sizeof stem, "%sBackgrounds/Back%02d", folder.c_str(), i + 1);
        if (!AddBmpWithJpg(out, stem, CityView(i, 512)))
            return false;
    }
    return AddDds(out, folder + "Backgrounds/BackHider.dds", BackHider()) &&
           AddDds(out, "Data/Title.dds", Title(text)) && AddDds(out, folder + "Logo_Brimwell.dds", MakerLogo(text)) &&
           AddBmpWithJpg(out, folder + "Logo_Bullet", PhysicsLogo(text)) &&
           out.WriteLoose("splash.jpg", datagen::WriteJpg(Splash(text)));
}

} // namespace sample
