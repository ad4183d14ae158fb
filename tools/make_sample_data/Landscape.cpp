/*
 * Writes the landscape-wide data of the sample city: the text with its grid sizes, the altitude,
 * placement, route and colour maps, and the world map picture. All of it is derived from one
 * SampleCity object, so the sizes in the text and the maps describe the same city.
 */
#include "tools/make_sample_data/SampleContent.h"

#include "tools/datagen/LandscapeWriter.h"
#include "tools/datagen/SampleCity.h"

namespace sample {

namespace {
constexpr int kWorldMapSide = 512; // the HUD map shows it as a 512 texture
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
    // The chain stops at the first entry that fails and returns false; entries added before it are
    // not taken back.
    return out.AddText(Archive::Objects, "Data/Landscape/LandscapeData.obj", datagen::LandscapeDataText(values)) &&
           out.Add(Archive::World, "Data/Landscape/AltitudeMap.dat", datagen::AltitudeMapBytes(city.altitude)) &&
           out.Add(Archive::World, "Data/Landscape/StaticObjectsPlaceMap.dat", city.placeMap) &&
           out.Add(Archive::World, "Data/Landscape/WayPointsMap.dat", city.routeKind) &&
           out.Add(Archive::World, "Data/Landscape/GlobalRoute.dat",
                   datagen::GlobalRouteBytes(datagen::CityRouteRecords(city))) &&
           out.Add(Archive::World, "Data/Landscape/PlaceColor.dat", datagen::CityPlaceColors(city)) &&
           out.Add(Archive::Textures, "Data/Landscape/WorldMap.bmp", datagen::CityWorldMap(city, kWorldMapSide));
}

} // namespace sample
