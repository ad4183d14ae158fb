#pragma once
// An image file read into memory: DDS (2D or cube, any stored mip chain), BMP or JPG. The readers check
// every size against the bytes they were given.

#include "platform/d3d9/D3D9Constants.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum D3DXIMAGE_FILEFORMAT {
    D3DXIFF_BMP = 0,
    D3DXIFF_JPG = 1,
    D3DXIFF_TGA = 2,
    D3DXIFF_PNG = 3,
    D3DXIFF_DDS = 4,
};

struct ImageFile {
    UINT width = 0, height = 0;
    UINT levels = 0; // stored levels, 1 or more
    UINT faces = 0;  // 1, or 6 for a cube
    D3DFORMAT format = D3DFMT_UNKNOWN;
    D3DXIMAGE_FILEFORMAT fileFormat = D3DXIFF_BMP;
    std::vector<std::vector<std::uint8_t>> images; // face-major, each as FormatPitch / FormatRows lay it out

    const std::vector<std::uint8_t>& Image(UINT face, UINT level) const { return images[face * levels + level]; }
    bool IsCube() const { return faces == 6; }
};

// Largest edge the readers take; bigger sizes in a header are treated as damage.
constexpr UINT kMaxImageEdge = 16384;

// False with a reason for an empty, truncated, damaged or unknown file.
bool ReadImageFile(const std::uint8_t* data, std::size_t size, ImageFile* out, std::string* error);
