#pragma once
// The devices' own matrix product: the fixed-function path and the draw-bounds tracker compose transforms
// without the D3DX layer above them.

#include "platform/d3d9/D3D9.h"

// Row-vector product a * b, as Direct3D composes transforms.
inline D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b)
{
    D3DMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    return r;
}
