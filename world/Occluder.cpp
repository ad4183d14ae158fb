#include "world/Occluder.h"

OccluderState g_Occluder;

int IsBoxOccluded(const D3DXVECTOR3* corners)
{
    if (!corners || g_Occluder.planeCount <= 0)
        return 0;
    for (int p = 0; p < g_Occluder.planeCount; ++p)
        for (int i = 0; i < 8; ++i)
            if (D3DXPlaneDotCoord(&g_Occluder.planes[p], &corners[i]) < 0.0f)
                return 0;
    return 1;
}
