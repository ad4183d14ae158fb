/*
 * Answers size and layout questions about surface formats from one table of unit sizes. Pitch and
 * row count treat a DXT block as the unit and a single texel otherwise, so pitch times rows is the
 * byte size of a level.
 */
#include "platform/d3d9/SurfaceFormat.h"

bool IsBlockCompressed(D3DFORMAT f)
{
    return f == D3DFMT_DXT1 || f == D3DFMT_DXT2 || f == D3DFMT_DXT3 || f == D3DFMT_DXT4 || f == D3DFMT_DXT5;
}

bool IsDepthFormat(D3DFORMAT f)
{
    switch (f) {
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D32:
    case D3DFMT_D15S1:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
    case D3DFMT_D16: return true;
    default: return false;
    }
}

// Depth formats have a unit size too, so they must be ruled out separately.
bool IsTextureFormat(D3DFORMAT f) { return !IsDepthFormat(f) && FormatUnitBytes(f) != 0; }

UINT FormatUnitBytes(D3DFORMAT f)
{
    switch (f) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
    case D3DFMT_D32:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4: return 4;
    case D3DFMT_R8G8B8: return 3;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D15S1: return 2;
    case D3DFMT_A8:
    case D3DFMT_L8: return 1;
    case D3DFMT_DXT1: return 8;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5: return 16;
    default: return 0;
    }
}

// Partial blocks round up: a DXT1 row 5 texels wide takes (5 + 3) / 4 = 2 blocks, 16 bytes.
UINT FormatPitch(D3DFORMAT f, UINT width)
{
    if (IsBlockCompressed(f))
        return ((width + 3) / 4) * FormatUnitBytes(f);
    return width * FormatUnitBytes(f);
}

UINT FormatRows(D3DFORMAT f, UINT height) { return IsBlockCompressed(f) ? (height + 3) / 4 : height; }

// Each side halves and stops at 1 until both are there: 8 x 2, 4 x 1, 2 x 1, 1 x 1 makes 4 levels.
UINT FullMipCount(UINT width, UINT height)
{
    UINT levels = 1;
    while (width > 1 || height > 1) {
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
        ++levels;
    }
    return levels;
}

bool IsValidTextureRequest(UINT width, UINT height, DWORD usage, D3DFORMAT format, D3DPOOL pool)
{
    const bool target = usage & D3DUSAGE_RENDERTARGET;
    // FormatUnitBytes returning 0 is what turns unknown formats away here.
    return width && height && IsTextureFormat(format) &&
           !(target && (pool != D3DPOOL_DEFAULT || IsBlockCompressed(format)));
}

UINT RequestedLevelCount(UINT width, UINT height, UINT levels)
{
    const UINT full = FullMipCount(width, height);
    return levels == 0 || levels > full ? full : levels;
}
