/*
 * Turns an FVF code into byte offsets by walking the elements in their fixed Direct3D order with
 * one running offset. FvfVertexSize reads the stride from the same walk.
 */
#include "platform/d3d9/FvfLayout.h"

namespace {

// Each set has two bits from bit 16 up. Two floats are coded as 0, so a set with no size bits
// lands in the default.
int TexCoordFloats(DWORD fvf, int set)
{
    switch ((fvf >> (16 + set * 2)) & 3u) {
    case D3DFVF_TEXTUREFORMAT1: return 1;
    case D3DFVF_TEXTUREFORMAT3: return 3;
    case D3DFVF_TEXTUREFORMAT4: return 4;
    default: return 2;
    }
}

} // namespace

FvfLayout DescribeFvf(DWORD fvf)
{
    FvfLayout l;
    UINT offset = 0;
    switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ: l.positionFloats = 3; break;
    case D3DFVF_XYZRHW:
        l.positionFloats = 4;
        l.pretransformed = true;
        break;
    default: return l;
    }
    offset += 4u * static_cast<UINT>(l.positionFloats);
    if (fvf & D3DFVF_NORMAL) {
        l.normalOffset = static_cast<int>(offset);
        offset += 12;
    }
    // Point size gets no field, but its four bytes must still push the later offsets along.
    if (fvf & D3DFVF_PSIZE)
        offset += 4;
    if (fvf & D3DFVF_DIFFUSE) {
        l.diffuseOffset = static_cast<int>(offset);
        offset += 4;
    }
    if (fvf & D3DFVF_SPECULAR) {
        l.specularOffset = static_cast<int>(offset);
        offset += 4;
    }
    const int sets = static_cast<int>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    if (sets > kMaxTexCoordSets)
        return l;
    l.texCoordCount = sets;
    for (int s = 0; s < sets; ++s) {
        l.texCoordOffset[s] = static_cast<int>(offset);
        l.texCoordFloats[s] = TexCoordFloats(fvf, s);
        offset += 4u * static_cast<UINT>(l.texCoordFloats[s]);
    }
    // XYZ, normal and one 2D set give 12 + 12 + 8 = 32.
    l.stride = offset;
    l.valid = true;
    return l;
}

UINT FvfVertexSize(DWORD fvf)
{
    const FvfLayout l = DescribeFvf(fvf);
    return l.valid ? l.stride : 0;
}
