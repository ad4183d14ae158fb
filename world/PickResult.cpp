/*
 * Keeps one shared pick record, which takes a hit object's codes or returns to null and -1.
 */
#include "world/PickResult.h"

#include "world/StaticObject.h"

int PickResult::Reset()
{
    object = nullptr;
    classCode = -1;
    typeCode = -1;
    return 1;
}

void PickResult::Fill(CStaticObject* hit)
{
    if (!hit) {
        Reset();
        return;
    }
    object = hit;
    classCode = hit->classCode;
    typeCode = hit->typeCode;
}
