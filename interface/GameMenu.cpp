/*
 * Runs the front end as a state machine over the current screen. ShowMenu opens or closes the
 * whole menu, SetMenuState switches screens and sets up their focusable buttons, Update polls
 * those buttons for clicks and Render draws the screen that is current. Graphics choices are
 * edited in pendingSettings and reach the global settings only on ACCEPT, while volumes change at
 * once. Starting a game goes through a timed sequence of two seconds that ends in
 * FinishStartSequence, which acts on the request flag set when the sequence began.
 */
#include "interface/GameMenu.h"

#include "engine/App.h"
#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/Primitives2D.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "game/Profile.h"
#include "interface/HUD.h"
#include "actors/Vehicle.h"

#include <cstdio>
#include <cstdlib>

CGameMenu g_Menu;
// Set to 1 when the start sequence begins and cleared when it finishes; they tell
// FinishStartSequence whether to load a profile or build a new game.
std::int32_t g_MenuContinueRequest = 0;
std::int32_t g_MenuNewGameRequest = 0;

namespace {

constexpr float kRed[3] = {1.0f, 0.4f, 0.4f};
constexpr float kCream[3] = {1.0f, 1.0f, 0.8f};
constexpr D3DCOLOR kBlack = D3DCOLOR_ARGB(255, 0, 0, 0);

constexpr const char* kControls[][2] = {
    {"Acceleration :", " up arrow"}, {"Brake :", " down arrow"}, {"Turn left :", " left arrow"},
    {"Turn right :", " rigt arrow"}, {"Hand brake :", " space"}, {"Restore :", " R"},
    {"Change view :", " C"},         {"Back view :", " B"},      {"Info window :", " I"},
    {"Racers Top List :", " Tab"},   {"Help :", " F1"},          {"Menu :", " Esc"},
};

constexpr const char* kVideoCaptions[kVideoOptionRows] = {"Resolution :", "View distance :", "Details :",
                                                          "Traffic :",    "Shadows :",       "Glow :",
                                                          "Blur :",       "Water :",         "Reflection :"};

// The pending entry each graphics row steps: video mode, distance, details, traffic, shadows, glow, blur,
// water, reflection (the rows' order) into pendingSettings' order.
constexpr int kRowSetting[kVideoOptionRows] = {0, 1, 2, 8, 3, 4, 5, 6, 7};

// Maps an index of pendingSettings to the global it stands for. Both must keep the same order,
// because ACCEPT and CANCEL copy by index. The index is not checked and must be 0 to 8.
int* SettingGlobal(int index)
{
    int* const globals[9] = {&g_VideoMode, &g_Distance, &g_Details, &g_Shadows, &g_Glow,
                             &g_Blur,      &g_Water,    &g_Reflect, &g_Traffic};
    return globals[index];
}

// The warning colour pulses with the real clock.
D3DCOLOR WarningColour()
{
    // A half-second sawtooth: c runs from 0 to 499, so red climbs from 155 to 254 and green from
    // 50 to 99, then both drop back.
    const unsigned c = g_GameTimer.RealMark() % 500u;
    return D3DCOLOR_ARGB(255, 155 + static_cast<int>(c * 0.2f), 50 + static_cast<int>(c * 0.1f), 0);
}

CWorldCamera* Camera() { return g_Game.currentCamera; }

} // namespace

void CGameMenu::PlayHoverSound() { menu_links::PlaySound(hoverSound); }
void CGameMenu::PlayPressSound() { menu_links::PlaySound(pressSound); }

void CGameMenu::LoadMenuFont()
{
    if (font.glyphCount)
        return;
    font.Load("Data/Interface/Fonts/Menu 01");
    font.spacing = -font.UpdateAdvance();
}

void CGameMenu::LoadBackground()
{
    if (backgroundTexture != -1)
        g_Render.ReleaseTexture(backgroundTexture);
    char path[96];
    std::snprintf(path, sizeof path, "Data/Interface/GameMenu/Backgrounds/Back%02d.bmp", backgroundNumber);
    backgroundTexture = g_Render.LoadTexture(path, 1, D3DPOOL_MANAGED);
}

