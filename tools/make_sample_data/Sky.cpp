// The sky's textures: a glowing sun and star for additive drawing (black stays invisible), a moon disc with
// alpha, a cloud layer of soft noise. Everything is computed from the texel position, so the bytes never vary.

#include "tools/make_sample_data/SampleContent.h"

#include "tools/datagen/ImageWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace sample {
namespace {

using datagen::Picture;

std::uint32_t Argb(float a, float r, float g, float b)
{
    const auto byte = [](float v) { return static_cast<std::uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

// Distance of a texel centre from the picture centre, 0 there and 1 at the edge midpoints.
float Radius(const Picture& p, std::uint32_t x, std::uint32_t y)
{
    const float dx = (static_cast<float>(x) + 0.5f) / static_cast<float>(p.width) * 2.0f - 1.0f;
    const float dy = (static_cast<float>(y) + 0.5f) / static_cast<float>(p.height) * 2.0f - 1.0f;
    return std::sqrt(dx * dx + dy * dy);
}

// A bright core with a soft halo that reaches black before the edge.
Picture Glow(std::uint32_t size, float core, float r, float g, float b)
{
    Picture p(size, size);
    for (std::uint32_t y = 0; y < size; ++y)
        for (std::uint32_t x = 0; x < size; ++x) {
            const float d = Radius(p, x, y);
            const float i = d < core ? 1.0f : std::pow(std::max(0.0f, 1.0f - d) / (1.0f - core), 3.0f);
            p.At(x, y) = Argb(1.0f, r * i, g * i, b * i);
        }
    return p;
}

std::uint32_t Hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed)
{
    std::uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// Smooth value noise that tiles with the given period (in lattice cells).
float Noise(float x, float y, std::uint32_t period, std::uint32_t seed)
{
    const auto xi = static_cast<std::uint32_t>(std::floor(x)), yi = static_cast<std::uint32_t>(std::floor(y));
    const float fx = x - std::floor(x), fy = y - std::floor(y);
    const auto v = [&](std::uint32_t i, std::uint32_t j) {
        return static_cast<float>(Hash(i % period, j % period, seed) & 0xFFFFu) / 65535.0f;
    };
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float top = v(xi, yi) + (v(xi + 1, yi) - v(xi, yi)) * sx;
    const float bottom = v(xi, yi + 1) + (v(xi + 1, yi + 1) - v(xi, yi + 1)) * sx;
    return top + (bottom - top) * sy;
}

Picture Moon(std::uint32_t size)
{
    Picture p(size, size, 0);
    for (std::uint32_t y = 0; y < size; ++y)
        for (std::uint32_t x = 0; x < size; ++x) {
            const float d = Radius(p, x, y);
            const float edge = std::clamp((0.92f - d) * 16.0f, 0.0f, 1.0f);
            const float u = static_cast<float>(x) / static_cast<float>(size) * 6.0f;
            const float w = static_cast<float>(y) / static_cast<float>(size) * 6.0f;
            const float maria = Noise(u, w, 6, 7) * 0.35f;
            const float shade = 0.95f - maria - d * 0.1f;
            p.At(x, y) = Argb(edge, shade, shade, shade * 0.97f);
        }
    return p;
}

Picture Clouds(std::uint32_t size)
{
    Picture p(size, size);
    for (std::uint32_t y = 0; y < size; ++y)
        for (std::uint32_t x = 0; x < size; ++x) {
            float sum = 0.0f, amplitude = 0.5f;
            std::uint32_t period = 4;
            for (int octave = 0; octave < 5; ++octave) {
                const float scale = static_cast<float>(period) / static_cast<float>(size);
                sum += Noise(static_cast<float>(x) * scale, static_cast<float>(y) * scale, period,
                             static_cast<std::uint32_t>(octave + 1)) *
                       amplitude;
                amplitude *= 0.5f;
                period *= 2;
            }
            // Clear sky between the clouds; the layer is drawn additively.
            const float c = std::clamp((sum - 0.45f) * 2.5f, 0.0f, 1.0f);
            p.At(x, y) = Argb(1.0f, c, c, c);
        }
    return p;
}

// The texture manager reads ".bmp" names as ".jpg" with "BMP to JPG" on, so both are written.
bool AddBmpAndJpg(datagen::DataDirectoryWriter& out, const std::string& stem, const Picture& picture)
{
    return out.Add(datagen::Archive::Textures, stem + ".bmp", datagen::WriteBmp(picture)) &&
           out.Add(datagen::Archive::Textures, stem + ".jpg", datagen::WriteJpg(picture));
}

} // namespace

bool AddSkyTextures(datagen::DataDirectoryWriter& out)
{
    return AddBmpAndJpg(out, "Data/Sky/Sun", Glow(128, 0.18f, 1.0f, 0.97f, 0.9f)) &&
           AddBmpAndJpg(out, "Data/Sky/Star", Glow(16, 0.12f, 0.9f, 0.95f, 1.0f)) &&
           AddBmpAndJpg(out, "Data/Sky/Clouds", Clouds(256)) &&
           out.Add(datagen::Archive::Textures, "Data/Sky/Moon.dds",
                   datagen::WriteDds({Moon(64)}, datagen::DdsFormat::A8R8G8B8, 1));
}

} // namespace sample
