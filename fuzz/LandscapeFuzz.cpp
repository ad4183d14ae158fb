// The landscape's files, one per run as the first byte chooses: the grid description, the whole-grid maps,
// the place colours, a sector's road meshes, its object list and its collision mesh with its stored tree;
// and the route file over a fixed waypoint map.

#include "fuzz/FuzzSupport.h"

#include "world/LandscapeData.h"
#include "world/RouteGrid.h"
#include "world/SectorCollisionMesh.h"

#include <memory>

namespace {

constexpr const char* kSector = "Data/Landscape/03_12";
// The route file is linked as a one-sector world's 30 x 30 cells: the records an input holds lie in the grid's
// first two rows, whose first columns meet every way cells link, and linking the whole 600 x 600 grid cost
// most of the target's time.
constexpr int kRouteCellsPerSide = 30;

void Write(const std::string& name, const std::uint8_t* data, std::size_t size)
{
    fuzz::WriteFile(name, data, size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Setup();
    if (size < 1)
        return 0;
    const std::uint8_t which = data[0] % 8;
    ++data;
    --size;
    const std::string sector = kSector;
    switch (which) {
    case 0: {
        Write("Data/Landscape/LandscapeData.obj", data, size);
        LandscapeGrid grid;
        ReadLandscapeData(kLandscapeFolder, &grid);
        break;
    }
    case 1: {
        Write("Data/Landscape/AltitudeMap.dat", data, size);
        static std::unique_ptr<float[]> altitude(new float[kLandscapeGridCells]);
        ReadAltitudeMap(kLandscapeFolder, altitude.get());
        break;
    }
    case 2: {
        Write("Data/Landscape/StaticObjectsPlaceMap.dat", data, size);
        Write("Data/Landscape/WayPointsMap.dat", data, size);
        static std::unique_ptr<std::uint8_t[]> grid(new std::uint8_t[kLandscapeGridCells]);
        ReadPlaceMap(kLandscapeFolder, grid.get());
        static std::unique_ptr<std::uint8_t[]> waypoints(new std::uint8_t[kWaypointMapBytes]);
        ReadWaypointMap(kLandscapeFolder, waypoints.get());
        break;
    }
    case 3: {
        Write("Data/Landscape/PlaceColor.dat", data, size);
        std::unique_ptr<std::uint8_t[]> colours;
        ReadPlaceColors(&colours);
        break;
    }
    case 4: {
        Write(sector + "/Roads.msh", data, size);
        Write(sector + "/RoadsSectoring.msh", data, size);
        Write(sector + "/SideWalks.msh", data, size);
        SectorMesh roads, sectoring, sideWalks;
        ReadSectorMeshes(kSector, &roads, &sectoring, &sideWalks);
        break;
    }
    case 5: {
        Write(sector + "/StaticObjects.obj", data, size);
        std::vector<StaticObjectPlacement> placements;
        ReadStaticObjects(kSector, 3, 1, &placements);
        break;
    }
    case 6: {
        Write(sector + "/MeshShape.dat", data, size);
        CSectorCollisionMesh mesh;
        mesh.Load(kSector);
        break;
    }
    default: {
        // Its own waypoint map each time: the place-map case writes that file from its input.
        static const std::vector<std::uint8_t> waypointRow(kLandscapeGridStride, 9);
        Write("Data/Landscape/WayPointsMap.dat", waypointRow.data(), waypointRow.size());
        Write("Data/Landscape/GlobalRoute.dat", data, size);
        static std::unique_ptr<std::uint8_t[]> waypoints(new std::uint8_t[kWaypointMapBytes]);
        static std::unique_ptr<RouteCell[]> cells(new RouteCell[kLandscapeGridCells]);
        std::int32_t roads = 0, sidewalks = 0;
        CRouteGrid::Load(kLandscapeFolder, kRouteCellsPerSide, waypoints.get(), cells.get(), &roads, &sidewalks);
        break;
    }
    }
    return 0;
}
