// The font loader swept with damaged character lists and masks made from a valid font folder: it returns on
// every one, and the glyphs it cuts start inside the picture and draw.

#include "engine/Config.h"
#include "engine/FileManager.h"
#include "engine/Font.h"
#include "tests/CorruptionSweep.h"
#include "tests/RendererSupport.h"
#include "tests/TestSupport.h"
#include "tools/writers/ArchiveWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

class FontCorruptionTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_FileManager = 0; // loose files: each damaged copy is written straight to its place
        g_Files.Init();
        // A 32 x 32 mask: bands of 8 rows at rows 1 and 10, three glyphs in the first, two in the second.
        mask.assign(32 * 32, 0xFF);
        auto run = [&](std::uint32_t band, std::uint32_t x, std::uint32_t width) {
            for (std::uint32_t y = band; y < band + 8; ++y)
                for (std::uint32_t i = x; i < x + width; ++i)
                    mask[y * 32 + i] = 0x10;
        };
        run(1, 1, 4);
        run(1, 6, 7);
        run(1, 14, 18);
        run(10, 1, 3);
        run(10, 5, 2);
        characters = datagen::BytesOf("ABCDE");
    }
    void TearDown() override
    {
        font.Release();
        g_Files.Shutdown();
    }
    void LoadAndUse(const Bytes& list, const Bytes& maskBytes, const std::string& what)
    {
        std::string error;
        ASSERT_TRUE(datagen::WriteFileBytes("Fonts/Bad/Main.dat", list, &error)) << error;
        ASSERT_TRUE(datagen::WriteFileBytes("Fonts/Bad/Mask.dat", maskBytes, &error)) << error;
        font.Load("Fonts/Bad");
        ASSERT_LE(font.characterCount, static_cast<std::uint32_t>(CFont::kMaxCharacters)) << what;
        ASSERT_LE(font.glyphCount, font.characterCount) << what;
        // A glyph starts inside the picture; a band cut by the bottom edge runs past it by its height.
        const double n = static_cast<double>(static_cast<size_t>(std::sqrt(static_cast<double>(maskBytes.size()))));
        for (std::uint32_t i = 0; i < font.glyphCount; ++i) {
            const Glyph& g = font.glyphs[i];
            EXPECT_TRUE(g.uLeft >= 0 && g.uLeft < g.uRight && g.uRight <= 1.0f) << what;
            EXPECT_TRUE(g.vTop >= 0 && g.vTop < 1.0f && g.vTop <= g.vBottom) << what;
            EXPECT_NEAR(g.vBottom - g.vTop, font.glyphHeight / n, 1e-5) << what;
        }
        font.PrintText(10, 10, "ABCDEZ\xE9", 0xFFFFFFFFu, 1.0f, 0);
        font.PrintGlowText(10, 10, "EDCBA", 0xFFFFFFFFu, 0xFF000000u, 1.0f);
        font.GetTextWidth("ABCDEZ", 1.0f, 1);
    }

    ScopedTempDir dir;
    ScopedNullRenderer renderer;
    CFont font;
    Bytes mask;
    Bytes characters;
};

TEST_F(FontCorruptionTest, DamagedListsAndMasksNeverBreakTheLoader)
{

    CorruptionSweep(mask).Binary({}, [&](const Bytes& bytes, const std::string& what) {
        LoadAndUse(characters, bytes, "mask " + what);
    }, 300, 200);
    CorruptionSweep(characters).Binary({}, [&](const Bytes& bytes, const std::string& what) {
        LoadAndUse(bytes, mask, "list " + what);
    });
    Bytes longList(600, 'x');
    LoadAndUse(longList, mask, "a list longer than the font holds");


    LoadAndUse(characters, mask, "the fixture");
    EXPECT_EQ(font.glyphCount, 5u) << "the fixture itself loads";
}

} // namespace
