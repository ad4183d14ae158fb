#include "world/LandscapeSector.h"

#include "world/LandscapeData.h"

int CLandscapeSector::LoadObjects(const char* sectorFolder, int sectorIndex, int details)
{
    std::vector<StaticObjectPlacement> placements;
    ReadStaticObjects(sectorFolder, sectorIndex, details, &placements);
    return 0;
}

void CLandscapeSector::RegisterObjects(int) {}

void CLandscapeSector::ReleaseObjects() { objects.clear(); }

int CLandscapeSector::Pick(const float*, const float*, float*, int) { return 0; }
