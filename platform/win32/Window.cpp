// Window classes, windows and the message queue. On the gl backend windows are SDL windows and SDL's events
// become window messages; on the null backend a window is only a record. Scripted input is merged into the
// queue on either backend. SDL turns SIGINT and SIGTERM into a quit event; the null backend does the same
// itself, so a headless run told to stop closes its window and shuts down like a played one.

#include "platform/Backend.h"
#include "platform/win32/InputScript.h"
#include "platform/win32/Win32.h"
#include "platform/win32/WindowInternal.h"
#include "platform/timer/Timer.h"

#include <SDL.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Keeps one record per window and one queue that messages from every source pass through.
// PeekMessageA drives it: each call turns waiting SDL events, or a caught termination signal, into
// messages, adds the scripted ones that are due, and hands out the front of the queue. The caller
// passes that message to TranslateMessage and DispatchMessageA, which calls the procedure the
// window copied from its class when it was made. Finding the queue empty ends a frame, and that
// count decides when scripted input is due. A class must be registered before a window of it is
// created.
struct HWND__ {
    WNDPROC proc = nullptr;
    SDL_Window* sdl = nullptr;
    int width = 0;
    int height = 0;
};

namespace {

// The state shared by all the calls here. The list owns the windows and an HWND is the bare
// pointer to one, which stays valid while the list grows because the elements are separate
// allocations.
struct WindowSystem {
    std::map<std::string, WNDPROC> classes;
    std::vector<std::unique_ptr<HWND__>> windows;
    std::deque<MSG> queue;
    bool sdlVideo = false;
    // Kept apart from sdlVideo so that a failed start is remembered and not tried again on every
    // call.
    bool sdlVideoTried = false;
    bool scriptLoaded = false;
    InputScript script;
    // Index of the first scripted message not yet queued; it only moves forward until a reset, so
    // no message is played twice.
    size_t scriptNext = 0;
    unsigned frames = 0;

    // The oldest window still open. Input goes to it, and so do messages queued without a window;
    // if it is destroyed, the next oldest takes its place.
    HWND MainWindow() const { return windows.empty() ? nullptr : windows.front().get(); }
};

// Written inside a signal handler, hence this type: little else may be touched there.
// PumpSdlEvents polls it and does the real work outside the handler.
volatile std::sig_atomic_t g_TerminationAsked = 0;

void AskTermination(int) { g_TerminationAsked = 1; }

// Only where nobody else has claimed the signals (a test harness, a debugger).
void CatchTerminationSignals(bool on)
{
    for (int sig : {SIGINT, SIGTERM}) {
        struct sigaction current {};
        if (sigaction(sig, nullptr, &current) != 0)
            continue;
        // Taken only from the default action and given back only if still ours, so a handler
        // installed by someone else before or after survives both calls.
        if (on && current.sa_handler == SIG_DFL) {
            struct sigaction action {};
            action.sa_handler = AskTermination;
            sigemptyset(&action.sa_mask);
            sigaction(sig, &action, nullptr);
        } else if (!on && current.sa_handler == AskTermination) {
            signal(sig, SIG_DFL);
        }
    }
    // Cleared in both directions, so a signal caught for an earlier window does not close a later
    // one.
    g_TerminationAsked = 0;
}

WindowSystem& Sys()
{
    static WindowSystem sys;
    return sys;
}

// Compares addresses without reading through the handle, so a handle to a destroyed window gives
// null instead of a read of freed memory.
HWND Find(HWND window)
{
    for (auto& w : Sys().windows)
        if (w.get() == window)
            return window;
    return nullptr;
}

// Stamps the message with the current time and queues it. The front is for a message that must be
// seen before those already waiting, as TranslateMessage needs; the window is not checked here.
void Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool front = false)
{
    MSG msg{};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = timeGetTime();
    if (front)
        Sys().queue.push_front(msg);
    else
        Sys().queue.push_back(msg);
}

void LoadScriptOnce()
{
    WindowSystem& sys = Sys();
    if (sys.scriptLoaded)
        return;
    // Set before the path is looked at, so a missing or faulty script is reported once and not at
    // every peek.
    sys.scriptLoaded = true;
    const char* path = GetInputScriptPath();
    if (!path || !*path)
        return;
    sys.script = LoadInputScript(path);
    for (const auto& e : sys.script.errors)
        std::fprintf(stderr, "CORVANTA_INPUT %s: %s\n", path, e.c_str());
    if (!sys.script.errors.empty())
        std::fprintf(stderr, "CORVANTA_INPUT %s: the script is refused; no scripted input is played\n", path);
}

