// The shared texture table: loads by name with reference counts, slot reuse, a full table, the ".bmp" to
// ".jpg" rewrite, the log lines, generated colour and tinted textures, and the environment cube.

#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/FileManager.h"
#include "tests/TestDevice.h"
#include "tests/TestSupport.h"
#include "tools/writers/DataDirectoryWriter.h"
#include "tools/writers/ImageWriter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using datagen::Archive;
using datagen::Picture;

// Reads the log from its start at each call, so lines from earlier steps of the same test are
// still included. A missing file gives an empty string.
std::string ReadLog()
{
    std::ifstream in("debug.txt", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Rows are stepped by the pitch the lock reports, which may exceed the width times four. With a
// pitch of 16, texel (3, 3) lies at byte 3 * 16 + 3 * 4 = 60. A failed lock returns 0xDEADBEEF, a
// colour that no test here expects.
std::uint32_t Texel32(IDirect3DTexture9* t, UINT x, UINT y)
{
    D3DLOCKED_RECT r;
    if (FAILED(t->LockRect(0, &r, nullptr, D3DLOCK_READONLY)))
        return 0xDEADBEEF;
    std::uint32_t v;
    std::memcpy(&v, static_cast<const std::uint8_t*>(r.pBits) + static_cast<size_t>(y) * r.Pitch + x * 4, 4);
    t->UnlockRect(0);
    return v;
}

D3DFORMAT FormatOf(IDirect3DTexture9* t)
{
    // Zeroed first, so if the query fails the result is D3DFMT_UNKNOWN rather than a random value.
    D3DSURFACE_DESC d{};
    t->GetLevelDesc(0, &d);
    return d.Format;
}

class TextureManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        datagen::DataDirectoryWriter out("");
        out.Add(Archive::Textures, "Data/Misc/White.bmp", datagen::WriteBmp(Picture(4, 4, 0xFFFFFFFFu)));
        out.Add(Archive::Textures, "Data/Misc/Black.bmp", datagen::WriteBmp(Picture(4, 4, 0xFF000000u)));
        out.Add(Archive::Textures, "Data/Sky/Moon.dds",
                datagen::WriteDds({Picture(8, 8, 0xFFC0C0C0u)}, datagen::DdsFormat::DXT1, 0));
        out.Add(Archive::Textures, "Data/Cars/Paint.jpg", datagen::WriteJpg(Picture(8, 8, 0xFF2040F0u)));
        out.Add(Archive::Textures, "Data/Bad/Cut.dds",
                [] {
                    auto b = datagen::WriteDds({Picture(8, 8)}, datagen::DdsFormat::A8R8G8B8, 1);
                    // Half of the file is kept. The 128-byte DDS header survives while the texel
                    // data ends early, so the damage lies behind a header that reads correctly.
                    b.resize(b.size() / 2);
                    return b;
                }());
        std::vector<Picture> six(6, Picture(8, 8, 0xFF808080u));
        out.Add(Archive::Textures, "Data/Misc/StaticEnvMap.dds",
                datagen::WriteDds(six, datagen::DdsFormat::X8R8G8B8, 0));
        ASSERT_TRUE(out.Finish()) << out.Error();
        // Only in the loose tree, not in the archive.
        ASSERT_TRUE(out.WriteLoose("Data/Loose/Only.bmp", datagen::WriteBmp(Picture(2, 2, 0xFFFF0000u))));
        ASSERT_TRUE(out.WriteLoose("Data/Misc/White.jpg", datagen::WriteJpg(Picture(4, 4, 0xFFFFFFFFu))));

        g_DebugLog = 1;
        g_BmpToJpg = 0;
        g_FileManager = 1;
        g_Files.Init();
        // g_Render is a global shared by the tests, so its members are reset before this test's
        // device is attached.
        g_Render.InitMembers();
        g_Render.device = device.get();
    }
    void TearDown() override
    {
        // Textures are released while the device is still attached, and before the log is switched
        // off.
        g_Render.ReleaseAllTextures();
        g_Render.device = nullptr;
        g_Files.Shutdown();
        g_BmpToJpg = 0;
        g_DebugLog = 0;
    }

    // The directory is declared first and therefore removed last, after the device. It must exist
    // before SetUp runs, since the data files are written to relative paths.
    ScopedTempDir dir;
    ScopedNullDevice device;
    CTextureManager& table = g_Render.textures;
};

