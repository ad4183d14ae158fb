#pragma once
// The mouse pointer: a pulsing square drawn over everything while the menu shows it.

#include "interface/SpriteQuad.h"

#include <cstdint>

class CCursor {
public:
    std::int32_t visible = 0;
    std::int32_t texture = -1;
    SpriteQuad quad;

    void Init();
    void Draw();
    // The square's edge and its colour at a real-clock time in milliseconds.
    static float SizeAt(std::uint32_t ms);
    static std::uint32_t ColourAt(std::uint32_t ms);
    void Release();
};
