#pragma once
// Set to 1 only while the water-reflection, cube-map or shadow-map pass draws; draws test them to skip or
// simplify work, and the renderer counts triangles into the matching pass.

#include <cstdint>

extern std::int32_t g_WaterPass, g_CubeMapPass, g_ShadowPass;
