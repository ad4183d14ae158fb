/*
 * Paints the animated pictures of advert and race boards into a texture per screen, which other
 * code fetches through SectionLinks::ScreenTexture. A screen enters the global manager's list when
 * built and leaves it when destroyed, while the manager owns the pictures that the screens share.
 * Init has to load those before Render can show them. Render picks the screens worth redrawing,
 * points the device at each one's texture and calls its Draw, which also moves the animation on by
 * one frame time, so it belongs once in a frame. ReleaseTargets and RestoreTargets drop and
 * rebuild the textures without touching the list.
 */
#include "world/InfoScreen.h"

#include "engine/D3DRender.h"
#include "engine/DebugLog.h"
#include "engine/Font.h"
#include "engine/MathHelpers.h"
#include "engine/MeshContainer.h"
#include "engine/WorldCamera.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "platform/d3dx9/D3DX9Texture.h"
#include "world/StaticObject.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

CInfoScreenManager g_InfoScreenManager;

// The font the invitations are written in (world/InfoScreenLinks.cpp).
CFont* InfoScreenFont();

namespace {

// Kinds below this index kInvitations and raceTitleQuads directly, so another race board needs an
// entry in both, and in Init and Release.
constexpr int kRaceBoardKinds = 2;   // kinds 0 and 1 have the title layer
constexpr int kTallKind = 3;         // 256 x 512
constexpr float kQuadTextureSize = 256.0f;
constexpr float kQuadRegion = 255.0f;
constexpr float kTextScale = 3.5f;
constexpr D3DCOLOR kTextColour = 0xA0FF9B00u;
constexpr std::uint32_t kScrollPeriod = 16000; // ms of game time for the text to cross once
constexpr int kPointsScreenSides = 0;

// The trailing blanks belong to the texts: they are measured and drawn with them.
constexpr const char* kInvitations[kRaceBoardKinds] = {
    "You are invited to take part in competition of the best street racers of the city!              ",
    "You are invited to take part in timed race on the streets of the city! Set a new record!                      ",
};

// Gives 0 to n - 1, and n must be above zero. The draw comes from the shared std::rand sequence,
// so it shifts what later callers of rand get.
int RandomBelow(int n) { return std::rand() % n; }

void LoadPicture(const char* name, std::int32_t* id, SpriteQuad* quad)
{
    *id = g_Render.LoadTexture(name, 1, D3DPOOL_MANAGED);
    quad->SetRegion(*id, 0.0f, 0.0f, kQuadRegion, kQuadRegion, kQuadTextureSize);
}

} // namespace

// ---- CInfoScreen ----

CInfoScreen::CInfoScreen(int screenKind, CStaticObject* screenOwner)
    : manager(&g_InfoScreenManager), owner(screenOwner), kind(screenKind)
{
    // The size is fixed here because CreateTarget, NewPicture and Render all work from it.
    width = kind == kTallKind ? 256 : 512;
    height = kind == kTallKind ? 512 : 256;
    // The list keeps this address, so the object must stay where it is until it is unregistered.
    // When the list is full the screen still exists, but Render never reaches it.
    manager->Register(this);
}

CInfoScreen::~CInfoScreen()
{
    // The manager is null if its Release ran first; the screen has then already been taken off the
    // list.
    ReleaseTarget();
    if (manager)
        manager->Unregister(this);
}

void CInfoScreen::ReleaseTarget()
{
    if (texture)
        texture->Release();
    // Clearing the pointer makes a second call harmless and tells CreateTarget to build a new
    // texture.
    texture = nullptr;
}

// Cheap to call each frame: an existing texture is kept. After a failure the pointer is null, so
// the next call tries again.
bool CInfoScreen::CreateTarget()
{
    if (texture)
        return true;
    if (!g_Render.device)
        return false;
    // Render targets must live in the default pool, which Direct3D 9 does not preserve over a
    // device reset; they have to be released before one.
    if (FAILED(D3DXCreateTexture(g_Render.device, static_cast<UINT>(width), static_cast<UINT>(height), 1,
                                 D3DUSAGE_RENDERTARGET, D3DFMT_R5G6B5, D3DPOOL_DEFAULT, &texture)))
        texture = nullptr;
    return texture != nullptr;
}