// The memory checks read this, so their samples fall on the same frames on any machine.
void SampleMemory(unsigned frame)
{
    constexpr unsigned kMemorySampleFrames = 1000;
    const char* path = GetMemoryLogPath();
    // With samples every 1000 frames, frames 1000 and 2000 are logged and 1999 is not. The path is
    // read without a null check, so no log must mean an empty string.
    if (!*path || frame % kMemorySampleFrames != 0)
        return;
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    if (FILE* out = std::fopen(path, "a")) {
        // The second field of statm counts resident pages, so it is scaled by the page size: 2500
        // pages of 4096 bytes are 2500 * 4 = 10000 kB. If statm can't be read, 0 is written.
        std::fprintf(out, "frame %u: %ld kB\n", frame, resident * (sysconf(_SC_PAGESIZE) / 1024));
        std::fclose(out);
    }
}

void PostDueScriptMessages()
{
    WindowSystem& sys = Sys();
    LoadScriptOnce();
    // Stops at the first message whose frame is still ahead, so the script has to be in frame
    // order. At frame 5, messages for frames 0, 5, 5 and 9 give three posts, and the last one
    // waits.
    while (sys.scriptNext < sys.script.messages.size() && sys.script.messages[sys.scriptNext].frame <= sys.frames) {
        const ScriptedMessage& m = sys.script.messages[sys.scriptNext++];
        Post(nullptr, m.message, m.wParam, m.lParam);
    }
}

// Maps ranges by offset where both sides are consecutive, the rest one by one; 0 means the key has
// no code here and the caller posts nothing. F5, for instance, is VK_F1 + 4 = 0x74.
int VirtualKeyFromSdl(SDL_Keycode key)
{
    if (key >= SDLK_a && key <= SDLK_z)
        return 'A' + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9)
        return '0' + (key - SDLK_0);
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return VK_F1 + (key - SDLK_F1);
    // SDL orders the keypad 1 to 9 and then 0, while the Windows codes start at 0. Hence the + 1
    // here and a case of its own for keypad 0 below.
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9)
        return VK_NUMPAD0 + 1 + (key - SDLK_KP_1);
    switch (key) {
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT: return VK_MENU;
    case SDLK_PAUSE: return VK_PAUSE;
    case SDLK_CAPSLOCK: return VK_CAPITAL;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_END: return VK_END;
    case SDLK_HOME: return VK_HOME;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_KP_0: return VK_NUMPAD0;
    case SDLK_KP_MULTIPLY: return VK_MULTIPLY;
    case SDLK_KP_PLUS: return VK_ADD;
    case SDLK_KP_MINUS: return VK_SUBTRACT;
    case SDLK_KP_PERIOD: return VK_DECIMAL;
    case SDLK_KP_DIVIDE: return VK_DIVIDE;
    case SDLK_SEMICOLON: return VK_OEM_1;
    case SDLK_EQUALS: return VK_OEM_PLUS;
    case SDLK_COMMA: return VK_OEM_COMMA;
    case SDLK_MINUS: return VK_OEM_MINUS;
    case SDLK_PERIOD: return VK_OEM_PERIOD;
    case SDLK_SLASH: return VK_OEM_2;
    case SDLK_BACKQUOTE: return VK_OEM_3;
    case SDLK_LEFTBRACKET: return VK_OEM_4;
    case SDLK_BACKSLASH: return VK_OEM_5;
    case SDLK_RIGHTBRACKET: return VK_OEM_6;
    case SDLK_QUOTE: return VK_OEM_7;
    default: return 0;
    }
}

// The game's texts are single-byte: ASCII as it is, Cyrillic as Windows-1251; anything else is dropped.
void PostTypedText(HWND window, const char* utf8)
{
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p) {
        unsigned cp = 0;
        int extra = 0;
        if (*p < 0x80) {
            cp = *p;
        } else if ((*p & 0xE0) == 0xC0) {
            cp = *p & 0x1F;
            extra = 1;
        } else if ((*p & 0xF0) == 0xE0) {
            cp = *p & 0x0F;
            extra = 2;
        } else {
            cp = *p & 0x07;
            extra = 3;
        }
        ++p;
        // Each continuation byte adds six bits. The bytes D0 B6 start as 0x10 and become 0x436,
        // which is posted below as 0xC0 + 0x26 = 0xE6. A byte that does not continue the sequence,
        // the terminator included, ends the whole text, so the loop never reads past the end;
        // characters already posted stay.
        for (int i = 0; i < extra; ++i) {
            if ((*p & 0xC0) != 0x80)
                return;
            cp = (cp << 6) | (*p++ & 0x3F);
        }
        int byte = -1;
        // Control characters are left out because TranslateMessage posts those from the key press.
        // The two letters at 0x401 and 0x451 lie outside the consecutive Cyrillic block and need
        // their own codes.
        if (cp >= 0x20 && cp < 0x7F)
            byte = static_cast<int>(cp);
        else if (cp >= 0x410 && cp <= 0x44F)
            byte = static_cast<int>(0xC0 + (cp - 0x410));
        else if (cp == 0x401)
            byte = 0xA8;
        else if (cp == 0x451)
            byte = 0xB8;
        if (byte >= 0)
            Post(window, WM_CHAR, static_cast<WPARAM>(byte), 1);
    }
}

