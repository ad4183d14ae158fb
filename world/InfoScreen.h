#pragma once
// Advert screens and race boards: render targets redrawn every frame from panning, zooming and fading
// pictures, shown by the self-illuminated part of the object that owns them.

#include "interface/SpriteQuad.h"
#include "platform/d3d9/D3D9.h"

#include <cstdint>

class CStaticObject;
class CInfoScreenManager;

class CInfoScreen {
public:
    static constexpr int kLayers = 3;

    CInfoScreenManager* manager = nullptr;
    CStaticObject* owner = nullptr;
    IDirect3DTexture9* texture = nullptr; // the render target; null when none
    std::int32_t kind = 0;                // 0, 1 race boards; 2 adverts 512 x 256; 3 adverts 256 x 512
    std::int32_t width = 0, height = 0;
    std::int32_t picture[kLayers] = {-1, -1, -1};
    float elapsed[kLayers] = {};
    float duration[kLayers] = {};
    float startSize[kLayers][2] = {};
    float endSize[kLayers][2] = {};
    float startOffset[kLayers][2] = {};
    float endOffset[kLayers][2] = {};

    // Listed with the global manager (when it has room).
    CInfoScreen(int kind, CStaticObject* owner);
    ~CInfoScreen();
    CInfoScreen(const CInfoScreen&) = delete;
    CInfoScreen& operator=(const CInfoScreen&) = delete;

    void Draw();
    void NewPicture(int layer);
    // The fade of a layer at t = elapsed / duration: in over the first 40 %, out over the last 40 %.
    static float LayerFade(float t);
    void ReleaseTarget();
    // Makes the render target when there is none; false when it cannot be made.
    bool CreateTarget();
};

class CInfoScreenManager {
public:
    static constexpr int kMaxScreens = 128;
    static constexpr int kPictureCount = 8;
    static constexpr float kTargetRange = 200.0f; // targets exist only for screens this near

    std::int32_t backTextures[kPictureCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
    std::int32_t advertTextures[kPictureCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
    std::int32_t raceTitleTextures[2] = {-1, -1};
    std::int32_t hiderTextures[2] = {-1, -1};
    SpriteQuad backQuads[kPictureCount];
    SpriteQuad advertQuads[kPictureCount];
    SpriteQuad raceTitleQuads[2];
    SpriteQuad hiderQuads[2];
    CInfoScreen* screens[kMaxScreens] = {};
    std::int32_t screenCount = 0;

    int Init();
    void Render();
    void ReleaseTargets();
    void RestoreTargets();
    // False when the list is full (the screen then shows nothing).
    bool Register(CInfoScreen* screen);
    void Unregister(CInfoScreen* screen);
    void Release();

private:
    bool fullReported_ = false;
};

extern CInfoScreenManager g_InfoScreenManager;
