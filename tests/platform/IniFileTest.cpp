/*
 * Checks reading and writing of INI settings through the private profile calls, on real files in a
 * temporary directory that each test makes for itself. Reads go through a helper that returns the
 * value found or the given default. Writes are judged by comparing the whole file byte for byte,
 * so a changed line end, a lost comment or a moved line fails the test as surely as a wrong value.
 */
#include "platform/win32/Win32.h"

#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// The value is cut to 63 characters plus the terminator, so test values must stay shorter than
// that.
std::string Get(const char* section, const char* key, const char* def, const std::string& file)
{
    char out[64];
    GetPrivateProfileStringA(section, key, def, out, sizeof out, file.c_str());
    return out;
}

std::string Read(const std::string& path)
{
    // Binary mode keeps carriage returns as they are on disk; the line end checks depend on it.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace

TEST(IniFile, Read)
{
    ScopedTempDir dir;
    const std::string file = dir.File("a.ini");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // first read. It mixes line ends and repeats [One], whose first Key is the one that counts.
    std::ofstream(file, std::ios::binary) << "[One]\nKey=1\n; Key=comment\n[Two]\r\n Key = \"two words\" \r\n"
                                             "Empty=\n[One]\nKey=second one\n";
    EXPECT_EQ(Get("One", "Key", "d", file), "1");
    EXPECT_EQ(Get("one", "KEY", "d", file), "1");
    EXPECT_EQ(Get("Two", "Key", "d", file), "two words");
    // A key that is present but empty gives an empty string, not the default.
    EXPECT_EQ(Get("Two", "Empty", "d", file), "");
    EXPECT_EQ(Get("Two", "Missing", "d", file), "d");
    EXPECT_EQ(Get("Three", "Key", "d", file), "d");
    EXPECT_EQ(Get("One", "Key", "d", dir.File("missing.ini")), "d");

    // Four bytes hold three characters and the terminator, so "two words" comes back as "two" and
    // the returned length is 3.
    char small[4];
    EXPECT_EQ(GetPrivateProfileStringA("Two", "Key", "", small, sizeof small, file.c_str()), 3u);
    EXPECT_STREQ(small, "two");
}

TEST(IniFile, WriteReplacesInPlaceAndKeepsEveryOtherLine)
{
    ScopedTempDir dir;
    const std::string file = dir.File("b.ini");
    std::ofstream(file, std::ios::binary) << "; top\n[Video]\nMode=3\nUnknown=x\n\n[Misc]\nDebug out=1\n";
    ASSERT_TRUE(WritePrivateProfileStringA("Video", "Mode", "5", file.c_str()));
    // The section is found whatever its case and its heading stays as written. The new key goes
    // after the last filled line, before the blank line that ends the section.
    ASSERT_TRUE(WritePrivateProfileStringA("video", "Glow", "0", file.c_str()));
    // A section not yet in the file is added at the end, set off by a blank line.
    ASSERT_TRUE(WritePrivateProfileStringA("Audio", "Master", "80", file.c_str()));
    EXPECT_EQ(Read(file), "; top\n[Video]\nMode=5\nUnknown=x\nGlow=0\n\n[Misc]\nDebug out=1\n\n[Audio]\nMaster=80\n");
}

TEST(IniFile, WriteCreatesAFileAndKeepsCrlf)
{
    ScopedTempDir dir;
    const std::string file = dir.File("c.ini");
    ASSERT_TRUE(WritePrivateProfileStringA("S", "K", "V", file.c_str()));
    EXPECT_EQ(Read(file), "[S]\nK=V\n");

    // Opening the stream again empties the file, so this write starts from CRLF text alone.
    std::ofstream(file, std::ios::binary) << "[S]\r\nK=V\r\n";
    ASSERT_TRUE(WritePrivateProfileStringA("S", "K", "W", file.c_str()));
    EXPECT_EQ(Read(file), "[S]\r\nK=W\r\n");

    // A missing file is created, but missing directories are not, and the call reports failure.
    EXPECT_FALSE(WritePrivateProfileStringA("S", "K", "V", dir.File("no/such/dir.ini").c_str()));
}

// A read-only file is left as it is; a link is written through to its file and stays a link; a UTF-8
// byte-order mark is skipped when reading and kept when writing.
TEST(IniFile, ReadOnlyFilesLinksAndByteOrderMarks)
{
    namespace fs = std::filesystem;
    ScopedTempDir dir;
    const std::string readOnly = dir.File("read-only.ini");
    std::ofstream(readOnly, std::ios::binary) << "[S]\nK=V\n";
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_FALSE(WritePrivateProfileStringA("S", "K", "W", readOnly.c_str()));
    EXPECT_EQ(Read(readOnly), "[S]\nK=V\n");
    EXPECT_EQ(Get("S", "K", "d", readOnly), "V");

    fs::create_directory(dir.File("real"));
    const std::string real = dir.File("real/linked.ini"), link = dir.File("link.ini");
    std::ofstream(real, std::ios::binary) << "[S]\nK=V\n";
    fs::create_symlink(real, link);
    ASSERT_TRUE(WritePrivateProfileStringA("S", "K", "W", link.c_str()));
    EXPECT_TRUE(fs::is_symlink(link));
    // Read by its own path, not through the link, to show that the target itself changed.
    EXPECT_EQ(Read(real), "[S]\nK=W\n");

    const std::string marked = dir.File("marked.ini");
    std::ofstream(marked, std::ios::binary) << "\xEF\xBB\xBF[Misc]\nGame menu=0\n";
    // The default differs from the stored value, so a heading missed because of the mark would
    // show up as "1".
    EXPECT_EQ(Get("Misc", "Game menu", "1", marked), "0");
    ASSERT_TRUE(WritePrivateProfileStringA("Misc", "Debug out", "1", marked.c_str()));
    EXPECT_EQ(Read(marked), "\xEF\xBB\xBF[Misc]\nGame menu=0\nDebug out=1\n");
}
