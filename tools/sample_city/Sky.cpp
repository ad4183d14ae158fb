// The sky: the dome model (its description file, a sphere turned to face the sun in group 0 and a haze
// sphere in group 2), the cloud layer mesh, and the textures: a glowing sun and star for additive drawing
// (black stays invisible), a moon disc with alpha, soft cloud noise, the dome's glow and the haze's alpha.
// Everything is computed from positions alone, so the bytes never vary.

#include "tools/sample_city/SampleContent.h"
#include "tools/sample_city/TexelHash.h"

#include "tools/writers/DescriptionFileWriter.h"
#include "tools/writers/ImageWriter.h"
#include "tools/writers/MeshWriter.h"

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

// Smooth value noise that tiles with the given period (in lattice cells).
float Noise(float x, float y, std::uint32_t period, std::uint32_t seed)
{
    const auto xi = static_cast<std::uint32_t>(std::floor(x)), yi = static_cast<std::uint32_t>(std::floor(y));
    const float fx = x - std::floor(x), fy = y - std::floor(y);
    const auto v = [&](std::uint32_t i, std::uint32_t j) {
        return TexelUnit(i % period, j % period, seed);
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

// Seen from inside the sky is drawn whatever the cull mode: every triangle also faces the other way.
void AddBackFaces(datagen::MeshPart* part)
{
    const std::size_t n = part->indices.size();
    for (std::size_t i = 0; i + 2 < n; i += 3) {
        const std::uint16_t a = part->indices[i], b = part->indices[i + 1], c = part->indices[i + 2];
        part->indices.insert(part->indices.end(), {a, c, b});
    }
}

constexpr float kDomeRadius = 400.0f;
constexpr float kCloudRadius = 300.0f;

// Group 0 has its poles on the z axis, so v runs from the sun (0) to the point opposite it (1); group 2 keeps
// them upright, so v runs from the zenith (0) through the horizon (0.5).
datagen::MeshFile DomeMesh()
{
    const float centre[3] = {0.0f, 0.0f, 0.0f};
    datagen::MeshPart glow;
    glow.AddSphere(centre, kDomeRadius, 24, 32);
    for (datagen::MeshVertex& v : glow.vertices) {
        // A quarter turn about x: +y goes to +z, a proper rotation, so the winding holds.
        const float y = v.position[1], z = v.position[2], ny = v.normal[1], nz = v.normal[2];
        v.position[1] = -z;
        v.position[2] = y;
        v.normal[1] = -nz;
        v.normal[2] = ny;
    }
    AddBackFaces(&glow);
    datagen::MeshPart haze;
    haze.AddSphere(centre, kDomeRadius, 24, 32);
    AddBackFaces(&haze);
    datagen::MeshFile mesh;
    datagen::SetGroupPart(&mesh, 0, glow);
    datagen::SetGroupPart(&mesh, 2, haze);
    return mesh;
}

// A shallow cap that dips below the horizon, where the haze hides its rim; the texture repeats across it.
datagen::MeshFile CloudMesh()
{
    constexpr int kRings = 12, kSegments = 32;
    constexpr float kPi = 3.14159265f;
    constexpr float kRepeat = 3.0f;
    datagen::MeshPart cap;
    for (int r = 0; r <= kRings; ++r) {
        const float t = static_cast<float>(r) / kRings;
        const float radius = t * kCloudRadius;
        const float y = 60.0f - 90.0f * t * t; // 60 overhead, 30 below the eye at the rim
        for (int s = 0; s <= kSegments; ++s) {
            const float a = 2.0f * kPi * static_cast<float>(s) / kSegments;
            const float x = radius * std::cos(a), z = radius * std::sin(a);
            cap.vertices.push_back({{x, y, z},
                                    {0.0f, -1.0f, 0.0f},
                                    {x / kCloudRadius * kRepeat * 0.5f + 0.5f, z / kCloudRadius * kRepeat * 0.5f + 0.5f}});
        }
    }
    const int row = kSegments + 1;
    for (int r = 0; r < kRings; ++r)
        for (int s = 0; s < kSegments; ++s) {
            const auto at = [&](int rr, int ss) { return static_cast<std::uint16_t>(rr * row + ss); };
            cap.indices.insert(cap.indices.end(), {at(r, s), at(r + 1, s), at(r, s + 1)});
            cap.indices.insert(cap.indices.end(), {at(r, s + 1), at(r + 1, s), at(r + 1, s + 1)});
        }
    AddBackFaces(&cap);
    datagen::MeshFile mesh;
    datagen::SetGroupPart(&mesh, 0, cap);
    return mesh;
}

// Bright around the sun, a pale blue elsewhere; the lights tint it with the time of day.
Picture DomeGlow(std::uint32_t size)
{
    Picture p(size, size);
    for (std::uint32_t y = 0; y < size; ++y) {
        const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(size);
        const float glow = std::exp(-v * 7.0f);
        for (std::uint32_t x = 0; x < size; ++x)
            p.At(x, y) = Argb(1.0f, 0.62f + 0.38f * glow, 0.74f + 0.26f * glow, 0.95f + 0.05f * glow);
    }
    return p;
}

// White haze, opaque from just above the horizon down, clear from about 35 degrees up.
Picture Haze(std::uint32_t size)
{
    Picture p(size, size);
    for (std::uint32_t y = 0; y < size; ++y) {
        const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(size);
        const float t = std::clamp((v - 0.3f) / 0.18f, 0.0f, 1.0f);
        const float alpha = t * t * (3.0f - 2.0f * t);
        for (std::uint32_t x = 0; x < size; ++x)
            p.At(x, y) = Argb(alpha, 1.0f, 1.0f, 1.0f);
    }
    return p;
}

bool AddMesh(datagen::DataDirectoryWriter& out, const std::string& name, const datagen::MeshFile& mesh)
{
    std::vector<std::uint8_t> bytes;
    std::string error;
    return datagen::WriteMesh(mesh, &bytes, &error) && out.Add(datagen::Archive::World, name, std::move(bytes));
}

} // namespace

bool AddSky(datagen::DataDirectoryWriter& out)
{
    datagen::DescriptionFileWriter dome;
    dome.Head("sky dome", "GCLASS_STATIC", "GTYPE_STATIC")
        .Mesh("Data/Sky/Main.msh")
        .Texture("Data/Sky/Dome.bmp")
        .SelfIllum("Data/Sky/Haze.dds")
        .End()
        .RawLine("// parts") // the scene-object lines, none of which the dome needs
        .RawLine("// end");
    return out.AddText(datagen::Archive::Objects, "Data/Sky/Main.obj", dome.Text()) &&
           AddMesh(out, "Data/Sky/Main.msh", DomeMesh()) && AddMesh(out, "Data/Sky/Clouds.msh", CloudMesh()) &&
           AddBmpAndJpg(out, "Data/Sky/Dome", DomeGlow(64)) &&
           out.Add(datagen::Archive::Textures, "Data/Sky/Haze.dds",
                   datagen::WriteDds({Haze(64)}, datagen::DdsFormat::A8R8G8B8, 1)) &&
           AddBmpAndJpg(out, "Data/Sky/Sun", Glow(128, 0.18f, 1.0f, 0.97f, 0.9f)) &&
           AddBmpAndJpg(out, "Data/Sky/Star", Glow(16, 0.12f, 0.9f, 0.95f, 1.0f)) &&
           AddBmpAndJpg(out, "Data/Sky/Clouds", Clouds(256)) &&
           out.Add(datagen::Archive::Textures, "Data/Sky/Moon.dds",
                   datagen::WriteDds({Moon(64)}, datagen::DdsFormat::A8R8G8B8, 1));
}

} // namespace sample
