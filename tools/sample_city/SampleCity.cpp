#include "tools/sample_city/SampleCity.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numeric>

namespace datagen {

namespace {

// Lane lines of the street grid. Row 400 stops at column 248 on its way east, so the intro's drive from
// the west street to the garage street goes round a double block, by row 435, and gives the scene the route
// points it needs. Row 435 lies far enough south that point 65, where the scene stops the car, falls in the
// garage street's parking strip some 40 m short of the junction with row 400, out of reach of the cars that
// back away from a queue there.
const int kStreetColumns[] = {40,  70,  100, 130, 160, 190, 220, 248, 276, 306,
                              332, 354, 386, 417, 446, 476, 506, 536, 562};
const int kStreetRows[] = {40, 70, 100, 130, 160, 190, 220, 250, 280, 310, 340, 370, 400, 435, 460, 490, 516, 540, 566};

// The streets where the game leaves the player's car standing have a parking strip along one kerb, with the
// standing place in it: the start's (226, -730), the intro's hand-over by the garage and the continued game's
// (461, -1054). +1 east of the lane, -1 west.
struct KerbParking {
    int column, side;
};
constexpr KerbParking kKerbParking[] = {{354, 1}, {276, 1}, {417, -1}};

// Corridor of a street: lane, road on each side of it, then the sidewalk; on a parking side the parking strip
// comes between the road and the sidewalk.
constexpr int kRoadHalfWidth = 1;
constexpr int kSidewalkOffset = 2;
constexpr int kBlockInset = 3; // first block cell from a lane line
constexpr int kParkingWidth = kParkingLineOffset - kRoadHalfWidth;

int ParkingSide(int column)
{
    for (const KerbParking& k : kKerbParking)
        if (k.column == column)
            return k.side;
    return 0;
}

constexpr float kBaseHeight = 14.5f;
constexpr float kLakeBottom = -3.0f;
constexpr float kLakeFlatRadius = 36.0f;
constexpr float kLakeShoreRadius = 100.0f;
constexpr float kSeaBottom = -5.0f;
constexpr float kCoastStart = 20.0f; // metres from the map edge
constexpr float kCoastEnd = 130.0f;

struct Hill {
    float x, z, height, radius;
};
constexpr Hill kHills[] = {
    {-650.0f, 820.0f, 30.0f, 230.0f},
    {420.0f, 880.0f, 24.0f, 200.0f},
    {-80.0f, 1030.0f, 14.0f, 150.0f},
    {900.0f, 200.0f, 8.0f, 160.0f},
};

std::uint32_t Hash(std::uint32_t a, std::uint32_t b, std::uint32_t seed)
{
    std::uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ seed * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

// 0..1
float Unit(std::uint32_t h) { return static_cast<float>(h >> 8) * (1.0f / 16777216.0f); }

float Smoothstep(float a, float b, float t)
{
    const float x = std::clamp((t - a) / (b - a), 0.0f, 1.0f);
    return x * x * (3.0f - 2.0f * x);
}

// Smooth value noise in -1..1 over a lattice of the given spacing.
float ValueNoise(float x, float z, float spacing, std::uint32_t seed)
{
    const float fx = x / spacing, fz = z / spacing;
    const float x0 = std::floor(fx), z0 = std::floor(fz);
    const float tx = Smoothstep(0.0f, 1.0f, fx - x0), tz = Smoothstep(0.0f, 1.0f, fz - z0);
    const auto at = [&](float dx, float dz) {
        const auto lattice = [](float v) { return static_cast<std::uint32_t>(static_cast<std::int32_t>(v)); };
        return Unit(Hash(lattice(x0 + dx), lattice(z0 + dz), seed)) * 2.0f - 1.0f;
    };
    const float a = at(0, 0) + (at(1, 0) - at(0, 0)) * tx;
    const float b = at(0, 1) + (at(1, 1) - at(0, 1)) * tx;
    return a + (b - a) * tz;
}

struct UnionFind {
    std::vector<int> parent;
    explicit UnionFind(int n) : parent(static_cast<std::size_t>(n)) { std::iota(parent.begin(), parent.end(), 0); }
    int Find(int i) { return parent[i] == i ? i : parent[i] = Find(parent[i]); }
    void Join(int a, int b) { parent[Find(a)] = Find(b); }
};

} // namespace

int SampleCity::ColumnOf(float x) { return static_cast<int>((x + kWorldSize / 2) / kCellSize); }
int SampleCity::RowOf(float z) { return -static_cast<int>((z - kWorldSize / 2) / kCellSize); }

float SampleCity::GroundHeight(float x, float z) const
{
    const float fc = std::clamp((x + kWorldSize / 2) / kCellSize, 0.0f, kCells - 1.0f);
    const float fr = std::clamp((kWorldSize / 2 - z) / kCellSize, 0.0f, kCells - 1.0f);
    const int c = std::min(static_cast<int>(fc), kCells - 2), r = std::min(static_cast<int>(fr), kCells - 2);
    const float tc = fc - c, tr = fr - r;
    const float a = altitude[Index(r, c)] + (altitude[Index(r, c + 1)] - altitude[Index(r, c)]) * tc;
    const float b = altitude[Index(r + 1, c)] + (altitude[Index(r + 1, c + 1)] - altitude[Index(r + 1, c)]) * tc;
    return a + (b - a) * tr;
}

float SampleCity::LowestCorner(int row, int column) const
{
    const int r1 = std::min(row + 1, kCells - 1), c1 = std::min(column + 1, kCells - 1);
    return std::min(
        {altitude[Index(row, column)], altitude[Index(row, c1)], altitude[Index(r1, column)], altitude[Index(r1, c1)]});
}

SampleCity::SampleCity(std::uint32_t seed)
{
    streetColumns.assign(std::begin(kStreetColumns), std::end(kStreetColumns));
    streetRows.assign(std::begin(kStreetRows), std::end(kStreetRows));
    const int nc = static_cast<int>(streetColumns.size()), nr = static_cast<int>(streetRows.size());
    const auto columnLine = [&](int col) {
        return static_cast<int>(std::find(streetColumns.begin(), streetColumns.end(), col) - streetColumns.begin());
    };
    const auto rowLine = [&](int row) {
        return static_cast<int>(std::find(streetRows.begin(), streetRows.end(), row) - streetRows.begin());
    };

    // Streets left out: [line][span between line crossings].
    std::vector<std::vector<bool>> rowGap(nr, std::vector<bool>(nc - 1, false));
    std::vector<std::vector<bool>> columnGap(nc, std::vector<bool>(nr - 1, false));
    rowGap[rowLine(400)][columnLine(248)] = true;
    // The lake park: the four streets meeting at (row 190, column 160) are left out.
    const int parkRow = rowLine(190), parkColumn = columnLine(160);
    rowGap[parkRow][parkColumn - 1] = rowGap[parkRow][parkColumn] = true;
    columnGap[parkColumn][parkRow - 1] = columnGap[parkColumn][parkRow] = true;
    lakeX = CellCentreX(160);
    lakeZ = CellCentreZ(190);

    for (int j = 0; j < nr; ++j)
        for (int k = 0; k + 1 < nc; ++k)
            if (!rowGap[j][k])
                roads.push_back({streetRows[j], streetColumns[k], streetRows[j], streetColumns[k + 1]});
    for (int k = 0; k < nc; ++k)
        for (int j = 0; j + 1 < nr; ++j)
            if (!columnGap[k][j])
                roads.push_back({streetRows[j], streetColumns[k], streetRows[j + 1], streetColumns[k],
                                 ParkingSide(streetColumns[k])});

    // Blocks between the lines; a missing street joins the two blocks beside it.
    const int bc = nc - 1, br = nr - 1;
    UnionFind groups(bc * br);
    for (int j = 1; j + 1 < nr; ++j)
        for (int k = 0; k < bc; ++k)
            if (rowGap[j][k])
                groups.Join((j - 1) * bc + k, j * bc + k);
    for (int k = 1; k + 1 < nc; ++k)
        for (int j = 0; j < br; ++j)
            if (columnGap[k][j])
                groups.Join(j * bc + k - 1, j * bc + k);
    // A parking strip widens its street's corridor on that side.
    const auto eastInset = [](int column) { return kBlockInset + (ParkingSide(column) > 0 ? kParkingWidth : 0); };
    const auto westInset = [](int column) { return kBlockInset + (ParkingSide(column) < 0 ? kParkingWidth : 0); };
    const int garageStreet = streetColumns[columnLine(276)], nextStreet = streetColumns[columnLine(306)];
    const CellRect garageBlock{streetRows[rowLine(370)] + kBlockInset, garageStreet + eastInset(garageStreet),
                               streetRows[rowLine(400)] - kBlockInset, nextStreet - westInset(nextStreet)};
    garage = {garageBlock.row1 - 9, garageBlock.col0, garageBlock.row1, garageBlock.col0 + 9};
    for (int root = 0; root < bc * br; ++root) {
        int k0 = bc, k1 = -1, j0 = br, j1 = -1;
        for (int b = 0; b < bc * br; ++b)
            if (groups.Find(b) == root) {
                k0 = std::min(k0, b % bc);
                k1 = std::max(k1, b % bc);
                j0 = std::min(j0, b / bc);
                j1 = std::max(j1, b / bc);
            }
        if (k1 < 0)
            continue;
        CityBlock block;
        block.cells = {streetRows[j0] + kBlockInset, streetColumns[k0] + eastInset(streetColumns[k0]),
                       streetRows[j1 + 1] - kBlockInset, streetColumns[k1 + 1] - westInset(streetColumns[k1 + 1])};
        const bool merged = k1 > k0 || j1 > j0;
        const bool lakePark = block.cells.Contains(RowOf(lakeZ), ColumnOf(lakeX));
        const bool hasGarage = block.cells.Contains(garage.row0, garage.col0);
        // The intro's cameras look across the double block west of the garage street: no buildings there.
        const bool introView = block.cells.Contains(RowOf(-485.0f), ColumnOf(-145.0f));
        const bool park =
            lakePark || introView || (!merged && !hasGarage && Unit(Hash(k0, j0, seed ^ 0x5061726Bu)) < 0.12f);
        block.use = park ? BlockUse::Park : BlockUse::Buildings;
        blocks.push_back(block);
    }

    // Terrain at every vertex: the land's relief, the level places levelled into it, then the lake and the sea
    // shaped out of it, so a level place by the coast keeps the shore's fall beyond it.
    const auto relief = [&](float x, float z) {
        float h = kBaseHeight + 1.0f * std::sin(x * 0.0061f + 0.7f) * std::cos(z * 0.0047f - 0.3f) +
                  0.6f * ValueNoise(x, z, 90.0f, seed);
        for (const Hill& hill : kHills) {
            const float d2 = (x - hill.x) * (x - hill.x) + (z - hill.z) * (z - hill.z);
            h += hill.height * std::exp(-d2 / (2.0f * hill.radius * hill.radius));
        }
        return h + 2.0f * ValueNoise(x, z, 260.0f, seed + 1) * Smoothstep(700.0f, 1000.0f, z);
    };
    // Each level place at the relief's height at its centre. They lie far enough apart that none eases into
    // another's level ground.
    float levels[std::size(kLevelPlaces)];
    for (std::size_t i = 0; i < std::size(kLevelPlaces); ++i)
        levels[i] = relief(kLevelPlaces[i].x, kLevelPlaces[i].z);
    altitude.assign(static_cast<std::size_t>(kCells) * kCells, 0.0f);
    for (int r = 0; r < kCells; ++r)
        for (int c = 0; c < kCells; ++c) {
            const float x = c * kCellSize - kWorldSize / 2, z = kWorldSize / 2 - r * kCellSize;
            float h = relief(x, z);
            for (std::size_t i = 0; i < std::size(kLevelPlaces); ++i) {
                const LevelPlace& p = kLevelPlaces[i];
                const float d = std::hypot(x - p.x, z - p.z);
                h = std::lerp(h, levels[i], 1.0f - Smoothstep(p.flatRadius, p.flatRadius + kLevelEase, d));
            }
            const float lake = std::hypot(x - lakeX, z - lakeZ);
            h = kLakeBottom + (h - kLakeBottom) * Smoothstep(kLakeFlatRadius, kLakeShoreRadius, lake);
            const float edge =
                std::min({x + kWorldSize / 2, kWorldSize / 2 - x, z + kWorldSize / 2, kWorldSize / 2 - z});
            altitude[Index(r, c)] = kSeaBottom + (h - kSeaBottom) * Smoothstep(kCoastStart, kCoastEnd, edge);
        }
    maxHeight = *std::max_element(altitude.begin(), altitude.end());
    waterLevel = maxHeight * 0.08f;

    // Route kinds: sidewalks, then roads over them, then the lanes.
    routeKind.assign(static_cast<std::size_t>(kCells) * kCells, 0);
    const auto paint = [&](int r0, int c0, int r1, int c1, std::uint8_t kind) {
        for (int r = std::max(r0, 0); r <= std::min(r1, kCells - 1); ++r)
            for (int c = std::max(c0, 0); c <= std::min(c1, kCells - 1); ++c)
                routeKind[Index(r, c)] = kind;
    };
    for (const RoadSegment& s : roads) {
        if (s.row0 == s.row1) {
            paint(s.row0 - kSidewalkOffset, s.col0 - kSidewalkOffset, s.row0 - kSidewalkOffset,
                  s.col1 + kSidewalkOffset, 4);
            paint(s.row0 + kSidewalkOffset, s.col0 - kSidewalkOffset, s.row0 + kSidewalkOffset,
                  s.col1 + kSidewalkOffset, 4);
        } else {
            for (int side : {-1, 1}) {
                const int c = s.col0 + side * (kSidewalkOffset + (side == s.parkingSide ? kParkingWidth : 0));
                paint(s.row0 - kSidewalkOffset, c, s.row1 + kSidewalkOffset, c, 4);
            }
        }
    }
    // The parking strip is road from crossing to crossing, over the crossing streets' sidewalks.
    for (const RoadSegment& s : roads) {
        if (s.row0 == s.row1) {
            paint(s.row0 - kRoadHalfWidth, s.col0 - kRoadHalfWidth, s.row0 + kRoadHalfWidth, s.col1 + kRoadHalfWidth,
                  2);
            continue;
        }
        const int west = s.parkingSide < 0 ? kParkingLineOffset : kRoadHalfWidth;
        const int east = s.parkingSide > 0 ? kParkingLineOffset : kRoadHalfWidth;
        paint(s.row0 - kRoadHalfWidth, s.col0 - west, s.row1 + kRoadHalfWidth, s.col0 + east, 2);
    }
    for (const RoadSegment& s : roads)
        paint(s.row0, s.col0, s.row1, s.col1, 3);
    // Crossing and corner centres are plain road: the lanes meeting there link round them diagonally, so a
    // random drive that avoids its last four cells always has a way out of a junction.
    const auto lane = [&](int r, int c) {
        return r >= 0 && c >= 0 && r < kCells && c < kCells && routeKind[Index(r, c)] == 3;
    };
    std::vector<int> centres;
    for (int r = 0; r < kCells; ++r)
        for (int c = 0; c < kCells; ++c)
            if (lane(r, c) && (lane(r, c - 1) || lane(r, c + 1)) && (lane(r - 1, c) || lane(r + 1, c)))
                centres.push_back(Index(r, c));
    for (int i : centres)
        routeKind[i] = 2;
    // The parking strips between the crossing streets' roads, and their lane cells.
    parking.assign(static_cast<std::size_t>(kCells) * kCells, kNoParking);
    for (const RoadSegment& s : roads) {
        if (s.parkingSide == 0)
            continue;
        const int road = s.col0 + s.parkingSide * kParkingRoadOffset,
                  line = s.col0 + s.parkingSide * kParkingLineOffset;
        for (int r = s.row0 + kRoadHalfWidth + 1; r < s.row1 - kRoadHalfWidth; ++r)
            parking[Index(r, road)] = parking[Index(r, line)] = kParkingRoad;
        for (int r = s.row0 + kParkingLineShort; r <= s.row1 - kParkingLineShort; r += kParkingLineStep) {
            routeKind[Index(r, line)] = 3;
            parking[Index(r, line)] = kParkingLine;
        }
    }

    // Parks are passable on foot and for the police where they are dry.
    placeMap.assign(static_cast<std::size_t>(kCells) * kCells, 0);
    for (const CityBlock& b : blocks) {
        if (b.use != BlockUse::Park)
            continue;
        // The intro's cameras look across this park at the crashed car: grass and stones, no trees.
        const bool introView = b.cells.Contains(RowOf(-485.0f), ColumnOf(-145.0f));
        for (int r = b.cells.row0; r <= b.cells.row1; ++r)
            for (int c = b.cells.col0; c <= b.cells.col1; ++c) {
                if (LowestCorner(r, c) < waterLevel + 0.3f)
                    continue;
                routeKind[Index(r, c)] = 1;
                const float u = Unit(Hash(r, c, seed ^ 0x47726173u));
                const std::uint32_t v = Hash(c, r, seed);
                if (u < 0.55f)
                    placeMap[Index(r, c)] = static_cast<std::uint8_t>(1 + v % 84);
                else if (u < 0.67f)
                    placeMap[Index(r, c)] = static_cast<std::uint8_t>(introView ? 1 + v % 84 : 85 + v % 85);
                else if (u < 0.69f)
                    placeMap[Index(r, c)] = static_cast<std::uint8_t>(170 + v % 86);
            }
    }
    // Open country around the city.
    const CellRect cityArea{streetRows.front() - kSidewalkOffset, streetColumns.front() - kSidewalkOffset,
                            streetRows.back() + kSidewalkOffset, streetColumns.back() + kSidewalkOffset};
    for (int r = 0; r < kCells; ++r)
        for (int c = 0; c < kCells; ++c) {
            if (cityArea.Contains(r, c) || LowestCorner(r, c) < waterLevel + 0.5f)
                continue;
            const float u = Unit(Hash(r, c, seed ^ 0x436F756Eu));
            const std::uint32_t v = Hash(c, r, seed + 7);
            if (u < 0.35f)
                placeMap[Index(r, c)] = static_cast<std::uint8_t>(1 + v % 84);
            else if (u < 0.40f)
                placeMap[Index(r, c)] = static_cast<std::uint8_t>(85 + v % 85);
            else if (u < 0.405f)
                placeMap[Index(r, c)] = static_cast<std::uint8_t>(170 + v % 86);
        }
}

std::vector<RouteRecord> CityRouteRecords(const SampleCity& city)
{
    std::vector<RouteRecord> records(kGridEntries);
    for (int r = 0; r < SampleCity::kCells; ++r)
        for (int c = 0; c < SampleCity::kCells; ++c) {
            RouteRecord& rec = records[SampleCity::Index(r, c)];
            rec.kind = city.Kind(r, c);
            float x = SampleCity::CellCentreX(c);
            const float z = SampleCity::CellCentreZ(r);
            if (city.Parking(r, c) == kParkingLine) // towards the strip's inner column, west or east of it
                x += city.Parking(r, c - 1) == kParkingRoad ? -kParkingLineWaypointShift : kParkingLineWaypointShift;
            rec.waypoint = {x, city.GroundHeight(x, z), z};
            rec.lanePercent = rec.kind == 2 || rec.kind == 3 ? SampleCity::kLanePercent : 0;
            rec.column = static_cast<std::uint16_t>(c);
            rec.row = static_cast<std::uint16_t>(r);
        }
    return records;
}

std::vector<std::uint8_t> CityTrafficDensity(const SampleCity& city)
{
    constexpr std::uint8_t kRoutePark = 1, kRouteLane = 3;
    constexpr int kBlock = 3, kReach = 12; // cells
    constexpr float kMain = 1.0f, kSide = 0.55f;
    const int n = SampleCity::kCells;
    // Each cell's street weight: the main lines carry the most.
    std::vector<float> weight(static_cast<std::size_t>(n) * n, 0.0f);
    for (std::size_t k = 0; k < city.streetColumns.size(); ++k)
        for (int r = 0; r < n; ++r)
            if (city.Kind(r, city.streetColumns[k]) == kRouteLane)
                weight[SampleCity::Index(r, city.streetColumns[k])] = k % 3 == 2 ? kMain : kSide;
    for (std::size_t k = 0; k < city.streetRows.size(); ++k)
        for (int c = 0; c < n; ++c)
            if (city.Kind(city.streetRows[k], c) == kRouteLane) {
                float& w = weight[SampleCity::Index(city.streetRows[k], c)];
                w = std::max(w, k % 3 == 2 ? kMain : kSide);
            }
    std::vector<std::uint8_t> map(static_cast<std::size_t>(kTrafficMapSide) * kTrafficMapSide, 0);
    for (int br = 0; br < kTrafficMapSide; ++br)
        for (int bc = 0; bc < kTrafficMapSide; ++bc) {
            const int r0 = br * kBlock + 1, c0 = bc * kBlock + 1; // the block's middle cell
            if (r0 >= n || c0 >= n || city.Kind(r0, c0) == kRoutePark)
                continue;
            float best = 0.0f;
            for (int r = std::max(r0 - kReach, 0); r <= std::min(r0 + kReach, n - 1); ++r)
                for (int c = std::max(c0 - kReach, 0); c <= std::min(c0 + kReach, n - 1); ++c) {
                    const float w = weight[SampleCity::Index(r, c)];
                    if (w == 0.0f)
                        continue;
                    const float d = std::sqrt(float((r - r0) * (r - r0) + (c - c0) * (c - c0)));
                    best = std::max(best, w * std::max(1.0f - d / kReach, 0.0f));
                }
            map[static_cast<std::size_t>(br) * kTrafficMapSide + bc] = static_cast<std::uint8_t>(best * 255.0f + 0.5f);
        }
    return map;
}

std::vector<std::uint8_t> CityPlaceColors(const SampleCity& city)
{
    constexpr int side = SampleCity::kCells / 2;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(side) * side * 3);
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            const float x = SampleCity::CellCentreX(2 * c) + 2.0f, z = SampleCity::CellCentreZ(2 * r) - 2.0f;
            const float n = ValueNoise(x, z, 60.0f, 99);
            const float dry = std::clamp((city.GroundHeight(x, z) - 14.0f) / 30.0f, 0.0f, 1.0f); // hills yellower
            const auto channel = [](float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f)); };
            std::uint8_t* p = &rgb[(static_cast<std::size_t>(r) * side + c) * 3];
            p[0] = channel(70.0f + 60.0f * dry + 15.0f * n);
            p[1] = channel(125.0f + 20.0f * dry + 20.0f * n);
            p[2] = channel(45.0f + 10.0f * n);
        }
    return rgb;
}

