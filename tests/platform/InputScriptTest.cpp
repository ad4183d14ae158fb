#include "platform/Backend.h"
#include "platform/win32/InputScript.h"
#include "platform/win32/WindowInternal.h"

#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <vector>

TEST(InputScript, Parse)
{
    const InputScript script = ParseInputScript("# comment\n"
                                                "10  WM_KEYDOWN VK_UP\n"
                                                "11 WM_KEYUP a   # trailing comment\n"
                                                "12 WM_CHAR '#'\n"
                                                "13 WM_MOUSEMOVE 0 400,300\n"
                                                "14 WM_ACTIVATE 0\n"
                                                "15 256 VK_F12 7\n"
                                                "15 WM_KEYDOWN 0x43\n"
                                                "\n"
                                                "20 WM_CLOSE\n");
    struct Expect {
        unsigned frame;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    const std::vector<Expect> expected = {
        {10, WM_KEYDOWN, VK_UP, 0},           {11, WM_KEYUP, 'A', 0},       {12, WM_CHAR, '#', 0},
        {13, WM_MOUSEMOVE, 0, MAKELPARAM(400, 300)}, {14, WM_ACTIVATE, 0, 0}, {15, WM_KEYDOWN, VK_F12, 7},
        {15, WM_KEYDOWN, 'C', 0},             {20, WM_CLOSE, 0, 0},
    };
    EXPECT_TRUE(script.errors.empty());
    ASSERT_EQ(script.messages.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(script.messages[i].frame, expected[i].frame);
        EXPECT_EQ(script.messages[i].message, expected[i].message);
        EXPECT_EQ(script.messages[i].wParam, expected[i].wParam);
        EXPECT_EQ(script.messages[i].lParam, expected[i].lParam);
    }
}

// Any line that is not "<frame> <message> [args]" with a decimal frame, or a frame earlier than the line
// before, refuses the whole script with an error naming the line.
TEST(InputScript, BadLinesRefuseTheScript)
{
    struct Case {
        const char* line;
        const char* error;
    };
    const Case cases[] = {
        {"x WM_CLOSE", "line 2: the frame"},
        {"010 WM_CLOSE", ""}, // decimal 10, not octal 8: accepted
        {"0x10 WM_CLOSE", "line 2: the frame"},
        {"--100 WM_CLOSE", "line 2: the frame"},
        {"-100 WM_CLOSE", "line 2: the frame"},
        {"+100 WM_CLOSE", "line 2: the frame"},
        {"4294967296 WM_CLOSE", "line 2: the frame"},
        {"16 WM_NOPE", "line 2: unknown message"},
        {"16 WM_KEYDOWN VK_WHAT", "line 2: bad wParam"},
        {"16 WM_KEYDOWN --5", "line 2: bad wParam"},
        {"16 WM_CLOSE 0 0 extra", "line 2: too many fields"},
        {"16", "line 2: unknown message"},
        {"5 WM_CLOSE", "line 2: frame 5 comes after frame 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const InputScript script = ParseInputScript(std::string("9 WM_KEYDOWN VK_UP\n") + c.line + "\n30 WM_CLOSE\n");
        if (!*c.error) {
            EXPECT_TRUE(script.errors.empty());
            ASSERT_EQ(script.messages.size(), 3u);
            EXPECT_EQ(script.messages[1].frame, 10u);
            continue;
        }
        ASSERT_EQ(script.errors.size(), 1u);
        EXPECT_EQ(script.errors[0].rfind(c.error, 0), 0u) << script.errors[0];
        EXPECT_TRUE(script.messages.empty()) << "a refused script plays nothing";
    }
}

namespace {
std::vector<UINT> g_Seen;
LRESULT Record(HWND, UINT message, WPARAM, LPARAM)
{
    g_Seen.push_back(message);
    return 0;
}

// A window of the recording class, registered on first use.
HWND MakeRecordingWindow(const char* title)
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = Record;
    wc.lpszClassName = "test";
    RegisterClassA(&wc);
    return CreateWindowExA(0, "test", title, WS_POPUP, 0, 0, 64, 64, nullptr, nullptr, nullptr, nullptr);
}

// Pumps every queued message to its window.
void Pump()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
}
} // namespace

