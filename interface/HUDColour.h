#pragma once
// The HUD's packed colours (0xAARRGGBB) from its channel values, each clamped to 0..255 so a fade that
// overshoots never wraps into another colour.

#include <algorithm>
#include <cstdint>

inline std::uint32_t Argb(int a, int r, int g, int b)
{
    const auto c = [](int v) { return static_cast<std::uint32_t>(std::clamp(v, 0, 255)); };
    return (c(a) << 24) | (c(r) << 16) | (c(g) << 8) | c(b);
}

// A colour of three 0..1 floats (r, g, b) with alpha a.
inline std::uint32_t Argb(const float* rgb, int a)
{
    return Argb(a, static_cast<int>(rgb[0] * 255.0f), static_cast<int>(rgb[1] * 255.0f),
                static_cast<int>(rgb[2] * 255.0f));
}