// Opacity over a layer's life, with t from 0 to 1: it rises until 0.4, holds at 1 and falls from
// 0.6. For example, t = 0.2 gives 0.5 and t = 0.9 gives 0.25.
float CInfoScreen::LayerFade(float t)
{
    if (t <= 0.4f)
        return 2.5f * t;
    if (t > 0.6f)
        return 2.5f * (1.0f - t);
    return 1.0f;
}

// Starts a new life for one layer: a random picture that pans and zooms from a start rectangle to
// an end rectangle.
void CInfoScreen::NewPicture(int layer)
{
    if (layer < 0 || layer >= kLayers)
        return;
    const int i = layer;
    picture[i] = RandomBelow(CInfoScreenManager::kPictureCount);
    elapsed[i] = 0.0f;
    // Between 3 and 10, in steps of 0.02, in the unit of g_GameTimer.frameTime.
    duration[i] = static_cast<float>(RandomBelow(351)) * 0.02f + 3.0f;
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    for (float* size : {startSize[i], endSize[i]}) {
        // Each side is 1 to 4 times the target's, chosen separately, so the picture may be
        // stretched.
        size[0] = (static_cast<float>(RandomBelow(301)) * 0.01f + 1.0f) * w;
        size[1] = (static_cast<float>(RandomBelow(301)) * 0.01f + 1.0f) * h;
    }
    // The rectangle is never smaller than the target and never leaves a gap at its edges.
    const float* sizes[2] = {startSize[i], endSize[i]};
    float* offsets[2] = {startOffset[i], endOffset[i]};
    for (int k = 0; k < 2; ++k) {
        // The count of whole offsets that still cover the target. With a width of 512 and a size
        // of 1024, m is 513 and the offset runs from 0 to -512, where the right edge lands exactly
        // on 512. The lower bound of 1 keeps the remainder from dividing by zero.
        const unsigned m = std::max(1u, static_cast<unsigned>(sizes[k][0] + 1.0f - w));
        const unsigned n = std::max(1u, static_cast<unsigned>(sizes[k][1] + 1.0f - h));
        offsets[k][0] = -static_cast<float>(static_cast<unsigned>(std::rand()) % m);
        offsets[k][1] = -static_cast<float>(static_cast<unsigned>(std::rand()) % n);
    }
}

void CInfoScreen::Draw()
{
    CInfoScreenManager& m = *manager;
    // Race boards have two background layers with the title on top; the other kinds have two
    // advert layers.
    const int layers = kind < kRaceBoardKinds ? 3 : 2;
    for (int i = 0; i < layers; ++i) {
        if (picture[i] == -1)
            NewPicture(i);
        // A layer without a duration counts as finished, which avoids a division by zero.
        const float t = duration[i] > 0.0f ? elapsed[i] / duration[i] : 1.0f;
        const float fade = LayerFade(t);
        // The fade goes into the alpha byte over white, so the picture keeps its own colours: 0.5
        // becomes 127, or 0x7FFFFFFF.
        const D3DCOLOR colour =
            (static_cast<std::uint32_t>(std::max(fade, 0.0f) * 255.0f) << 24) | 0x00FFFFFFu;
        // Offset and size move linearly between two rectangles that both cover the target, so
        // every step between them covers it too.
        const float ox = startOffset[i][0] + (endOffset[i][0] - startOffset[i][0]) * t;
        const float oy = startOffset[i][1] + (endOffset[i][1] - startOffset[i][1]) * t;
        const float sx = startSize[i][0] + (endSize[i][0] - startSize[i][0]) * t;
        const float sy = startSize[i][1] + (endSize[i][1] - startSize[i][1]) * t;
        // The mask equals a remainder only while kPictureCount is a power of two.
        const int p = picture[i] & (CInfoScreenManager::kPictureCount - 1);
        if (kind < kRaceBoardKinds && i < 2) {
            m.backQuads[p].Draw(ox, oy, ox + sx, oy + sy, colour);
        } else if (kind < kRaceBoardKinds) {
            m.raceTitleQuads[kind].Draw(ox, oy, ox + sx, oy + sy, colour);
            if (CFont* font = InfoScreenFont()) {
                const char* text = kInvitations[kind];
                const float w = font->GetTextWidth(text, kTextScale, 0);
                // The text starts at the right edge and moves left by its full width w in one
                // period, so a longer text runs faster. Just before the jump back its end is at
                // the right edge, where the trailing blanks hide the restart.
                const float f = static_cast<float>(static_cast<std::uint32_t>(g_GameTimer.gameClock) % kScrollPeriod) /
                                static_cast<float>(kScrollPeriod);
                font->PrintText(static_cast<float>(width) - w * f, oy + sy * 0.5f, text,
                                                    kTextColour, kTextScale, 0);
            }
        } else {
            m.advertQuads[p].Draw(ox, oy, ox + sx, oy + sy, colour);
        }
        // Time passes only when the screen is drawn, so a skipped screen resumes where it stopped.
        // The -1 makes the next Draw choose a new picture.
        elapsed[i] += g_GameTimer.frameTime;
        if (elapsed[i] > duration[i])
            picture[i] = -1;
    }
}

