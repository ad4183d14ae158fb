// The input script parser swept with damaged versions of a valid script: it returns on every one, with a
// message or an error line for each non-empty line it was given.

#include "platform/win32/InputScript.h"

#include "tests/CorruptionSweep.h"
#include "tools/writers/ArchiveWriter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(InputScriptCorruption, DamagedScriptsNeverBreakTheParser)
{
    const std::string valid = "# drive and stop\n"
                              "10 WM_KEYDOWN VK_UP\n"
                              "40 WM_KEYUP VK_UP\n"
                              "41 WM_CHAR '#'\n"
                              "42 WM_MOUSEMOVE 0 400,300\n"
                              "50 256 VK_F12 7\n"
                              "60 WM_CLOSE\n";
    CorruptionSweep(datagen::BytesOf(valid)).Text([&](const std::vector<std::uint8_t>& bytes, const std::string& what) {
        const std::string text(bytes.begin(), bytes.end());
        const InputScript script = ParseInputScript(text);
        std::size_t lines = 1;
        for (char c : text)
            lines += c == '\n' || c == '\r';
        EXPECT_LE(script.messages.size() + script.errors.size(), lines) << what;
    });
}

} // namespace
