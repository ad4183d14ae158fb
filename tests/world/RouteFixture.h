#pragma once
// Route grids in g_Landscape for the route tests and benchmarks: route records (a small map drawn as text, or a
// plan's) written with the route-grid writer into a temporary folder, or the build's sample city; all loaded
// through CRouteGrid::Load.
// The world is empty again afterwards.

#include "world/Landscape.h"
#include "world/RouteGrid.h"

#include "engine/Config.h"
#include "engine/FileManager.h"
#include "tests/SampleData.h"
#include "tests/TestSupport.h"
#include "tools/writers/ArchiveWriter.h"
#include "tools/writers/LandscapeWriter.h"

#include <memory>
#include <string>
#include <vector>

inline void ClearRouteWorld() { g_Landscape.Reset(); }

// The game's grid: 600 x 600 cells of 4 m.
inline LandscapeGrid RouteTestGrid() { return LandscapeGrid{600, 20, 30, 4.0f, 40.0f}; }

// Route records on the game's grid, written with the route-grid writer into a temporary folder.
class ScopedRecordRouteGrid {
public:
    explicit ScopedRecordRouteGrid(const std::vector<datagen::RouteRecord>& records)
    {
        g_FileManager = 0;
        g_Files.Init();
        ClearRouteWorld();
        g_Landscape.SetGrid(RouteTestGrid());
        std::string error;
        loaded_ = datagen::WriteFileBytes("Data/Landscape/WayPointsMap.dat",
                                          std::vector<std::uint8_t>(kWaypointMapBytes, 0), &error) &&
                  datagen::WriteFileBytes("Data/Landscape/GlobalRoute.dat", datagen::GlobalRouteBytes(records),
                                          &error) &&
                  CRouteGrid::Load(kLandscapeFolder, 600, g_Landscape.waypointMap.get(), g_Landscape.routeCells.get(),
                                   &g_Landscape.roadCellCount, &g_Landscape.sidewalkCellCount) == 1;
    }
    ~ScopedRecordRouteGrid()
    {
        ClearRouteWorld();
        g_Files.Shutdown();
    }
    ScopedRecordRouteGrid(const ScopedRecordRouteGrid&) = delete;
    ScopedRecordRouteGrid& operator=(const ScopedRecordRouteGrid&) = delete;

    bool loaded() const { return loaded_; }

private:
    ScopedTempDir dir_;
    bool loaded_ = false;
};

// A text map (see datagen::RouteRecordsFromText) from (firstRow, firstColumn) on the game's grid.
class ScopedTextRouteGrid : public ScopedRecordRouteGrid {
public:
    ScopedTextRouteGrid(const std::vector<std::string>& rows, int firstRow, int firstColumn,
                        std::uint8_t lanePercent = 30)
        : ScopedRecordRouteGrid(datagen::RouteRecordsFromText(rows, firstRow, firstColumn, 4.0f, 0.0f, lanePercent))
    {
    }
    // The world point at the centre of a cell.
    static D3DXVECTOR3 Centre(int row, int column)
    {
        return {(column + 0.5f) * 4.0f - 1200.0f, 0.0f, 1200.0f - (row + 0.5f) * 4.0f};
    }
};

// The build's sample city, read from its World archive.
class ScopedSampleRouteGrid {
public:
    ScopedSampleRouteGrid()
    {
        ClearRouteWorld();
        LandscapeGrid grid;
        loaded_ = ReadLandscapeData(kLandscapeFolder, &grid) == LandscapeFile::Ok && g_Landscape.SetGrid(grid) == 1 &&
                  CRouteGrid::Load(kLandscapeFolder, g_Landscape.cellsPerSide, g_Landscape.waypointMap.get(),
                                   g_Landscape.routeCells.get(), &g_Landscape.roadCellCount,
                                   &g_Landscape.sidewalkCellCount) == 1;
    }
    ~ScopedSampleRouteGrid() { ClearRouteWorld(); }
    ScopedSampleRouteGrid(const ScopedSampleRouteGrid&) = delete;
    ScopedSampleRouteGrid& operator=(const ScopedSampleRouteGrid&) = delete;

    bool loaded() const { return loaded_; }

private:
    ScopedSampleData data_;
    bool loaded_ = false;
};