// ---- CInfoScreenManager ----

int CInfoScreenManager::Init()
{
    char name[128];
    // File numbers start at 01 and array slots at 0, so Back01.bmp goes to slot 0.
    for (int n = 1; n <= kPictureCount; ++n) {
        std::snprintf(name, sizeof name, "Data/Interface/InfoScreen/Back%02d.bmp", n);
        LoadPicture(name, &backTextures[n - 1], &backQuads[n - 1]);
        std::snprintf(name, sizeof name, "Data/Interface/InfoScreen/Reklams/Scr%02d.bmp", n);
        LoadPicture(name, &advertTextures[n - 1], &advertQuads[n - 1]);
    }
    LoadPicture("Data/Interface/InfoScreen/RaceTitle0.dds", &raceTitleTextures[0], &raceTitleQuads[0]);
    LoadPicture("Data/Interface/InfoScreen/RaceTitle1.dds", &raceTitleTextures[1], &raceTitleQuads[1]);
    LoadPicture("Data/Interface/InfoScreen/BackHider2x1.dds", &hiderTextures[0], &hiderQuads[0]);
    LoadPicture("Data/Interface/InfoScreen/BackHider1x2.dds", &hiderTextures[1], &hiderQuads[1]);
    return 1;
}

// Returns false when the list is full, and logs that only once until Release clears the flag.
bool CInfoScreenManager::Register(CInfoScreen* screen)
{
    if (screenCount >= kMaxScreens) {
        if (!fullReported_) {
            const std::int32_t n = kMaxScreens;
            WriteDebugLog("CInfoScreenManager: more than %d advert screens; the rest stay dark", &n);
        }
        fullReported_ = true;
        return false;
    }
    screens[screenCount++] = screen;
    return true;
}

// Closes the gap so that the remaining screens keep their order; a screen that is not listed
// changes nothing.
void CInfoScreenManager::Unregister(CInfoScreen* screen)
{
    for (int i = 0; i < screenCount; ++i) {
        if (screens[i] != screen)
            continue;
        for (int j = i + 1; j < screenCount; ++j)
            screens[j - 1] = screens[j];
        screens[--screenCount] = nullptr;
        return;
    }
}

