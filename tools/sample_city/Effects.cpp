/*
 * Computes the particle textures texel by texel and adds them to the sample data. Each picture is
 * shaped by the distance from its centre; the puffs also take ragged edges from noise with fixed
 * seeds. Sparks and ripples are opaque on black for additive drawing and go out through
 * AddBmpAndJpg, while the puffs carry their shape in alpha and are written as A8R8G8B8 DDS files
 * in the Textures archive.
 */
#include "tools/sample_city/SampleContent.h"
#include "tools/sample_city/TexelHash.h"

#include "tools/writers/ImageWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace sample {

namespace {

using datagen::Picture;

std::uint32_t Argb(float a, float r, float g, float b)
{
    // Clamping comes first because a value above 1 would spill into the next channel's bits.
    // Adding 0.5 rounds to nearest: 0.85 gives 217.25, stored as 217.
    auto c = [](float v) { return static_cast<std::uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return (c(a) << 24) | (c(r) << 16) | (c(g) << 8) | c(b);
}

// Smooth value noise over a grid of `cells` per side.
float Noise(float u, float v, int cells, std::uint32_t seed)
{
    const float x = u * cells, y = v * cells;
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const float fx = x - x0, fy = y - y0;
    auto at = [&](int i, int j) {
        // Wraps grid indices so that opposite edges match: with 4 cells, 4 becomes 0 and -1
        // becomes 3. Adding cells before the second remainder is needed because % keeps the sign
        // of a negative index.
        return TexelUnit(static_cast<std::uint32_t>((i % cells + cells) % cells),
                    static_cast<std::uint32_t>((j % cells + cells) % cells), seed);
    };
    // The smoothing curve has zero slope at both ends, so no creases show along the grid lines.
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
    const float b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
    return a + (b - a) * sy;
}

// Sparks: a 4 x 4 atlas of 16 frames, a bright star with rays that shrinks and breaks up as it ages. Drawn
// additively, so black is nothing.
Picture SparkAtlas()
{
    constexpr std::uint32_t cell = 32;
    Picture p(4 * cell, 4 * cell, 0xFF000000u);
    for (int frame = 0; frame < 16; ++frame) {
        // Divided by 15, not 16, so that the last frame reaches an age of exactly 1.
        const float age = frame / 15.0f;
        // Frames fill the atlas row by row: frame 6 is column 2, row 1, with its corner at 64, 32.
        const std::uint32_t ox = (frame % 4) * cell, oy = (frame / 4) * cell;
        const float rays = 4.0f + static_cast<float>(frame % 3);
        for (std::uint32_t y = 0; y < cell; ++y)
            for (std::uint32_t x = 0; x < cell; ++x) {
                const float dx = (x + 0.5f) / cell * 2 - 1, dy = (y + 0.5f) / cell * 2 - 1;
                const float r = std::sqrt(dx * dx + dy * dy);
                const float angle = std::atan2(dy, dx);
                const float core = std::max(0.0f, 1.0f - r / (0.45f - 0.25f * age));
                // Gives as many peaks around the circle as rays, which must be whole or a seam
                // shows where atan2 jumps. The power of 24 thins them, frame turns the star, and
                // the 1 - r factor ends them at the cell's inscribed circle, out of the
                // neighbouring frames.
                const float ray = std::pow(std::fabs(std::cos(angle * rays * 0.5f + frame)), 24.0f) *
                                  std::max(0.0f, 1.0f - r) * (1.0f - 0.6f * age);
                const float v = std::min(1.0f, core * core + ray);
                p.At(ox + x, oy + y) = Argb(1.0f, v, v * 0.85f, v * 0.6f);
            }
    }
    return p;
}

// A soft puff: a round cloud with ragged edges in the alpha, white so the particle's colour tints it.
Picture Puff(std::uint32_t seed, float edgeNoise)
{
    constexpr std::uint32_t size = 64;
    Picture p(size, size, 0);
    for (std::uint32_t y = 0; y < size; ++y)
        for (std::uint32_t x = 0; x < size; ++x) {
            const float u = (x + 0.5f) / size, v = (y + 0.5f) / size;
            const float dx = u * 2 - 1, dy = v * 2 - 1;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float n = 0.6f * Noise(u, v, 4, seed) + 0.4f * Noise(u, v, 8, seed + 1);
            // Noise moves the rim in and out: with edgeNoise 0.6, n = 0.5 leaves it at r = 0.95,
            // while n = 0.75 adds 0.15 and draws it in to 0.8.
            const float body = std::clamp(1.0f - (r + edgeNoise * (n - 0.5f)) / 0.95f, 0.0f, 1.0f);
            const float shade = 0.8f + 0.2f * n;
            p.At(x, y) = Argb(body * body * (3 - 2 * body), shade, shade, shade);
        }
    return p;
}

// A ripple: a bright thin ring on black (drawn additively).
Picture WaterRing()
{
    constexpr std::uint32_t size = 64;
    Picture p(size, size, 0xFF000000u);
    for (std::uint32_t y = 0; y < size; ++y)
        for (std::uint32_t x = 0; x < size; ++x) {
            const float dx = (x + 0.5f) / size * 2 - 1, dy = (y + 0.5f) / size * 2 - 1;
            const float r = std::sqrt(dx * dx + dy * dy);
            // Two bell curves over the radius, the main one at 0.82 and a fainter one inside at
            // 0.6. The main one has faded to about 0.001 at r = 1, so the picture's border shows
            // no edge.
            const float ring = std::exp(-std::pow((r - 0.82f) / 0.07f, 2.0f)) +
                               0.45f * std::exp(-std::pow((r - 0.6f) / 0.05f, 2.0f));
            const float v = std::min(1.0f, ring);
            p.At(x, y) = Argb(1.0f, v, v, v);
        }
    return p;
}

} // namespace

bool AddEffects(datagen::DataDirectoryWriter& out)
{
    using datagen::Archive;
    using datagen::DdsFormat;
    const Picture sparks = SparkAtlas(), ring = WaterRing();
    return AddBmpAndJpg(out, "Data/Effects/Sparks/Sparks", sparks) &&
           out.Add(Archive::Textures, "Data/Effects/Dusts/Dusts.dds",
                   datagen::WriteDds({Puff(7, 0.6f)}, DdsFormat::A8R8G8B8, 0)) &&
           out.Add(Archive::Textures, "Data/Effects/Flames/Flame.dds",
                   datagen::WriteDds({Puff(11, 0.9f)}, DdsFormat::A8R8G8B8, 0)) &&
           AddBmpAndJpg(out, "Data/Effects/WaterCircle/WaterCircle", ring);
}

} // namespace sample
