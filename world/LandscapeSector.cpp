/*
 * Fills a sector's object list from its placement file, moves those objects in and out of the
 * scene manager's active list, deletes them and tests them against a segment. The sector's list
 * holds bare pointers to objects the manager creates and deletes, so ReleaseObjects must empty it
 * once they are gone.
 */
#include "world/LandscapeSector.h"

#include "engine/Config.h"
#include "world/LandscapeData.h"
#include "world/SceneObjectManager.h"

int CLandscapeSector::LoadObjects(const char* sectorFolder, int sectorIndex, int details)
{
    std::vector<StaticObjectPlacement> placements;
    // A read that ends in anything but Ok leaves the sector without new objects.
    if (ReadStaticObjects(sectorFolder, sectorIndex, details, &placements) != LandscapeFile::Ok)
        return 0;
    const D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
    int created = 0;
    for (const StaticObjectPlacement& p : placements) {
        CSceneObject* object = g_SceneObjectManager.CreateObject(p.path, p.position, p.target, up, -1);
        if (!object)
            continue;
        // A sector is loaded inactive: its objects join the active list when it is enabled, or, in editor
        // mode, where sectors list nothing, stay listed from the start.
        if (!g_EditorMode)
            g_SceneObjectManager.Unregister(object, 1);
        // Skipped records leave no gap: if the second of three fails, the ids are 0 and 1.
        object->id = static_cast<std::int32_t>(objects.size());
        objects.push_back(object);
        ++created;
    }
    return created;
}

void CLandscapeSector::RegisterObjects(int on)
{
    if (g_EditorMode)
        return;
    for (CStaticObject* object : objects) {
        auto* scene = static_cast<CSceneObject*>(object);
        if (on)
            g_SceneObjectManager.Register(scene, 1);
        else
            g_SceneObjectManager.Unregister(scene, 1);
    }
}

void CLandscapeSector::ReleaseObjects()
{
    for (CStaticObject* object : objects)
        g_SceneObjectManager.DeleteObject(static_cast<CSceneObject*>(object));
    objects.clear();
}

int CLandscapeSector::Pick(const float* from, const float* to, float* out, int nearest)
{
    for (CStaticObject* object : objects)
        if (object->Pick(from, to, out, nearest))
            return 1;
    return 0;
}
