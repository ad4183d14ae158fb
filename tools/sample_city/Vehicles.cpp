// The cars: eight models and two police versions, each with its wheels, tuning, skins and deformation file.

#include "tools/sample_city/SampleContent.h"
#include "tools/writers/ImageWriter.h"
#include "tools/writers/VehicleModelWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace sample {

namespace {

datagen::VehicleModelSpec Car(int number, const char* name)
{
    datagen::VehicleModelSpec s;
    char folder[32];
    std::snprintf(folder, sizeof folder, "Data/Vehicles/%02d/", number);
    s.folder = folder;
    s.name = name;
    s.skins = {s.folder + "Skin1.dds", s.folder + "Skin2.dds", s.folder + "Skin3.dds"};
    s.engineSound = number % 8;
    return s;
}

datagen::VehicleModelSpec PoliceVersion(datagen::VehicleModelSpec s)
{
    s.file = "Police";
    s.name += " Police";
    s.lightBar = true;
    s.maxEngineForce += 600.0f;
    s.colourRange1 = 250; // police paint is grey: white body
    s.colourRange2 = 30;  // and dark trim
    s.skins = {s.folder + "PoliceSkin1.dds", s.folder + "PoliceSkin2.dds"};
    return s;
}

std::vector<datagen::VehicleModelSpec> SampleCars()
{
    std::vector<datagen::VehicleModelSpec> cars;
    {   // a compact hatchback, front drive
        auto s = Car(1, "Sparrow");
        s.length = 3.8f; s.width = 1.7f; s.height = 1.45f; s.wheelBase = 2.4f; s.wheelRadius = 0.32f;
        s.mass = 950; s.maxEngineForce = 2300; s.acceleration = 1.1f; s.steeringSpeed = 1.7f;
        s.frontDrive = 1; s.rearDrive = 0; s.frontGrip = 1.6f; s.rearGrip = 1.6f;
        s.cabinFront = 0.35f; s.cabinRear = -0.85f; s.bootHeight = 0.9f; // a short bonnet, a hatch at the back
        cars.push_back(s);
    }
    {   // the family saloon the player starts with
        auto s = Car(2, "Meridian");
        s.cabinFront = 0.25f; s.cabinRear = -0.5f;
        cars.push_back(s);
    }
    {   // a large saloon, also the police car
        auto s = Car(3, "Regent");
        s.length = 4.9f; s.width = 1.85f; s.wheelBase = 2.9f; s.mass = 1500; s.maxEngineForce = 3400;
        s.acceleration = 0.95f; s.steeringSpeed = 1.35f; s.suspensionStiffness = 38; s.rollFront = s.rollRear = 0.08f;
        s.cabinFront = 0.22f; s.cabinRear = -0.48f; s.bonnetDrop = 0.04f;
        cars.push_back(s);
    }
    {   // a sports coupe
        auto s = Car(4, "Falcon GT");
        s.length = 4.3f; s.width = 1.85f; s.height = 1.2f; s.wheelBase = 2.55f; s.wheelRadius = 0.33f;
        s.mass = 1250; s.maxEngineForce = 4200; s.acceleration = 1.3f; s.steeringSpeed = 1.6f;
        s.frontGrip = 1.9f; s.rearGrip = 1.8f; s.suspensionStiffness = 55; s.suspensionDamping = 4;
        s.rollFront = s.rollRear = 0.05f;
        s.cabinFront = 0.05f; s.cabinRear = -0.6f; s.bootHeight = 0.95f; s.bonnetDrop = 0.12f; // a long bonnet
        cars.push_back(s);
    }
    {   // an estate car
        auto s = Car(5, "Voyager");
        s.length = 4.7f; s.height = 1.5f; s.wheelBase = 2.8f; s.mass = 1400; s.maxEngineForce = 3000;
        s.acceleration = 0.9f; s.steeringSpeed = 1.4f;
        s.cabinFront = 0.3f; s.cabinRear = -0.92f; // the roof runs to the tail
        cars.push_back(s);
    }
    {   // a pickup, rear drive on big wheels
        auto s = Car(6, "Ranchero");
        s.length = 5.0f; s.width = 1.9f; s.height = 1.7f; s.wheelBase = 3.0f; s.wheelRadius = 0.4f;
        s.mass = 1800; s.maxEngineForce = 3800; s.acceleration = 0.85f; s.steeringSpeed = 1.3f;
        s.suspensionStiffness = 35; s.rollFront = s.rollRear = 0.12f;
        s.cabinFront = 0.3f; s.cabinRear = -0.15f; s.bootHeight = 0.35f; // a short cab and an open bed
        s.mudFlaps = true;
        cars.push_back(s);
    }
    {   // a delivery van, front drive
        auto s = Car(7, "Porter");
        s.length = 4.8f; s.width = 1.9f; s.height = 1.9f; s.wheelBase = 2.9f; s.wheelRadius = 0.36f;
        s.mass = 1700; s.maxEngineForce = 2900; s.acceleration = 0.8f; s.steeringSpeed = 1.25f;
        s.frontDrive = 1; s.rearDrive = 0; s.suspensionStiffness = 36; s.rollFront = s.rollRear = 0.15f;
        s.cabinFront = 0.6f; s.cabinRear = -0.97f; s.bonnetDrop = 0.0f; // a box on a stub nose
        cars.push_back(s);
    }
    {   // a four-wheel-drive roadster
        auto s = Car(8, "Tempest");
        s.length = 4.1f; s.width = 1.8f; s.height = 1.15f; s.wheelBase = 2.45f; s.wheelRadius = 0.33f;
        s.mass = 1150; s.maxEngineForce = 4600; s.acceleration = 1.4f; s.steeringSpeed = 1.7f;
        s.frontDrive = 1; s.rearDrive = 1; s.frontGrip = 2.0f; s.rearGrip = 2.0f; s.suspensionStiffness = 60;
        s.suspensionDamping = 4.5f; s.rollFront = s.rollRear = 0.05f;
        s.cabinFront = 0.0f; s.cabinRear = -0.42f; s.bootHeight = 0.9f; s.bonnetDrop = 0.1f; // a small cockpit
        cars.push_back(s);
    }
    cars.push_back(PoliceVersion(cars[0]));
    cars.push_back(PoliceVersion(cars[2]));
    return cars;
}

constexpr std::uint32_t kTextureSize = 32;

// A flat base with a few darker bands: enough to show the surface and its scale.
datagen::Picture Banded(std::uint32_t base, std::uint32_t band, std::uint32_t every)
{
    datagen::Picture p(kTextureSize, kTextureSize, base);
    for (std::uint32_t y = 0; y < kTextureSize; ++y)
        for (std::uint32_t x = 0; x < kTextureSize; ++x)
            if ((y / 2) % every == 0)
                p.At(x, y) = band;
    return p;
}

bool AddTexture(datagen::DataDirectoryWriter& out, std::set<std::string>* written, const std::string& name,
                const datagen::Picture& picture)
{
    if (!written->insert(name).second)
        return true;
    return out.Add(datagen::Archive::Textures, name, datagen::WriteDds({picture}, datagen::DdsFormat::A8R8G8B8, 0));
}

// Body, trim, glass and wheel textures of the folder, and the model's skins (stripes of the second colour).
bool AddCarTextures(datagen::DataDirectoryWriter& out, std::set<std::string>* written,
                    const datagen::VehicleModelSpec& s)
{
    if (!AddTexture(out, written, s.folder + "Body.dds", Banded(0xFFE0E0E0u, 0xFFC8C8C8u, 8)) ||
        !AddTexture(out, written, s.folder + "Chrome.dds", Banded(0xFFD8DCE4u, 0xFF9098A8u, 3)) ||
        !AddTexture(out, written, s.folder + "Glass.dds", Banded(0x80304050u, 0x80506070u, 5)) ||
        !AddTexture(out, written, s.folder + "Wheel.dds", Banded(0xFF202020u, 0xFF808080u, 4)))
        return false;
    // Dark shows the first paint colour, bright the second: a body colour with stripes of the second.
    const std::uint32_t stripes[] = {0xFFFFFFFFu, 0xFFC0C0C0u, 0xFFFFFFFFu, 0xFF808080u};
    for (std::size_t i = 0; i < s.skins.size(); ++i)
        if (!AddTexture(out, written, s.skins[i], Banded(0xFF000000u, stripes[i % 4], 6 + static_cast<std::uint32_t>(i))))
            return false;
    return true;
}

// A fixed sequence, so the data is the same on every build.
struct Strokes {
    std::uint32_t state;
    std::uint32_t Next(std::uint32_t range)
    {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % range;
    }
};

void DrawLine(datagen::Picture* p, int x0, int y0, int x1, int y1, std::uint32_t colour)
{
    const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int i = 0; i <= steps; ++i) {
        const int x = x0 + (steps ? (x1 - x0) * i / steps : 0), y = y0 + (steps ? (y1 - y0) * i / steps : 0);
        if (x >= 0 && y >= 0 && x < static_cast<int>(p->width) && y < static_cast<int>(p->height))
            p->At(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)) = colour;
    }
}

