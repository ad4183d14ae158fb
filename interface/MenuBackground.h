/*
 * Keeps two picture slots: slot 0 is on show, while slot 1 fades in and then moves to slot 0.
 */
#pragma once
// The menu's cross-fading background pictures.

#include <cstdint>

class CMenuBackground {
public:
    std::int32_t mode = 0; // 1 running, 0 stopped
    float showTime = 0.0f;
    float fadeTime = 0.0f;
    // -1 marks an empty slot.
    std::int32_t pictureNumbers[2] = {-1, -1};
    std::int32_t pictureTextures[2] = {-1, -1};

    int Init() { return 1; }
    void Start(int mode);
    void LoadPicture(int number, int slot);
    void Draw();
    void Release();
};

extern CMenuBackground g_MenuBackground;
