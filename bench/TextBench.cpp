// A line of HUD text on the null device (the font's own vertex and index arrays, one draw) and a texture
// lookup by name in a full table.

#include "engine/D3DRender.h"
#include "engine/Font.h"
#include "platform/d3d9/null/NullD3D9.h"
#include "tests/TestDevice.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A font of 95 glyphs 12 texels wide, set up in memory as a load would leave it.
void FillFont(CFont& font)
{
    font.glyphCount = font.characterCount = 95;
    font.glyphHeight = 20.0f;
    for (int i = 0; i < 95; ++i) {
        font.characters[i] = static_cast<char>(32 + i);
        font.glyphs[i] = {0.0f, 0.0f, 0.1f, 0.1f, 11.0f, 19.0f, static_cast<char>(32 + i)};
        font.glyphMap[32 + i] = static_cast<std::uint16_t>(i);
    }
    font.UpdateAdvance();
}

void BM_PrintTextLine(benchmark::State& state)
{
    const ScopedNullDevice device;
    g_Render.InitMembers();
    g_Render.device = device.get();
    g_Render.scaleX = g_Render.scaleY = 1.0f;
    CFont font;
    FillFont(font);
    const char* line = "Money: 12345  Wanted: 3  Race: 2nd of 6  Time 01:23.45";
    for (auto _ : state) {
        NullD3D9().calls.clear();
        benchmark::DoNotOptimize(font.PrintText(10, 10, line, 0xFFFFFFFFu, 0.5f, 0));
    }
    g_Render.device = nullptr;
}
BENCHMARK(BM_PrintTextLine);

void BM_FindTextureInFullTable(benchmark::State& state)
{
    CTextureManager& table = g_Render.textures;
    table.Clear();
    // Lookups only compare names; the pointers merely mark the slots as used.
    static int marker;
    for (int i = 0; i < CTextureManager::kMaxTextures; ++i) {
        std::snprintf(table.names[i], sizeof table.names[i], "Data/Landscape/Sector%04d/Ground.bmp", i);
        table.textures[i] = reinterpret_cast<IDirect3DTexture9*>(&marker);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(table.FindTexture("Data/Landscape/Sector1023/Ground.bmp"));
    table.Clear();
}
BENCHMARK(BM_FindTextureInFullTable);

} // namespace
