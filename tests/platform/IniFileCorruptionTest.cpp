// The INI reader and writer swept with damaged versions of a valid settings file: every read returns a
// terminated value that fits the buffer, and a write leaves a file that reads back what was written.

#include "platform/win32/Win32.h"

#include "tests/CorruptionSweep.h"
#include "tests/TestSupport.h"
#include "tools/writers/ArchiveWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(IniFileCorruption, DamagedFilesReadAndWriteSafely)
{
    ScopedTempDir dir;
    const std::string valid = "[Video]\r\nWidth=1024\r\nHeight = 768\r\n; a comment\r\n[Sound]\r\n"
                              "Volume=\"80\"\r\nMusic=1\r\n[Empty]\r\n[Video]\r\nDepth=32\r\n";
    const std::string file = dir.File("Game.ini");
    const struct {
        const char* section;
        const char* key;
    } reads[] = {{"Video", "Width"}, {"Video", "Depth"}, {"Sound", "Volume"}, {"Empty", "Key"}, {"", ""}};

    CorruptionSweep(datagen::BytesOf(valid)).Text([&](const std::vector<std::uint8_t>& bytes, const std::string& what) {
        std::string error;
        ASSERT_TRUE(datagen::WriteFileBytes(file, bytes, &error)) << error;
        for (const auto& r : reads)
            for (DWORD size : {1u, 5u, 64u}) {
                char out[65];
                std::memset(out, '#', sizeof out);
                const DWORD n = GetPrivateProfileStringA(r.section, r.key, "dflt", out, size, file.c_str());
                ASSERT_LT(n, size) << what;
                ASSERT_EQ(out[n], '\0') << what;
                ASSERT_EQ(out[size], '#') << what << ": written past the buffer";
            }
    });
    // Writes into damaged files: a cut sample and the no-line-end sample.
    CorruptionSweep(datagen::BytesOf(valid)).Truncations([&](const std::vector<std::uint8_t>& bytes,
                                                             const std::string& what) {
        std::string error;
        ASSERT_TRUE(datagen::WriteFileBytes(file, bytes, &error)) << error;
        ASSERT_TRUE(WritePrivateProfileStringA("Sound", "Volume", "55", file.c_str())) << what;
        char out[16];
        GetPrivateProfileStringA("Sound", "Volume", "", out, sizeof out, file.c_str());
        EXPECT_STREQ(out, "55") << what;
    });
}

} // namespace