// Can run more than once: textures and sounds load only while their handles are empty, but
// captions, positions and enabled flags are set afresh, the profile list is emptied and the focus
// is dropped.
int CGameMenu::Init()
{
    shown = 0;
    screenTime = 0.0f;
    screen = MENU_CLOSED;
    LoadMenuFont();
    if (backgroundNumber == -1) {
        backgroundNumber = std::rand() % 12 + 1;
        LoadBackground();
    }
    if (backHiderTexture == -1)
        backHiderTexture = g_Render.LoadTexture("Data/Interface/GameMenu/Backgrounds/BackHider.dds", 1, D3DPOOL_MANAGED);
    if (titleTexture == -1)
        titleTexture = g_Render.LoadTexture("Data/Title.dds", 1, D3DPOOL_MANAGED);
    if (makerLogoTexture == -1)
        makerLogoTexture = g_Render.LoadTexture("Data/Interface/GameMenu/Logo_Brimwell.dds", 1, D3DPOOL_MANAGED);
    if (bulletLogoTexture == -1)
        bulletLogoTexture = g_Render.LoadTexture("Data/Interface/GameMenu/Logo_Bullet.bmp", 1, D3DPOOL_MANAGED);

    // Enables the button as its last step, so a button that should start disabled has to be
    // switched off after this call.
    const auto set = [&](CMenuButton& b, const char* caption, float x, float y, float scale, int align,
                         const float* c) {
        b.font = &font;
        b.Set(caption, x, y, scale, align, c[0], c[1], c[2]);
        b.enabled = 1;
    };
    for (int i = 0; i < kMenuProfileSlots; ++i) {
        set(profileButtons[i], "-", 600.0f, 250.0f + 23.0f * static_cast<float>(i), 0.4f, 1, kCream);
        profileButtons[i].enabled = 0;
        profileFileNames[i][0] = 0;
    }
    profileCount = 0;
    set(doneProfileButton, "DONE", 600, 500, 0.6f, 1, kRed);
    set(newProfileButton, "NEW PROFILE", 600, 530, 0.6f, 1, kRed);
    set(deleteProfileButton, "DELETE PROFILE", 600, 560, 0.6f, 1, kRed);
    set(doneNameButton, "DONE", 600, 500, 0.6f, 1, kCream);
    set(continueButton, "CONTINUE GAME", 600, 325, 0.7f, 1, kCream);
    set(startNewGameButton, "START NEW GAME", 600, 360, 0.7f, 1, kCream);
    set(changeProfileButton, "CHANGE PROFILE", 600, 430, 0.7f, 1, kRed);
    set(optionsButton, "OPTIONS", 600, 465, 0.7f, 1, kRed);
    set(creditsButton, "CREDITS", 600, 500, 0.7f, 1, kRed);
    creditsButton.enabled = 0;
    set(exitButton, "EXIT", 600, 535, 0.7f, 1, kRed);
    set(yesButton, "YES", 600, 400, 0.6f, 1, kCream);
    set(noButton, "NO", 600, 430, 0.6f, 1, kCream);
    set(graphicsButton, "GRAPHICS", 600, 400, 0.7f, 1, kCream);
    set(audioButton, "AUDIO", 600, 435, 0.7f, 1, kCream);
    set(controlsButton, "CONTROLS", 600, 470, 0.7f, 1, kCream);
    for (int k = 0; k < kVideoOptionRows; ++k) {
        set(videoOptionRows[k].label, kVideoCaptions[k], 605, 250.0f + 25.0f * static_cast<float>(k), 0.55f, 0,
            kCream);
        videoOptionRows[k].value[0] = 0;
    }
    set(acceptButton, "ACCEPT", 600, 515, 0.7f, 1, kRed);
    set(cancelButton, "CANCEL", 600, 550, 0.7f, 1, kRed);
    set(musicVolumeRow.label, "Music volume :", 610, 440, 0.5f, 0, kCream);
    set(effectsVolumeRow.label, "Effects volume :", 610, 470, 0.5f, 0, kCream);
    musicVolumeRow.value[0] = effectsVolumeRow.value[0] = 0;
    set(backButton, "BACK", 600, 535, 0.7f, 1, kRed);

    for (int i = 0; i < 9; ++i)
        pendingSettings[i] = *SettingGlobal(i);
    focusedButton = nullptr;
    focusIndex = -1;
    focusCount = 0;
    for (CMenuButton*& f : focusList)
        f = nullptr;
    if (!hoverSound)
        hoverSound = menu_links::LoadSound("Data/Audio/Bt/Bt_In.wav");
    if (!pressSound)
        pressSound = menu_links::LoadSound("Data/Audio/Bt/Bt_Pr.wav");
    return 1;
}

