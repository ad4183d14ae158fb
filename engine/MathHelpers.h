#pragma once
// Vector, matrix and colour helpers of the 3D code; row vectors, left-handed, the last matrix row the
// position. The helpers that need the current camera's view and projection live with the camera.

#include "platform/d3dx9/D3DX9Math.h"

#include <cmath>

// Inline: the occlusion pass measures every pair of visible objects.
inline float GetVectorLength(const D3DXVECTOR3* v) { return std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z); }
// Of a vector made on the spot (a difference, a point of a mesh), and of a plain x, y, z (a velocity).
inline float GetVectorLength(const D3DXVECTOR3& v) { return GetVectorLength(&v); }
inline float GetVectorLength(const float v[3])
{
    const D3DXVECTOR3 u(v);
    return GetVectorLength(&u);
}
inline float GetDistance(const D3DXVECTOR3* a, const D3DXVECTOR3* b)
{
    const D3DXVECTOR3 d = *a - *b;
    return GetVectorLength(&d);
}
// A zero vector stays zero. out may be v.
D3DXVECTOR3* NormalizeVector(D3DXVECTOR3* out, const D3DXVECTOR3* v);
// up x normalised (target - eye), not normalised.
void ComputeSideVector(D3DXVECTOR3* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* target,
                       const D3DXVECTOR3* up);
// Object matrix at position whose third row points at target and whose second row is nearest to up.
void BuildLookMatrix(D3DXMATRIX* out, const D3DXVECTOR3* position, const D3DXVECTOR3* target,
                     const D3DXVECTOR3* up);
constexpr int kBoxCornerCount = 8;
// The 8 corners of the box (corner k adds size.x with bit 1, size.y with bit 2, size.z with bit 0), each
// transformed as a point. corners null: a new[] array of 8 is made, which the caller delete[]s. Returns the
// array written.
D3DXVECTOR3* TransformBoxCorners(D3DXVECTOR3* corners, const D3DXVECTOR3* boxMin, const D3DXVECTOR3* boxSize,
                                 const D3DXMATRIX* m);
// When the largest of r, g, b exceeds limit, all four components are scaled by limit / largest.
D3DXCOLOR* LimitColor(D3DXCOLOR* out, const D3DXCOLOR* c, float limit);
// r, g, b divided by the largest of them, alpha 1; black stays black.
D3DXCOLOR* NormalizeColor(D3DXCOLOR* out, const D3DXCOLOR* c);
float GetColorBrightness(const D3DXCOLOR* c);
