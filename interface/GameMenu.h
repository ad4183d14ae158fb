#pragma once
// The front end: profile list and name entry, main screen, options, start sequence; the splash and the
// loading screen.

#include "engine/Font.h"
#include "interface/MenuBackground.h"
#include "interface/MenuButton.h"

#include <cstdint>

// Menu screens.
enum MenuScreen {
    MENU_CLOSED = 0,
    MENU_SELECT_PROFILE = 10,
    MENU_ENTER_NAME = 11,
    MENU_MAIN = 20,
    MENU_CONFIRM_NEW_GAME = 21,
    MENU_OPTIONS = 30,
    MENU_GRAPHICS = 31,
    MENU_AUDIO = 32,
    MENU_CONTROLS = 33,
    MENU_EXIT = 100,
    MENU_START_GAME = 110,
};

class CGameSound;
class CVehicle;

constexpr int kMenuProfileSlots = 10;
constexpr int kMenuFocusSize = 32;
constexpr int kVideoOptionRows = 9;

class CGameMenu {
public:
    int shown = 0;
    float screenTime = 0.0f;
    MenuScreen screen = MENU_CLOSED;
    CFont font;
    std::int32_t backgroundNumber = -1;
    std::int32_t backgroundTexture = -1;
    std::int32_t backHiderTexture = -1;
    std::int32_t titleTexture = -1, makerLogoTexture = -1, bulletLogoTexture = -1;
    std::int32_t profileCount = 0;
    char profileFileNames[kMenuProfileSlots][64] = {};
    CMenuButton profileButtons[kMenuProfileSlots];
    CMenuButton doneProfileButton, newProfileButton, deleteProfileButton, doneNameButton, continueButton,
        startNewGameButton, changeProfileButton, optionsButton, creditsButton, exitButton, yesButton, noButton,
        graphicsButton, audioButton, controlsButton;
    CMenuValueLabel videoOptionRows[kVideoOptionRows];
    CMenuButton acceptButton, cancelButton;
    CMenuValueLabel musicVolumeRow, effectsVolumeRow;
    // Video mode, view distance, details, shadows, glow, blur, water, reflection, traffic.
    std::int32_t pendingSettings[9] = {};
    CMenuButton backButton;
    CMenuButton* focusedButton = nullptr;
    CMenuButton* focusList[kMenuFocusSize] = {};
    std::int32_t focusIndex = -1;
    std::int32_t focusCount = 0;
    CGameSound* hoverSound = nullptr;
    CGameSound* pressSound = nullptr;

    int Init();
    void Release();
    void ShowMenu(int screen);
    void SetMenuState(int screen);
    void Update();
    void Render();
    void HandleKeys();
    void FocusButton(CMenuButton* button);
    void UpdateOptionTexts();
    // The graphics screen warns while a pending value that needs a restart differs from its setting.
    bool RestartNeeded() const;

    // Profiles (GameMenuProfiles.cpp).
    void ScanProfiles();
    void LoadProfile();
    void CreateNewProfile();
    void DeleteProfile();
    // The file number of a listed slot, 0 when the slot is empty.
    int SlotFileNumber(int slot) const;

    // Pictures, splash and loading screen (MenuBackground.cpp).
    void ShowSplash();
    void DrawLoadingScreen(int standalone);
    void DrawTitle(float size);
    void PickBackground(int number);

    void PlayHoverSound();
    void PlayPressSound();

private:
    void SetFocus(CMenuButton* const* list, int count, int index);
    void UpdateProfileScreen();
    void UpdateNameScreen();
    void DrawProfileScreen();
    void DrawNameScreen();
    void DrawGraphicsScreen();
    void DrawControlsScreen();
    void RunStartSequenceDraw();
    void FinishStartSequence();
    void StepPending(int row);
    void LoadMenuFont();
    void LoadBackground();
};

extern CGameMenu g_Menu;
extern std::int32_t g_MenuContinueRequest;
extern std::int32_t g_MenuNewGameRequest;

// The menu's calls into other components (GameMenuLinks.cpp).
namespace menu_links {
CGameSound* LoadSound(const char* name);
void FreeSound(CGameSound* sound);
void PlaySound(CGameSound* sound);
void SetMusic(int on, const char* name, int looping, int volume);
void UpdateVolumes();
// The director's intro of a new or continued game with the player's car.
void StartEvent(int event, CVehicle* car);
// The game root's load of the current profile (0 when refused) and new game; the new game's car.
int LoadProfile();
void NewGame();
void SpawnPlayerCar();
// Every bound action off, with no press or release waiting.
void ClearBoundActions();
} // namespace menu_links

constexpr int kEventNewGame = 10;
constexpr int kEventContinue = 11;
