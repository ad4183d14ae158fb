#pragma once
// Our DDS reader: DXT1..5, 16/24/32-bit RGB(A), L8 and A8; 2D or six-face cube; stored mip chains.

#include "platform/d3dx9/ImageFile.h"

bool ReadDdsFile(const std::uint8_t* data, std::size_t size, ImageFile* out, std::string* error);
