// Bitmap fonts: glyphs cut from small generated masks, missing files refused with the font message, and the
// quads the text draws (proportional, fixed, glow, characters without a glyph, the length limit).

#include "engine/Config.h"
#include "engine/DebugLog.h"
#include "engine/FileManager.h"
#include "engine/Font.h"
#include "tests/RendererSupport.h"
#include "tests/TestSupport.h"
#include "tools/writers/DataDirectoryWriter.h"
#include "tools/writers/FontWriter.h"
#include "tools/writers/ImageWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using datagen::Archive;
using Bytes = std::vector<std::uint8_t>;

// An n x n mask, all background, with glyph runs painted over whole bands.
struct Mask {
    // The side length in texels; bytes holds n * n of them row by row, so texel (x, y) is at y * n
    // + x.
    std::uint32_t n;
    Bytes bytes;
    explicit Mask(std::uint32_t size) : n(size), bytes(static_cast<size_t>(size) * size, 0xFF) {}
    void Run(std::uint32_t band, std::uint32_t height, std::uint32_t x, std::uint32_t width)
    {
        // Both loops stop at n, so a run may reach past an edge: a band of 16 rows from row 35 of
        // a 40-texel mask paints rows 35 to 39 only.
        for (std::uint32_t y = band; y < band + height && y < n; ++y)
            for (std::uint32_t i = x; i < x + width && i < n; ++i)
                bytes[y * n + i] = 0x10;
    }
};