TEST_F(TextureManagerTest, SharedByNameCountedAndSlotsReused)
{
    for (int archives : {1, 0}) {
        SCOPED_TRACE(archives ? "archives" : "loose files");
        // The mode is chosen before Init. Both passes expect the same slots and counts, so sharing
        // does not depend on where the files come from.
        g_FileManager = archives;
        g_Files.Init();
        const int white = g_Render.LoadTexture("Data/Misc/White.bmp", 0, D3DPOOL_MANAGED);
        const int black = g_Render.LoadTexture("Data/Misc/Black.bmp", 0, D3DPOOL_MANAGED);
        ASSERT_EQ(white, 0);
        ASSERT_EQ(black, 1);
        // The name alone decides sharing: a different second argument and pool still give slot 0,
        // and its count rises to 2.
        EXPECT_EQ(g_Render.LoadTexture("Data/Misc/White.bmp", 1, D3DPOOL_SYSTEMMEM), white);
        EXPECT_EQ(table.references[white], 2);
        EXPECT_EQ(table.FindTexture("Data/Misc/white.bmp"), -1) << "names compare case-sensitively";

        // The count goes from 2 to 1 and the texture stays. The release by name takes it to 0,
        // which frees the texture and empties the name, so the slot no longer matches a search.
        g_Render.ReleaseTexture(white);
        EXPECT_NE(g_Render.GetTexture(white), nullptr);
        g_Render.ReleaseTextureByName("Data/Misc/White.bmp");
        EXPECT_EQ(g_Render.GetTexture(white), nullptr);
        EXPECT_STREQ(table.names[white], "");

        // The lowest free slot is taken again, by a file that only exists loose.
        EXPECT_EQ(g_Render.LoadTexture("Data/Loose/Only.bmp", 1, D3DPOOL_MANAGED), white);
        g_Render.ReleaseAllTextures();
        EXPECT_EQ(CountNullLiveResources(), 0);
    }
}

TEST_F(TextureManagerTest, FormatsByNameAndTheJpgTwin)
{
    const int moon = g_Render.LoadTexture("Data/Sky/Moon.dds", 0, D3DPOOL_MANAGED);
    const int paint = g_Render.LoadTexture("Data/Cars/Paint.jpg", 0, D3DPOOL_MANAGED);
    const int white = g_Render.LoadTexture("Data/Misc/White.bmp", 0, D3DPOOL_MANAGED);
    ASSERT_NE(moon, -1);
    ASSERT_NE(paint, -1);
    ASSERT_NE(white, -1);
    EXPECT_EQ(FormatOf(g_Render.GetTexture(moon)), D3DFMT_DXT1);
    EXPECT_EQ(FormatOf(g_Render.GetTexture(paint)), D3DFMT_X8R8G8B8);
    EXPECT_EQ(FormatOf(g_Render.GetTexture(white)), D3DFMT_R5G6B5);
    // Needed before the next load: a texture still held under this name would simply be shared,
    // and the JPEG would never be read.
    g_Render.ReleaseTexture(white);

    // With "BMP to JPG" the JPEG is read (it is a loose file only, the archive's BMP is not used), in R5G6B5,
    // under the caller's name.
    g_BmpToJpg = 1;
    const int twin = g_Render.LoadTexture("Data/Misc/White.bmp", 0, D3DPOOL_MANAGED);
    ASSERT_NE(twin, -1);
    EXPECT_EQ(FormatOf(g_Render.GetTexture(twin)), D3DFMT_R5G6B5);
    EXPECT_EQ(table.FindTexture("Data/Misc/White.bmp"), twin);
    EXPECT_EQ(table.FindTexture("Data/Misc/White.jpg"), -1);
    // Without a JPEG twin there is no fall-back to the BMP.
    EXPECT_EQ(g_Render.LoadTexture("Data/Misc/Black.bmp", 0, D3DPOOL_MANAGED), -1);
}

