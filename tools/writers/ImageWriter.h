#pragma once
// Texture files of the sample data: BMP (24-bit), JPG and DDS (2D or cube, A8R8G8B8, X8R8G8B8, R5G6B5,
// DXT1/3/5, with mip chains). Pictures are ARGB (0xAARRGGBB) texels, rows top to bottom.

#include <cstdint>
#include <vector>

namespace datagen {

struct Picture {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint32_t> texels; // width * height ARGB values

    Picture() = default;
    Picture(std::uint32_t w, std::uint32_t h, std::uint32_t fill = 0xFF000000u) : width(w), height(h), texels(w * h, fill) {}
    std::uint32_t& At(std::uint32_t x, std::uint32_t y) { return texels[y * width + x]; }
    std::uint32_t At(std::uint32_t x, std::uint32_t y) const { return texels[y * width + x]; }
};

// A 2 x 2 box-filtered half-size copy (1 texel stays 1).
Picture HalvePicture(const Picture& picture);

std::vector<std::uint8_t> WriteBmp(const Picture& picture);
std::vector<std::uint8_t> WriteJpg(const Picture& picture, int quality = 90);

enum class DdsFormat { A8R8G8B8, X8R8G8B8, R5G6B5, DXT1, DXT3, DXT5 };

// Texel bytes of one level in a DDS format.
std::vector<std::uint8_t> EncodeDdsLevel(const Picture& picture, DdsFormat format);

// faces: 1 picture (2D) or 6 (a cube in Direct3D's face order, square). levels: 1 writes only the pictures,
// 0 the full chain down to 1 x 1, n that many levels.
std::vector<std::uint8_t> WriteDds(const std::vector<Picture>& faces, DdsFormat format, std::uint32_t levels);

} // namespace datagen
