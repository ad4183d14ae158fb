// The textures the object descriptions name: every description already added is read for its texture
// names, and each one no other step has written is painted by the painter of its material, found from the
// file's stem ("Wall02.dds" is a "Wall"). A name with no painter stops the generator, so a new description
// cannot go out with a texture missing.

#include "tools/sample_city/SampleContent.h"
#include "tools/sample_city/TexelHash.h"

#include "tools/writers/DescriptionFileWriter.h"
#include "tools/writers/ImageWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>

namespace sample {

namespace {

using datagen::Picture;

constexpr std::uint32_t kSize = 128;

struct Rgb {
    float r, g, b;
};

std::uint32_t Texel(Rgb c, float shade = 1.0f)
{
    const auto byte = [&](float v) { return static_cast<std::uint32_t>(std::clamp(v * shade, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return 0xFF000000u | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

// Fine grain in -0.5..0.5, for surfaces that should not look flat.
float Grain(std::uint32_t x, std::uint32_t y, std::uint32_t seed) { return TexelUnit(x, y, seed) - 0.5f; }

// 0 at whole numbers, 1 halfway between: a diagonal sheen without a seam where it repeats.
float Triangle(float t) { return 1.0f - std::abs(2.0f * (t - std::floor(t)) - 1.0f); }

Rgb Lerp(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// Courses of bricks, every other course shifted by half a brick, in grey mortar.
Picture Brick(std::uint32_t seed)
{
    Picture p(kSize, kSize);
    constexpr std::uint32_t kCourse = 8, kBrick = 16;
    for (std::uint32_t y = 0; y < kSize; ++y)
        for (std::uint32_t x = 0; x < kSize; ++x) {
            const std::uint32_t course = y / kCourse, shifted = x + (course % 2) * kBrick / 2;
            const bool mortar = y % kCourse == 0 || shifted % kBrick == 0;
            const float tone = 0.8f + 0.3f * TexelUnit(shifted / kBrick, course, seed) + 0.1f * Grain(x, y, seed);
            p.At(x, y) = mortar ? Texel({0.62f, 0.6f, 0.56f}, 0.95f + 0.1f * Grain(x, y, seed))
                                : Texel({0.6f, 0.26f, 0.18f}, tone);
        }
    return p;
}

// Smooth rendered wall with faint blotches; the variants differ in tint.
Picture Plaster(std::uint32_t seed)
{
    static constexpr Rgb kTints[] = {{0.88f, 0.82f, 0.68f}, {0.8f, 0.84f, 0.78f}, {0.9f, 0.76f, 0.66f}};
    const Rgb tint = kTints[seed % 3];
    Picture p(kSize, kSize);
    for (std::uint32_t y = 0; y < kSize; ++y)
        for (std::uint32_t x = 0; x < kSize; ++x) {
            const float blotch = TexelUnit(x / 16, y / 16, seed) * 0.06f + TexelUnit(x / 4, y / 4, seed + 1) * 0.04f;
            p.At(x, y) = Texel(tint, 0.92f + blotch + 0.06f * Grain(x, y, seed));
        }
    return p;
}

// A regular grid of windows, four by four; lit ones glow warm, the rest are dark panes or wall.
struct WindowGrid {
    static constexpr std::uint32_t kCell = kSize / 4;
    static bool InPane(std::uint32_t x, std::uint32_t y)
    {
        const std::uint32_t cx = x % kCell, cy = y % kCell;
        return cx >= 6 && cx < kCell - 6 && cy >= 8 && cy < kCell - 6;
    }
    static bool Lit(std::uint32_t x, std::uint32_t y, std::uint32_t seed)
    {
        return TexelUnit(x / kCell, y / kCell, seed) < 0.4f;
    }
};

// Concrete panels of a block of flats with its window grid in dark glass.
Picture Facade(std::uint32_t seed)
{
    Picture p(kSize, kSize);
    const Rgb concrete = Lerp({0.7f, 0.68f, 0.64f}, {0.62f, 0.6f, 0.6f}, TexelUnit(seed, 0, 3));
    for (std::uint32_t y = 0; y < kSize; ++y)
        for (std::uint32_t x = 0; x < kSize; ++x) {
            const bool seam = x % WindowGrid::kCell == 0 || y % WindowGrid::kCell == 0;
            if (WindowGrid::InPane(x, y))
                p.At(x, y) = Texel({0.16f, 0.2f, 0.26f}, 0.9f + 0.3f * static_cast<float>(kSize - y % 32) / kSize);
            else
                p.At(x, y) = Texel(concrete, (seam ? 0.8f : 1.0f) + 0.08f * Grain(x, y, seed));
        }
    return p;
}

// The night light map of the same grid: black wall, some windows lit in warm light.
Picture LitWindows(std::uint32_t seed)
{
    Picture p(kSize, kSize);
    for (std::uint32_t y = 0; y < kSize; ++y)
        for (std::uint32_t x = 0; x < kSize; ++x)
            if (WindowGrid::InPane(x, y) && WindowGrid::Lit(x, y, seed))
                p.At(x, y) = Texel({1.0f, 0.9f, 0.7f}, 0.75f + 0.25f * TexelUnit(x / WindowGrid::kCell, y / WindowGrid::kCell, seed + 5));
    return p;
}

// A curtain wall: blue-grey panes between dark mullions, a reflection sheen, a few lit offices.
Picture Glass(std::uint32_t seed)
{
    Picture p(kSize, kSize);
    constexpr std::uint32_t kPane = 16;
    for (std::uint32_t y = 0; y < kSize; ++y)
        for (std::uint32_t x = 0; x < kSize; ++x) {
            const bool mullion = x % kPane < 2 || y % kPane < 2;
            const float sheen = 0.15f * Triangle(static_cast<float>(x + y) / kSize);
            const bool lit = TexelUnit(x / kPane, y / kPane, seed) < 0.15f;
            p.At(x, y) = mullion ? Texel({0.18f, 0.2f, 0.22f})
                         : lit   ? Texel({0.95f, 0.88f, 0.65f}, 0.9f)
                                 : Texel({0.3f + sheen, 0.42f + sheen, 0.55f + sheen});
        }
    return p;
}

// Glowing tubes on black: two rows of bright strokes with a soft halo.
Picture Neon(std::uint32_t seed)
{
    Picture p(kSize, kSize);
    static constexpr Rgb kColours[] = {{1.0f, 0.2f, 0.7f}, {0.2f, 0.9f, 1.0f}};
    for (std::uint32_t row = 0; row < 2; ++row) {
        const Rgb colour = kColours[row];
        const std::uint32_t top = 20 + row * 56;
        for (std::uint32_t letter = 0; letter < 8; ++letter) {
            const std::uint32_t x0 = 8 + letter * 14, shape = TexelHash(letter, row, seed);
            for (std::uint32_t y = top - 4; y < top + 36; ++y)
                for (std::uint32_t x = x0 - 4; x < x0 + 14; ++x) {
                    // Distance to the nearest of the letter's strokes: left, right, top, middle, bottom.
                    const float fx = static_cast<float>(x) - x0, fy = static_cast<float>(y) - top;
                    float d = 99.0f;
                    if (shape & 1) d = std::min(d, std::abs(fx) + std::max(0.0f, std::abs(fy - 16) - 16));
                    if (shape & 2) d = std::min(d, std::abs(fx - 10) + std::max(0.0f, std::abs(fy - 16) - 16));
                    if (shape & 4) d = std::min(d, std::abs(fy) + std::max(0.0f, std::abs(fx - 5) - 5));
                    if (shape & 8) d = std::min(d, std::abs(fy - 16) + std::max(0.0f, std::abs(fx - 5) - 5));
                    if (shape & 16 || !(shape & 31)) d = std::min(d, std::abs(fy - 32) + std::max(0.0f, std::abs(fx - 5) - 5));
                    const float glow = d < 1.0f ? 1.0f : std::exp(-(d - 1.0f) * 0.7f);
                    const std::uint32_t old = p.At(x, y);
                    const std::uint32_t now = Texel(colour, glow);
                    p.At(x, y) = 0xFF000000u | std::max(old & 0xFF0000u, now & 0xFF0000u) |
                                 std::max(old & 0xFF00u, now & 0xFF00u) | std::max(old & 0xFFu, now & 0xFFu);
                }
        }
    }
    return p;
}

// Horizontal planks with dark joints and running grain.
Picture Wood(std::uint32_t seed)
{
    Picture p(kSize, kSize);
    constexpr std::uint32_t kPlank = 16;
    for (std::uint32_t y = 0; y < kSize; ++y)
        for (std::uint32_t x = 0; x < kSize; ++x) {
            const std::uint32_t plank = y / kPlank;
            const float grain = std::sin(static_cast<float>(x) * 0.12f + static_cast<float>(y % kPlank) * 0.9f +
                                         TexelUnit(plank, 0, seed) * 6.0f);
            const float tone = 0.85f + 0.15f * TexelUnit(plank, 1, seed) + 0.08f * grain + 0.05f * Grain(x, y, seed);
            p.At(x, y) = y % kPlank == 0 ? Texel({0.2f, 0.12f, 0.06f}) : Texel({0.58f, 0.38f, 0.2f}, tone);
        }
    return p;
}

// Boards of a crate inside a frame, with a diagonal brace; the variants differ in the wood's tone.
Picture Crate(std::uint32_t seed)
{
    Picture p(kSize, kSize);
    const Rgb wood = Lerp({0.7f, 0.52f, 0.3f}, {0.55f, 0.4f, 0.24f}, static_cast<float>(seed % 2));
    for (std::uint32_t y = 0; y < kSize; ++y)
        for (std::uint32_t x = 0; x < kSize; ++x) {
            const bool frame = x < 12 || x >= kSize - 12 || y < 12 || y >= kSize - 12;
            const bool brace = std::abs(static_cast<int>(x) - static_cast<int>(y)) < 9;
            const bool joint = !frame && !brace && y % 26 == 12;
            const float tone = (frame || brace ? 1.08f : 0.95f) + 0.06f * Grain(x, y, seed) +
                               0.05f * std::sin(static_cast<float>(frame ? y : x) * 0.3f);
            p.At(x, y) = joint ? Texel({0.2f, 0.14f, 0.08f}) : Texel(wood, tone);
        }
    return p;
}

// Brushed steel: fine streaks along x.
Picture Metal(std::uint32_t seed)
{
    Picture p(kSize, kSize);
    for (std::uint32_t y = 0; y < kSize; ++y) {
        const float streak = 0.08f * Grain(0, y, seed) + 0.04f * Grain(1, y / 4, seed);
        for (std::uint32_t x = 0; x < kSize; ++x)
            p.At(x, y) = Texel({0.56f, 0.58f, 0.6f}, 1.0f + streak + 0.03f * Grain(x / 8, y, seed));
    }
    return p;
}

// Polished chrome: a bright band fading to dark, as a reflection of sky over ground.
Picture Chrome(std::uint32_t seed)
{
    Picture p(kSize, kSize);
    for (std::uint32_t y = 0; y < kSize; ++y) {
        const float t = static_cast<float>(y) / kSize;
        const float shade = t < 0.45f ? 0.75f + 0.5f * t : 0.45f - 0.3f * (t - 0.45f);
        for (std::uint32_t x = 0; x < kSize; ++x)
            p.At(x, y) = Texel({0.86f, 0.9f, 0.96f}, shade + 0.02f * Grain(x, y, seed));
    }
    return p;
}

// Painted sheet metal with rolled ribs across it and some wear: oil drums and bins.
Picture PaintedMetal(std::uint32_t seed)
{
    static constexpr Rgb kPaints[] = {{0.15f, 0.3f, 0.55f}, {0.2f, 0.42f, 0.22f}, {0.6f, 0.18f, 0.12f}};
    const Rgb paint = kPaints[seed % 3];
    Picture p(kSize, kSize);
    for (std::uint32_t y = 0; y < kSize; ++y)
        for (std::uint32_t x = 0; x < kSize; ++x) {
            const float rib = std::abs(static_cast<float>(y % 42) - 21.0f) < 2.0f ? 0.7f : 1.0f;
            const bool worn = TexelUnit(x / 3, y / 3, seed + 9) > 0.97f;
            p.At(x, y) = worn ? Texel({0.45f, 0.35f, 0.28f}) : Texel(paint, rib + 0.06f * Grain(x, y, seed));
        }
    return p;
}

// A roller door of horizontal slats in a concrete surround.
Picture GarageDoor(std::uint32_t seed)
{
    Picture p(kSize, kSize);
    for (std::uint32_t y = 0; y < kSize; ++y)
        for (std::uint32_t x = 0; x < kSize; ++x) {
            const bool surround = x < 14 || x >= kSize - 14 || y < 18;
            const float slat = 0.88f + 0.12f * std::sin(static_cast<float>(y % 8) * 0.8f);
            p.At(x, y) = surround ? Texel({0.66f, 0.64f, 0.6f}, 0.95f + 0.08f * Grain(x, y, seed))
                                  : Texel({0.62f, 0.64f, 0.66f}, slat + 0.02f * Grain(x, y, seed));
        }
    return p;
}

// Tall shop windows in slim frames over a lit, pale interior; a dark fascia above.
Picture Showroom(std::uint32_t seed)
{
    Picture p(kSize, kSize);
    constexpr std::uint32_t kPane = 32;
    for (std::uint32_t y = 0; y < kSize; ++y)
        for (std::uint32_t x = 0; x < kSize; ++x) {
            const bool fascia = y < 24, frame = x % kPane < 3 || y % 52 < 2;
            const float reflection = 0.2f * Triangle(static_cast<float>(2 * x + kSize - y) / kSize);
            p.At(x, y) = fascia  ? Texel({0.14f, 0.18f, 0.3f}, 1.0f + 0.05f * Grain(x, y, seed))
                         : frame ? Texel({0.75f, 0.76f, 0.78f})
                                 : Texel({0.62f + reflection, 0.72f + reflection, 0.8f + reflection});
        }
    return p;
}

// A jump ramp's deck: broad diagonal bands of yellow and black, worn grey in the wheel tracks.
Picture RampDeck(std::uint32_t seed)
{
    Picture p(kSize, kSize);
    for (std::uint32_t y = 0; y < kSize; ++y)
        for (std::uint32_t x = 0; x < kSize; ++x) {
            const bool yellow = (x + y) / 32 % 2 == 0;
            const float wear = 0.12f * Triangle(static_cast<float>(x) / 64.0f) + 0.08f * Grain(x, y, seed);
            const Rgb band = yellow ? Rgb{0.95f, 0.75f, 0.1f} : Rgb{0.12f, 0.12f, 0.12f};
            p.At(x, y) = Texel(Lerp(band, {0.5f, 0.5f, 0.48f}, std::clamp(wear, 0.0f, 1.0f)));
        }
    return p;
}

using Painter = Picture (*)(std::uint32_t seed);

struct Material {
    const char* stem; // the file name without its folder, its number and its extension
    Painter paint;
};

constexpr Material kMaterials[] = {
    {"Wall", &Facade},       {"Windows", &LitWindows}, {"Glass", &Glass},       {"Neon", &Neon},
    {"Plaster", &Plaster},   {"Brick", &Brick},        {"Wood", &Wood},         {"Crate", &Crate},
    {"Metal", &Metal},       {"Rim", &Chrome},         {"Barrel", &PaintedMetal}, {"Can", &PaintedMetal},
    {"Garage", &GarageDoor}, {"Showroom", &Showroom},   {"Ramp", &RampDeck},
};

std::string_view Stem(std::string_view name)
{
    name.remove_prefix(name.rfind('/') == std::string_view::npos ? 0 : name.rfind('/') + 1);
    name = name.substr(0, name.find('.'));
    while (!name.empty() && name.back() >= '0' && name.back() <= '9')
        name.remove_suffix(1);
    return name;
}

std::uint32_t NameSeed(std::string_view name)
{
    std::uint32_t h = 2166136261u;
    for (char c : name)
        h = (h ^ static_cast<std::uint8_t>(c)) * 16777619u;
    return h;
}

bool Ends(std::string_view name, std::string_view end)
{
    return name.size() >= end.size() && name.substr(name.size() - end.size()) == end;
}

// In the format its name asks for; ".bmp" names also as ".jpg", which the default settings read instead.
bool AddPainted(datagen::DataDirectoryWriter& out, const std::string& name, const Picture& p)
{
    if (Ends(name, ".dds"))
        return out.Add(datagen::Archive::Textures, name, datagen::WriteDds({p}, datagen::DdsFormat::DXT1, 0));
    if (Ends(name, ".jpg"))
        return out.Add(datagen::Archive::Textures, name, datagen::WriteJpg(p));
    if (Ends(name, ".bmp")) {
        const std::string twin = name.substr(0, name.size() - 4) + ".jpg";
        return out.Add(datagen::Archive::Textures, name, datagen::WriteBmp(p)) &&
               out.Add(datagen::Archive::Textures, twin, datagen::WriteJpg(p));
    }
    std::fprintf(stderr, "%s: no image format for this name\n", name.c_str());
    return false;
}

} // namespace

bool AddObjectTextures(datagen::DataDirectoryWriter& out)
{
    std::set<std::string> written;
    for (const datagen::ArchiveFile& f : out.Files(datagen::Archive::Textures))
        written.insert(f.name);
    std::vector<std::string> wanted;
    for (const datagen::ArchiveFile& f : out.Files(datagen::Archive::Objects))
        if (Ends(f.name, ".obj"))
            for (std::string& name : datagen::DescriptionTextureNames(
                     std::string_view(reinterpret_cast<const char*>(f.bytes.data()), f.bytes.size())))
                if (written.insert(name).second)
                    wanted.push_back(std::move(name));
    for (const std::string& name : wanted) {
        if (name.rfind("INFOSCREEN", 0) == 0)
            continue; // an advert screen draws a render target, not a file
        const std::string_view stem = Stem(name);
        const auto* material = std::find_if(std::begin(kMaterials), std::end(kMaterials),
                                            [&](const Material& m) { return stem == m.stem; });
        if (material == std::end(kMaterials)) {
            std::fprintf(stderr, "%s: no painter for a \"%.*s\" texture\n", name.c_str(),
                         static_cast<int>(stem.size()), stem.data());
            return false;
        }
        if (!AddPainted(out, name, material->paint(NameSeed(name))))
            return false;
    }
    return true;
}

} // namespace sample