// Puts the handles back to -1 and null, the values Init tests for, so a later Init loads
// everything again and picks a new background.
void CGameMenu::Release()
{
    font.Release();
    backgroundNumber = -1;
    for (std::int32_t* t : {&backgroundTexture, &backHiderTexture, &titleTexture, &makerLogoTexture, &bulletLogoTexture}) {
        if (*t != -1)
            g_Render.ReleaseTexture(*t);
        *t = -1;
    }
    menu_links::FreeSound(hoverSound);
    menu_links::FreeSound(pressSound);
    hoverSound = pressSound = nullptr;
}

// Opens the menu on the given screen, or closes it for MENU_CLOSED. Closing leaves the menu's
// textures and sounds loaded for the next opening.
void CGameMenu::ShowMenu(int newScreen)
{
    screenTime = 0.0f;
    // The menu and the game take their keys apart: no action held on one side carries over to the other.
    menu_links::ClearBoundActions();
    if (newScreen != MENU_CLOSED) {
        // Edits left from an earlier visit are dropped: the pending copy starts from the settings
        // in force each time the menu opens.
        for (int i = 0; i < 9; ++i)
            pendingSettings[i] = *SettingGlobal(i);
        backgroundNumber = std::rand() % 12 + 1;
        LoadBackground();
        g_MenuBackground.Start(1);
        g_HUD.cursor.visible = 1;
        menu_links::SetMusic(1, "Data/Audio/MusTrks/TrR01.wav", 1, 100);
        if (CWorldCamera* camera = Camera())
            camera->StartFadeIn(1.0f, 1);
        SetMenuState(newScreen);
        shown = 1;
    } else {
        g_MenuBackground.Start(0);
        g_HUD.cursor.visible = 0;
        menu_links::SetMusic(0, nullptr, 0, 100);
        SetMenuState(MENU_CLOSED);
        shown = 0;
    }
}

// Copies the list, because callers pass arrays that live only inside their switch case, and clears
// the unused entries. An empty list gives index -1 and no focused button, and HandleKeys then does
// nothing. The count must not exceed kMenuFocusSize, and the index must be below the count.
void CGameMenu::SetFocus(CMenuButton* const* list, int count, int index)
{
    for (int i = 0; i < kMenuFocusSize; ++i)
        focusList[i] = i < count ? list[i] : nullptr;
    focusCount = count;
    focusIndex = count ? index : -1;
    focusedButton = count ? focusList[focusIndex] : nullptr;
}

