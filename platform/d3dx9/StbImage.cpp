// stb_image's decoder compiled here, not taken from the shared library: every allocation is zeroed, so a JPEG
// scan that names a Huffman table the file never defined decodes from an empty table instead of from whatever
// the heap held before. Only the two formats the game stores are built.

#include "platform/d3dx9/StbImage.h"

#include <cstdlib>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
// A damaged file must fail, never abort a debug build.
#define STBI_ASSERT(x) ((void)0)
#define STBI_MALLOC(size) std::calloc(1, size)
#define STBI_REALLOC(p, size) std::realloc(p, size)
#define STBI_FREE(p) std::free(p)

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

unsigned char* StbDecodeRgba(const std::uint8_t* data, int size, int* width, int* height, int* channels)
{
    return stbi_load_from_memory(data, size, width, height, channels, 4);
}

bool StbInfo(const std::uint8_t* data, int size, int* width, int* height, int* channels)
{
    return stbi_info_from_memory(data, size, width, height, channels) != 0;
}

void StbFree(unsigned char* pixels) { stbi_image_free(pixels); }

const char* StbFailureReason() { return stbi_failure_reason(); }
