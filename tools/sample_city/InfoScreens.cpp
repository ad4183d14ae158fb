// The pictures of the advert screens and race boards: eight night-city backs and two titles for the race
// boards, eight posters for the adverts, and the two masks that frame every screen.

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

constexpr std::uint32_t kSize = 256;
constexpr const char* kBoldFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr const char* kCondensedFont = "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf";

struct Rgb {
    float r, g, b;
};

std::uint32_t Argb(float a, Rgb c)
{
    // Clamping comes first, because a value above 1 would spill into the next channel once
    // shifted. Adding a half rounds to nearest, so 0.5 becomes 128.
    auto q = [](float v) { return static_cast<std::uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return (q(a) << 24) | (q(c.r) << 16) | (q(c.g) << 8) | q(c.b);
}

Rgb Lerp(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// A fixed hash stands in for a random generator, so a given picture looks the same on each run.
// The order of arguments matters: Advert uses Hash(n, k) for x and Hash(k, n) for y. The shifts
// carry high bits down, which the remainders taken in RaceBack depend on.
std::uint32_t Hash(std::uint32_t a, std::uint32_t b)
{
    std::uint32_t h = a * 0x9E3779B1u ^ (b * 0x85EBCA77u + 0x165667B1u);
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 13;
    return h;
}

// Dropping 8 bits leaves 24, which a float holds exactly, so the result stays below 1; a full
// 32-bit value could round up to 1.
float Unit(std::uint32_t h) { return static_cast<float>(h >> 8) / 16777216.0f; }

void Disc(Picture* p, float cx, float cy, float radius, std::uint32_t colour)
{
    for (std::uint32_t y = 0; y < p->height; ++y)
        for (std::uint32_t x = 0; x < p->width; ++x) {
            // Cover is full from one texel inside the radius and zero at the radius itself, so the
            // soft edge lies wholly within the disc.
            const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
            datagen::BlendTexel(p, static_cast<int>(x), static_cast<int>(y), colour, std::clamp(radius - d, 0.0f, 1.0f));
        }
}

void Band(Picture* p, float y0, float y1, std::uint32_t colour)
{
    for (std::uint32_t y = 0; y < p->height; ++y) {
        // This is the share of the row that lies between y0 and y1. With y0 = 96.25, row 96 gets
        // 0.75 and row 95 gets none.
        const float c = std::clamp(std::min(y + 1.0f - y0, y1 - y), 0.0f, 1.0f);
        for (std::uint32_t x = 0; x < p->width; ++x)
            datagen::BlendTexel(p, static_cast<int>(x), static_cast<int>(y), colour, c);
    }
}

// Centred text, shrunk to fit the width.
void Caption(Picture* p, const datagen::PictureText& font, const char* text, float centreY, float height,
             std::uint32_t colour, std::uint32_t shadow, int shiftX = 0)
{
    const float maxWidth = p->width * 0.92f;
    // The height drops in steps of 2 until the text fits 92 percent of the width, about 235 texels
    // here. It stops at 8, where text that is still too wide is drawn anyway.
    float h = height;
    while (h > 8.0f && font.Width(text, h) > maxWidth)
        h -= 2.0f;
    const float w = font.Width(text, h);
    // The shift is added after centring and does not affect the fitted height, so shifted copies
    // match the unshifted words in size.
    const float x = (p->width - w) * 0.5f + static_cast<float>(shiftX), y = centreY - h * 0.55f;
    // A shadow of 0 means none; RaceTitle's glow copies rely on this.
    if (shadow)
        font.Draw(p, x + 3.0f, y + 3.0f, text, h, shadow);
    font.Draw(p, x, y, text, h, colour);
}

// A night street for the race boards: a sky gradient, skyline blocks with lit windows, speed streaks.
Picture RaceBack(int n)
{
    const Rgb skies[] = {{0.05f, 0.05f, 0.2f}, {0.25f, 0.05f, 0.2f}, {0.02f, 0.15f, 0.25f}, {0.3f, 0.12f, 0.02f}};
    // Eight boards share four skies, so n = 0 and n = 4 have the same gradient, but n also enters
    // the hashes below and gives them different skylines.
    const Rgb top = skies[n % 4], bottom = Lerp(top, {0.9f, 0.5f, 0.2f}, 0.5f);
    Picture p(kSize, kSize);
    for (std::uint32_t y = 0; y < kSize; ++y)
        for (std::uint32_t x = 0; x < kSize; ++x)
            p.At(x, y) = Argb(1.0f, Lerp(top, bottom, static_cast<float>(y) / kSize));
    // Skyline.
    for (std::uint32_t x = 0; x < kSize;) {
        // Blocks are 14 to 43 texels wide and 60 to 179 tall, standing on the bottom edge with two
        // columns of sky between them. The last one is cut at the picture's side.
        const std::uint32_t w = 14 + Hash(n, x) % 30, h = 60 + Hash(x, n + 7) % 120;
        for (std::uint32_t yy = kSize - h; yy < kSize; ++yy)
            for (std::uint32_t xx = x; xx < std::min(kSize, x + w); ++xx) {
                // Windows take columns 2 to 4 of each six, counted from the block's left side, and
                // rows 3 to 5 of each eight.
                const bool window = (xx - x) % 6 >= 2 && (xx - x) % 6 < 5 && yy % 8 >= 3 && yy % 8 < 6 &&
                                    Unit(Hash(xx / 6 + x * 31, yy / 8 + n)) < 0.45f;
                p.At(xx, yy) = window ? Argb(1.0f, {1.0f, 0.85f, 0.45f}) : Argb(1.0f, {0.04f, 0.04f, 0.07f});
            }
        x += w + 2;
    }
    // Light streaks of passing cars.
    for (int s = 0; s < 6; ++s) {
        // Streaks start between rows 150 and 250, so two rows to either side still fit the
        // picture. They fade to a third at their outer rows and brighten from left to right.
        const float y = 150.0f + Unit(Hash(n, 100 + s)) * 100.0f;
        const Rgb c = s % 2 ? Rgb{1.0f, 0.2f, 0.1f} : Rgb{1.0f, 0.95f, 0.8f};
        for (std::uint32_t x = 0; x < kSize; ++x)
            for (int dy = -2; dy <= 2; ++dy)
                datagen::BlendTexel(&p, static_cast<int>(x), static_cast<int>(y) + dy, Argb(1.0f, c),
                                    (1.0f - std::abs(dy) / 3.0f) * (0.3f + 0.7f * x / kSize));
    }
    return p;
}

struct Poster {
    const char* headline;
    const char* line;
    // The background runs from the first colour to the second; ink serves the words and, at low
    // alpha, the discs behind them.
    Rgb from, to, ink;
};

constexpr Poster kPosters[8] = {
    {"COLA", "ice cold", {0.8f, 0.05f, 0.05f}, {0.35f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}},
    {"TURBO OIL", "for engines that race", {0.05f, 0.1f, 0.3f}, {0.0f, 0.5f, 0.8f}, {1.0f, 0.85f, 0.1f}},
    {"PIZZA", "hot in 20 minutes", {1.0f, 0.7f, 0.1f}, {0.9f, 0.3f, 0.0f}, {0.25f, 0.05f, 0.0f}},
    {"CITY BANK", "your money, safe", {0.0f, 0.35f, 0.2f}, {0.0f, 0.12f, 0.08f}, {0.95f, 0.95f, 0.8f}},
    {"RADIO 101", "all night long", {0.35f, 0.0f, 0.5f}, {0.9f, 0.1f, 0.6f}, {1.0f, 1.0f, 1.0f}},
    {"TYRES", "grip every corner", {0.15f, 0.15f, 0.15f}, {0.45f, 0.45f, 0.45f}, {1.0f, 0.8f, 0.0f}},
    {"CINEMA", "new films every week", {0.05f, 0.05f, 0.05f}, {0.4f, 0.05f, 0.1f}, {1.0f, 0.9f, 0.6f}},
    {"AUTO PARTS", "open seven days", {0.9f, 0.9f, 0.95f}, {0.6f, 0.7f, 0.85f}, {0.1f, 0.15f, 0.4f}},
};

Picture Advert(int n, const datagen::PictureText& bold, const datagen::PictureText& condensed)
{
    // n must be 0 to 7, as the index is not checked; AddInfoScreenPictures passes its counter less
    // one.
    const Poster& poster = kPosters[n];
    Picture p(kSize, kSize);
    for (std::uint32_t y = 0; y < kSize; ++y)
        for (std::uint32_t x = 0; x < kSize; ++x) {
            const float t = (static_cast<float>(x) + static_cast<float>(y)) / (2.0f * kSize);
            p.At(x, y) = Argb(1.0f, Lerp(poster.from, poster.to, t));
        }
    // Shapes: rings and a band behind the words.
    const std::uint32_t accent = Argb(0.35f, poster.ink);
    for (int k = 0; k < 3; ++k)
        Disc(&p, 40.0f + Unit(Hash(n, k)) * 176.0f, 40.0f + Unit(Hash(k, n)) * 176.0f, 24.0f + 12.0f * k, accent);
    // The dark band covers the discs but goes under the words. Its rows 96 to 160 are centred on
    // the headline at 128.
    Band(&p, 96.0f, 160.0f, Argb(0.45f, {0.0f, 0.0f, 0.0f}));
    const std::uint32_t ink = Argb(1.0f, poster.ink), shadow = Argb(0.6f, {0.0f, 0.0f, 0.0f});
    Caption(&p, bold, poster.headline, 128.0f, 64.0f, ink, shadow);
    Caption(&p, condensed, poster.line, 200.0f, 26.0f, ink, shadow);
    return p;
}

// A race board's title over the backs: transparent but for the lettering and its glow.
Picture RaceTitle(int kind, const datagen::PictureText& bold)
{
    Picture p(kSize, kSize, 0x00000000u);
    const char* words[2][2] = {{"STREET", "RACE"}, {"TIME", "TRIAL"}};
    const Rgb glow = kind == 0 ? Rgb{1.0f, 0.35f, 0.0f} : Rgb{0.1f, 0.6f, 1.0f};
    for (int line = 0; line < 2; ++line) {
        // The two words are centred at rows 80 and 170. Five shifts across by five down make 25
        // faint copies, densest close to the letters.
        const float y = 80.0f + line * 90.0f;
        // A soft glow: the words smeared around their place, faintly, then the words on top.
        for (int dx = -6; dx <= 6; dx += 3)
            for (int dy = -6; dy <= 6; dy += 3)
                Caption(&p, bold, words[kind][line], y + dy, 84.0f, Argb(0.1f, glow), 0u, dx);
        Caption(&p, bold, words[kind][line], y, 84.0f, Argb(1.0f, {1.0f, 0.95f, 0.85f}), Argb(0.8f, glow));
    }
    return p;
}

// The mask over a whole screen: clear in the middle, darkening to a frame at the edges, with faint scan
// lines; the game draws it black, so only its alpha matters. wide: for the 2:1 screens.
Picture Hider(bool wide)
{
    Picture p(kSize, kSize, 0);
    const float ax = wide ? 2.0f : 1.0f, ay = wide ? 1.0f : 2.0f;
    for (std::uint32_t y = 0; y < kSize; ++y)
        for (std::uint32_t x = 0; x < kSize; ++x) {
            // Distance to the nearest edge in the screen's own proportions.
            const float u = (x + 0.5f) / kSize, v = (y + 0.5f) / kSize;
            // Distances are in units of the screen's short side, so the frame looks equally thick
            // all round. On a wide screen the 0.015 limit takes two columns but four rows, which
            // match once the picture is stretched to 2:1.
            const float edge = std::min({u * ax, (1 - u) * ax, v * ay, (1 - v) * ay});
            float a = std::clamp(1.0f - edge / 0.12f, 0.0f, 1.0f);
            // Squaring keeps the darkness near the rim: halfway through the fade, at 0.06, alpha
            // is 0.25 * 0.85 = 0.21.
            a = a * a * 0.85f;
            if (edge < 0.015f)
                a = 1.0f; // the frame
            // Lines follow every fourth row on wide screens and every fourth column on tall ones.
            // Taking the maximum keeps them from lightening the darker border.
            if ((wide ? y : x) % 4 == 0)
                a = std::max(a, 0.18f);
            p.At(x, y) = Argb(a, {0.0f, 0.0f, 0.0f});
        }
    return p;
}

} // namespace

bool AddInfoScreenPictures(datagen::DataDirectoryWriter& out)
{
    datagen::PictureText bold, condensed;
    // Both faces are loaded before anything is added, so a missing font leaves the output
    // untouched by this function.
    if (!bold.Load(kBoldFont) || !condensed.Load(kCondensedFont)) {
        std::fprintf(stderr, "cannot read the fonts under /usr/share/fonts/truetype/dejavu\n");
        return false;
    }
    const std::string folder = "Data/Interface/InfoScreen/";
    char name[64];
    for (int n = 1; n <= 8; ++n) {
        // File numbers start at 01 while RaceBack and Advert count from 0. The name has no
        // extension because AddBmpAndJpg takes one name for both formats.
        std::snprintf(name, sizeof name, "Back%02d", n);
        if (!AddBmpAndJpg(out, folder + name, RaceBack(n - 1)))
            return false;
        std::snprintf(name, sizeof name, "Reklams/Scr%02d", n);
        if (!AddBmpAndJpg(out, folder + name, Advert(n - 1, bold, condensed)))
            return false;
    }
    using datagen::DdsFormat;
    return out.Add(datagen::Archive::Textures, folder + "RaceTitle0.dds",
                   datagen::WriteDds({RaceTitle(0, bold)}, DdsFormat::A8R8G8B8, 1)) &&
           out.Add(datagen::Archive::Textures, folder + "RaceTitle1.dds",
                   datagen::WriteDds({RaceTitle(1, bold)}, DdsFormat::A8R8G8B8, 1)) &&
           out.Add(datagen::Archive::Textures, folder + "BackHider2x1.dds",
                   datagen::WriteDds({Hider(true)}, DdsFormat::A8R8G8B8, 1)) &&
           out.Add(datagen::Archive::Textures, folder + "BackHider1x2.dds",
                   datagen::WriteDds({Hider(false)}, DdsFormat::A8R8G8B8, 1));
}

} // namespace sample
