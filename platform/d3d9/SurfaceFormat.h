#pragma once
// Memory layout of the surface formats the device takes.

#include "platform/d3d9/D3D9Constants.h"

// DXT1..5: 4 x 4 texel blocks.
bool IsBlockCompressed(D3DFORMAT format);
bool IsDepthFormat(D3DFORMAT format);
// Formats a texture or plain surface may have (colour, uncompressed or DXT).
bool IsTextureFormat(D3DFORMAT format);
// Bytes per texel, or per 4 x 4 block for the DXT formats; 0 for formats the device does not know.
UINT FormatUnitBytes(D3DFORMAT format);
// Bytes of one row (of texels, or of blocks) and the number of rows of a level.
UINT FormatPitch(D3DFORMAT format, UINT width);
UINT FormatRows(D3DFORMAT format, UINT height);
// Levels of a full chain down to 1 x 1.
UINT FullMipCount(UINT width, UINT height);
// A texture request the device accepts: a size, a texture format, and render targets only in the default pool
// and not block-compressed.
bool IsValidTextureRequest(UINT width, UINT height, DWORD usage, D3DFORMAT format, D3DPOOL pool);
// The levels a request gets: 0, or more than the full chain, means the full chain.
UINT RequestedLevelCount(UINT width, UINT height, UINT levels);
