/*
 * Takes the program from start-up to exit and turns window messages into global flags. WinMain
 * loads the settings, brings up the window, renderer, sound and game, then repeats one cycle:
 * empty the message queue, run a frame, let go of tapped keys. A key-up that comes before a frame
 * has run is held back, so even a short tap lasts for one frame. A normal exit releases the game,
 * the renderer, the sound and the files in that order.
 */
#include "engine/App.h"

#include "audio/AudioManager.h"
#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/DebugLog.h"
#include "engine/FileManager.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "interface/GameMenu.h"
#include "platform/timer/Timer.h"

#include <cstdlib>

const char* g_AppName = "Corvanta";
HWND g_MainWindow = nullptr;
int g_AppActive = 1;
int g_Quit = 0;
int g_InGame = 0;
int g_DrawStaticObjects = 1;

int g_KeyF1, g_KeyEscape, g_KeyShift, g_KeyCtrl, g_KeyTab, g_KeyEnter, g_KeySpace;
int g_KeyLeft, g_KeyRight, g_KeyUp, g_KeyDown, g_KeyA, g_KeyZ;
int g_KeyPageUp, g_KeyPageDown, g_KeyInsert, g_KeyDelete;

int g_ActGas, g_ActBrake, g_ActTurnLeft, g_ActTurnRight, g_ActHandBrake;
int g_ActSwitchView, g_ActBackView, g_ActReturnToRoad, g_ActDriverInfo, g_ActRacersRating;

int g_MouseX, g_MouseY, g_MouseLeftDown;

TextEntryState g_TextEntryState = TEXT_ENTRY_NONE;
char g_TypedChar = ' ';

namespace {

struct KeyFlag {
    int key;
    int* flag;
};

// Keys with a state flag; Esc is handled on its own at key-down.
const KeyFlag kKeyFlags[] = {
    {VK_F1, &g_KeyF1},        {VK_ESCAPE, &g_KeyEscape}, {VK_SHIFT, &g_KeyShift},   {VK_CONTROL, &g_KeyCtrl},
    {VK_TAB, &g_KeyTab},      {VK_RETURN, &g_KeyEnter},  {VK_SPACE, &g_KeySpace},   {VK_LEFT, &g_KeyLeft},
    {VK_RIGHT, &g_KeyRight},  {VK_UP, &g_KeyUp},         {VK_DOWN, &g_KeyDown},     {'A', &g_KeyA},
    {'Z', &g_KeyZ},           {VK_PRIOR, &g_KeyPageUp},  {VK_NEXT, &g_KeyPageDown}, {VK_INSERT, &g_KeyInsert},
    {VK_DELETE, &g_KeyDelete},
};

// The division cuts off the fraction: at scaleX 2, client x 901 becomes 450.
void TakeMousePosition(LPARAM lParam)
{
    // Client pixels to the virtual 800 x 600 screen.
    g_MouseX = static_cast<int>(static_cast<float>(LOWORD(static_cast<std::uintptr_t>(lParam))) / g_Render.scaleX);
    g_MouseY = static_cast<int>(static_cast<float>(HIWORD(static_cast<std::uintptr_t>(lParam))) / g_Render.scaleY);
}

// One switch away can bring both WM_ACTIVATE and WM_KILLFOCUS, and the second calls this without
// testing g_AppActive, so each step here has to bear being repeated.
void Deactivate()
{
    g_AudioManager.PauseAll();
    g_AppActive = 0;
    g_GameTimer.Pause();
    // Keys let go in another window never reach this one.
    ClearBoundActions();
}

void Activate()
{
    g_AudioManager.ResumeAll();
    g_AppActive = 1;
    g_GameTimer.Resume();
}

constexpr int kKeyFlagCount = static_cast<int>(sizeof kKeyFlags / sizeof kKeyFlags[0]);
// As for the bindings: a key pressed since the last frame keeps its flag until that frame has seen it.
bool g_KeyPressed[kKeyFlagCount];
bool g_KeyReleaseLater[kKeyFlagCount];

// Bindings and key flags are separate, and one key can drive both: with the default bindings, Up
// can set g_ActGas through OnBoundKeyDown and g_KeyUp here.
void OnKeyDown(int key)
{
    OnBoundKeyDown(key);
    for (int i = 0; i < kKeyFlagCount; ++i)
        if (kKeyFlags[i].key == key) {
            if (key != VK_ESCAPE)
                *kKeyFlags[i].flag = 1;
            g_KeyPressed[i] = true;
            // A new press cancels a release still waiting, so down, up, down within one frame
            // leaves the flag at 1.
            g_KeyReleaseLater[i] = false;
        }
    switch (key) {
    case VK_ESCAPE:
        g_KeyEscape = 1;
        if (g_DebugOut)
            g_Quit = 1;
        break;
    case VK_PAUSE:
        // Unlike Deactivate, this leaves the sound and the held actions alone. OnBoundKeyDown
        // takes no presses while g_AppActive is 0.
        if (g_DebugOut) {
            if (g_AppActive) {
                g_AppActive = 0;
                g_GameTimer.Pause();
            } else {
                g_AppActive = 1;
                g_GameTimer.Resume();
            }
        }
        break;
    case 'F':
        if (g_DebugOut)
            g_Render.ToggleWireframe();
        break;
    case 'G':
        if (g_DebugOut)
            g_Render.ToggleFlatShading();
        break;
    case 'S':
        if (g_DebugOut && g_KeyCtrl)
            g_DrawStaticObjects = 1 - g_DrawStaticObjects;
        break;
    default: break;
    }
}

void OnKeyUp(int key)
{
    OnBoundKeyUp(key);
    for (int i = 0; i < kKeyFlagCount; ++i)
        if (kKeyFlags[i].key == key) {
            // Still marked as pressed means no frame has ended since the latest key-down: the flag
            // stays 1 and ReleaseTappedKeys clears it. Otherwise a frame has had its chance and
            // the flag drops now.
            if (g_KeyPressed[i])
                g_KeyReleaseLater[i] = true;
            else
                *kKeyFlags[i].flag = 0;
        }
}

} // namespace

