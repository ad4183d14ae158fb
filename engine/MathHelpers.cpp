/*
 * Small helpers for vectors, look matrices, box corners and colours. Matrices follow the Direct3D
 * row-vector layout, with the translation in the fourth row. Results go through the first
 * argument, and zero-length vectors and black colours are handled without dividing by zero.
 */
#include "engine/MathHelpers.h"

#include <cmath>

namespace {

D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

D3DXVECTOR3 Normalized(const D3DXVECTOR3& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length == 0.0f)
        return {0.0f, 0.0f, 0.0f};
    return {v.x / length, v.y / length, v.z / length};
}

float Largest(float a, float b, float c)
{
    const float ab = a > b ? a : b;
    return ab > c ? ab : c;
}

// Scratch for the untransformed corners, so the caller's array may be read while it is written.
D3DXVECTOR3 g_BoxCorners[kBoxCornerCount];

} // namespace


D3DXVECTOR3* NormalizeVector(D3DXVECTOR3* out, const D3DXVECTOR3* v)
{
    *out = Normalized(*v);
    return out;
}

// The result is not normalised: its length shrinks as the view direction nears up, and it is zero
// when they are parallel or eye equals target.
void ComputeSideVector(D3DXVECTOR3* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* target, const D3DXVECTOR3* up)
{
    const D3DXVECTOR3 d = Normalized(*target - *eye);
    *out = Cross(*up, d);
}

// Builds an object-to-world matrix, not a view matrix: the rows are side, up, forward and
// position.
void BuildLookMatrix(D3DXMATRIX* out, const D3DXVECTOR3* position, const D3DXVECTOR3* target,
                     const D3DXVECTOR3* up)
{
    const D3DXVECTOR3 forward = Normalized(*target - *position);
    const D3DXVECTOR3 u = Normalized(*up);
    const D3DXVECTOR3 side = Normalized(Cross(u, forward));
    // Up is derived again from forward and side, so the axes are perpendicular even when the given
    // up is tilted.
    const D3DXVECTOR3 upRow = Normalized(Cross(forward, side));
    const D3DXVECTOR3 p = *position;
    *out = D3DXMATRIX(side.x, side.y, side.z, 0.0f, upRow.x, upRow.y, upRow.z, 0.0f, forward.x, forward.y, forward.z,
                      0.0f, p.x, p.y, p.z, 1.0f);
}

// The bits of k choose the corner: 1 adds the z size, 2 the x size, 4 the y size, so corner 5 is
// (min x, max y, max z). The scratch array is shared, so calls must not overlap across threads.
D3DXVECTOR3* TransformBoxCorners(D3DXVECTOR3* corners, const D3DXVECTOR3* boxMin, const D3DXVECTOR3* boxSize,
                                 const D3DXMATRIX* m)
{
    for (int k = 0; k < kBoxCornerCount; ++k)
        g_BoxCorners[k] = {boxMin->x + ((k & 2) ? boxSize->x : 0.0f), boxMin->y + ((k & 4) ? boxSize->y : 0.0f),
                           boxMin->z + ((k & 1) ? boxSize->z : 0.0f)};
    // The caller owns this array and must release it with delete[].
    if (!corners)
        corners = new D3DXVECTOR3[kBoxCornerCount];
    for (int k = 0; k < kBoxCornerCount; ++k) {
        const D3DXVECTOR3& c = g_BoxCorners[k];
        const float x = c.x * m->_11 + c.y * m->_21 + c.z * m->_31 + m->_41;
        const float y = c.x * m->_12 + c.y * m->_22 + c.z * m->_32 + m->_42;
        const float z = c.x * m->_13 + c.y * m->_23 + c.z * m->_33 + m->_43;
        const float w = c.x * m->_14 + c.y * m->_24 + c.z * m->_34 + m->_44;
        // A projective matrix divides through, as a point transform does.
        corners[k] = (w != 0.0f && w != 1.0f) ? D3DXVECTOR3(x / w, y / w, z / w) : D3DXVECTOR3(x, y, z);
    }
    return corners;
}

// Alpha shrinks with the rest: (2, 1, 0.5, 1) with limit 1 becomes (1, 0.5, 0.25, 0.5).
D3DXCOLOR* LimitColor(D3DXCOLOR* out, const D3DXCOLOR* c, float limit)
{
    const float m = Largest(c->r, c->g, c->b);
    if (m > limit) {
        const float f = limit / m;
        *out = D3DXCOLOR(c->r * f, c->g * f, c->b * f, c->a * f);
    } else {
        *out = *c;
    }
    return out;
}

// Brings the largest channel to 1 and sets alpha to 1: (0.5, 0.25, 0) becomes (1, 0.5, 0, 1).
D3DXCOLOR* NormalizeColor(D3DXCOLOR* out, const D3DXCOLOR* c)
{
    const float m = Largest(c->r, c->g, c->b);
    if (m == 0.0f)
        *out = D3DXCOLOR(0.0f, 0.0f, 0.0f, 1.0f);
    else
        *out = D3DXCOLOR(c->r / m, c->g / m, c->b / m, 1.0f);
    return out;
}

// A plain mean without weights for the eye; alpha is ignored.
float GetColorBrightness(const D3DXCOLOR* c) { return (c->r + c->g + c->b) * 0.33333334f; }
