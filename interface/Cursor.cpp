/*
 * Draws the mouse pointer as a quad whose size and colour depend only on the real clock; no
 * animation state is kept between frames.
 */
#include "interface/Cursor.h"

#include "engine/App.h"
#include "engine/D3DRender.h"
#include "game/GameTimer.h"

namespace {
constexpr const char kCursorTexture[] = "Data/Interface/Cursor/Cursor.dds";
constexpr float kCursorEdge = 32.0f;
} // namespace

void CCursor::Init()
{
    texture = g_Render.LoadTexture(kCursorTexture, 1, D3DPOOL_MANAGED);
    quad.SetRegion(texture, 0.0f, 0.0f, 63.0f, 63.0f, 64.0f);
    visible = 0;
}

// Triangle wave with a 480 ms period: 300 ms gives phase 10, mirrored to 5, and an edge of 34.5.
float CCursor::SizeAt(std::uint32_t ms)
{
    std::uint32_t p = (ms / 30) % 16;
    if (p > 7)
        p = 15 - p;
    return kCursorEdge + static_cast<float>(p) * 0.5f;
}

// Fades from white to orange and back over five seconds; at the far end c is 49, leaving green 130
// and blue 5.
std::uint32_t CCursor::ColourAt(std::uint32_t ms)
{
    std::uint32_t c = (ms / 50) % 100;
    if (c > 49)
        c = 99 - c;
    const auto green = static_cast<std::uint32_t>((1.0f - 0.01f * static_cast<float>(c)) * 255.0f);
    const auto blue = static_cast<std::uint32_t>((1.0f - 0.02f * static_cast<float>(c)) * 255.0f);
    return 0xFFFF0000u | (green << 8) | blue;
}

void CCursor::Draw()
{
    if (!visible)
        return;
    const std::uint32_t ms = g_GameTimer.RealMark();
    const float edge = SizeAt(ms);
    const float x = static_cast<float>(g_MouseX), y = static_cast<float>(g_MouseY);
    quad.Draw(x, y, x + edge, y + edge, ColourAt(ms));
}

void CCursor::Release()
{
    g_Render.ReleaseTexture(texture);
    texture = -1;
    quad.texture = -1;
}
