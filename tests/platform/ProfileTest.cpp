/*
 * Checks reading and writing of INI files through the Win32 profile calls, against files the tests
 * lay down byte by byte in a temporary directory of their own. Get wraps the read call with a
 * fixed buffer, while Read fetches the raw bytes so that a write can be compared down to its line
 * ends and blank lines.
 */
#include "platform/win32/Win32.h"

#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string Get(const char* section, const char* key, const char* def, const std::string& file)
{
    char out[64];
    GetPrivateProfileStringA(section, key, def, out, sizeof out, file.c_str());
    return out;
}

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace

TEST(Profile, Read)
{
    ScopedTempDir dir;
    const std::string file = dir.File("a.ini");
    // Section One appears twice and the first one wins, so Key reads 1 and not "second one". The
    // mixed line ends, the spaces around the key and the quotes must not reach the value.
    std::ofstream(file, std::ios::binary) << "[One]\nKey=1\n; Key=comment\n[Two]\r\n Key = \"two words\" \r\n"
                                             "Empty=\n[One]\nKey=second one\n";
    EXPECT_EQ(Get("One", "Key", "d", file), "1");
    EXPECT_EQ(Get("one", "KEY", "d", file), "1");
    EXPECT_EQ(Get("Two", "Key", "d", file), "two words");
    EXPECT_EQ(Get("Two", "Empty", "d", file), "");
    EXPECT_EQ(Get("Two", "Missing", "d", file), "d");
    EXPECT_EQ(Get("Three", "Key", "d", file), "d");
    EXPECT_EQ(Get("One", "Key", "d", dir.File("missing.ini")), "d");

    // Four bytes hold three characters and the terminator, so "two words" is cut to "two" and the
    // call returns 3, not counting the terminator.
    char small[4];
    EXPECT_EQ(GetPrivateProfileStringA("Two", "Key", "", small, sizeof small, file.c_str()), 3u);
    EXPECT_STREQ(small, "two");
}

TEST(Profile, WriteReplacesInPlaceAndKeepsEveryOtherLine)
{
    ScopedTempDir dir;
    const std::string file = dir.File("b.ini");
    std::ofstream(file, std::ios::binary) << "; top\n[Video]\nMode=3\nUnknown=x\n\n[Misc]\nDebug out=1\n";
    ASSERT_TRUE(WritePrivateProfileStringA("Video", "Mode", "5", file.c_str()));
    // The lower-case name must find [Video]. The new key goes after Unknown=x, the section's last
    // entry, and before the blank line that parts it from [Misc].
    ASSERT_TRUE(WritePrivateProfileStringA("video", "Glow", "0", file.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("Audio", "Master", "80", file.c_str()));
    EXPECT_EQ(Read(file), "; top\n[Video]\nMode=5\nUnknown=x\nGlow=0\n\n[Misc]\nDebug out=1\n\n[Audio]\nMaster=80\n");
}

TEST(Profile, WriteCreatesAFileAndKeepsCrlf)
{
    ScopedTempDir dir;
    const std::string file = dir.File("c.ini");
    ASSERT_TRUE(WritePrivateProfileStringA("S", "K", "V", file.c_str()));
    EXPECT_EQ(Read(file), "[S]\nK=V\n");

    std::ofstream(file, std::ios::binary) << "[S]\r\nK=V\r\n";
    ASSERT_TRUE(WritePrivateProfileStringA("S", "K", "W", file.c_str()));
    EXPECT_EQ(Read(file), "[S]\r\nK=W\r\n");

    EXPECT_FALSE(WritePrivateProfileStringA("S", "K", "V", dir.File("no/such/dir.ini").c_str()));
}
