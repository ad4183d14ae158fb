/*
 * Keeps the shared occluder; without planes, no box counts as occluded.
 */
#include "world/Occluder.h"

OccluderState g_Occluder;

int IsBoxOccluded(const D3DXVECTOR3* corners)
{
    return corners && g_Occluder.planeCount > 0 && CornersInsideOccluder(corners) ? 1 : 0;
}
