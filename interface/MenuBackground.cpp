// The menu's background cross-fader, the title and logos, the start-up splash and the loading screen.

#include "interface/MenuBackground.h"

#include "engine/App.h"
#include "engine/D3DRender.h"
#include "engine/Primitives2D.h"
#include "game/GameTimer.h"
#include "interface/GameMenu.h"
#include "interface/HUD.h"
#include "platform/timer/Timer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// The one shared fader. Its slots own their texture handles, with -1 for none, so a handle must
// sit in only one slot at a time.
CMenuBackground g_MenuBackground;

namespace {

constexpr float kShowSeconds = 4.0f;
constexpr float kFadeSeconds = 4.0f;
constexpr const char kMakerLogo[] = "Data/Interface/GameMenu/Logo_Brimwell.dds";

int LoadBackPicture(int number)
{
    char path[96];
    std::snprintf(path, sizeof path, "Data/Interface/GameMenu/Backgrounds/Back%02d.bmp", number);
    return g_Render.LoadTexture(path, 1, D3DPOOL_MANAGED);
}

// Takes the handle by address so it can be set to -1 after the release, which makes a second call
// on the same variable do nothing. Methods of the class must write ::Release, because the plain
// name finds their own member without parameters.
void Release(std::int32_t* texture)
{
    if (*texture != -1)
        g_Render.ReleaseTexture(*texture);
    *texture = -1;
}

} // namespace

// Empties both slots whatever the mode, then fills slot 0 only for mode 1. g_Menu.backgroundNumber
// should be picked before that, since Draw takes a slot numbered -1 as empty.
void CMenuBackground::Start(int newMode)
{
    mode = newMode;
    for (int s = 0; s < 2; ++s) {
        pictureNumbers[s] = -1;
        ::Release(&pictureTextures[s]);
    }
    if (mode == 1) {
        showTime = fadeTime = 0.0f;
        LoadPicture(g_Menu.backgroundNumber, 0);
    }
}

void CMenuBackground::LoadPicture(int number, int slot)
{
    ::Release(&pictureTextures[slot]);
    pictureNumbers[slot] = number;
    pictureTextures[slot] = LoadBackPicture(number);
}

// Runs the cycle as well as drawing it, so it must be called once a frame. One picture stands
// alone for 4 s, then a second fades in over 4 s. The weights add up to 1: one second into the
// fade they are 0.75 and 0.25, giving grey levels 191 and 63.
void CMenuBackground::Draw()
{
    if (mode != 1)
        return;
    const float dt = g_GameTimer.realFrameTime;
    showTime += dt;
    float b0 = 1.0f, b1 = 1.0f;
    if (showTime >= kShowSeconds) {
        // An empty slot 1 marks the first frame of a fade, so the picture is loaded once and not
        // on every frame. The random number runs from 1 to 12 and may repeat the picture on show.
        if (pictureNumbers[1] == -1) {
            LoadPicture(std::rand() % 12 + 1, 1);
            fadeTime = 0.0f;
        }
        fadeTime += dt;
        // The handle moves to slot 0, so slot 1 is set to -1 without a release; releasing it would
        // free the picture now on show. Both weights are still 1 here, so this frame draws that
        // picture at full brightness.
        if (fadeTime >= kFadeSeconds) {
            ::Release(&pictureTextures[0]);
            pictureNumbers[0] = pictureNumbers[1];
            pictureTextures[0] = pictureTextures[1];
            pictureNumbers[1] = -1;
            pictureTextures[1] = -1;
            showTime = 0.0f;
        } else {
            // 0.25 is 1 / kFadeSeconds, so the two must change together.
            b1 = fadeTime * 0.25f;
            b0 = 1.0f - b1;
        }
    }
    const float brightness[2] = {b0, b1};
    for (int s = 0; s < 2; ++s) {
        if (pictureNumbers[s] == -1)
            continue;
        const int v = static_cast<int>(255.0f * brightness[s]);
        DrawAdditiveRect(-1.0f, -1.0f, 801.0f, 601.0f, D3DCOLOR_ARGB(255, v, v, v), pictureTextures[s]);
    }
}