// Has to follow RunFrame; run before it, a tap would be cleared unseen.
void ReleaseTappedKeys()
{
    for (int i = 0; i < kKeyFlagCount; ++i) {
        if (g_KeyReleaseLater[i])
            *kKeyFlags[i].flag = 0;
        // A key still held loses only its pressed mark: its flag stays 1, and a key-up in a later
        // cycle can take effect at once.
        g_KeyPressed[i] = g_KeyReleaseLater[i] = false;
    }
    ReleaseTappedBindings();
}

LRESULT MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // While text is typed, characters, Esc and Backspace stop here and set no key flag. Other
    // key-downs go on to the switch and count as usual.
    if (g_TextEntryState == TEXT_ENTRY_TYPING) {
        if (message == WM_CHAR) {
            g_TypedChar = static_cast<char>(wParam & 0xFF);
            return 0;
        }
        if (message == WM_KEYDOWN && (wParam == VK_ESCAPE || wParam == VK_BACK)) {
            // This ends the typing state, so the WM_CHAR that TranslateMessage posted for the same
            // key is no longer taken and g_TypedChar keeps its value.
            g_TextEntryState = wParam == VK_ESCAPE ? TEXT_ENTRY_ESCAPE : TEXT_ENTRY_BACKSPACE;
            return 0;
        }
    }
    switch (message) {
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE && g_AppActive == 1)
            Deactivate();
        else if (LOWORD(wParam) == WA_ACTIVE && g_AppActive == 0)
            Activate();
        return 0;
    case WM_SETFOCUS:
        SetCursor(nullptr);
        Activate();
        return 0;
    case WM_KILLFOCUS: Deactivate(); return 0;
    // Only asks the main loop to end; DefWindowProcA would destroy the window before the renderer
    // is released.
    case WM_CLOSE: g_Quit = 1; return 0;
    case WM_KEYDOWN: OnKeyDown(static_cast<int>(wParam)); return 0;
    case WM_KEYUP: OnKeyUp(static_cast<int>(wParam)); return 0;
    case WM_MOUSEMOVE: TakeMousePosition(lParam); return 0;
    case WM_LBUTTONDOWN:
        g_MouseLeftDown = 1;
        TakeMousePosition(lParam);
        return 0;
    case WM_LBUTTONUP: g_MouseLeftDown = 0; return 0;
    case WM_RBUTTONDOWN: TakeMousePosition(lParam); return 0;
    case WM_RBUTTONUP: return 0;
    default: return DefWindowProcA(window, message, wParam, lParam);
    }
}