std::vector<std::uint8_t> Bmp24Bytes(int width, int height, const std::vector<std::uint8_t>& rgb)
{
    const std::uint32_t stride = (static_cast<std::uint32_t>(width) * 3 + 3) / 4 * 4;
    const std::uint32_t imageBytes = stride * static_cast<std::uint32_t>(height);
    std::vector<std::uint8_t> out;
    const auto put16 = [&](std::uint16_t v) { out.insert(out.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); };
    const auto put32 = [&](std::uint32_t v) {
        out.insert(out.end(), {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)});
    };
    out.push_back('B');
    out.push_back('M');
    put32(54 + imageBytes);
    put32(0);
    put32(54);
    put32(40);
    put32(static_cast<std::uint32_t>(width));
    put32(static_cast<std::uint32_t>(height)); // bottom-up rows
    put16(1);
    put16(24);
    put32(0);
    put32(imageBytes);
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            out.insert(out.end(), {p[2], p[1], p[0]});
        }
        out.insert(out.end(), stride - static_cast<std::uint32_t>(width) * 3, 0);
    }
    return out;
}

std::vector<std::uint8_t> CityWorldMap(const SampleCity& city, int side)
{
    return Bmp24Bytes(side, side, CityWorldMapRgb(city, side));
}

std::vector<std::uint8_t> CityWorldMapRgb(const SampleCity& city, int side)
{
    std::vector<bool> building(static_cast<std::size_t>(SampleCity::kCells) * SampleCity::kCells, false);
    for (const CityBlock& b : city.blocks)
        if (b.use == BlockUse::Buildings)
            for (int r = b.cells.row0; r <= b.cells.row1; ++r)
                for (int c = b.cells.col0; c <= b.cells.col1; ++c)
                    building[SampleCity::Index(r, c)] = true;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(side) * side * 3);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const int r = y * SampleCity::kCells / side, c = x * SampleCity::kCells / side;
            const float h = city.altitude[SampleCity::Index(r, c)];
            std::uint8_t colour[3];
            const auto set = [&](int red, int green, int blue) {
                colour[0] = static_cast<std::uint8_t>(std::clamp(red, 0, 255));
                colour[1] = static_cast<std::uint8_t>(std::clamp(green, 0, 255));
                colour[2] = static_cast<std::uint8_t>(std::clamp(blue, 0, 255));
            };
            const int shade = static_cast<int>((h - 14.0f) * 2.0f);
            switch (city.Kind(r, c)) {
            case 3:
                if (city.Parking(r, c) == kParkingLine)
                    set(105, 105, 105); // the kerb's asphalt, no lane
                else
                    set(80, 80, 80);
                break;
            case 2:
                set(105, 105, 105);
                break;
            case 4:
                set(175, 175, 165);
                break;
            default:
                if (h < city.waterLevel)
                    set(40, 80, 160);
                else if (city.garage.Contains(r, c))
                    set(200, 70, 60);
                else if (building[SampleCity::Index(r, c)])
                    set(150, 125, 105);
                else
                    set(70 + shade, 135 + shade, 60);
            }
            std::copy(colour, colour + 3, &rgb[(static_cast<std::size_t>(y) * side + x) * 3]);
        }
    return rgb;
}

} // namespace datagen