// Prepares the focus and any data a screen needs, then makes it current on the last line. It does
// not reset screenTime; ShowMenu and the start sequence do that.
void CGameMenu::SetMenuState(int newScreen)
{
    switch (newScreen) {
    case MENU_CLOSED: SetFocus(nullptr, 0, 0); break;
    case MENU_SELECT_PROFILE: {
        ScanProfiles();
        // With no profiles to choose from, the player goes straight to name entry. The nested call
        // has already set the screen, so returning here keeps the assignment at the end from
        // overwriting it with the profile list.
        if (profileCount == 0) {
            SetMenuState(MENU_ENTER_NAME);
            return;
        }
        CMenuButton* const list[] = {&doneProfileButton, &newProfileButton, &deleteProfileButton};
        SetFocus(list, 3, 0);
        break;
    }
    case MENU_ENTER_NAME: {
        CMenuButton* const list[] = {&doneNameButton, &backButton};
        // BACK is listed only when there is a profile list to go back to.
        SetFocus(list, profileCount ? 2 : 1, 0);
        g_TextEntryState = TEXT_ENTRY_TYPING;
        // A character typed before this screen opened must not end up in the name.
        g_TypedChar = 0;
        break;
    }
    case MENU_MAIN: {
        CMenuButton* const list[] = {&continueButton, &startNewGameButton, &changeProfileButton,
                                     &optionsButton,  &creditsButton,      &exitButton};
        // Without a game to continue, the focus starts on START NEW GAME. CREDITS is listed but
        // disabled by Init, so the arrow keys step over it.
        SetFocus(list, 6, continueButton.enabled ? 0 : 1);
        break;
    }
    case MENU_CONFIRM_NEW_GAME: {
        CMenuButton* const list[] = {&yesButton, &noButton};
        // NO is preselected, so a stray Enter does not throw away the current progress.
        SetFocus(list, 2, 1);
        break;
    }
    case MENU_OPTIONS: {
        CMenuButton* const list[] = {&graphicsButton, &audioButton, &controlsButton, &backButton};
        SetFocus(list, 4, 0);
        // Fills the value texts before the graphics and audio screens can be reached; after CANCEL
        // it also rebuilds them from the restored values.
        UpdateOptionTexts();
        break;
    }
    case MENU_GRAPHICS: {
        CMenuButton* list[11];
        for (int k = 0; k < kVideoOptionRows; ++k)
            list[k] = &videoOptionRows[k].label;
        // The option rows take entries 0 to 8, so these two indices and the array size must change
        // along with kVideoOptionRows.
        list[9] = &acceptButton;
        list[10] = &cancelButton;
        SetFocus(list, 11, 0);
        break;
    }
    case MENU_AUDIO: {
        CMenuButton* const list[] = {&musicVolumeRow.label, &effectsVolumeRow.label, &backButton};
        SetFocus(list, 3, 0);
        break;
    }
    case MENU_CONTROLS: {
        CMenuButton* const list[] = {&backButton};
        SetFocus(list, 1, 0);
        break;
    }
    case MENU_EXIT:
        SetFocus(nullptr, 0, 0);
        g_Quit = 1;
        break;
    case MENU_START_GAME: break;
    default: return; // not a screen: nothing changes
    }
    screen = static_cast<MenuScreen>(newScreen);
}

// Moves the focus to a button of the current screen. A button that is not in the focus list is
// ignored and the focus stays where it was.
void CGameMenu::FocusButton(CMenuButton* button)
{
    for (int i = 0; i < focusCount; ++i)
        if (focusList[i] == button) {
            focusIndex = i;
            focusedButton = button;
            return;
        }
}

// Turns the arrow, Enter and space flags into focus moves and presses. A flag is cleared once it
// has been acted on, so one key event does not repeat on the next frame.
void CGameMenu::HandleKeys()
{
    if (focusCount == 0)
        return;
    const int before = focusIndex;
    // One round at most: a screen whose entries are all disabled keeps its focus.
    const auto step = [&](int direction) {
        int i = focusIndex;
        for (int tries = 0; tries < focusCount; ++tries) {
            // Adding focusCount keeps the value from going negative: with six entries, stepping up
            // from 0 gives (0 - 1 + 6) % 6 = 5, the last one. Disabled entries are passed over
            // until the walk is back at its start.
            i = (i + direction + focusCount) % focusCount;
            if (focusList[i]->enabled) {
                focusIndex = i;
                break;
            }
        }
        focusedButton = focusList[focusIndex];
    };
    const bool mouseOnFocus = focusedButton && focusedButton->hovered;
    if (g_KeyUp && !mouseOnFocus) {
        step(-1);
        g_KeyUp = 0;
    }
    if (g_KeyDown && !mouseOnFocus) {
        step(1);
        g_KeyDown = 0;
    }
    if (focusIndex != before)
        PlayHoverSound();
    if ((g_KeyEnter || g_KeySpace) && focusedButton) {
        focusedButton->Press();
        g_KeyEnter = g_KeySpace = 0;
    }
}

