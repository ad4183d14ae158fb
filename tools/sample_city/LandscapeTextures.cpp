// The terrain's textures: the colour map of the whole city, the detail and noise maps, the road, lane-marking,
// sidewalk and street-dirt textures and the 32 water frames. Drawn procedurally.

#include "tools/sample_city/SampleCity.h"
#include "tools/sample_city/SampleContent.h"
#include "tools/writers/ImageWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace sample {

namespace {

using datagen::Picture;

constexpr std::uint32_t kColorMapSide = 1024;
constexpr std::uint32_t kSurfaceSide = 128;
// WaterFrame's step of 0.196 per texel fits this side: 64 * 0.196 is 12.54, close to two full
// turns (12.57), so the waves nearly meet at the edges. Change the two together.
constexpr std::uint32_t kWaterSide = 64;

// Packs channels given in 0..255 as ARGB. Callers add noise freely because each channel is clamped
// first; the cast then drops the fraction, so 127.5 becomes 127.
std::uint32_t Rgb(float r, float g, float b, float a = 255.0f)
{
    const auto c = [](float v) { return static_cast<std::uint32_t>(std::clamp(v, 0.0f, 255.0f)); };
    return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

// Deterministic texel noise in 0..1.
float Noise(std::uint32_t x, std::uint32_t y, std::uint32_t seed)
{
    // Unsigned arithmetic wraps, which is what mixes the bits here. The result depends on nothing
    // but the three inputs, so equal seeds repeat a pattern and each texture passes its own.
    std::uint32_t h = x * 0x9E3779B1u ^ y * 0x85EBCA77u ^ seed * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 13;
    // The low 16 bits divided by 65535 reach both 0 and 1 exactly.
    return static_cast<float>(h & 0xFFFF) / 65535.0f;
}

// Grass, with sand at the shore, mud under water and bare lots in the building blocks.
Picture ColorMap(const datagen::SampleCity& city)
{
    using datagen::SampleCity;
    // One flag per grid cell, set up front so that each texel needs a lookup instead of a search
    // through the blocks. A block's row1 and col1 belong to it, hence the <= in both loops.
    std::vector<bool> lot(datagen::kGridEntries, false);
    for (const datagen::CityBlock& b : city.blocks)
        if (b.use == datagen::BlockUse::Buildings)
            for (int r = b.cells.row0; r <= b.cells.row1; ++r)
                for (int c = b.cells.col0; c <= b.cells.col1; ++c)
                    lot[SampleCity::Index(r, c)] = true;
    Picture p(kColorMapSide, kColorMapSide);
    for (std::uint32_t y = 0; y < kColorMapSide; ++y)
        for (std::uint32_t x = 0; x < kColorMapSide; ++x) {
            // Samples at texel centres with the world's origin in the middle of the picture: x = 0
            // lies half a texel inside the western edge, and x = 511 lies half a texel left of the
            // centre. The z axis is flipped, so the top row of the picture has the largest z.
            const float wx = (x + 0.5f) / kColorMapSide * SampleCity::kWorldSize - SampleCity::kWorldSize / 2;
            const float wz = SampleCity::kWorldSize / 2 - (y + 0.5f) / kColorMapSide * SampleCity::kWorldSize;
            // Keeps the cell inside the grid, since r and c index the lot flags and the city's
            // cells directly.
            const int r = std::clamp(SampleCity::RowOf(wz), 0, SampleCity::kCells - 1);
            const int c = std::clamp(SampleCity::ColumnOf(wx), 0, SampleCity::kCells - 1);
            // The same offset n, from -10 to 10, goes to all three channels, so it varies
            // brightness and hardly the hue.
            const float h = city.GroundHeight(wx, wz), n = Noise(x, y, 1) * 20.0f - 10.0f;
            const std::uint8_t kind = city.Kind(r, c);
            // The order decides overlaps. Height is tested first, so mud and the sand band, from
            // 0.5 below the water level to 0.8 above it, win over cells of kind 2 or more, and
            // those win over building lots.
            if (h < city.waterLevel - 0.5f)
                p.At(x, y) = Rgb(95 + n, 85 + n, 60 + n);
            else if (h < city.waterLevel + 0.8f)
                p.At(x, y) = Rgb(190 + n, 175 + n, 130 + n);
            else if (kind >= 2)
                p.At(x, y) = Rgb(110 + n, 110 + n, 105 + n);
            else if (lot[SampleCity::Index(r, c)])
                p.At(x, y) = Rgb(135 + n, 120 + n, 95 + n);
            else {
                // Grass turns drier with height: 0 up to 14, 1 from 44 on. At 29 it is 0.5, which
                // gives a red of 90 and a green of 127.5 before noise.
                const float dry = std::clamp((h - 14.0f) / 30.0f, 0.0f, 1.0f);
                p.At(x, y) = Rgb(60 + 60 * dry + n, 120 + 15 * dry + n, 45 + n);
            }
        }
    return p;
}

// Grey around 0.5, so the doubled modulation keeps the colour map's brightness on average.
Picture DetailMap()
{
    Picture p(kSurfaceSide, kSurfaceSide);
    for (std::uint32_t y = 0; y < kSurfaceSide; ++y)
        for (std::uint32_t x = 0; x < kSurfaceSide; ++x) {
            // Spans 108 to 148, a swing of 20 either way around 128.
            const float g = 128.0f + (Noise(x, y, 2) - 0.5f) * 40.0f;
            p.At(x, y) = Rgb(g, g, g);
        }
    return p;
}

// Unlike DetailMap this uses the full range from 0 to 255, with its own seed.
Picture Noise2D()
{
    Picture p(kSurfaceSide, kSurfaceSide);
    for (std::uint32_t y = 0; y < kSurfaceSide; ++y)
        for (std::uint32_t x = 0; x < kSurfaceSide; ++x) {
            const float g = Noise(x, y, 3) * 255.0f;
            p.At(x, y) = Rgb(g, g, g);
        }
    return p;
}

// Grey noise within 12 of the base, with blue raised by 3 for a cold tint. A base of 70 gives 58
// to 82.
Picture Asphalt(float base, std::uint32_t seed)
{
    Picture p(kSurfaceSide, kSurfaceSide);
    for (std::uint32_t y = 0; y < kSurfaceSide; ++y)
        for (std::uint32_t x = 0; x < kSurfaceSide; ++x) {
            const float g = base + (Noise(x, y, seed) - 0.5f) * 24.0f;
            p.At(x, y) = Rgb(g, g, g + 3.0f);
        }
    return p;
}

// Smooth patches of white and black that mix the two asphalt textures.
Picture RoadsAlpha()
{
    Picture p(kSurfaceSide, kSurfaceSide);
    for (std::uint32_t y = 0; y < kSurfaceSide; ++y)
        for (std::uint32_t x = 0; x < kSurfaceSide; ++x) {
            // The product of sine and cosine lies in -1..1, so t stays within 0..1.
            const float t = 0.5f + 0.5f * std::sin(x * 0.098f) * std::cos(y * 0.073f);
            p.At(x, y) = Rgb(t * 255, t * 255, t * 255);
        }
    return p;
}

// A white dash over half the texture's length, transparent elsewhere.
Picture Sectoring()
{
    // The transparent half keeps the dash's colour and changes only the alpha, so filtering across
    // the edge does not blend in a dark fringe.
    Picture p(kSurfaceSide / 2, kSurfaceSide / 2);
    for (std::uint32_t y = 0; y < p.height; ++y)
        for (std::uint32_t x = 0; x < p.width; ++x)
            p.At(x, y) = y < p.height / 2 ? Rgb(235, 235, 225, 230) : Rgb(235, 235, 225, 0);
    return p;
}

// Square slabs with darker joints.
Picture SideWalks()
{
    Picture p(kSurfaceSide, kSurfaceSide);
    for (std::uint32_t y = 0; y < kSurfaceSide; ++y)
        for (std::uint32_t x = 0; x < kSurfaceSide; ++x) {
            // Joints are 3 texels wide and repeat every 64, so the 128-texel side holds exactly
            // two slabs and the pattern continues across the texture's edge.
            const bool joint = x % 64 < 3 || y % 64 < 3;
            const float g = (joint ? 120.0f : 175.0f) + (Noise(x, y, 5) - 0.5f) * 16.0f;
            p.At(x, y) = Rgb(g, g, g - 6.0f);
        }
    return p;
}

// Brown dirt whose alpha says where it lies.
Picture StreetDirt()
{
    Picture p(kSurfaceSide, kSurfaceSide);
    for (std::uint32_t y = 0; y < kSurfaceSide; ++y)
        for (std::uint32_t x = 0; x < kSurfaceSide; ++x) {
            // Subtracting 0.3 before the clamp leaves separate patches with clear ground between
            // them. The peak is 0.7 * 255 = 178.5, and the noise below scales that by 0.5 to 1.
            const float a = std::max(0.0f, std::sin(x * 0.05f + 1.0f) * std::sin(y * 0.07f) - 0.3f) * 255.0f;
            p.At(x, y) = Rgb(90, 75, 55, a * (0.5f + Noise(x, y, 6) * 0.5f));
        }
    return p;
}

// One frame of a looping animation. The phase makes a full turn in 32 frames, so frame 31 is
// followed smoothly by frame 0; frame 8 is a quarter turn in. A different frame count needs the
// divisor here and the loop in AddLandscapeTextures changed together.
Picture WaterFrame(int frame)
{
    Picture p(kWaterSide, kWaterSide);
    const float phase = static_cast<float>(frame) / 32.0f * 6.2831853f;
    for (std::uint32_t y = 0; y < kWaterSide; ++y)
        for (std::uint32_t x = 0; x < kWaterSide; ++x) {
            const float w = std::sin(x * 0.196f + phase) * std::cos(y * 0.196f - phase);
            p.At(x, y) = Rgb(60 + 30 * w, 110 + 30 * w, 140 + 30 * w);
        }
    return p;
}

// DXT5 stores alpha along with colour, which the lane dashes and the dirt patches depend on.
bool AddDds(datagen::DataDirectoryWriter& out, const std::string& name, const Picture& p)
{
    return out.Add(datagen::Archive::Textures, name, datagen::WriteDds({p}, datagen::DdsFormat::DXT5, 0));
}

} // namespace

// Writes the colour map first, then the surface textures, then the water, and stops with false at
// the first entry that cannot be added. The colour map alone needs a city; the other pictures come
// from their formulas and seeds.
bool AddLandscapeTextures(datagen::DataDirectoryWriter& out)
{
    const datagen::SampleCity city;
    if (!out.Add(datagen::Archive::Textures, "Data/Landscape/LandscapeTex.jpg", datagen::WriteJpg(ColorMap(city))))
        return false;
    if (!AddBmpAndJpg(out, "Data/Landscape/Surfaces/DetailMap", DetailMap()) ||
        !AddBmpAndJpg(out, "Data/Landscape/Surfaces/Noise2D", Noise2D()) ||
        !AddBmpAndJpg(out, "Data/Landscape/Surfaces/Roads01", Asphalt(70.0f, 7)) ||
        !AddBmpAndJpg(out, "Data/Landscape/Surfaces/Roads02", Asphalt(95.0f, 8)) ||
        !AddBmpAndJpg(out, "Data/Landscape/RoadsAlpha", RoadsAlpha()) ||
        !AddBmpAndJpg(out, "Data/Landscape/Surfaces/SideWalks", SideWalks()) ||
        !AddDds(out, "Data/Landscape/Surfaces/Sectoring.dds", Sectoring()) ||
        !AddDds(out, "Data/Landscape/Surfaces/StreetDirt.dds", StreetDirt()))
        return false;
    // Frames count from 0 but file names from 1: WaterA01 to WaterA32.
    for (int frame = 0; frame < 32; ++frame) {
        char stem[64];
        std::snprintf(stem, sizeof stem, "Data/Landscape/Surfaces/WaterA%02d", frame + 1);
        if (!AddBmpAndJpg(out, stem, WaterFrame(frame)))
            return false;
    }
    return true;
}

} // namespace sample
