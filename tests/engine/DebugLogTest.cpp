#include "engine/Config.h"
#include "engine/DebugLog.h"

#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string ReadLog()
{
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
    WriteDebugLog(nullptr);
    EXPECT_EQ(ReadLog(), "");

    const std::int32_t a = 7, b = -2;
    WriteDebugLog("plain %d stays");
    WriteDebugLog("one %d", &a);
    WriteDebugLog("two %d %d", &a, &b);
    WriteDebugLogText("Load texture failed: %s", "X/Y.bmp");
    WriteDebugLogText("count %s %d", "n", 0);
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
    FormatLogLine(out, sizeof out, "%s and more", args, 1);
    EXPECT_EQ(std::string(out), std::string(15, 'x'));

    const LogArg missing[] = {{LogArg::Int, 4, nullptr}};
    FormatLogLine(out, sizeof out, "%s|%d|%d", missing, 1);
    EXPECT_EQ(std::string(out), "|4|0") << "a conversion without its argument prints empty or 0";

    FormatLogLine(out, sizeof out, "100%% %y", nullptr, 0);
    EXPECT_EQ(std::string(out), "100% %y");
}
