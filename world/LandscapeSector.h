#pragma once
// One square of the landscape grid: here, its place in the grid and the static objects it created through
// the scene-object manager (the manager owns them).

#include <cstdint>
#include <vector>

class CStaticObject;

class CLandscapeSector {
public:
    std::int32_t column = 0;
    std::int32_t row = 0;
    std::vector<CStaticObject*> objects;

    // StaticObjects.obj of the sector folder: each record becomes a scene object (variant -1, up +y) whose id
    // is its index in the list; a full manager skips it. The objects are not listed until the sector is
    // enabled. Returns the objects created.
    int LoadObjects(const char* sectorFolder, int sectorIndex, int details);
    // Adds the objects to the scene-object manager's active list or takes them out; bridges stay listed.
    // Nothing in editor mode.
    void RegisterObjects(int on);
    // Deletes the objects through the manager.
    void ReleaseObjects();
    // 1 at the first object, in list order, that the segment hits.
    int Pick(const float* from, const float* to, float* out, int nearest);
};