constexpr std::uint32_t kDamageTextureSize = 64;

// Bare metal showing through scraped paint: grey with bright and dark scratch lines.
datagen::Picture Scratches()
{
    datagen::Picture p(kDamageTextureSize, kDamageTextureSize, 0xFF6E6A66u);
    Strokes r{20};
    for (int i = 0; i < 40; ++i) {
        const int x = static_cast<int>(r.Next(kDamageTextureSize)), y = static_cast<int>(r.Next(kDamageTextureSize));
        const int dx = static_cast<int>(r.Next(24)) - 12, dy = static_cast<int>(r.Next(8)) - 4;
        DrawLine(&p, x, y, x + dx, y + dy, i % 3 ? 0xFFC8C8C8u : 0xFF302C28u);
    }
    return p;
}

// Cracked safety glass: dark glass with pale cracks running out from a few impact stars.
datagen::Picture BrokenGlass()
{
    datagen::Picture p(kDamageTextureSize, kDamageTextureSize, 0xFF283038u);
    Strokes r{7};
    for (int star = 0; star < 3; ++star) {
        const int cx = static_cast<int>(r.Next(kDamageTextureSize)), cy = static_cast<int>(r.Next(kDamageTextureSize));
        for (int ray = 0; ray < 9; ++ray) {
            const int ex = cx + static_cast<int>(r.Next(48)) - 24, ey = cy + static_cast<int>(r.Next(48)) - 24;
            DrawLine(&p, cx, cy, ex, ey, 0xFFE0E8F0u);
        }
    }
    return p;
}

