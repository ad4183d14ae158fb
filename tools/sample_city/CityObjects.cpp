#include "tools/sample_city/CityObjects.h"

#include "tools/sample_city/SampleCity.h"
#include "tools/writers/LandscapeWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace datagen {

namespace {

constexpr float kSetback = 1.0f;         // buildings stand this far inside the block edge
constexpr float kLotGap = 4.0f;          // between neighbouring buildings; props stand in it
constexpr float kRingDepth = 24.0f;      // the side rows leave the corners to the front rows
constexpr float kLampSpacing = 36.0f;
constexpr float kLampOutside = 2.0f;     // the sidewalk cell's centre beyond the block edge
constexpr float kPropInside = 1.5f;
constexpr float kKeepClear = 14.0f;      // around the scripted places
constexpr float kSink = 0.2f;            // into the ground, so slopes leave no gap under a wall
constexpr float kRampSink = 0.03f;
constexpr std::uint32_t kSalt = 0x43697479u;

std::uint32_t Mix(std::uint32_t a, std::uint32_t b)
{
    std::uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u + (a << 6) + (a >> 2)) ^ kSalt;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

float Unit(std::uint32_t h) { return static_cast<float>(h >> 8) * (1.0f / 16777216.0f); }

struct WorldRect {
    float x0, z0, x1, z1; // x0 < x1, z0 < z1
    bool Contains(float x, float z, float margin = 0.0f) const
    {
        return x > x0 - margin && x < x1 + margin && z > z0 - margin && z < z1 + margin;
    }
};

WorldRect ToWorld(const CellRect& r)
{
    const float half = SampleCity::kWorldSize / 2, s = SampleCity::kCellSize;
    return {r.col0 * s - half, half - (r.row1 + 1) * s, (r.col1 + 1) * s - half, half - r.row0 * s};
}

// One side of a block: a start corner, the direction along it and the outward normal (towards the street).
struct Side {
    float x, z;   // start
    float ax, az; // along, unit
    float nx, nz; // outward, unit
    float length;
};

class Placer {
public:
    Placer(const SampleCity& city) : city_(city), sectors_(SampleCity::kSectorsPerSide * SampleCity::kSectorsPerSide)
    {
        garage_ = ToWorld(city.garage);
    }

    void Block(const CityBlock& block, std::uint32_t index)
    {
        const WorldRect r = ToWorld(block.cells);
        const float w = r.x1 - r.x0, d = r.z1 - r.z0;
        const Side north{r.x0, r.z1, 1, 0, 0, 1, w}, south{r.x1, r.z0, -1, 0, 0, -1, w};
        const Side west{r.x0, r.z0, 0, 1, -1, 0, d}, east{r.x1, r.z1, 0, -1, 1, 0, d};
        for (const Side& s : {north, south, west, east})
            Lamps(s);
        if (block.use == BlockUse::Park) {
            Benches(r, index);
            Billboard(r);
            return;
        }
        const bool garageBlock = r.Contains((garage_.x0 + garage_.x1) / 2, (garage_.z0 + garage_.z1) / 2);
        if (garageBlock)
            WorkShopOnGarage(r);
        Row(north, 0.0f, index * 4 + 0);
        Row(south, 0.0f, index * 4 + 1);
        if (d > 2 * kRingDepth + 8.0f) {
            Row(west, kRingDepth, index * 4 + 2);
            Row(east, kRingDepth, index * 4 + 3);
        }
    }

    void Shops(const std::vector<CityBlock>& blocks)
    {
        // An auto trader on the building block nearest the start, and one more work shop by the continued game.
        const struct {
            float x, z;
            const CityObjectKind* kind;
        } wanted[] = {{225.0f, -700.0f, &kCityTrader}, {461.0f, -1054.0f, &kCityWorkShop}};
        for (const auto& want : wanted) {
            const CityBlock* best = nullptr;
            float bestDistance = 1e30f;
            for (const CityBlock& b : blocks) {
                if (b.use != BlockUse::Buildings)
                    continue;
                const WorldRect r = ToWorld(b.cells);
                const float d = std::hypot((r.x0 + r.x1) / 2 - want.x, (r.z0 + r.z1) / 2 - want.z);
                if (d < bestDistance && r.x1 - r.x0 > 2 * want.kind->halfWidth + 8.0f) {
                    bestDistance = d;
                    best = &b;
                }
            }
            if (!best)
                continue;
            const WorldRect r = ToWorld(best->cells);
            // The middle of its north side, back from the street behind its forecourt. Nothing stands on the
            // forecourt, nor on the sidewalk in front of it, where the cars drive in.
            const CityObjectKind& k = *want.kind;
            const float x = (r.x0 + r.x1) / 2, z = r.z1 - kShopForecourt - k.halfDepth;
            Building(k, x, z, 0.0f, 1.0f);
            reserved_.push_back({x - k.halfWidth - kLotGap, z - k.halfDepth - kLotGap, x + k.halfWidth + kLotGap,
                                 r.z1 + SampleCity::kCellSize});
        }
    }