// Limits the pending values and rewrites the texts of the option rows. ClampSettings works on the
// globals, so the pending values are put into them, clamped and read back, and then the kept
// values are restored. The player's unaccepted choices therefore do not stay in the settings in
// force.
void CGameMenu::UpdateOptionTexts()
{
    int* const clamped[8] = {&g_VideoMode, &g_Distance, &g_Details, &g_Traffic,
                             &g_Shadows,   &g_Glow,     &g_Blur,    &g_Water};
    // Pairs each clamped global with its pending entry: traffic is fourth here but entry 8 in
    // pendingSettings. Reflection, entry 7, takes no part in the swap.
    const int pendingIndex[8] = {0, 1, 2, 8, 3, 4, 5, 6};
    int kept[8];
    for (int i = 0; i < 8; ++i) {
        kept[i] = *clamped[i];
        *clamped[i] = pendingSettings[pendingIndex[i]];
    }
    ClampSettings();
    for (int i = 0; i < 8; ++i) {
        pendingSettings[pendingIndex[i]] = *clamped[i];
        *clamped[i] = kept[i];
    }
    const auto put = [](CMenuValueLabel& row, const char* text) {
        std::snprintf(row.value, sizeof row.value, "%s", text ? text : "");
    };
    const int mode = pendingSettings[0];
    // An index outside the mode list, such as -1, is shown as the desktop mode; the test also
    // keeps the array access in range.
    if (mode >= 0 && mode < g_Render.videoModeCount)
        std::snprintf(videoOptionRows[0].value, sizeof videoOptionRows[0].value, " %uX%u",
                      g_Render.videoModes[mode].Width, g_Render.videoModes[mode].Height);
    else
        put(videoOptionRows[0], " Desktop");
    put(videoOptionRows[1], LevelText((pendingSettings[1] - 200) / 200));
    put(videoOptionRows[2], DetailsText(pendingSettings[2]));
    put(videoOptionRows[3], LevelText(pendingSettings[8]));
    put(videoOptionRows[4], ShadowsText(pendingSettings[3]));
    put(videoOptionRows[5], SwitchText(pendingSettings[4]));
    put(videoOptionRows[6], SwitchText(pendingSettings[5]));
    put(videoOptionRows[7], WaterText(pendingSettings[6]));
    put(videoOptionRows[8], ReflectionText(pendingSettings[7]));
    std::snprintf(musicVolumeRow.value, sizeof musicVolumeRow.value, " %d%%", g_MusicVolume);
    std::snprintf(effectsVolumeRow.value, sizeof effectsVolumeRow.value, " %d%%", g_EffectsVolume);
    menu_links::UpdateVolumes();
}

bool CGameMenu::RestartNeeded() const
{
    return pendingSettings[0] != g_VideoMode || pendingSettings[4] != g_Glow || pendingSettings[5] != g_Blur;
}

// Moves one row to its next value, wrapping at the top. The caller runs UpdateOptionTexts
// afterwards, which passes the result through ClampSettings.
void CGameMenu::StepPending(int row)
{
    int& v = pendingSettings[kRowSetting[row]];
    switch (row) {
    case 0: v = v == g_Render.videoModeCount - 1 ? 0 : v + 1; break;
    case 1: v = v == g_MaxDistance ? 300 : v + 250; break;
    default: {
        // Indexed by row, not by pending entry: row 3 is traffic, so it steps pendingSettings[8]
        // up to g_MaxTraffic and then back to 0. The two leading zeros only fill the places of the
        // rows handled above.
        const int maxima[kVideoOptionRows] = {0, 0, g_MaxDetails, g_MaxTraffic, g_MaxShadows,
                                              g_MaxGlow, g_MaxBlur, g_MaxWater, g_MaxReflect};
        v = v >= maxima[row] ? 0 : v + 1;
        break;
    }
    }
}

