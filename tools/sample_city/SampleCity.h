#pragma once
// The sample city as a plan in memory: terrain heights, the street grid with its lanes, kerbside parking and
// sidewalks, the blocks for buildings, the parks with their lake, and the route kind and place-map byte of every
// cell. The landscape files are written from it, and later generators (sector meshes, object placements) read
// the same plan. Built deterministically from a seed.

#include "tools/writers/LandscapeWriter.h"

#include <cstdint>
#include <vector>

namespace datagen {

inline constexpr std::uint32_t kSampleCitySeed = 20261218;

// Inclusive cell rectangle: rows run towards -z, columns towards +x.
struct CellRect {
    int row0 = 0, col0 = 0, row1 = -1, col1 = -1;
    bool Contains(int row, int col) const { return row >= row0 && row <= row1 && col >= col0 && col <= col1; }
};

enum class BlockUse : std::uint8_t { Buildings, Park };

struct CityBlock {
    CellRect cells; // inside the sidewalk ring
    BlockUse use = BlockUse::Buildings;
};

// A street between two junctions: the lane's centre line of cells, one cell wide, ends included.
struct RoadSegment {
    int row0 = 0, col0 = 0, row1 = 0, col1 = 0;
    int parkingSide = 0; // a north-south street's kerbside parking strip: +1 east of the lane, -1 west, 0 none
};

// The kerbside parking strip, between the road and the sidewalk: its inner column two cells from the lane,
// where a standing car waits 5 m from the near traffic line, and an outer column with a lane cell in every
// other row. Those keep a car driving off along the kerb on the road (no dust), and each is linked to nothing:
// the game links a lane cell to the lane cells round it, so they lie two cells apart, and stop
// kParkingLineShort cells short of each crossing street's lane. No traffic route can run along them, and no
// car is sent off along them. Their waypoints lie kParkingLineWaypointShift towards the inner column, so a car
// anywhere along it is within 5 m of one.
inline constexpr int kParkingRoadOffset = 2;
inline constexpr int kParkingLineOffset = 3;
inline constexpr int kParkingLineShort = 3;
inline constexpr int kParkingLineStep = 2;
inline constexpr float kParkingLineWaypointShift = 1.5f;
enum ParkingCell : std::uint8_t { kNoParking = 0, kParkingRoad = 1, kParkingLine = 2 };

// Places the game's scripted scenes use; each must be dry and next to a road.
struct ScriptedPlace {
    const char* what;
    float x, z;
};
inline constexpr ScriptedPlace kScriptedPlaces[] = {
    {"start camera", 225.0f, -740.0f},        {"start camera target", 225.0f, -700.0f}, {"first car", 226.0f, -730.0f},
    {"intro car", -215.0f, -459.0f},          {"intro route start", -200.0f, -474.0f},  {"garage", -86.0f, -383.0f},
    {"continued game car", 461.0f, -1054.0f},
};

// Where the game leaves the player's car standing with no brake held, or it rolls off down the slightest fall:
// the start, the intro's hand-over at the kerb of the garage's street south of it, the continued game's start
// (its level ground ends where the shore begins to fall), and the entrances of the three shops on their
// forecourts, where leaving a shop puts the car. The ground is level out to flatRadius and eases back into the
// land beyond.
struct LevelPlace {
    const char* what;
    float x, z, flatRadius;
};
inline constexpr LevelPlace kLevelPlaces[] = {
    {"start", 226.0f, -730.0f, 20.0f},
    {"intro's hand-over", -86.0f, -444.0f, 12.0f},
    {"garage work shop entrance", -72.0f, -372.0f, 10.0f},
    {"continued game", 461.0f, -1054.0f, 16.0f},
    {"auto trader entrance", 174.0f, -656.0f, 20.0f},
    {"work shop entrance", 404.0f, -976.0f, 20.0f},
};
inline constexpr float kLevelEase = 50.0f; // metres from a level place's edge back to the terrain

class SampleCity {
public:
    static constexpr int kCells = kGridSide;
    static constexpr int kSectorsPerSide = 20;
    static constexpr int kCellsPerSector = 30;
    static constexpr float kCellSize = 4.0f;
    static constexpr float kWorldSize = kCells * kCellSize;
    // Lane width 15 m: traffic keeps 3 m right of the centre line, two lines 6 m apart on a two-way street;
    // a car is on the road (no dust) up to 5.6 m from a lane cell's waypoint, which the parking strip's outer
    // column gives a car at the kerb.
    static constexpr int kLanePercent = 100;

    explicit SampleCity(std::uint32_t seed = kSampleCitySeed);

    static int ColumnOf(float x);
    static int RowOf(float z);
    static float CellCentreX(int column) { return (column + 0.5f) * kCellSize - kWorldSize / 2; }
    static float CellCentreZ(int row) { return kWorldSize / 2 - (row + 0.5f) * kCellSize; }
    static int Index(int row, int column) { return row * kCells + column; }

    // Bilinear over the vertex grid; clamped at the edges.
    float GroundHeight(float x, float z) const;
    // The lowest of a cell's four corner heights.
    float LowestCorner(int row, int column) const;
    std::uint8_t Kind(int row, int column) const { return routeKind[Index(row, column)]; }
    std::uint8_t Parking(int row, int column) const { return parking[Index(row, column)]; }

    std::vector<float> altitude;         // vertex (row, column) at x = column x 4 - 1200, z = 1200 - row x 4
    std::vector<std::uint8_t> routeKind; // per cell: 0 none, 1 park, 2 road, 3 lane, 4 sidewalk
    std::vector<std::uint8_t> placeMap;  // per cell: 0 nothing, 1-84 grass, 85-169 grass and tree, 170+ stone
    std::vector<std::uint8_t> parking;   // per cell: a ParkingCell
    std::vector<int> streetColumns;      // lane columns of the north-south streets
    std::vector<int> streetRows;         // lane rows of the east-west streets
    std::vector<RoadSegment> roads;
    std::vector<CityBlock> blocks;
    CellRect garage;                  // the lot of the intro's garage, east of its street
    float lakeX = 0.0f, lakeZ = 0.0f; // centre of the lake
    float maxHeight = 0.0f;
    float waterLevel = 0.0f; // maxHeight x 0.08
};

// GlobalRoute.dat records: waypoints at cell centres on the ground (a parking strip's lane cells shifted
// towards its inner column), lane widths on roads.
std::vector<RouteRecord> CityRouteRecords(const SampleCity& city);
// TrafficDensityMap.dat: 200 x 200 bytes, one per block of 3 x 3 cells; busy along the main streets (every
// third street line), lighter along the others, fading with the distance from a lane, none in the parks.
inline constexpr int kTrafficMapSide = 200;
std::vector<std::uint8_t> CityTrafficDensity(const SampleCity& city);
// PlaceColor.dat: the grass tint of each 2 x 2 cells.
std::vector<std::uint8_t> CityPlaceColors(const SampleCity& city);
// A top view of side x side pixels as a 24-bit BMP.
std::vector<std::uint8_t> CityWorldMap(const SampleCity& city, int side);
// The same top view as rows of red, green and blue bytes, top row first.
std::vector<std::uint8_t> CityWorldMapRgb(const SampleCity& city, int side);
// An uncompressed 24-bit BMP from top-down RGB rows.
std::vector<std::uint8_t> Bmp24Bytes(int width, int height, const std::vector<std::uint8_t>& rgb);

} // namespace datagen
