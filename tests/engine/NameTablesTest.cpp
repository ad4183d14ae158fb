#include "engine/NameTables.h"

#include "engine/Config.h"
#include "engine/FileManager.h"
#include "tests/TestSupport.h"
#include "tools/writers/DataDirectoryWriter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Padded(const std::string& name, std::size_t width = kActionLineWidth)
{
    return name + std::string(width > name.size() ? width - name.size() : 0, ' ');
}

struct CodeCase {
    std::int32_t (*lookup)(const char*);
    std::string text;
    std::int32_t code;
};

TEST(NameTables, Codes)
{
    const CodeCase cases[] = {
        {GetClassCode, "GCLASS_LANDSCAPE", 1},
        {GetClassCode, "GCLASS_STATIC", 2},
        {GetClassCode, "GCLASS_VEHICLE", 4},
        {GetClassCode, "GCLASS_HUMAN", 8},
        {GetClassCode, "GCLASS_EFFECT", 16},
        {GetClassCode, "GCLASS_TREE", 0},
        {GetClassCode, "GTYPE_STATIC", 0},
        {GetTypeCode, "GTYPE_STATIC", 16},
        {GetTypeCode, "GTYPE_STONE", 32},
        {GetTypeCode, "GTYPE_TREE", 64},
        {GetTypeCode, "GTYPE_BRIDGE", 128},
        {GetTypeCode, "GTYPE_BUILDING", 256},
        {GetTypeCode, "GTYPE_DECORS", 512},
        {GetTypeCode, "GTYPE_LAMPPOST", 1024},
        {GetTypeCode, "GTYPE_VEHICLE", 2048},
        {GetTypeCode, "GTYPE_WHEEL", 4096},
        {GetTypeCode, "GTYPE_HUMAN", 8192},
        {GetTypeCode, "GTYPE_EFFECT", 268435456},
        {GetTypeCode, "GTYPE_TREE ", 0},
        {GetTypeCode, "gtype_tree", 0},
        {GetTypeCode, "GTYPE_TREE\r", 0},
        {GetTypeCode, "GTYPE_TRE", 0},
        {GetTypeCode, "", 0},
        {GetEffectCode, "GEFFECT_CHROME", 1010},
        {GetEffectCode, "GEFFECT_RGLASS", 1011},
        {GetEffectCode, "GEFFECT_LIGHTMAPS", 1020},
        {GetEffectCode, "GEFFECT_SELFILLUM", 1021},
        {GetEffectCode, "GEFFECT_LIGHTS", 1040},
        {GetEffectCode, "GEFFECT_DIRECTLIGHTS", 1041},
        {GetEffectCode, "GEFFECT_SPOTS", 1050},
        {GetEffectCode, "GEFFECT_FLAME", 1060},
        {GetEffectCode, "GEFFECT_SHADOW", 1070},
        {GetEffectCode, "GEFFECT_LIGHT", 1000},
        {GetEffectCode, "END", 1000},
        {GetActionCode, Padded("ACTION_WALK"), 1},
        {GetActionCode, Padded("ACTION_RUN"), 2},
        {GetActionCode, Padded("ACTION_APPLAUD1"), 3},
        {GetActionCode, Padded("ACTION_APPLAUD2"), 4},
        {GetActionCode, Padded("ACTION_WAITCAR"), 5},
        {GetActionCode, Padded("ACTION_DEAD"), 6},
        {GetActionCode, "ACTION_WALK", 0},
        {GetActionCode, Padded("ACTION_WALK", 31), 0},
        {GetActionCode, Padded("ACTION_WALK", 33), 0},
        {GetActionCode, Padded("ACTION_WALK") + "\r", 0},
        {GetActionCode, Padded("action_walk"), 0},
    };
    for (const CodeCase& c : cases)
        EXPECT_EQ(c.lookup(c.text.c_str()), c.code) << '"' << c.text << '"';
    EXPECT_EQ(GetTypeCode(nullptr), 0);
    EXPECT_EQ(GetEffectCode(nullptr), 1000);
}

TEST(NameTables, StringsEqual)
{
    EXPECT_EQ(StringsEqual("GTYPE_TREE", "GTYPE_TREE"), 1);
    EXPECT_EQ(StringsEqual("", ""), 1);
    EXPECT_EQ(StringsEqual("GTYPE_TREE", "GTYPE_TREE "), 0);
    EXPECT_EQ(StringsEqual("GTYPE_TREE ", "GTYPE_TREE"), 0);
    EXPECT_EQ(StringsEqual("gtype_tree", "GTYPE_TREE"), 0);
    EXPECT_EQ(StringsEqual("\xE9", "\xC9"), 0);
    EXPECT_EQ(StringsEqual(nullptr, ""), 0);
    EXPECT_EQ(StringsEqual("", nullptr), 0);
}

TEST(NameTables, ConvertBackslashes)
{
    char path[] = "Data\\Textures\\\\Road.dds/x";
    ConvertBackslashes(path);
    EXPECT_STREQ(path, "Data/Textures//Road.dds/x");
    ConvertBackslashes(nullptr);
}

// Lines of a description file written on Windows end in CR LF; the line reader gives the bare names in
// either mode, so the tables match them.
TEST(NameTables, LinesOfACrLfFileMatch)
{
    ScopedTempDir dir;
    datagen::DataDirectoryWriter out("");
    ASSERT_TRUE(out.AddText(datagen::Archive::Objects, "Data/Humans/01/Main.obj",
                            "GCLASS_HUMAN\r\nGTYPE_HUMAN\r\nGEFFECT_SHADOW\r\n" + Padded("ACTION_APPLAUD2") + "\r\n"));
    ASSERT_TRUE(out.Finish()) << out.Error();
    for (int archives : {1, 0}) {
        SCOPED_TRACE(archives);
        g_FileManager = archives;
        CFileManager files;
        files.Init();
        const FileHandle h = files.Open("Data/Humans/01/Main.obj", kFileKindObjects);
        ASSERT_NE(h, -1);
        char line[64];
        files.GetLine(line, sizeof line, h);
        EXPECT_EQ(GetClassCode(line), GCLASS_HUMAN);
        files.GetLine(line, sizeof line, h);
        EXPECT_EQ(GetTypeCode(line), GTYPE_HUMAN);
        files.GetLine(line, sizeof line, h);
        EXPECT_EQ(GetEffectCode(line), GEFFECT_SHADOW);
        files.GetLine(line, sizeof line, h);
        EXPECT_EQ(GetActionCode(line), ACTION_APPLAUD2);
        files.Shutdown();
    }
}

} // namespace
