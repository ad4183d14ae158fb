#include "tools/sample_city/SampleContent.h"

#include "tools/writers/ImageWriter.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace sample {

namespace {

using datagen::Picture;

constexpr std::uint32_t kLightMapSize = 128;
constexpr std::uint32_t kEnvCubeSize = 64;

std::uint32_t Grey(float v)
{
    const auto g = static_cast<std::uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
    return 0xFF000000u | (g << 16) | (g << 8) | g;
}

std::uint32_t Mix(std::uint32_t a, std::uint32_t b, float t)
{
    std::uint32_t c = 0xFF000000u;
    for (int k = 0; k < 24; k += 8) {
        const float x = static_cast<float>((a >> k) & 0xFF) * (1.0f - t) + static_cast<float>((b >> k) & 0xFF) * t;
        c |= static_cast<std::uint32_t>(x + 0.5f) << k;
    }
    return c;
}

float Spot(float dx, float dy)
{
    const float r = std::sqrt(dx * dx + dy * dy);
    return r >= 1.0f ? 0.0f : (1.0f - r) * (1.0f - r);
}

// The atlas of every light the game draws additively, white on black: the ground pool and beam slice in the
// top-left eighth, the wide glare streak top right, the night and brake lamps below it, the cone at the bottom
// left (apex at the bottom edge's middle, far end at the top), the street lamp's spot at the bottom right.
Picture LightMap()
{
    constexpr float n = kLightMapSize;
    Picture p(kLightMapSize, kLightMapSize);
    for (std::uint32_t y = 0; y < kLightMapSize; ++y)
        for (std::uint32_t x = 0; x < kLightMapSize; ++x) {
            const float u = (x + 0.5f) / n, v = (y + 0.5f) / n;
            float f = 0.0f;
            if (u < 0.25f && v < 0.25f) {
                f = Spot((u - 0.125f) / 0.125f, (v - 0.125f) / 0.125f);
            } else if (u >= 0.5f && v < 0.25f) {
                f = Spot((u - 0.75f) / 0.25f, (v - 0.125f) / 0.125f * 2.5f);
            } else if (u >= 0.5f && u < 0.75f && v >= 0.25f && v < 0.5f) {
                f = Spot((u - 0.625f) / 0.125f, (v - 0.375f) / 0.125f);
            } else if (u >= 0.75f && v >= 0.25f && v < 0.5f) {
                f = Spot((u - 0.875f) / 0.125f, (v - 0.375f) / 0.125f);
            } else if (u < 0.5f && v >= 0.5f) {
                const float t = (1.0f - v) / 0.5f; // 0 at the apex, 1 at the far end
                const float across = std::fabs(u - 0.255f) / (0.25f * t + 0.004f);
                f = across >= 1.0f ? 0.0f : 0.6f * (1.0f - 0.85f * t) * (1.0f - across * across);
            } else if (u >= 0.5f && v >= 0.5f) {
                f = Spot((u - 0.75f) / 0.25f, (v - 0.75f) / 0.25f);
            }
            p.At(x, y) = Grey(f);
        }
    return p;
}

// A sky for the reflections: bright above the horizon, dark ground below, in Direct3D's face order.
std::vector<Picture> EnvironmentCube()
{
    const std::uint32_t zenith = 0xFF5A8CD2u, horizon = 0xFFC8D7E6u, ground = 0xFF46413Cu;
    std::vector<Picture> faces;
    for (int face = 0; face < 6; ++face) {
        Picture p(kEnvCubeSize, kEnvCubeSize);
        for (std::uint32_t y = 0; y < kEnvCubeSize; ++y)
            for (std::uint32_t x = 0; x < kEnvCubeSize; ++x) {
                // Height of the texel's direction: +1 up, -1 down.
                const float s = (x + 0.5f) / kEnvCubeSize * 2.0f - 1.0f, t = (y + 0.5f) / kEnvCubeSize * 2.0f - 1.0f;
                float up;
                if (face == 2)
                    up = 1.0f;
                else if (face == 3)
                    up = -1.0f;
                else
                    up = -t / std::sqrt(1.0f + s * s + t * t);
                p.At(x, y) = up >= 0.0f ? Mix(horizon, zenith, up) : Mix(horizon, ground, std::min(1.0f, -up * 4.0f));
            }
        faces.push_back(std::move(p));
    }
    return faces;
}


} // namespace

bool AddBmpAndJpg(datagen::DataDirectoryWriter& out, const std::string& stem, const Picture& picture)
{
    return out.Add(datagen::Archive::Textures, stem + ".bmp", datagen::WriteBmp(picture)) &&
           out.Add(datagen::Archive::Textures, stem + ".jpg", datagen::WriteJpg(picture));
}

bool AddMiscTextures(datagen::DataDirectoryWriter& out)
{
    return AddBmpAndJpg(out, "Data/Misc/LightMap", LightMap()) &&
           AddBmpAndJpg(out, "Data/Misc/Black", Picture(8, 8, 0xFF000000u)) &&
           AddBmpAndJpg(out, "Data/Misc/White", Picture(8, 8, 0xFFFFFFFFu)) &&
           out.Add(datagen::Archive::Textures, "Data/Misc/StaticEnvMap.dds",
                   datagen::WriteDds(EnvironmentCube(), datagen::DdsFormat::X8R8G8B8, 0));
}

} // namespace sample
