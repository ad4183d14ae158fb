/*
 * Draws the menu captions and turns mouse or key input into clicks. A button's Draw also handles
 * its input: it tests the mouse, takes a press and claims the focus in g_Menu. Press does the same
 * for the focused button without the mouse. Both only mark the button and note the time; the menu
 * must then poll WasClicked, which reports the click once after a short delay.
 */
#include "interface/MenuButton.h"

#include "engine/App.h"
#include "engine/Font.h"
#include "engine/Primitives2D.h"
#include "game/GameTimer.h"
#include "interface/GameMenu.h"

#include <cstdio>
#include <cstring>

CMenuCaptionTable g_MenuCaptions;

namespace {

constexpr const char* kCaptions[][2] = {
    {"CONTINUE GAME", "WEITERSPIELEN"}, {"START NEW GAME", "NEUES SPIEL"}, {"CHANGE PROFILE", "PROFIL WECHSELN"},
    {"OPTIONS", "OPTIONEN"},           {"CREDITS", "MITWIRKENDE"},    {"EXIT", "ENDE"},
    {"YES", "JA"},                     {"NO", "NEIN"},                {"DONE", "FERTIG"},
    {"NEW PROFILE", "NEUES PROFIL"},   {"DELETE PROFILE", "PROFIL LOESCHEN"}, {"GRAPHICS", "GRAFIK"},
    {"AUDIO", "TON"},                  {"CONTROLS", "STEUERUNG"},     {"Resolution :", "Aufloesung :"},
    {"View distance :", "Sichtweite :"}, {"Details :", "Details :"},  {"Traffic :", "Verkehr :"},
    {"Shadows :", "Schatten :"},       {"Glow :", "Leuchten :"},      {"Blur :", "Unschaerfe :"},
    {"Water :", "Wasser :"},           {"Reflection :", "Spiegelung :"}, {"ACCEPT", "UEBERNEHMEN"},
    {"CANCEL", "ABBRECHEN"},           {"Music volume :", "Musik :"}, {"Effects volume :", "Effekte :"},
    {"BACK", "ZURUECK"},
};

// Scale dims the colour but leaves alpha alone. Values are clamped to 0..1 first, so that none
// spills into a neighbouring byte.
D3DCOLOR Pack(const float c[4], float scale, float alpha)
{
    const auto byte = [](float v) { return static_cast<unsigned>(v < 0.0f ? 0.0f : v > 1.0f ? 255.0f : v * 255.0f); };
    return D3DCOLOR_ARGB(byte(alpha), byte(c[0] * scale), byte(c[1] * scale), byte(c[2] * scale));
}

// N comes from the braced list at the call. That array is temporary, but the returned pointer
// refers to a string literal, which lives on.
template <std::size_t N> const char* Entry(const char* const (&table)[N], int index)
{
    return index >= 0 && static_cast<std::size_t>(index) < N ? table[index] : nullptr;
}

} // namespace

// Both languages share an index, the second 512 entries higher: "OPTIONS" is entry 3 and
// "OPTIONEN" entry 515.
CMenuCaptionTable::CMenuCaptionTable()
{
    std::memset(caption, 0, sizeof caption);
    for (const auto& c : kCaptions) {
        std::snprintf(caption[count], sizeof caption[count], "%s", c[0]);
        std::snprintf(caption[kSecondLanguage + count], sizeof caption[0], "%s", c[1]);
        ++count;
    }
}

const char* LevelText(int i) { return Entry({" Minimum", " Average", " Maximum"}, i); }
const char* DetailsText(int i) { return Entry({" Low", " Full"}, i); }
const char* ShadowsText(int i) { return Entry({" Off", " Few", " Average", " All"}, i); }
const char* SwitchText(int i) { return Entry({" Off", " On"}, i); }
const char* WaterText(int i) { return Entry({" Simple", " Medium", " Ultra"}, i); }
const char* ReflectionText(int i) { return Entry({" Simple", " Maximum"}, i); }

// Leaves font and enabled as they were. Captions longer than 63 characters are cut.
void CMenuButton::Set(const char* captionText, float ax, float ay, float s, int align, float r, float g, float b)
{
    std::snprintf(text, sizeof text, "%s", g_MenuCaptions.GetCaption(captionText));
    x = ax;
    y = ay;
    scale = s;
    alignment = align;
    colour[0] = r;
    colour[1] = g;
    colour[2] = b;
    colour[3] = 1.0f;
    pressed = hovered = 0;
    pressTime = 0;
}