TEST_F(TextureManagerTest, FailuresLeaveNoTextureAndOneLogLine)
{
    const char* const failing[] = {"Data/Nowhere.bmp", "Data/Bad/Cut.dds"};
    for (const char* name : failing) {
        SCOPED_TRACE(name);
        EXPECT_EQ(g_Render.LoadTexture(name, 0, D3DPOOL_MANAGED), -1);
        EXPECT_NE(ReadLog().find(std::string("Load texture failed: ") + name), std::string::npos);
    }
    EXPECT_EQ(g_Render.LoadTexture(nullptr, 0, D3DPOOL_MANAGED), -1);
    EXPECT_EQ(g_Render.LoadTexture(std::string(300, 'a').c_str(), 0, D3DPOOL_MANAGED), -1);
    EXPECT_EQ(CountNullLiveResources(), 0);

    // Ids that name no slot are nothing.
    const int white = g_Render.LoadTexture("Data/Misc/White.bmp", 0, D3DPOOL_MANAGED);
    // Two negative ids, the first one past the table of 1024, one far beyond it, and slot 1, which
    // is in range but empty because White took slot 0.
    for (int id : {-1, -7, 1024, 5000, 1}) {
        g_Render.ReleaseTexture(id);
        EXPECT_EQ(g_Render.GetTexture(id), nullptr) << id;
    }
    g_Render.ReleaseTextureByName(nullptr);
    // Black is not loaded, so this must change nothing, and White keeps its count of 1.
    g_Render.ReleaseTextureByName("Data/Misc/Black.bmp");
    EXPECT_EQ(table.references[white], 1);
}

TEST_F(TextureManagerTest, CounterLogLines)
{
    const int white = g_Render.LoadTexture("Data/Misc/White.bmp", 0, D3DPOOL_MANAGED);
    // Puts the slot in a state that normal use should not reach: a texture present with a count of
    // zero. Both ways of releasing must then log the slot and keep the texture instead of counting
    // below zero.
    table.references[white] = 0;
    g_Render.ReleaseTexture(white);
    g_Render.ReleaseTextureByName("Data/Misc/White.bmp");
    EXPECT_NE(g_Render.GetTexture(white), nullptr);
    const std::string log = ReadLog();
    const std::string line = "Texture reference counter in use! (ID: 0; REF: 0; Name: Data/Misc/White.bmp";
    const size_t first = log.find(line);
    ASSERT_NE(first, std::string::npos) << log;
    // Searching from one past the first match finds a second line, which shows that both releases
    // wrote one.
    EXPECT_NE(log.find(line, first + 1), std::string::npos) << "by id and by name";

    // A count of 3 at the final release is logged as a lost texture, and the texture is freed all
    // the same.
    table.references[white] = 3;
    g_Render.ReleaseAllTextures();
    EXPECT_NE(ReadLog().find("\t\tTexture lost! (ID: 0; REF: 3; Name: Data/Misc/White.bmp"), std::string::npos);
    EXPECT_NE(ReadLog().find("\tCTextureManager::ReleaseAllTextures() done!"), std::string::npos);
    EXPECT_EQ(g_Render.GetTexture(white), nullptr);
}

TEST_F(TextureManagerTest, FullTableRefusesAndKeepsNothing)
{
    // Fills the slots directly, without files, and gives each its own name so that a search by
    // name can still tell them apart.
    for (int i = 0; i < CTextureManager::kMaxTextures; ++i) {
        ASSERT_EQ(device.get()->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &table.textures[i],
                                              nullptr),
                  D3D_OK);
        std::snprintf(table.names[i], sizeof table.names[i], "slot %d", i);
        table.references[i] = 1;
    }
    // Taken after the fill. An equal number after the refused load shows that no texture was
    // created and left behind.
    const int live = CountNullLiveResources();
    EXPECT_EQ(g_Render.LoadTexture("Data/Misc/White.bmp", 0, D3DPOOL_MANAGED), -1);
    EXPECT_EQ(CountNullLiveResources(), live);
    // No file has this name. The load succeeds because the held names are searched before a free
    // slot or a file is needed.
    EXPECT_EQ(g_Render.LoadTexture("slot 1023", 0, D3DPOOL_MANAGED), 1023) << "a held name is still shared";
}

