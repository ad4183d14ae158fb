#pragma once
// Where each element of a flexible-vertex-format vertex sits. Used by the GL draw path to describe vertex
// attributes and by anything that needs a vertex size from an FVF code.

#include "platform/d3d9/D3D9Constants.h"

constexpr int kMaxTexCoordSets = 8;

struct FvfLayout {
    bool valid = false;       // false for position types the game never uses (blend weights, XYZW)
    bool pretransformed = false; // XYZRHW: x, y in pixels, z, 1/w
    UINT stride = 0;
    UINT positionOffset = 0;
    int positionFloats = 0;   // 3 (XYZ) or 4 (XYZRHW)
    int normalOffset = -1;    // -1: the element is absent
    int diffuseOffset = -1;   // D3DCOLOR, bytes B, G, R, A
    int specularOffset = -1;
    int texCoordCount = 0;
    int texCoordOffset[kMaxTexCoordSets] = {};
    int texCoordFloats[kMaxTexCoordSets] = {}; // 1..4 per set
};

FvfLayout DescribeFvf(DWORD fvf);

// Bytes of one vertex of the format; 0 for a format DescribeFvf does not accept.
UINT FvfVertexSize(DWORD fvf);
