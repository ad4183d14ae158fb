#pragma once
// The repeatable hash of a texel (or of any pair of counts) that the procedural pictures take their grain,
// blotches and scatter from.

#include <cstdint>

namespace sample {

inline std::uint32_t TexelHash(std::uint32_t x, std::uint32_t y, std::uint32_t seed)
{
    std::uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// The hash as a number in 0..1.
inline float TexelUnit(std::uint32_t x, std::uint32_t y, std::uint32_t seed)
{
    return static_cast<float>(TexelHash(x, y, seed) & 0xFFFFu) / 65535.0f;
}

} // namespace sample