void CMenuBackground::Release()
{
    for (int s = 0; s < 2; ++s) {
        pictureNumbers[s] = -1;
        ::Release(&pictureTextures[s]);
    }
}

// The title is loaded on first use, and tried again on each call while the handle is -1. A size of
// 100 makes it 430 by 360 units, from (20, 20) to (450, 380).
void CGameMenu::DrawTitle(float size)
{
    if (titleTexture == -1)
        titleTexture = g_Render.LoadTexture("Data/Title.dds", 1, D3DPOOL_MANAGED);
    const D3DCOLOR blended = D3DCOLOR_ARGB(254, 255, 255, 255);
    DrawRect(20.0f, 20.0f, 20.0f + 4.3f * size, 20.0f + 3.6f * size, blended, titleTexture);
    if (makerLogoTexture != -1)
        DrawRect(0.0f, 550.0f, 50.0f, 600.0f, blended, makerLogoTexture);
    if (bulletLogoTexture != -1)
        DrawRect(55.0f, 560.0f, 130.0f, 590.0f, D3DCOLOR_ARGB(128, 255, 255, 255), bulletLogoTexture);
}

void CGameMenu::PickBackground(int number)
{
    backgroundNumber = number == -1 ? std::rand() % 12 + 1 : number;
    LoadBackground();
}