int WinMain(HINSTANCE instance, HINSTANCE, char*, int)
{
    g_AppName = "Corvanta";
    g_AppActive = 1;
    g_Quit = 0;

    LoadConfig("Game.ini");
    // The settings say whether there is a log; it is emptied before anything of this start writes to it.
    WriteDebugLog(nullptr);
    LogConfigProblems();
    // Zero means a first start. CountStarts builds its registry key from g_AppName, so the name
    // has to be set before this.
    if (CountStarts() == 0)
        SetMaxSettings();
    std::srand(timeGetTime());

    WNDCLASSA wc{};
    wc.style = 0;
    wc.lpfnWndProc = MainWindowProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(instance, 101);
    wc.hbrBackground = GetStockObject(BLACK_BRUSH);
    wc.lpszClassName = g_AppName;
    RegisterClassA(&wc);

    // Every failed start ends with a non-zero status, so a script or CI sees it.
    if (g_Render.CreateD3D(g_Windowed) < 0)
        return 1;

    // The window takes its size from the mode, so CreateD3D goes first. Messages can arrive from
    // here on, and Activate may then call g_AudioManager before its Init.
    g_MainWindow = CreateWindowExA(0, g_AppName, g_AppName, WS_POPUP | WS_VISIBLE, 0, 0, g_Render.ModeWidth(),
                                   g_Render.ModeHeight(), nullptr, nullptr, instance, nullptr);
    // The window goes with the start that made it, on every way out: a box raised later, or a start after this
    // one in the same process, never names a window that is gone.
    struct CloseMainWindow {
        ~CloseMainWindow()
        {
            DestroyWindow(g_MainWindow);
            g_MainWindow = nullptr;
        }
    } closeMainWindow;
    ShowWindow(g_MainWindow, SW_SHOWNORMAL);
    UpdateWindow(g_MainWindow);
    SetCursor(nullptr);

    g_Files.Init();
    const std::string problem = g_Files.DataProblem();
    if (!problem.empty()) {
        ShowMessageBox(problem.c_str(), g_AppName, MB_ICONHAND);
        g_Render.FreeD3DRender();
        g_Files.Shutdown();
        return 1;
    }

    if (g_Render.CreateDevice(g_MainWindow, g_Windowed) < 0)
        return 1;
    // A failed sound start turns the audio off and the game runs silent; only a start that stays broken ends it.
    if (g_AudioManager.Init(g_MainWindow) < 0 && g_Audio) {
        g_Render.FreeD3DRender();
        g_Files.Shutdown();
        return 1;
    }
    // LoadConfig clamped to the initial bounds; the renderer may have lowered them since, so the
    // values are clamped again.
    ClampSettings();
    g_Menu.ShowSplash();
    if (g_GameMenu == 0)
        g_Menu.DrawLoadingScreen(1);
    if (g_Game.Init() != 1)
        return 1;
    g_AudioManager.Compact();
    if (g_GameMenu != 0) {
        g_Menu.ShowMenu(MENU_SELECT_PROFILE);
    } else {
        g_Game.NewGame();
        g_InGame = 1;
    }
    g_Render.SetMousePos(400.0f, 300.0f);

    MSG msg{};
    while (!g_Quit) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // The break leaves the inner loop only, so one more frame runs before g_Quit is
            // tested.
            if (msg.message == WM_QUIT) {
                g_Quit = 1;
                break;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        g_Game.RunFrame();
        ReleaseTappedKeys();
    }

    g_Game.Release();
    g_Render.FreeD3DRender();
    g_AudioManager.Release();
    // Opened only to learn whether it can be, and closed before the shell takes it. This needs
    // g_Files, so Shutdown comes last.
    const FileHandle url = g_Files.Open("play.url", kFileKindBinary);
    if (url != -1) {
        g_Files.Close(url);
        ShellExecuteA(nullptr, "open", "play.url", nullptr, nullptr, SW_SHOWNORMAL);
    }
    g_Files.Shutdown();
    return 0;
}