    // Pitched along the street's slope and sunk to the lowest ground across it, so neither its foot nor its
    // sides stand proud of the road.
    void Ramps()
    {
        const CityObjectKind& k = kCityJumpRamp;
        for (const CityRampPlace& r : kCityJumpRamps) {
            const float x = SampleCity::CellCentreX(r.column), z = SampleCity::CellCentreZ(r.row);
            const auto ground = [&](float along, float across) {
                return city_.GroundHeight(x + r.fx * along - r.fz * across, z + r.fz * along + r.fx * across);
            };
            const float slope = (ground(k.halfDepth, 0.0f) - ground(-k.halfDepth, 0.0f)) / (2.0f * k.halfDepth);
            float y = 1e30f;
            for (float along = -k.halfDepth; along <= k.halfDepth; along += 1.0f)
                for (float across : {-k.halfWidth, 0.0f, k.halfWidth})
                    y = std::min(y, ground(along, across) - slope * along);
            y -= kRampSink;
            PlacedObject o;
            o.path = k.path;
            o.position = {x, y, z};
            o.target = {x + r.fx * 100.0f, y + slope * 100.0f, z + r.fz * 100.0f};
            AddPlaced(o);
        }
    }

    std::vector<std::vector<PlacedObject>> Take() { return std::move(sectors_); }

private:
    const SampleCity& city_;
    std::vector<std::vector<PlacedObject>> sectors_;
    WorldRect garage_{};
    std::vector<WorldRect> reserved_;

    bool Clear(float x, float z, float radius) const
    {
        for (const ScriptedPlace& p : kScriptedPlaces)
            if (std::hypot(p.x - x, p.z - z) < kKeepClear + radius)
                return false;
        for (const WorldRect& r : reserved_)
            if (r.Contains(x, z, radius))
                return false;
        return !garage_.Contains(x, z, radius);
    }

    void Add(const char* path, float x, float y, float z, float fx, float fz)
    {
        PlacedObject o;
        o.path = path;
        o.position = {x, y, z};
        o.target = {x + fx * 100.0f, y, z + fz * 100.0f};
        AddPlaced(o);
    }

    // Into the list of the sector under it.
    void AddPlaced(const PlacedObject& o)
    {
        const int column = std::clamp(SampleCity::ColumnOf(o.position[0]) / SampleCity::kCellsPerSector, 0,
                                      SampleCity::kSectorsPerSide - 1);
        const int row = std::clamp(SampleCity::RowOf(o.position[2]) / SampleCity::kCellsPerSector, 0,
                                   SampleCity::kSectorsPerSide - 1);
        sectors_[static_cast<std::size_t>(column + row * SampleCity::kSectorsPerSide)].push_back(o);
    }

    // Standing on the lowest ground under its footprint.
    void Building(const CityObjectKind& kind, float x, float z, float fx, float fz)
    {
        const float rx = std::abs(fz) * kind.halfWidth + std::abs(fx) * kind.halfDepth;
        const float rz = std::abs(fx) * kind.halfWidth + std::abs(fz) * kind.halfDepth;
        float y = 1e30f;
        for (float dx : {-rx, 0.0f, rx})
            for (float dz : {-rz, 0.0f, rz})
                y = std::min(y, city_.GroundHeight(x + dx, z + dz));
        Add(kind.path, x, y - kSink, z, fx, fz);
    }

    void Ground(const char* path, float x, float z, float fx, float fz)
    {
        Add(path, x, city_.GroundHeight(x, z), z, fx, fz);
    }

