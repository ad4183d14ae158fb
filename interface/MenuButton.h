#pragma once
// The menu's clickable captions and option rows, the caption table and the option value texts.

#include <cstdint>

class CFont;

class CMenuButton {
public:
    CFont* font = nullptr;
    char text[64] = {};
    float x = 0.0f, y = 0.0f; // x by the alignment, y the caption's vertical centre
    float scale = 1.0f;
    std::int32_t alignment = 1; // 0 ends at x, 1 centred on x, 2 starts at x
    std::int32_t enabled = 1;
    std::int32_t pressed = 0;
    std::int32_t hovered = 0;
    std::uint32_t pressTime = 0;
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};

    void Set(const char* caption, float x, float y, float scale, int alignment, float r, float g, float b);
    int IsUnderMouse();
    void Draw();
    void Press();
    // One click per press, more than 0.1 s of real time after it.
    int WasClicked();
    // Left edge and width of the caption at a size.
    float Left(float size) const;
};

class CMenuValueLabel {
public:
    CMenuButton label;
    char value[64] = {};
    std::int32_t valueAlignment = 2;
    float valueColour[4] = {1.0f, 0.5f, 0.0f, 1.0f};

    void Draw();
};

class CMenuCaptionTable {
public:
    static constexpr int kSize = 1024;
    static constexpr int kSecondLanguage = 512;
    char caption[kSize][255];
    std::int32_t count = 0;

    CMenuCaptionTable();
    const char* GetCaption(const char* text) const { return text; }
};

extern CMenuCaptionTable g_MenuCaptions;

// The option value texts, English entries only; null past the table.
const char* LevelText(int index);
const char* DetailsText(int index);
const char* ShadowsText(int index);
const char* SwitchText(int index);
const char* WaterText(int index);
const char* ReflectionText(int index);