// Empties SDL's event queue into ours. It only posts and calls no window procedure, so the main
// window fetched before the loop can't change during it.
void PumpSdlEvents()
{
    WindowSystem& sys = Sys();
    if (!sys.sdlVideo) {
        if (g_TerminationAsked) {
            // Lowered before posting, so one request gives one WM_CLOSE rather than one at every
            // peek.
            g_TerminationAsked = 0;
            Post(sys.MainWindow(), WM_CLOSE, 0, 0);
        }
        return;
    }
    HWND main = sys.MainWindow();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT: Post(main, WM_CLOSE, 0, 0); break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                Post(main, WM_ACTIVATE, WA_ACTIVE, 0);
                Post(main, WM_SETFOCUS, 0, 0);
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                Post(main, WM_ACTIVATE, WA_INACTIVE, 0);
                Post(main, WM_KILLFOCUS, 0, 0);
                break;
            case SDL_WINDOWEVENT_CLOSE: Post(main, WM_CLOSE, 0, 0); break;
            default: break;
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // A held key repeats as further SDL_KEYDOWN events, and each of them becomes another
            // WM_KEYDOWN.
            if (const int vk = VirtualKeyFromSdl(e.key.keysym.sym))
                Post(main, e.type == SDL_KEYDOWN ? WM_KEYDOWN : WM_KEYUP, static_cast<WPARAM>(vk), 1);
            break;
        case SDL_TEXTINPUT: PostTypedText(main, e.text.text); break;
        // The position is packed as Windows does it, x in the low word and y in the high one: 300,
        // 200 becomes 0x00C8012C.
        case SDL_MOUSEMOTION: Post(main, WM_MOUSEMOVE, 0, MAKELPARAM(e.motion.x, e.motion.y)); break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const bool down = e.type == SDL_MOUSEBUTTONDOWN;
            UINT message = 0;
            if (e.button.button == SDL_BUTTON_LEFT)
                message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
            else if (e.button.button == SDL_BUTTON_RIGHT)
                message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
            // Buttons other than left and right leave the message at 0 and are dropped.
            if (message)
                Post(main, message, 0, MAKELPARAM(e.button.x, e.button.y));
            break;
        }
        default: break;
        }
    }
}

} // namespace

bool EnsureSdlVideo()
{
    WindowSystem& sys = Sys();
    if (!sys.sdlVideoTried) {
        sys.sdlVideoTried = true;
        sys.sdlVideo = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        if (!sys.sdlVideo) {
            std::fprintf(stderr, "SDL video: %s\n", SDL_GetError());
        } else if (!std::getenv("SDL_VIDEODRIVER")) {
            // Without a display SDL falls back to drivers that show nothing; a player would see a game that
            // runs but never appears. Only someone who asks for such a driver gets it.
            const char* driver = SDL_GetCurrentVideoDriver();
            if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
                           std::strcmp(driver, "evdev") == 0)) {
                std::fprintf(stderr, "SDL video: no display (only the \"%s\" driver)\n", driver);
                // Shuts the subsystem down again, and the cached false makes later window creation
                // on the gl backend fail too.
                SDL_QuitSubSystem(SDL_INIT_VIDEO);
                sys.sdlVideo = false;
            }
        }
    }
    return sys.sdlVideo;
}

SDL_Window* GetSdlWindow(HWND window)
{
    HWND w = Find(window);
    return w ? w->sdl : nullptr;
}

unsigned GetPumpedFrameCount() { return Sys().frames; }

