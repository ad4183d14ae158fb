#pragma once
// Texels between R, G, B, A bytes (4 a texel, rows packed) and the texture formats the loaders produce.

#include "platform/d3d9/D3D9Constants.h"

#include <cstdint>
#include <vector>

// Formats Decode and Encode know: 16, 24 and 32-bit RGB(A), L8, A8 and DXT1..5.
bool IsConvertibleFormat(D3DFORMAT format);
// src holds a level laid out as FormatPitch / FormatRows say.
bool DecodeToRgba(D3DFORMAT format, const std::uint8_t* src, UINT width, UINT height, std::vector<std::uint8_t>* rgba);
// dst receives FormatPitch(format, width) * FormatRows(format, height) bytes.
bool EncodeFromRgba(D3DFORMAT format, const std::uint8_t* rgba, UINT width, UINT height, std::uint8_t* dst);
// The next mip level: a 2 x 2 box (1 x 2 or 2 x 1 at a side of 1 texel).
void HalveRgba(const std::vector<std::uint8_t>& src, UINT width, UINT height, std::vector<std::uint8_t>* dst);
// Nearest-texel scaling to another size.
void ResizeRgba(const std::vector<std::uint8_t>& src, UINT width, UINT height, UINT newWidth, UINT newHeight,
                std::vector<std::uint8_t>* dst);
