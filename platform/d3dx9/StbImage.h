#pragma once
// The BMP and JPEG decoder behind ReadImageFile: stb_image, built in StbImage.cpp with its allocations zeroed.

#include <cstddef>
#include <cstdint>

// Pixels as R, G, B, A bytes, or null with StbFailureReason() set. Free with StbFree.
unsigned char* StbDecodeRgba(const std::uint8_t* data, int size, int* width, int* height, int* channels);
// The header's size without decoding; false when the file is not one the decoder reads.
bool StbInfo(const std::uint8_t* data, int size, int* width, int* height, int* channels);
void StbFree(unsigned char* pixels);
const char* StbFailureReason();
