#pragma once
// CPU decoding of the DXT block formats, for drivers without S3TC and for readers that need texels.

#include "platform/d3d9/D3D9Constants.h"

#include <cstdint>

// Decodes a whole DXT1..5 level of width x height texels (blocks row by row, as FormatPitch lays them out)
// into R, G, B, A bytes, width * 4 bytes a row. False for a format that is not block compressed.
bool DecodeDxtLevel(D3DFORMAT format, const std::uint8_t* blocks, UINT width, UINT height, std::uint8_t* rgba);
