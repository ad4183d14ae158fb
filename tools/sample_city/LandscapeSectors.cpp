// The sample city's sector folders: the road, lane-marking and sidewalk meshes and the collision mesh of
// every sector (the object lists come with the objects).

#include "tools/sample_city/SampleCity.h"
#include "tools/sample_city/SampleCitySectors.h"
#include "tools/sample_city/SampleContent.h"
#include "tools/writers/LandscapeWriter.h"

#include <cstdio>
#include <string>

namespace sample {

// Builds each sector from one shared city and writes only the meshes that have something in them,
// so a sector without roads, sidewalks or collision gets no mesh files here. The first refused
// entry ends the whole run with false.
bool AddLandscapeSectors(datagen::DataDirectoryWriter& out)
{
    using datagen::Archive;
    const datagen::SampleCity city;
    for (int row = 0; row < datagen::SampleCity::kSectorsPerSide; ++row)
        for (int column = 0; column < datagen::SampleCity::kSectorsPerSide; ++column) {
            char folder[64];
            std::snprintf(folder, sizeof folder, "Data/Landscape/%02d_%02d/", column, row);
            const std::string f = folder;
            const datagen::CitySector s = datagen::BuildCitySector(city, column, row);
            // The lane markings hang on the road test: they are written whenever the sector has
            // roads and skipped when it has none, without a check of their own.
            if (!s.roads.Empty() &&
                !(out.Add(Archive::World, f + "Roads.msh", datagen::SectorMeshBytes(s.roads.vertices, s.roads.indices)) &&
                  out.Add(Archive::World, f + "RoadsSectoring.msh",
                          datagen::SectorMeshBytes(s.roadsSectoring.vertices, s.roadsSectoring.indices))))
                return false;
            if (!s.sideWalks.Empty() &&
                !out.Add(Archive::World, f + "SideWalks.msh",
                         datagen::SectorMeshBytes(s.sideWalks.vertices, s.sideWalks.indices)))
                return false;
            // Collision is tested by its indices, not its vertices, so vertices that no triangle
            // uses do not produce a file.
            if (!s.collisionIndices.empty() &&
                !out.Add(Archive::World, f + "MeshShape.dat",
                         datagen::MeshShapeBytes(s.collisionVertices, s.collisionIndices)))
                return false;
        }
    return true;
}

} // namespace sample