// A log that can't be opened reads as an empty string, because the stream's iterator is then at
// its end from the start.
std::string ReadLog()
{
    std::ifstream in("debug.txt", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class FontTest : public testing::Test {
protected:
    // Builds the archive for one font folder and opens the file manager on it. A null pointer
    // leaves that file out altogether, while a pointer to empty bytes still adds a file of length
    // zero; the damaged cases depend on the difference. The archive has to be finished before
    // Init.
    void Mount(const std::string& folder, const std::string* characters, const Bytes* mask)
    {
        datagen::DataDirectoryWriter out("");
        if (characters)
            out.AddText(Archive::World, folder + "/Main.dat", *characters);
        if (mask)
            out.Add(Archive::World, folder + "/Mask.dat", *mask);
        ASSERT_TRUE(out.Finish()) << out.Error();
        g_FileManager = 1;
        g_Files.Init();
    }
    // The folder mounted and loaded, with a fresh debug log to read what the load said.
    void LoadWithLog(const std::string& folder, const std::string* characters, const Bytes* mask)
    {
        // Logging is switched on before the null call that starts the log afresh, so ReadLog
        // afterwards returns the messages of this load and not those of an earlier case in the
        // same loop.
        g_DebugLog = 1;
        WriteDebugLog(nullptr);
        Mount(folder, characters, mask);
        font.Load(folder.c_str());
    }
    void TearDown() override
    {
        // The font is released here while the renderer that holds its texture is still alive; the
        // fixture's members are destroyed only after TearDown.
        font.Release();
        g_Files.Shutdown();
        g_DebugLog = 0;
    }

    ScopedTempDir dir;
    ScopedNullRenderer renderer;
    CFont font;
};

TEST_F(FontTest, GlyphsCutFromTheMask)
{
    // H = 16: row 17 of column 1 is background. Bands at rows 1, 18 and 35; the third is cut by the mask's
    // bottom edge after 5 rows and still gives its glyph.
    Mask m(40);
    // Texels 1 to 9 give uLeft 1/40 and uRight 10/40, one past the last texel. The stored width is
    // one less than the texel count, so 8; the height follows the same rule, 16 - 1 = 15.
    m.Run(1, 16, 1, 9);   // 'A': 9 texels
    m.Run(1, 16, 11, 3);  // 'B'
    m.Run(18, 16, 1, 5);  // '\xE9' (a high byte)
    // 30 + 10 = 40, so no background texel ends this run. The end of the row has to close it,
    // giving uRight = 1.
    m.Run(18, 16, 30, 10); // 'C': runs to the row end
    m.Run(35, 16, 2, 4);   // 'D', in the cut band
    // The literal is split because a hex escape takes as many hex digits as follow it: joined up,
    // C, D and E would become part of the escape.
    const std::string characters = "AB\xE9" "CDE";
    Mount("Fonts/Test", &characters, &m.bytes);
    font.Load("Fonts/Test");

    // All six characters of the list are counted, but 'E' finds no run left in the mask and gets
    // no glyph.
    EXPECT_EQ(font.characterCount, 6u);
    ASSERT_EQ(font.glyphCount, 5u) << "the mask holds five glyphs";
    EXPECT_FLOAT_EQ(font.glyphHeight, 16.0f);
    const Glyph& a = font.glyphs[0];
    EXPECT_EQ(a.character, 'A');
    EXPECT_FLOAT_EQ(a.width, 8.0f);
    EXPECT_FLOAT_EQ(a.height, 15.0f);
    EXPECT_FLOAT_EQ(a.uLeft, 1.0f / 40);
    EXPECT_FLOAT_EQ(a.uRight, 10.0f / 40);
    EXPECT_FLOAT_EQ(a.vTop, 1.0f / 40);
    EXPECT_FLOAT_EQ(a.vBottom, 17.0f / 40);
    EXPECT_FLOAT_EQ(font.glyphs[1].uLeft, 11.0f / 40);
    EXPECT_FLOAT_EQ(font.glyphs[2].vTop, 18.0f / 40);
    EXPECT_FLOAT_EQ(font.glyphs[3].width, 9.0f);
    EXPECT_FLOAT_EQ(font.glyphs[3].uRight, 1.0f);
    const Glyph& d = font.glyphs[4];
    EXPECT_EQ(d.character, 'D');
    EXPECT_FLOAT_EQ(d.width, 3.0f);
    EXPECT_FLOAT_EQ(d.height, 15.0f);
    EXPECT_FLOAT_EQ(d.vTop, 35.0f / 40);
    EXPECT_FLOAT_EQ(d.vBottom, 51.0f / 40) << "the band keeps its height past the edge";

    EXPECT_EQ(font.FindGlyph('B'), 1);
    // This char is negative where plain char is signed; the lookup must still match it to the byte
    // from the list.
    EXPECT_EQ(font.FindGlyph('\xE9'), 2);
    EXPECT_EQ(font.FindGlyph('D'), 4);
    EXPECT_EQ(font.FindGlyph('E'), CFont::kNoGlyph) << "no glyph was cut for it";
    EXPECT_EQ(font.FindGlyph('z'), CFont::kNoGlyph);

    // The widest glyph is 'C' with 10 texels, width 9. The fixed cell is 0.55 of that, 4.95, and
    // the gap after each proportional glyph is a tenth of it, 0.9.
    EXPECT_FLOAT_EQ(font.fixedAdvance, 0.55f * 9.0f);
    EXPECT_FLOAT_EQ(font.UpdateAdvance(), 0.9f);
    EXPECT_FLOAT_EQ(font.GetTextHeight(0.5f), 8.0f);
    // 'E' has no glyph and adds neither width nor gap: (8 + 0.9 + 2 + 0.9) * 2 = 23.6. In fixed
    // mode it takes no cell either, so two cells of 4.95 at scale 2 give 19.8.
    EXPECT_FLOAT_EQ(font.GetTextWidth("AEB", 2.0f, 0), (8.0f + 0.9f + 2.0f + 0.9f) * 2.0f);
    EXPECT_FLOAT_EQ(font.GetTextWidth("AEB", 2.0f, 1), 0.55f * 9.0f * 2 * 2.0f);
}

TEST_F(FontTest, DamagedFontsHaveNoGlyphs)
{
    const std::string chars = "AB";
    Mask good(32);
    good.Run(1, 8, 1, 4);
    const Bytes tiny(1, 0);
    const Bytes empty;
    struct Case {
        const char* what;
        // In both pointers null means that the file is absent from the archive, not that it is
        // empty.
        const std::string* characters;
        const Bytes* mask;
        const char* message; // null: the font loads without a word, with nothing to cut
    } const cases[] = {
        {"no character list", nullptr, &good.bytes, "Init chars enumeration error!"},
        {"no mask", &chars, nullptr, "Open mask file error!"},
        {"one-byte mask", &chars, &tiny, nullptr},
        {"empty mask", &chars, &empty, nullptr},
    };
    NullD3D9().recordCalls = true;
    int folder = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a folder of its own, and the same font object is loaded again without a
        // Release between, so a failed load must also leave no glyphs from before.
        LoadWithLog("Fonts/Bad" + std::to_string(folder++), c.characters, c.mask);
        EXPECT_EQ(font.glyphCount, 0u);
        EXPECT_EQ(font.FindGlyph('A'), CFont::kNoGlyph);
        if (c.message) {
            EXPECT_NE(ReadLog().find(c.message), std::string::npos) << ReadLog();
        } else {
            EXPECT_EQ(ReadLog().find("Font error!"), std::string::npos) << ReadLog();
        }
        // The recorder keeps counting over all cases, so the count is taken before the text is
        // printed and compared afterwards. PrintText returns the x where the text ends, which
        // without glyphs is the x it was given.
        const int draws = CountNullCalls("DrawIndexedPrimitiveUP");
        EXPECT_FLOAT_EQ(font.PrintText(10, 10, "AB", 0xFFFFFFFFu, 1.0f, 0), 10.0f);
        EXPECT_EQ(CountNullCalls("DrawIndexedPrimitiveUP"), draws);
        EXPECT_FLOAT_EQ(font.GetTextWidth("AB", 1.0f, 0), 0.0f);
    }
}

// A mask whose column 1 does not start with a glyph texel (or never comes back to the background) has a
// glyph height of 0: every row is a band of its own, and its glyphs are cut and drawn all the same.
TEST_F(FontTest, MasksWithoutABandHeightCutEveryRow)
{
    const std::string chars = "ABC";
    // Column 1 stays background, so no height can be measured. Row 1 holds two runs, for 'A' (4
    // texels, width 3) and 'B' (2 texels, width 1); row 2 is the next band and its first run goes
    // to 'C'. The runs after that have no character left.
    Mask flat(16);
    flat.Run(1, 8, 3, 4);
    flat.Run(1, 8, 9, 2);
    // Each row is one run from column 1 to column 15: 15 texels, width 14. One glyph per row puts
    // the three characters at rows 1, 2 and 3.
    Mask solid(16);
    for (auto& b : solid.bytes)
        b = 0;
    struct Case {
        const char* what;
        const Bytes* mask;
        // Widths are in texels less one; vTops are mask rows, divided by the side of 16 when
        // compared.
        float widths[3];
        float vTops[3];
    } const cases[] = {
        {"column 1 of row 1 is background", &flat.bytes, {3, 1, 3}, {1, 1, 2}},
        {"column 1 never returns to the background", &solid.bytes, {14, 14, 14}, {1, 2, 3}},
    };
    NullD3D9().recordCalls = true;
    int folder = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadWithLog("Fonts/Flat" + std::to_string(folder++), &chars, c.mask);
        EXPECT_EQ(ReadLog().find("Font error!"), std::string::npos) << ReadLog();
        EXPECT_FLOAT_EQ(font.glyphHeight, 0.0f);
        ASSERT_EQ(font.glyphCount, 3u);
        for (int i = 0; i < 3; ++i) {
            const Glyph& g = font.glyphs[i];
            EXPECT_EQ(g.character, chars[static_cast<size_t>(i)]);
            EXPECT_FLOAT_EQ(g.width, c.widths[i]) << i;
            // The height is the band height less one, so 0 gives -1, and the top and bottom
            // texture coordinates coincide.
            EXPECT_FLOAT_EQ(g.height, -1.0f) << i;
            EXPECT_FLOAT_EQ(g.vTop, c.vTops[i] / 16) << i;
            EXPECT_FLOAT_EQ(g.vBottom, g.vTop) << i;
        }
        EXPECT_FLOAT_EQ(font.GetTextHeight(0.5f), 0.0f);
        const int draws = CountNullCalls("DrawIndexedPrimitiveUP");
        EXPECT_GT(font.PrintText(10, 10, "AB", 0xFFFFFFFFu, 1.0f, 0), 10.0f);
        EXPECT_EQ(CountNullCalls("DrawIndexedPrimitiveUP"), draws + 1);
    }
}

