#pragma once
// The current occluder: the planes around the silhouette of one large building as seen from the eye, shared
// by every object, sector, car and pedestrian tested behind it. Rebuilt for each occluder; nothing clears it
// between frames.

#include "platform/d3dx9/D3DX9Math.h"

#include <cstdint>

struct OccluderState {
    // Silhouette edges beyond the list's room are ignored; the far plane always has its place.
    static constexpr int kMaxPlanes = 100;
    static constexpr int kMaxEdges = 500;

    float centre[3] = {0.0f, 0.0f, 0.0f};
    D3DXPLANE planes[kMaxPlanes] = {};
    std::int32_t planeCount = 0; // 0: no occluder is current
    std::uint16_t edges[kMaxEdges][2] = {};
    std::int32_t edgeCount = 0;
};

extern OccluderState g_Occluder;

// 1 when all eight corners are inside every current plane; 0 for null corners or no current plane.
int IsBoxOccluded(const D3DXVECTOR3* corners);

// The plane tests themselves, true with no current plane. Inline: the occlusion step runs them for every
// pair of occluder and visible object.
inline bool CornersInsideOccluder(const D3DXVECTOR3* corners)
{
    // One corner through every plane first: most boxes tested lie outside, and one corner nearly always
    // shows it, where a plane that holds the whole box costs eight tests before the next plane is tried.
    for (int p = 0; p < g_Occluder.planeCount; ++p)
        if (D3DXPlaneDotCoord(&g_Occluder.planes[p], &corners[0]) < 0.0f)
            return false;
    for (int p = 0; p < g_Occluder.planeCount; ++p)
        for (int i = 1; i < 8; ++i)
            if (D3DXPlaneDotCoord(&g_Occluder.planes[p], &corners[i]) < 0.0f)
                return false;
    return true;
}

inline bool SphereInsideOccluder(const D3DXVECTOR3& centre, float radius)
{
    for (int p = 0; p < g_Occluder.planeCount; ++p)
        if (radius > D3DXPlaneDotCoord(&g_Occluder.planes[p], &centre))
            return false;
    return true;
}

// An object by its box corners when it has them, else by its sphere.
inline bool ObjectInsideOccluder(const D3DXVECTOR3* corners, const D3DXVECTOR3& centre, float radius)
{
    return corners ? CornersInsideOccluder(corners) : SphereInsideOccluder(centre, radius);
}