    void WorkShopOnGarage(const WorldRect& block)
    {
        // The intro's garage opens west onto its street, behind its forecourt on the lot.
        const CityObjectKind& k = kCityWorkShop;
        const float x = block.x0 + kShopForecourt + k.halfDepth, z = (garage_.z0 + garage_.z1) / 2;
        Building(k, x, z, -1.0f, 0.0f);
    }

    // Buildings along a side, skipping `margin` at both ends; props in some gaps.
    void Row(const Side& s, float margin, std::uint32_t seed)
    {
        float t = margin;
        std::uint32_t lot = 0;
        while (true) {
            const std::uint32_t h = Mix(seed, lot++);
            const CityObjectKind& k = kCityBuildings[h % std::size(kCityBuildings)];
            const float width = 2 * k.halfWidth;
            if (t + width > s.length - margin)
                break;
            const float along = t + k.halfWidth, inward = kSetback + k.halfDepth;
            const float x = s.x + s.ax * along - s.nx * inward, z = s.z + s.az * along - s.nz * inward;
            const bool screen = &k == &kCityBuildings[3] && Mix(h, 23) % 16 == 0;
            if (Clear(x, z, std::max(k.halfWidth, k.halfDepth)))
                Building(screen ? kCityScreenWarehouse : k, x, z, s.nx, s.nz);
            t += width + kLotGap;
            // A prop in the gap just behind the sidewalk.
            const float gap = t - kLotGap / 2;
            if (gap < s.length - margin && Unit(Mix(h, 7)) < 0.6f) {
                const float px = s.x + s.ax * gap - s.nx * kPropInside, pz = s.z + s.az * gap - s.nz * kPropInside;
                if (Clear(px, pz, 1.0f))
                    Ground(kCityProps[Mix(h, 11) % std::size(kCityProps)], px, pz, s.nx, s.nz);
            }
        }
    }

    void Lamps(const Side& s)
    {
        for (float t = kLampSpacing / 2; t < s.length; t += kLampSpacing) {
            const float x = s.x + s.ax * t + s.nx * kLampOutside, z = s.z + s.az * t + s.nz * kLampOutside;
            if (Clear(x, z, 1.0f) && city_.GroundHeight(x, z) > city_.waterLevel + 0.5f)
                Ground(kCityLampPost, x, z, s.nx, s.nz);
        }
    }

    void Billboard(const WorldRect& r)
    {
        const float x = (r.x0 + r.x1) / 2, z = r.z1 - 3.0f;
        if (Clear(x, z, 2.0f) && city_.GroundHeight(x, z) > city_.waterLevel + 0.5f)
            Ground(kCityBillboard, x, z, 0.0f, 1.0f);
    }

    void Benches(const WorldRect& r, std::uint32_t seed)
    {
        const int count = 2 + static_cast<int>(Mix(seed, 99) % 4);
        for (int i = 0; i < count; ++i) {
            const float x = r.x0 + 6.0f + Unit(Mix(seed, 2 * i)) * (r.x1 - r.x0 - 12.0f);
            const float z = r.z0 + 6.0f + Unit(Mix(seed, 2 * i + 1)) * (r.z1 - r.z0 - 12.0f);
            if (Clear(x, z, 1.0f) && city_.GroundHeight(x, z) > city_.waterLevel + 0.5f)
                Ground(kCityBench, x, z, 0.0f, 1.0f);
        }
    }
};

} // namespace

namespace {

std::vector<std::vector<PlacedObject>> Place(const SampleCity& city, const std::vector<CityBlock>& blocks, bool ramps)
{
    Placer placer(city);
    placer.Shops(blocks);
    for (std::size_t i = 0; i < blocks.size(); ++i)
        placer.Block(blocks[i], static_cast<std::uint32_t>(i));
    if (ramps)
        placer.Ramps();
    return placer.Take();
}

} // namespace

std::vector<std::vector<PlacedObject>> PlaceBlockObjects(const SampleCity& city, const std::vector<CityBlock>& blocks)
{
    return Place(city, blocks, false);
}

std::vector<std::vector<PlacedObject>> PlaceCityObjects(const SampleCity& city) { return Place(city, city.blocks, true); }

} // namespace datagen