class LoadedFontTest : public FontTest {
protected:
    void SetUp() override
    {
        // 'i' 3 texels, 'l' 5, 'W' 21, ' ' 4.
        Mask m(64);
        // Stored widths are one less than the texel counts: 'i' 2, 'l' 4, 'W' 20 and the blank 3.
        // 'W' as the widest sets the gap to 2 and the fixed cell to 11. The blank needs a painted
        // run like the others, since runs are handed out in list order.
        m.Run(1, 10, 1, 3);
        m.Run(1, 10, 5, 5);
        m.Run(1, 10, 11, 21);
        m.Run(1, 10, 33, 4);
        const std::string characters = "ilW ";
        Mount("Fonts/Small", &characters, &m.bytes);
        font.Load("Fonts/Small");
        ASSERT_EQ(font.glyphCount, 4u);
        // Recording starts after the load and from an empty list, so draw 0 is the first one the
        // test itself makes.
        NullD3D9().recordUserDraws = true;
        NullD3D9().userDraws.clear();
    }
    std::vector<ScreenVertex> Quads(size_t draw = 0) const
    {
        // at() throws when there is no such draw, which fails the test instead of reading past the
        // list.
        const NullUserDraw& d = NullD3D9().userDraws.at(draw);
        std::vector<ScreenVertex> v(d.vertices.size() / sizeof(ScreenVertex));
        std::memcpy(v.data(), d.vertices.data(), v.size() * sizeof(ScreenVertex));
        return v;
    }
};

