// The sample city's sector folders: road, lane-marking and sidewalk meshes, the collision mesh and the
// placed objects of every sector.

#include "tools/datagen/LandscapeWriter.h"
#include "tools/datagen/SampleCity.h"
#include "tools/datagen/SampleCitySectors.h"
#include "tools/make_sample_data/SampleContent.h"

#include <cstdio>
#include <string>

namespace sample {

// No path is left empty, so none of the prop kinds is left out of the placements.
datagen::CityObjectSet SampleCityObjects()
{
    datagen::CityObjectSet set;
    set.buildings = {"Data/Static/Buildings/01/Main.obj", "Data/Static/Buildings/02/Main.obj"};
    set.bench = "Data/Static/Props/Bench/Main.obj";
    set.crate = "Data/Static/Props/Crate/Main.obj";
    set.barrel = "Data/Static/Props/Barrel/Main.obj";
    return set;
}

bool AddLandscapeSectors(datagen::DataDirectoryWriter& out)
{
    using datagen::Archive;
    // Uses a default SampleCity, as AddLandscape does, so the sectors belong to the same plan as
    // the landscape maps.
    const datagen::SampleCity city;
    const datagen::CityObjectSet objects = SampleCityObjects();
    for (int row = 0; row < datagen::SampleCity::kSectorsPerSide; ++row)
        for (int column = 0; column < datagen::SampleCity::kSectorsPerSide; ++column) {
            char folder[64];
            // The column comes first in the folder name: column 3, row 12 gives 03_12.
            std::snprintf(folder, sizeof folder, "Data/Landscape/%02d_%02d/", column, row);
            const std::string f = folder;
            const datagen::CitySector s = datagen::BuildCitySector(city, objects, column, row);
            // The road mesh alone decides for both files, so lane markings are written just where
            // the sector has roads. A failed write ends the whole run with false.
            if (!s.roads.Empty() &&
                !(out.Add(Archive::World, f + "Roads.msh", datagen::SectorMeshBytes(s.roads.vertices, s.roads.indices)) &&
                  out.Add(Archive::World, f + "RoadsSectoring.msh",
                          datagen::SectorMeshBytes(s.roadsSectoring.vertices, s.roadsSectoring.indices))))
                return false;
            if (!s.sideWalks.Empty() &&
                !out.Add(Archive::World, f + "SideWalks.msh",
                         datagen::SectorMeshBytes(s.sideWalks.vertices, s.sideWalks.indices)))
                return false;
            // Tested by indices, since vertices without triangles make no collision surface.
            if (!s.collisionIndices.empty() &&
                !out.Add(Archive::World, f + "MeshShape.dat",
                         datagen::MeshShapeBytes(s.collisionVertices, s.collisionIndices)))
                return false;
            // Written without an emptiness test, unlike the meshes, so a sector with no placed
            // objects still gets its StaticObjects.obj.
            if (!out.AddText(Archive::Objects, f + "StaticObjects.obj", datagen::StaticObjectsText(s.objects)))
                return false;
        }
    return true;
}

} // namespace sample
