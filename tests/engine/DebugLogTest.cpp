/*
 * Checks the debug log and the message box by what they leave behind: the bytes of debug.txt, the
 * text caught on standard error and the boxes recorded for the test. The tests that look for
 * debug.txt first enter a temporary directory, since the path is relative, then set the global
 * g_DebugLog that turns logging on. Whoever turns it on puts it back to 0 at the end, so that
 * later tests start with logging off. The formatter is tested apart from the files, on a small
 * buffer of its own.
 */
#include "engine/Config.h"
#include "engine/DebugLog.h"

#include "engine/App.h"
#include "platform/Backend.h"
#include "platform/win32/WindowInternal.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string ReadLog()
{
    // Binary mode keeps the stored line ends. A missing file also gives an empty string, so an
    // empty result does not prove that the log exists.
    std::ifstream in("debug.txt", std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace

TEST(DebugLog, OffWritesNothing)
{
    ScopedTempDir dir;
    g_DebugLog = 0;
    WriteDebugLog(nullptr);
    WriteDebugLog("line");
    ShowMessageBox("box text", "caption", MB_OK);
    EXPECT_FALSE(std::filesystem::exists("debug.txt"));
}

TEST(DebugLog, LinesAndTruncation)
{
    ScopedTempDir dir;
    g_DebugLog = 1;
    std::ofstream("debug.txt") << "old run\n";
    // With logging on, a null line empties the log, so the text of the earlier run must be gone.
    WriteDebugLog(nullptr);
    EXPECT_EQ(ReadLog(), "");

    const std::int32_t a = 7, b = -2;
    // Without arguments the line is written as it stands, so this %d must survive.
    WriteDebugLog("plain %d stays");
    WriteDebugLog("one %d", &a);
    WriteDebugLog("two %d %d", &a, &b);
    WriteDebugLogText("Load texture failed: %s", "X/Y.bmp");
    WriteDebugLogText("count %s %d", "n", 0);
    // Arguments are matched by type, not by position: the text comes first in the call, yet %d
    // takes 5 and %s takes "t".
    WriteDebugLogText("number first %d then %s", "t", 5);
    WriteDebugLogText("no text %s", nullptr, 3);
    ShowMessageBox("Mesh %d error", "Mesh error!", MB_OK);
    EXPECT_EQ(ReadLog(), "plain %d stays\n"
                         "one 7\n"
                         "two 7 -2\n"
                         "Load texture failed: X/Y.bmp\n"
                         "count n 0\n"
                         "number first 5 then t\n"
                         "no text %s\n"
                         "Mesh %d error\n");
    g_DebugLog = 0;
}

TEST(DebugLog, FormatIsBounded)
{
    char out[16];
    const std::string longText(100, 'x');
    const LogArg args[] = {{LogArg::Text, 0, longText.c_str()}};
    // Sixteen bytes hold 15 characters and the terminator, so the hundred x's are cut to 15 and
    // the rest of the format finds no room.
    FormatLogLine(out, sizeof out, "%s and more", args, 1);
    EXPECT_EQ(std::string(out), std::string(15, 'x'));

    const LogArg missing[] = {{LogArg::Int, 4, nullptr}};
    // The only argument is a number: %s finds no text, the first %d takes 4 and the second has
    // nothing left.
    FormatLogLine(out, sizeof out, "%s|%d|%d", missing, 1);
    EXPECT_EQ(std::string(out), "|4|0") << "a conversion without its argument prints empty or 0";

    FormatLogLine(out, sizeof out, "100%% %y", nullptr, 0);
    EXPECT_EQ(std::string(out), "100% %y");
}

// A failure's reason reaches the log when there is one to write to, and standard error when there is none.
TEST(DebugLog, FailureReasonsFindAPlaceToGo)
{
    struct Case {
        const char* name;
        int logOn;
        bool logIsAFolder; // debug.txt cannot be written
        bool inLog;
    };
    const Case cases[] = {
        {"the log is on", 1, false, true},
        {"the log cannot be written", 1, true, false},
        {"the log is off", 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedTempDir dir;
        // A folder under the log's name makes opening it for writing fail whatever the user's
        // permissions are.
        if (c.logIsAFolder)
            std::filesystem::create_directory("debug.txt");
        g_DebugLog = c.logOn;
        // The capture has to end within each round, because GoogleTest allows one standard error
        // capture at a time.
        testing::internal::CaptureStderr();
        WriteFailureLog("Cannot write %s", "Save/Profile01.sav: Read-only file system");
        const std::string said = testing::internal::GetCapturedStderr();
        const std::string line = "Cannot write Save/Profile01.sav: Read-only file system\n";
        EXPECT_EQ(c.inLog ? ReadLog() : said, line);
        EXPECT_EQ(c.inLog ? said : std::string(), "") << "in one place only";
    }
    g_DebugLog = 0;
}

// A box is put on the screen wherever someone can answer it, with or without the game window; a scripted or
// headless run keeps it on standard error.
TEST(DebugLog, BoxesAreShownWithOrWithoutTheirWindowWhereSomeoneCanAnswer)
{
    struct Case {
        const char* name;
        VideoBackend video;
        const char* script;
        bool shown;
    };
    const Case cases[] = {
        {"before the window exists", VideoBackend::Gl, "", true},
        {"a scripted run", VideoBackend::Gl, "keys.txt", false},
        {"the null video backend", VideoBackend::Null, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedMessageBoxRecord record;
        ScopedVideoBackend video(c.video);
        ScopedInputScript script(c.script);
        // The check on the owner below means something only while there is no main window.
        ASSERT_EQ(g_MainWindow, nullptr);
        testing::internal::CaptureStderr();
        ShowMessageBox("Could not initialize Direct3D!", "Corvanta", MB_ICONERROR);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said, "[Corvanta] Could not initialize Direct3D!\n") << "always on standard error as well";
        const std::vector<ShownMessageBox>& shown = record.boxes();
        // This must stop the test on a mismatch, as shown[0] below would read past the end of an
        // empty list.
        ASSERT_EQ(shown.size(), c.shown ? 1u : 0u);
        if (c.shown) {
            EXPECT_EQ(shown[0].caption, "Corvanta");
            EXPECT_EQ(shown[0].text, "Could not initialize Direct3D!");
            EXPECT_FALSE(shown[0].owned) << "a box without its window has no owner";
        }
    }
}