TEST_F(LoadedFontTest, ProportionalAndFixedQuads)
{
    g_Render.scaleX = 2.0f;
    // The quad corners run top left, bottom left, top right, bottom right, with the first colour
    // on top. scaleX applies to the vertices but not to the returned end: 'i' starts at 100 * 2 =
    // 200 and 'l' at (100 + 2 + 2) * 2 = 208, yet the end is 110.
    const float end = font.PrintTextGradient(100, 50, "i?l", 0xFF112233u, 0xFF445566u, 1.0f, 0);
    ASSERT_EQ(NullD3D9().userDraws.size(), 1u);
    const NullUserDraw& d = NullD3D9().userDraws[0];
    EXPECT_EQ(d.type, D3DPT_TRIANGLELIST);
    EXPECT_EQ(d.primitiveCount, 4u) << "the unknown character is left out";
    EXPECT_EQ(d.fvf, kScreenVertexFvf);
    const auto v = Quads();
    ASSERT_EQ(v.size(), 8u);
    const float spacing = 0.1f * 20.0f;
    EXPECT_FLOAT_EQ(v[0].x, 200.0f);
    EXPECT_FLOAT_EQ(v[2].x, (100.0f + 2.0f) * 2.0f);
    EXPECT_FLOAT_EQ(v[4].x, (100.0f + 2.0f + spacing) * 2.0f);
    EXPECT_FLOAT_EQ(v[1].y, 59.0f);
    EXPECT_EQ(v[0].color, 0xFF112233u);
    EXPECT_EQ(v[1].color, 0xFF445566u);
    EXPECT_FLOAT_EQ(v[3].u, 4.0f / 64);
    EXPECT_FLOAT_EQ(end, 100.0f + 2.0f + spacing + 4.0f + spacing);
    EXPECT_EQ(g_Render.triangleCount[0], 4);

    // Fixed: each glyph centred in a cell of 0.55 x the widest width.
    NullD3D9().userDraws.clear();
    g_Render.scaleX = 1.0f;
    const float cell = 0.55f * 20.0f;
    // At scale 2, 'i' is centred at (11 - 2) / 2 * 2 = 9 and 'l' at 22 + (11 - 4) / 2 * 2 = 29.
    // The end is two whole cells, 44, whatever the glyph widths.
    const float fixedEnd = font.PrintText(0, 0, "il", 0xFFFFFFFFu, 2.0f, 1);
    const auto f = Quads();
    EXPECT_FLOAT_EQ(f[0].x, (cell - 2.0f) * 0.5f * 2.0f);
    EXPECT_FLOAT_EQ(f[2].x, (cell + 2.0f) * 0.5f * 2.0f);
    EXPECT_FLOAT_EQ(f[4].x, cell * 2.0f + (cell - 4.0f) * 0.5f * 2.0f);
    EXPECT_FLOAT_EQ(fixedEnd, 2 * cell * 2.0f);

    // Empty text draws nothing; long text is cut at 254 characters.
    NullD3D9().userDraws.clear();
    EXPECT_FLOAT_EQ(font.PrintText(33, 0, "", 0xFFFFFFFFu, 1.0f, 0), 33.0f);
    EXPECT_TRUE(NullD3D9().userDraws.empty());
    font.PrintText(0, 0, std::string(400, 'i').c_str(), 0xFFFFFFFFu, 1.0f, 0);
    ASSERT_EQ(NullD3D9().userDraws.size(), 1u);
    // Two triangles for each character drawn: 254 * 2 = 508.
    EXPECT_EQ(NullD3D9().userDraws[0].primitiveCount, 2u * CFont::kMaxDrawn);
}