TEST_F(TextureManagerTest, ColourAndTintedTextures)
{
    IDirect3DTexture9* colour = nullptr;
    const float blue[4] = {0.0f, 0.5f, 1.0f, 0.25f};
    table.CreateColorTexture(&colour, blue, 4);
    ASSERT_NE(colour, nullptr);
    // The array is red, green, blue, alpha while the texel is ARGB. Each channel is scaled by 255
    // and cut off: 0.25 gives 63.75, so 3F, and 0.5 gives 127.5, so 7F.
    EXPECT_EQ(Texel32(colour, 3, 3), 0x3F007FFFu);
    // A texture already there is refilled over its own size, whatever the size passed.
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    table.CreateColorTexture(&colour, red, 512);
    EXPECT_EQ(Texel32(colour, 3, 3), 0xFFFF0000u);
    colour->Release();

    IDirect3DTexture9* white = nullptr;
    table.CreateColorTexture(&white, std::array<float, 4>{1, 1, 1, 1}.data(), 1);
    white->Release();
    white = nullptr;
    // Width and height differ so that a copy with the two swapped would fail the size check.
    ASSERT_EQ(device.get()->CreateTexture(256, 128, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &white, nullptr), D3D_OK);
    table.CreateColorTexture(&white, std::array<float, 4>{1, 1, 1, 1}.data(), 0);
    IDirect3DTexture9* tinted = nullptr;
    const float factor[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    table.CreateTintedTexture(white, &tinted, factor);
    ASSERT_NE(tinted, nullptr);
    D3DSURFACE_DESC d;
    tinted->GetLevelDesc(0, &d);
    EXPECT_EQ(d.Width, 256u);
    EXPECT_EQ(d.Height, 128u);
    // The four corners and one inner texel: a wrong row step or a short loop would leave at least
    // one of them untinted. White times 0.5 gives 127, hence 7F in green.
    for (auto [x, y] : {std::pair<UINT, UINT>{0, 0}, {255, 0}, {0, 127}, {255, 127}, {100, 60}})
        EXPECT_EQ(Texel32(tinted, x, y), 0xFFFF7F00u) << x << "," << y;
    tinted->Release();
    white->Release();

    // 16-bit and compressed sources cannot be read as 32-bit texels: no copy.
    for (D3DFORMAT f : {D3DFMT_R5G6B5, D3DFMT_DXT1}) {
        IDirect3DTexture9* source = nullptr;
        ASSERT_EQ(device.get()->CreateTexture(8, 8, 1, 0, f, D3DPOOL_MANAGED, &source, nullptr), D3D_OK);
        IDirect3DTexture9* copy = nullptr;
        table.CreateTintedTexture(source, &copy, factor);
        EXPECT_EQ(copy, nullptr) << f;
        source->Release();
    }
}

TEST_F(TextureManagerTest, EnvironmentCube)
{
    IDirect3DCubeTexture9* cube = nullptr;
    g_Render.LoadCubeTexture("Data/Misc/StaticEnvMap.dds", &cube);
    ASSERT_NE(cube, nullptr);
    // Faces of 8 by 8 have levels of 8, 4, 2 and 1.
    EXPECT_EQ(cube->GetLevelCount(), 4u);
    // Loading again replaces it; a damaged file leaves none and no file open.
    g_Render.LoadCubeTexture("Data/Bad/Cut.dds", &cube);
    EXPECT_EQ(cube, nullptr);
    g_Render.LoadCubeTexture("Data/Missing.dds", &cube);
    EXPECT_EQ(cube, nullptr);
    // An open slot here would mean that one of the loads, good or failed, kept its file.
    for (int s = 0; s < kFileSlotCount; ++s)
        EXPECT_EQ(g_Files.slots[s], nullptr) << s;
    EXPECT_EQ(CountNullLiveResources(), 0);
}

} // namespace