// Unpainted parts and lamp lenses: light grey with a fine grille.
datagen::Picture Elements()
{
    datagen::Picture p(kTextureSize, kTextureSize, 0xFFD0D0D0u);
    for (std::uint32_t y = 0; y < kTextureSize; ++y)
        for (std::uint32_t x = 0; x < kTextureSize; ++x)
            if (x % 4 == 0 || y % 4 == 0)
                p.At(x, y) = 0xFF909090u;
    return p;
}

bool AddDamageTextures(datagen::DataDirectoryWriter& out)
{
    return AddBmpAndJpg(out, "Data/Vehicles/Scratches", Scratches()) &&
           AddBmpAndJpg(out, "Data/Vehicles/BrokenGlass", BrokenGlass()) &&
           out.Add(datagen::Archive::Textures, "Data/Vehicles/Elements.dds",
                   datagen::WriteDds({Elements()}, datagen::DdsFormat::A8R8G8B8, 0));
}

} // namespace

bool AddVehicles(datagen::DataDirectoryWriter& out)
{
    if (!AddDamageTextures(out))
        return false;
    std::set<std::string> textures;
    for (const datagen::VehicleModelSpec& s : SampleCars())
        if (!datagen::AddVehicleModel(out, s) || !AddCarTextures(out, &textures, s))
            return false;
    return true;
}

} // namespace sample