TEST_F(LoadedFontTest, GlowUnderEveryVisibleGlyph)
{
    font.PrintGlowText(10, 20, "W i?", 0xFFFFFFFFu, 0xFF00FF00u, 1.0f);
    // Two discs (the blank and the unknown character have none), then the text.
    ASSERT_EQ(NullD3D9().userDraws.size(), 3u);
    EXPECT_EQ(NullD3D9().userDraws[0].type, D3DPT_TRIANGLEFAN);
    EXPECT_EQ(NullD3D9().userDraws[1].type, D3DPT_TRIANGLEFAN);
    const auto second = Quads(1);
    const float spacing = 2.0f;
    // The disc of 'i' comes after 'W' and the blank, each with its gap: 10 + 20 + 2 + 3 + 2 = 37,
    // plus half the width of 'i' gives 38. The blank has no disc but still moves the text on.
    EXPECT_FLOAT_EQ(second[0].x, 10.0f + 20.0f + spacing + 3.0f + spacing + 1.0f);
    EXPECT_FLOAT_EQ(second[0].y, 20.0f + 5.0f + 1.0f);
    EXPECT_EQ(second[0].color, 0xFF00FF00u);
    // The rim keeps the glow colour with alpha 0, so the disc fades out from its centre vertex.
    EXPECT_EQ(second[1].color, 0x0000FF00u);
    // Three quads: the blank is drawn as a quad although it has no disc.
    EXPECT_EQ(NullD3D9().userDraws[2].primitiveCount, 6u);
}

TEST(FontWriter, RenderedFolderLoads)
{
    ScopedTempDir dir;
    ScopedNullRenderer renderer;
    datagen::FontFolderFiles files;
    std::string error;
    // This needs the font installed at this path on the machine running the test; without it the
    // test stops here with the writer's error.
    ASSERT_TRUE(datagen::RenderFontFolder("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 18.0f,
                                          datagen::DefaultFontCharacters(), &files, &error))
        << error;
    datagen::DataDirectoryWriter out("");
    ASSERT_TRUE(datagen::AddFontFolder(out, "Data/Interface/Fonts/Arial.18", files));
    ASSERT_TRUE(out.Finish()) << out.Error();
    g_FileManager = 1;
    g_Files.Init();
    CFont font;
    font.Load("Data/Interface/Fonts/Arial.18");
    EXPECT_EQ(font.glyphCount, datagen::DefaultFontCharacters().size());
    // The loader measures the band height from the mask alone, so this ties its measurement to the
    // height the writer laid the glyphs out with.
    EXPECT_FLOAT_EQ(font.glyphHeight, static_cast<float>(files.glyphHeight));
    EXPECT_NE(font.textureId, -1);
    EXPECT_NE(font.FindGlyph('g'), CFont::kNoGlyph);
    EXPECT_GT(font.GetTextWidth("W", 1.0f, 0), font.GetTextWidth("i", 1.0f, 0));
    font.Release();
    EXPECT_EQ(font.textureId, -1);
    g_Files.Shutdown();
}

} // namespace