void CGameMenu::Update()
{
    if (!shown)
        return;
    screenTime += g_GameTimer.frameTime;
    HandleKeys();
    // Begins the timed hand-over to the game: screenTime restarts so that MENU_START_GAME can
    // count its two seconds, and the request flag records which kind of game to build.
    const auto startSequence = [&](std::int32_t* request) {
        screenTime = 0.0f;
        *request = 1;
        if (CWorldCamera* camera = Camera())
            camera->StartFadeOut(1.0f, 1);
        // Nothing pressed before the start may fire once the game runs.
        SetFocus(nullptr, 0, 0);
        screen = MENU_START_GAME;
    };
    switch (screen) {
    case MENU_SELECT_PROFILE: UpdateProfileScreen(); break;
    case MENU_ENTER_NAME: UpdateNameScreen(); break;
    case MENU_MAIN:
        if (continueButton.WasClicked()) {
            startSequence(&g_MenuContinueRequest);
            // Leaves the case at once, since another click handled below could replace
            // MENU_START_GAME with a different screen.
            break;
        }
        if (startNewGameButton.WasClicked())
            SetMenuState(MENU_CONFIRM_NEW_GAME);
        if (changeProfileButton.WasClicked())
            SetMenuState(MENU_SELECT_PROFILE);
        if (optionsButton.WasClicked())
            SetMenuState(MENU_OPTIONS);
        if (exitButton.WasClicked()) {
            SetFocus(nullptr, 0, 0);
            screen = MENU_EXIT;
            g_Quit = 1;
        }
        break;
    case MENU_CONFIRM_NEW_GAME:
        if (yesButton.WasClicked()) {
            startSequence(&g_MenuNewGameRequest);
            break;
        }
        if (noButton.WasClicked())
            SetMenuState(MENU_MAIN);
        break;
    case MENU_OPTIONS:
        if (graphicsButton.WasClicked()) {
            SetMenuState(MENU_GRAPHICS);
            break;
        }
        if (audioButton.WasClicked()) {
            SetMenuState(MENU_AUDIO);
            break;
        }
        if (controlsButton.WasClicked()) {
            SetMenuState(MENU_CONTROLS);
            break;
        }
        if (backButton.WasClicked() || g_KeyEscape) {
            // Cleared so that the same press does not also act on the screen that opens next.
            g_KeyEscape = 0;
            SetMenuState(MENU_MAIN);
        }
        break;
    case MENU_GRAPHICS:
        for (int k = 0; k < kVideoOptionRows; ++k)
            if (videoOptionRows[k].label.WasClicked()) {
                StepPending(k);
                UpdateOptionTexts();
            }
        if (acceptButton.WasClicked()) {
            for (int i = 0; i < 9; ++i)
                *SettingGlobal(i) = pendingSettings[i];
            SaveConfig();
            SetMenuState(MENU_OPTIONS);
        } else if (cancelButton.WasClicked() || g_KeyEscape) {
            // Restored before SetMenuState, which rebuilds the texts from these values.
            for (int i = 0; i < 9; ++i)
                pendingSettings[i] = *SettingGlobal(i);
            g_KeyEscape = 0;
            SetMenuState(MENU_OPTIONS);
        }
        break;
    case MENU_AUDIO: {
        // Each click adds 5, and a volume of 100 wraps to 0. The new value is applied and saved
        // straight away, so this screen has nothing to accept or cancel.
        for (auto [row, volume] : {std::pair{&musicVolumeRow, &g_MusicVolume}, std::pair{&effectsVolumeRow, &g_EffectsVolume}})
            if (row->label.WasClicked()) {
                *volume = *volume >= 100 ? 0 : *volume + 5;
                UpdateOptionTexts();
                SaveConfig();
                menu_links::UpdateVolumes();
            }
        if (backButton.WasClicked() || g_KeyEscape) {
            g_KeyEscape = 0;
            SetMenuState(MENU_OPTIONS);
        }
        break;
    }
    case MENU_CONTROLS:
        if (backButton.WasClicked() || g_KeyEscape) {
            g_KeyEscape = 0;
            SetMenuState(MENU_OPTIONS);
        }
        break;
    case MENU_START_GAME:
        // The first second is the fade-out and the next one shows the loading screen; only then is
        // the game built.
        if (screenTime > 2.0f)
            FinishStartSequence();
        break;
    default: break;
    }
}

