/*
 * Builds the city-wide landscape data: the settings text, the altitude, placement, route, colour
 * and traffic maps, two pictures of the city from above, and one object list per sector.
 * AddLandscape makes a single SampleCity and derives every entry from it, so the entries describe
 * the same city. It hands them to the writer in a fixed order and returns false at the first entry
 * that is refused, leaving the later ones unwritten.
 */
#include "tools/sample_city/SampleContent.h"

#include "tools/sample_city/CityObjects.h"
#include "tools/sample_city/SampleCity.h"
#include "tools/writers/ImageWriter.h"
#include "tools/writers/LandscapeWriter.h"

#include <cstdio>

namespace sample {

namespace {
constexpr int kWorldMapSide = 512; // the HUD map shows it as a 512 texture
}

// Every sector's object list, empty ones included.
bool AddSectorObjects(datagen::DataDirectoryWriter& out, const datagen::SampleCity& city)
{
    // Row-major, one list per sector: with side sectors in a row, column 3 of row 2 is entry 3 + 2
    // * side.
    const auto sectors = datagen::PlaceCityObjects(city);
    constexpr int side = datagen::SampleCity::kSectorsPerSide;
    for (int row = 0; row < side; ++row)
        for (int column = 0; column < side; ++column) {
            char name[64];
            // The folder name puts the column first, so column 3 of row 2 goes to 03_02.
            // AddLandscapeSectors uses the same order, and the two must agree for a sector's files
            // to share a folder.
            std::snprintf(name, sizeof name, "Data/Landscape/%02d_%02d/StaticObjects.obj", column, row);
            if (!out.AddText(datagen::Archive::Objects, name,
                             datagen::StaticObjectsText(sectors[static_cast<std::size_t>(column + row * side)])))
                return false;
        }
    return true;
}

// The JPEG twin of the top view, which the default settings read instead of the BMP.
std::vector<std::uint8_t> WorldMapJpg(const datagen::SampleCity& city)
{
    const std::vector<std::uint8_t> rgb = datagen::CityWorldMapRgb(city, kWorldMapSide);
    datagen::Picture picture(kWorldMapSide, kWorldMapSide);
    // Three bytes per texel, red first, become one opaque ARGB value: 10, 20, 30 gives 0xFF0A141E.
    for (std::size_t i = 0; i < picture.texels.size(); ++i)
        picture.texels[i] = 0xFF000000u | (static_cast<std::uint32_t>(rgb[i * 3]) << 16) |
                            (static_cast<std::uint32_t>(rgb[i * 3 + 1]) << 8) | rgb[i * 3 + 2];
    return datagen::WriteJpg(picture);
}

bool AddLandscape(datagen::DataDirectoryWriter& out)
{
    using datagen::Archive;
    const datagen::SampleCity city;
    datagen::LandscapeDataValues values;
    values.cellsPerSide = datagen::SampleCity::kCells;
    values.sectorsPerSide = datagen::SampleCity::kSectorsPerSide;
    values.cellsPerSector = datagen::SampleCity::kCellsPerSector;
    values.cellSize = datagen::SampleCity::kCellSize;
    values.maxHeight = city.maxHeight;
    return out.AddText(Archive::Objects, "Data/Landscape/LandscapeData.obj", datagen::LandscapeDataText(values)) &&
           out.Add(Archive::World, "Data/Landscape/AltitudeMap.dat", datagen::AltitudeMapBytes(city.altitude)) &&
           out.Add(Archive::World, "Data/Landscape/StaticObjectsPlaceMap.dat", city.placeMap) &&
           out.Add(Archive::World, "Data/Landscape/WayPointsMap.dat", city.routeKind) &&
           out.Add(Archive::World, "Data/Landscape/GlobalRoute.dat",
                   datagen::GlobalRouteBytes(datagen::CityRouteRecords(city))) &&
           out.Add(Archive::World, "Data/Landscape/PlaceColor.dat", datagen::CityPlaceColors(city)) &&
           out.Add(Archive::World, "Data/Landscape/TrafficDensityMap.dat", datagen::CityTrafficDensity(city)) &&
           out.Add(Archive::Textures, "Data/Landscape/WorldMap.bmp", datagen::CityWorldMap(city, kWorldMapSide)) &&
           out.Add(Archive::Textures, "Data/Landscape/WorldMap.jpg", WorldMapJpg(city)) &&
           AddSectorObjects(out, city);
}

} // namespace sample