TEST(InputScript, MessagesArriveAtTheirFrames)
{
    ScopedTempDir dir;
    std::ofstream(dir.File("input.txt")) << "0 WM_KEYDOWN VK_RETURN\n2 WM_KEYDOWN VK_UP\n2 WM_CLOSE\n";
    std::vector<std::vector<UINT>> perFrame;
    {
        ScopedInputScript script(dir.File("input.txt"));
        ScopedWindows windows;
        HWND window = MakeRecordingWindow("test");
        ASSERT_NE(window, nullptr);
        for (int frame = 0; frame < 4; ++frame) {
            g_Seen.clear();
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            perFrame.push_back(g_Seen);
        }
    }
    // Frame 0 messages wait in the queue from the start; Enter types a carriage return.
    EXPECT_EQ(perFrame[0], (std::vector<UINT>{WM_KEYDOWN, WM_CHAR}));
    EXPECT_TRUE(perFrame[1].empty());
    EXPECT_EQ(perFrame[2], (std::vector<UINT>{WM_KEYDOWN, WM_CLOSE}));
    EXPECT_TRUE(perFrame[3].empty());
}

// A headless run told to stop (SIGTERM, or Ctrl+C) gets its window closed at the next pump, as a played one
// does through SDL, and shuts down in order; the signal no longer ends the process outright.
TEST(InputScript, TerminationSignalClosesTheNullWindow)
{
    ScopedWindows windows;
    struct sigaction before {};
    sigaction(SIGTERM, nullptr, &before);
    const bool free = before.sa_handler == SIG_DFL; // a harness that catches it keeps it
    HWND window = MakeRecordingWindow("test");
    ASSERT_NE(window, nullptr);
    if (!free)
        GTEST_SKIP() << "SIGTERM is already caught by the test's runner";
    g_Seen.clear();
    Pump();
    EXPECT_TRUE(g_Seen.empty());
    std::raise(SIGTERM);
    Pump();
    EXPECT_EQ(g_Seen, (std::vector<UINT>{WM_CLOSE}));
    g_Seen.clear();
    Pump();
    EXPECT_TRUE(g_Seen.empty()) << "one close per signal";
    ResetWindowsForTesting();
    struct sigaction after {};
    sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, SIG_DFL) << "the default comes back with the windows gone";
}

// A window destroyed takes the messages still queued for it along, so a window made later in its place never
// gets them; the last null window gives the termination signals back, as the reset of every window does.
TEST(InputScript, ADestroyedWindowTakesItsMessagesAndTheSignalsAlong)
{
    ScopedWindows windows;
    struct sigaction before {};
    sigaction(SIGTERM, nullptr, &before);
    HWND first = MakeRecordingWindow("first");
    ASSERT_NE(first, nullptr);
    PostMessageA(first, WM_KEYDOWN, VK_UP, 0);
    PostMessageA(nullptr, WM_KEYUP, VK_UP, 0);
    EXPECT_EQ(DestroyWindow(first), TRUE);
    EXPECT_EQ(DestroyWindow(first), FALSE) << "gone already";
    if (before.sa_handler == SIG_DFL) {
        struct sigaction after {};
        sigaction(SIGTERM, nullptr, &after);
        EXPECT_EQ(after.sa_handler, SIG_DFL) << "the default comes back with the last window";
    }
    HWND second = MakeRecordingWindow("second");
    ASSERT_NE(second, nullptr);
    g_Seen.clear();
    Pump();
    EXPECT_EQ(g_Seen, (std::vector<UINT>{WM_KEYUP})) << "only the message for whichever window is the main one";
}