void CInfoScreenManager::Render()
{
    IDirect3DDevice9* device = g_Render.device;
    CWorldCamera* camera = g_Game.currentCamera;
    // Leaving has to happen before the render target is saved, since the matching restore is at
    // the end.
    if (screenCount == 0 || !device || !camera)
        return;
    CD3DRender& r = g_Render;
    r.SaveRenderTarget();
    r.savedScreenWidth = r.screenWidth;
    r.savedScreenHeight = r.screenHeight;
    r.savedScaleX = r.scaleX;
    r.savedScaleY = r.scaleY;
    r.scaleX = r.scaleY = 1.0f;

    for (int i = 0; i < screenCount; ++i) {
        CInfoScreen& s = *screens[i];
        const CStaticObject* owner = s.owner;
        if (!owner)
            continue;
        // Distant screens give their texture back; CreateTarget makes a new one when the camera
        // returns.
        if (owner->cameraDistance > kTargetRange) {
            s.ReleaseTarget();
            continue;
        }
        if (!owner->visible || !s.CreateTarget())
            continue;
        // Seen from behind (nearer the back point A than the front point B): keep the last picture.
        const MeshRecord* mesh = owner->mesh;
        // A mesh without both points gives no facing to test, so its screen is drawn from either
        // side.
        if (mesh && mesh->points[kPointsScreenSides].size() >= 2) {
            const MeshPoint& a = mesh->points[kPointsScreenSides][0];
            const MeshPoint& b = mesh->points[kPointsScreenSides][1];
            const D3DXVECTOR3 la(a[0], a[1], a[2]), lb(b[0], b[1], b[2]);
            D3DXVECTOR3 wa, wb;
            D3DXVec3TransformCoord(&wa, &la, &owner->world);
            D3DXVec3TransformCoord(&wb, &lb, &owner->world);
            if (GetDistance(&camera->eye, &wb) > GetDistance(&camera->eye, &wa))
                continue;
        }
        r.screenWidth = static_cast<float>(s.width);
        r.screenHeight = static_cast<float>(s.height);
        IDirect3DSurface9* surface = nullptr;
        if (FAILED(s.texture->GetSurfaceLevel(0, &surface)) || !surface)
            continue;
        const HRESULT set = device->SetRenderTarget(0, surface);
        // GetSurfaceLevel added a reference that must be dropped on success and failure alike; the
        // device holds its own while the surface is set.
        surface->Release();
        if (FAILED(set))
            continue;
        camera->SetViewport(0.0f, 0.0f, static_cast<float>(s.width), static_cast<float>(s.height));
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000u, 1.0f, 0);
        s.Draw();
        // Drawn last to lie over the layers, and one unit past each edge. Kind 3 takes the 1x2
        // picture, the others the 2x1.
        hiderQuads[s.kind == 3 ? 1 : 0].Draw(-1.0f, -1.0f, static_cast<float>(s.width) + 1.0f,
                                             static_cast<float>(s.height) + 1.0f, 0xFF000000u);
    }

    r.RestoreRenderTarget();
    r.screenWidth = r.savedScreenWidth;
    r.screenHeight = r.savedScreenHeight;
    r.scaleX = r.savedScaleX;
    r.scaleY = r.savedScaleY;
    // Reads the size and scale, so it must follow their restoring.
    camera->SetViewport(0.0f, 0.0f, r.screenWidth / r.scaleX + 1.0f, r.screenHeight / r.scaleY + 1.0f);
}

void CInfoScreenManager::ReleaseTargets()
{
    for (int i = 0; i < screenCount; ++i)
        screens[i]->ReleaseTarget();
}

// Rebuilds textures for far screens too; the next Render frees those again. The new ones hold no
// picture until they are drawn.
void CInfoScreenManager::RestoreTargets()
{
    for (int i = 0; i < screenCount; ++i)
        screens[i]->CreateTarget();
}

void CInfoScreenManager::Release()
{
    for (std::int32_t* ids : {backTextures, advertTextures})
        for (int k = 0; k < kPictureCount; ++k) {
            // A negative id means nothing is loaded, so Release can run twice.
            if (ids[k] >= 0)
                g_Render.ReleaseTexture(ids[k]);
            ids[k] = -1;
        }
    for (std::int32_t* ids : {raceTitleTextures, hiderTextures})
        for (int k = 0; k < 2; ++k) {
            if (ids[k] >= 0)
                g_Render.ReleaseTexture(ids[k]);
            ids[k] = -1;
        }
    // Normally empty by now: every object that can hold a screen is gone. A screen still listed belongs to
    // a section that will delete it, so it is only let go here.
    while (screenCount > 0) {
        // Taking the last entry means nothing has to shift. The manager pointer is cleared after
        // Unregister so that the screen's destructor later leaves the list alone.
        CInfoScreen* s = screens[screenCount - 1];
        s->ReleaseTarget();
        Unregister(s);
        s->manager = nullptr;
    }
    fullReported_ = false;
}