// Builds the requested game and closes the menu. Both flags are copied and cleared first, so a
// load that fails leaves no request behind when the menu reopens. If both were set, continuing
// would win.
void CGameMenu::FinishStartSequence()
{
    const int continued = g_MenuContinueRequest, started = g_MenuNewGameRequest;
    g_MenuContinueRequest = g_MenuNewGameRequest = 0;
    if (continued) {
        // A profile that does not load leaves the menu where it was, never a game without a car.
        if (!menu_links::LoadProfile() || !g_PlayerCar) {
            // Disabled before ShowMenu, so that MENU_MAIN puts the focus on START NEW GAME.
            continueButton.enabled = 0;
            ShowMenu(MENU_MAIN);
            return;
        }
        menu_links::StartEvent(kEventContinue, g_PlayerCar);
    } else if (started) {
        menu_links::NewGame();
        menu_links::SpawnPlayerCar();
        menu_links::StartEvent(kEventNewGame, g_PlayerCar);
    }
    g_InGame = 1;
    ShowMenu(MENU_CLOSED);
}

// Draws the second half of the start sequence; before that only the background and title show. A
// camera still in its fade-out marks the change-over: the music stops, the picture is changed and
// the view fades in again on the loading screen.
void CGameMenu::RunStartSequenceDraw()
{
    if (screenTime <= 1.0f)
        return;
    CWorldCamera* camera = Camera();
    if (camera && camera->fadeState == CWorldCamera::kFadeOut) {
        menu_links::SetMusic(0, nullptr, 0, 100);
        camera->StartFadeIn(1.0f, 1);
        PickBackground(-1);
    }
    if (screenTime < 2.0f)
        DrawLoadingScreen(0);
}

void CGameMenu::Render()
{
    if (!shown)
        return;
    if (g_Render.device)
        g_Render.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    g_MenuBackground.Draw();
    DrawTitle(100.0f);
    const auto centred = [&](const char* text, float y, float size, D3DCOLOR colour) {
        font.PrintGlowText(600.0f - font.GetTextWidth(text, size, 0) / 2.0f, y, text, colour, kBlack, size);
    };
    switch (screen) {
    case MENU_SELECT_PROFILE: DrawProfileScreen(); break;
    case MENU_ENTER_NAME: DrawNameScreen(); break;
    case MENU_MAIN:
        for (CMenuButton* b : {&continueButton, &startNewGameButton, &changeProfileButton, &optionsButton, &exitButton})
            b->Draw();
        break;
    case MENU_CONFIRM_NEW_GAME:
        centred("START NEW GAME?", 305.0f, 0.6f, D3DCOLOR_ARGB(255, 255, 200, 100));
        centred("Current progress will by lost!", 340.0f, 0.5f, WarningColour());
        yesButton.Draw();
        noButton.Draw();
        break;
    case MENU_OPTIONS:
        for (CMenuButton* b : {&graphicsButton, &audioButton, &controlsButton, &backButton})
            b->Draw();
        break;
    case MENU_GRAPHICS:
        if (RestartNeeded()) {
            centred("CHANGES WILL TAKES EFFECT", 180.0f, 0.5f, WarningColour());
            centred("AFTER RESTART GAME!", 200.0f, 0.5f, WarningColour());
        }
        for (CMenuValueLabel& row : videoOptionRows)
            row.Draw();
        acceptButton.Draw();
        cancelButton.Draw();
        break;
    case MENU_AUDIO:
        musicVolumeRow.Draw();
        effectsVolumeRow.Draw();
        backButton.Draw();
        break;
    case MENU_CONTROLS:
        for (int i = 0; i < 12; ++i) {
            // Twelve rows, one for each kControls entry, from y 236 down to 478. Labels end at x
            // 605 and the key names start there, so the two columns meet on one line.
            const float y = 236.0f + 22.0f * static_cast<float>(i);
            font.PrintGlowText(605.0f - font.GetTextWidth(kControls[i][0], 0.5f, 0), y, kControls[i][0],
                               D3DCOLOR_ARGB(255, 178, 178, 255), kBlack, 0.5f);
            font.PrintGlowText(605.0f, y, kControls[i][1], D3DCOLOR_ARGB(255, 255, 127, 0), kBlack, 0.5f);
        }
        backButton.Draw();
        break;
    case MENU_START_GAME: RunStartSequenceDraw(); break;
    default: break;
    }
}