// Takes the size as a parameter because a pressed caption is drawn smaller yet keeps its anchor.
// For x = 400 and a width of 100, alignments 0, 1 and 2 give 300, 350 and 400.
float CMenuButton::Left(float size) const
{
    const float w = font ? font->GetTextWidth(text, size, 0) : 0.0f;
    return alignment == 0 ? x - w : alignment == 1 ? x - w / 2.0f : x;
}

int CMenuButton::IsUnderMouse()
{
    if (!font)
        return 0;
    const float h = font->GetTextHeight(scale), w = font->GetTextWidth(text, scale, 0);
    const float left = Left(scale), top = y - h / 2.0f;
    const float mx = static_cast<float>(g_MouseX), my = static_cast<float>(g_MouseY);
    const int inside = mx >= left && mx <= left + w && my >= top && my <= top + h;
    // hovered still holds the last frame's answer, so the sound plays only as the mouse enters.
    // Draw must store the result, or it would play again on each call.
    if (inside && !hovered)
        g_Menu.PlayHoverSound();
    return inside;
}

void CMenuButton::Draw()
{
    hovered = IsUnderMouse();
    // Clearing the shared flag keeps a button drawn later from taking the same press.
    if (g_MouseLeftDown && enabled && hovered && !pressed) {
        g_MouseLeftDown = 0;
        pressTime = g_GameTimer.RealMark();
        pressed = 1;
        g_Menu.PlayPressSound();
    }
    const float dim = !enabled ? 0.35f : !hovered ? 0.65f : 1.0f;
    if (enabled && hovered)
        g_Menu.FocusButton(this);
    if (!font)
        return;
    const float s = scale * (1.0f - 0.1f * static_cast<float>(pressed));
    const float h = font->GetTextHeight(s), w = font->GetTextWidth(text, s, 0);
    const float top = y - h / 2.0f, left = Left(s);
    font->PrintGlowText(left, top, text, Pack(colour, dim, colour[3]), Pack(colour, 0.0f, colour[3]), s);
    if (g_Menu.focusedButton == this) {
        // A triangle wave over 400 ticks: 100 and 300 both give 0.25, and the peak at 200 is 0.5.
        // The radius thus swings between 0.75 and about 0.94 of the caption width.
        float t = static_cast<float>(g_GameTimer.GameMark() % 400) * 0.0025f;
        if (t > 0.5f)
            t = 1.0f - t;
        const float r = 0.75f * w * (1.0f + 0.5f * t);
        const float cx = alignment == 0 ? x - w / 2.0f : alignment == 1 ? x : x + w / 2.0f;
        if (r > 0.0f)
            DrawGlowDisc(cx, top + h / 2.0f, r, D3DCOLOR_ARGB(255, 153, 153, 0), D3DCOLOR_ARGB(255, 0, 0, 0), 1.0f,
                         0.3f * h / r);
    }
}

void CMenuButton::Press()
{
    if (!enabled || pressed || g_Menu.focusedButton != this)
        return;
    pressTime = g_GameTimer.RealMark();
    pressed = 1;
    g_Menu.PlayPressSound();
}

// Until this has reported the click, pressed stays set, so Draw and Press ignore further presses.
int CMenuButton::WasClicked()
{
    if (!pressed || !(g_GameTimer.GetRealSecondsSince(pressTime) > 0.1f))
        return 0;
    pressed = 0;
    return 1;
}

// Caption and value share the anchor label.x, so a caption ending there and a value starting there
// form one row.
void CMenuValueLabel::Draw()
{
    label.Draw();
    if (!label.font)
        return;
    CFont* font = label.font;
    const float s = label.scale, w = font->GetTextWidth(value, s, 0);
    const float top = label.y - font->GetTextHeight(s) / 2.0f;
    const float left = valueAlignment == 0 ? label.x - w : valueAlignment == 1 ? label.x - w / 2.0f : label.x;
    font->PrintGlowText(left, top, value, Pack(valueColour, 1.0f, 1.0f), D3DCOLOR_ARGB(255, 0, 0, 0), s);
}