// The SDL video state is deliberately absent from the reset: the subsystem keeps running and its
// result stays cached. Clearing scriptLoaded makes the next window or peek read the script path
// again.
void ResetWindowsForTesting()
{
    WindowSystem& sys = Sys();
    for (auto& w : sys.windows)
        if (w->sdl)
            SDL_DestroyWindow(w->sdl);
    sys.windows.clear();
    sys.classes.clear();
    CatchTerminationSignals(false);
    sys.queue.clear();
    sys.scriptLoaded = false;
    sys.script = {};
    sys.scriptNext = 0;
    sys.frames = 0;
}

WORD RegisterClassA(const WNDCLASSA* wc)
{
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc)
        return 0;
    // Registering a name again replaces its procedure for windows made afterwards; existing ones
    // keep theirs. The result is the number of classes, which serves as a nonzero success value
    // and not as an identifier.
    Sys().classes[wc->lpszClassName] = wc->lpfnWndProc;
    return static_cast<WORD>(Sys().classes.size());
}

// Gives null for an unregistered class, a width or height that is not positive, or an SDL failure.
// The window joins the list only once everything has succeeded, so a failure leaves no half-made
// window behind.
HWND CreateWindowExA(DWORD, const char* className, const char* title, DWORD style, int x, int y, int width,
                     int height, HWND, HMENU, HINSTANCE, void*)
{
    WindowSystem& sys = Sys();
    const auto cls = sys.classes.find(className ? className : "");
    if (cls == sys.classes.end() || width <= 0 || height <= 0)
        return nullptr;
    auto window = std::make_unique<HWND__>();
    window->proc = cls->second;
    window->width = width;
    window->height = height;
    if (GetVideoBackend() == VideoBackend::Gl) {
        if (!EnsureSdlVideo())
            return nullptr;
        Uint32 flags = SDL_WINDOW_OPENGL;
        if (style & WS_POPUP)
            flags |= SDL_WINDOW_BORDERLESS;
        if (!(style & WS_VISIBLE))
            flags |= SDL_WINDOW_HIDDEN;
        window->sdl = SDL_CreateWindow(title ? title : "", x, y, width, height, flags);
        if (!window->sdl) {
            std::fprintf(stderr, "SDL window: %s\n", SDL_GetError());
            return nullptr;
        }
        // SDL sends SDL_TEXTINPUT events only while text input is on, and printable characters
        // reach the game by no other way.
        SDL_StartTextInput();
    } else if (sys.windows.empty()) {
        CatchTerminationSignals(true);
    }
    sys.windows.push_back(std::move(window));
    LoadScriptOnce();
    // Queues what the script has for frame 0 right away, ahead of the first peek.
    PostDueScriptMessages();
    return sys.windows.back().get();
}

BOOL ShowWindow(HWND window, int)
{
    HWND w = Find(window);
    if (!w)
        return FALSE;
    if (w->sdl)
        SDL_ShowWindow(w->sdl);
    return TRUE;
}

BOOL UpdateWindow(HWND window) { return Find(window) ? TRUE : FALSE; }

BOOL DestroyWindow(HWND window)
{
    WindowSystem& sys = Sys();
    for (auto it = sys.windows.begin(); it != sys.windows.end(); ++it) {
        if (it->get() != window)
            continue;
        if ((*it)->sdl)
            SDL_DestroyWindow((*it)->sdl);
        // This frees the record, so the handle is only compared from here on. Messages queued
        // without a window, such as WM_QUIT, are kept by the cleanup that follows.
        sys.windows.erase(it);
        // Dropped, so a window made later at the same address never takes them.
        std::erase_if(sys.queue, [window](const MSG& m) { return m.hwnd == window; });
        // The signals the first null window took go back with the last one.
        if (sys.windows.empty())
            CatchTerminationSignals(false);
        return TRUE;
    }
    return FALSE;
}

// Only visibility is carried over: null hides the pointer and any other handle shows it. The
// previous cursor is not tracked, so the result is null.
HCURSOR SetCursor(HCURSOR cursor)
{
    if (Sys().sdlVideo)
        SDL_ShowCursor(cursor ? SDL_ENABLE : SDL_DISABLE);
    return nullptr;
}

BOOL SetCursorPos(int x, int y)
{
    HWND main = Sys().MainWindow();
    if (main && main->sdl)
        SDL_WarpMouseInWindow(main->sdl, x, y);
    return TRUE;
}

HICON LoadIconA(HINSTANCE, int) { return nullptr; }
HBRUSH GetStockObject(int) { return nullptr; }
HINSTANCE GetModuleHandleA(const char*) { return nullptr; }