// Blocks until the sequence ends, so it has to pump the window messages itself. Times are in units
// of t, which grows by 0.0006 a millisecond: one unit, the length of a fade, is about 1.67 s.
void CGameMenu::ShowSplash()
{
    enum Phase { kSplashIn, kSplashOut, kLogoIn, kLogoOut, kEnd };
    std::int32_t logo = g_Render.LoadTexture(kMakerLogo, 1, D3DPOOL_MANAGED);
    std::int32_t splash = g_Render.LoadTexture("splash.jpg", 1, D3DPOOL_MANAGED);
    std::uint32_t phaseStart = timeGetTime();
    float wait = 1.0f;
    Phase phase = kSplashIn;
    bool musicStarted = false;
    // Restarts the clock for the new phase. The wait is spent before its fade begins, so a wait of
    // 2 on a fade-out holds the full picture for about 3.3 s.
    const auto next = [&](Phase p, float w) {
        phaseStart = timeGetTime();
        wait = w;
        phase = p;
    };
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                g_Quit = 1; // as in the main loop: the program ends
                break;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (g_Quit)
            phase = kEnd; // the window was closed: the program ends
        // The flags are cleared so that one press counts once, and the wait is dropped so that the
        // next phase starts at once.
        if ((g_MouseLeftDown || g_KeyEscape || g_KeySpace || g_KeyEnter) && phase != kEnd) {
            g_MouseLeftDown = g_KeyEscape = g_KeySpace = g_KeyEnter = 0;
            phaseStart = timeGetTime();
            wait = 0.0f;
            // One press skips the picture to the logo, the next the logo too.
            phase = phase == kSplashIn || phase == kSplashOut ? kLogoIn : kEnd;
        }
        // The unsigned difference stays right even when timeGetTime wraps round to 0.
        float t = static_cast<float>(timeGetTime() - phaseStart) * 0.0006f;
        // Nothing is drawn during a wait, so the last presented frame stays on screen. The clock
        // then restarts, or the fade would begin part of the way through.
        if (wait != 0.0f) {
            if (t < wait)
                continue;
            phaseStart = timeGetTime();
            t = 0.0f;
            wait = 0.0f;
        }
        if (splash == -1 && phase == kSplashIn)
            phase = kLogoIn;
        // A slow frame can carry t past 1. Unclamped, t = 1.2 would give 304, which D3DCOLOR_ARGB
        // cuts to 48, and the picture would flash dark.
        const int fadeIn = std::min(254, static_cast<int>(254.0f * t));
        const int fadeOut = std::max(0, static_cast<int>(254.0f - 254.0f * t));
        const bool in = phase == kSplashIn || phase == kLogoIn;
        const D3DCOLOR colour = D3DCOLOR_ARGB(in ? fadeIn : fadeOut, 255, 255, 255);
        // A failed scene skips this turn's picture; the timeline goes on.
        const bool drawing = g_Render.BeginScene();
        if (drawing && g_Render.device)
            g_Render.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        if (!drawing) {
        } else if (phase == kSplashIn || phase == kSplashOut) {
            // This branch runs on every fade-in frame, so the flag keeps the music from being
            // restarted each time.
            if (phase == kSplashIn && !musicStarted) {
                menu_links::SetMusic(1, "Data/Audio/Start logo.wav", 0, 100);
                musicStarted = true;
            }
            // Kept 4:3 on any display: black bars at the sides of a wide one.
            const float keptScaleX = g_Render.scaleX;
            g_Render.savedScaleX = keptScaleX;
            g_Render.scaleX = g_Render.scaleY;
            const float sy = g_Render.scaleY, w = g_Render.screenWidth;
            // The side margin in units of scaleY. On a 1920 x 1080 screen sy is 1.8 and m is
            // 133.3, so the picture spans 800 units, or 1440 pixels, in the middle.
            const float m = (w - 800.0f * sy) / (2.0f * sy);
            DrawRect(m - 1.0f, -1.0f, w / sy - m + 1.0f, 601.0f, colour, splash);
            g_Render.scaleX = keptScaleX;
        } else if (phase == kLogoIn || phase == kLogoOut) {
            DrawRect(360.0f, 260.0f, 440.0f, 340.0f, colour, logo);
        }
        if (drawing) {
            g_Render.EndScene();
            g_Render.PresentFrame();
        }
        // Skipping, quitting and the normal end all leave through here, which keeps the clean-up
        // in one place.
        if (phase == kEnd) {
            ::Release(&logo);
            ::Release(&splash);
            menu_links::SetMusic(0, nullptr, 0, 100);
            // The presses that skipped the splash went through the key bindings too (Space is the hand brake).
            menu_links::ClearBoundActions();
            return;
        }
        if (t >= 1.0f) {
            switch (phase) {
            case kSplashIn: next(kSplashOut, 2.0f); break;
            case kSplashOut: next(kLogoIn, 0.0f); break;
            case kLogoIn: next(kLogoOut, 2.0f); break;
            case kLogoOut: next(kEnd, 0.0f); break;
            default: break;
            }
        }
    }
}

// With standalone 0 it draws into a scene the caller has already begun. Otherwise it clears, draws
// and presents whole frames itself.
void CGameMenu::DrawLoadingScreen(int standalone)
{
    g_HUD.cursor.visible = 0;
    if (backgroundNumber == -1) {
        backgroundNumber = std::rand() % 12 + 1;
        LoadBackground();
    }
    LoadMenuFont();
    const auto screenPicture = [&] {
        DrawRect(-1.0f, -1.0f, 801.0f, 601.0f, D3DCOLOR_ARGB(255, 255, 255, 255), backgroundTexture);
        DrawTitle(100.0f);
        const char* text = "LOADING...";
        font.PrintGlowText(650.0f - font.GetTextWidth(text, 0.8f, 0) / 2.0f, 514.0f, text,
                           D3DCOLOR_ARGB(255, 255, 150, 100), D3DCOLOR_ARGB(96, 0, 0, 0), 0.8f);
    };
    if (!standalone) {
        screenPicture();
        return;
    }
    // A failed BeginScene uses up one of the five turns, so the loop cannot hang on a lost device.
    for (int i = 0; i < 5; ++i) {
        if (!g_Render.BeginScene())
            continue;
        if (g_Render.device)
            g_Render.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        screenPicture();
        g_Render.EndScene();
        g_Render.PresentFrame();
    }
}