BOOL GetClientSize(HWND window, int* width, int* height)
{
    HWND w = Find(window);
    int cw = 0, ch = 0;
    if (w) {
        cw = w->width;
        ch = w->height;
        // SDL's size replaces the recorded one, since the real window may differ from what was
        // asked for.
        if (w->sdl)
            SDL_GetWindowSize(w->sdl, &cw, &ch);
    }
    if (width)
        *width = cw;
    if (height)
        *height = ch;
    return w ? TRUE : FALSE;
}

// The window and filter arguments are ignored, so whatever is at the front is returned. Without
// PM_REMOVE the message stays there and the next call returns it again.
BOOL PeekMessageA(MSG* msg, HWND, UINT, UINT, UINT removeFlags)
{
    WindowSystem& sys = Sys();
    PumpSdlEvents();
    PostDueScriptMessages();
    if (sys.queue.empty()) {
        // The frame count moves after the scripted messages were checked, so those for the new
        // frame arrive with the next peek. If frame 4 ends here, the count becomes 5 and the
        // following call posts the messages for frame 5.
        SampleMemory(++sys.frames);
        return FALSE;
    }
    if (msg)
        *msg = sys.queue.front();
    if (removeFlags & PM_REMOVE)
        sys.queue.pop_front();
    return TRUE;
}

BOOL TranslateMessage(const MSG* msg)
{
    if (!msg || msg->message != WM_KEYDOWN)
        return FALSE;
    // Keys that type a control character; printable characters arrive as text input.
    switch (msg->wParam) {
    case VK_BACK:
    case VK_TAB:
    case VK_RETURN:
    // Posted at the front so that the character directly follows its key press, ahead of a key
    // release that may already be queued.
    case VK_ESCAPE: Post(msg->hwnd, WM_CHAR, msg->wParam, msg->lParam, true); return TRUE;
    default: return FALSE;
    }
}

LRESULT DispatchMessageA(const MSG* msg)
{
    if (!msg)
        return 0;
    // A message without a window goes to the main one, which is how scripted input is delivered.
    // One for a window that no longer exists is dropped.
    HWND target = msg->hwnd ? Find(msg->hwnd) : Sys().MainWindow();
    if (!target || !target->proc)
        return 0;
    return target->proc(target, msg->message, msg->wParam, msg->lParam);
}

LRESULT DefWindowProcA(HWND, UINT, WPARAM, LPARAM) { return 0; }

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    Post(window, message, wParam, lParam);
    return TRUE;
}

// Goes to the back, so messages already queued are handled first. It carries no window, so
// destroying one does not remove it; the exit code travels in wParam.
void PostQuitMessage(int exitCode) { Post(nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0); }

namespace {

// Borrowed from the caller: the list must outlive its use here, until null is set again.
std::vector<ShownMessageBox>* g_BoxRecord = nullptr;

} // namespace

void RecordMessageBoxesForTesting(std::vector<ShownMessageBox>* boxes) { g_BoxRecord = boxes; }
std::vector<ShownMessageBox>* GetMessageBoxRecordForTesting() { return g_BoxRecord; }

// The text goes to standard error in every case, before any decision to show it. The result is
// IDOK whatever the type asked for or SDL reports.
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type)
{
    std::fprintf(stderr, "[%s] %s\n", caption ? caption : "", text ? text : "");
    std::fflush(stderr);
    // Nobody answers a box in a scripted or headless run.
    if (GetVideoBackend() != VideoBackend::Gl || *GetInputScriptPath())
        return IDOK;
    // A box raised before the game window exists has no owner; it is shown all the same, or a player who
    // started the game from a launcher would see it vanish without a word.
    SDL_Window* window = GetSdlWindow(owner);
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    // The icon is a value in these four bits, not a flag: 0x30 for a warning contains the 0x10 of
    // an error, so a plain bit test would mistake one for the other.
    if ((type & 0xF0) == MB_ICONERROR)
        flags = SDL_MESSAGEBOX_ERROR;
    else if ((type & 0xF0) == MB_ICONWARNING)
        flags = SDL_MESSAGEBOX_WARNING;
    // Reached only when the box would really be shown, so headless and scripted runs record
    // nothing.
    if (g_BoxRecord) {
        g_BoxRecord->push_back({caption ? caption : "", text ? text : "", window != nullptr});
        return IDOK;
    }
    if (SDL_ShowSimpleMessageBox(flags, caption ? caption : "", text ? text : "", window) != 0)
        std::fprintf(stderr, "SDL message box: %s\n", SDL_GetError());
    return IDOK;
}
