/*
 * Small settings files are written to a temporary folder and loaded, and the tests then check the
 * globals that result, the file after a save and the lines in the log. Settings, bounds, key
 * bindings and log switches are shared by the whole process, so a test sets the bounds before it
 * loads and puts back the keys and switches it changed. The start counter is tested against a
 * registry store kept in a file, which can be given a value, an old boot id or a place that cannot
 * be written. Its result decides whether a start counts as the first, the case in which the
 * settings are reset.
 */
#include "engine/Config.h"

#include "engine/DebugLog.h"
#include "platform/win32/RegistryInternal.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Binary mode keeps line ends as given, which the case with a CRLF file depends on.
void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, so a comparison with "" does not tell a
// missing file from an empty one.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// These are the upper limits that loading clamps to. A test that lowers one must not leave it low
// for the next.
void ResetBounds()
{
    g_MaxDistance = 600;
    g_MaxDetails = 1;
    g_MaxTraffic = 2;
    g_MaxShadows = 3;
    g_MaxGlow = 1;
    g_MaxBlur = 1;
    g_MaxWater = 2;
    g_MaxReflect = 1;
}

} // namespace

TEST(Config, LoadTable)
{
    struct Case {
        const char* name;
        const char* ini; // null: no file
        int distance, shadows, master, music, videoMode, act02, debugLog;
    };
    // Distance is stored as a level and held as a range: levels 0, 1 and 2 give 200, 400 and 600.
    // A key that is absent takes its default, but one with unreadable text reads as 0, so
    // "Shadows=high" gives 0 and not 3. The huge mode, 4294967296, is 2 to the power 32: cut to 32
    // bits it would turn into mode 0, so it has to stop at INT_MAX.
    const Case cases[] = {
        {"missing file gives defaults", nullptr, 600, 3, 100, 100, 100, 40, 0},
        {"distance level 1", "[Video]\nDistance=1\n", 400, 3, 100, 100, 100, 40, 0},
        {"distance level 5 clamps", "[Video]\nDistance=5\n", 600, 3, 100, 100, 100, 40, 0},
        {"negative distance is the nearest level", "[Video]\nDistance=-1\n", 200, 3, 100, 100, 100, 40, 0},
        {"huge distance saturates, then clamps", "[Video]\nDistance=99999999999\n", 600, 3, 100, 100, 100, 40, 0},
        {"volumes clamp", "[Audio]\nMaster=-5\nMusic=250\n", 600, 3, 0, 100, 100, 40, 0},
        {"not a number reads 0", "[Video]\nShadows=high\n", 600, 0, 100, 100, 100, 40, 0},
        {"negative mode asks for the desktop", "[Video]\nMode=-3\n", 600, 3, 100, 100, 100, 40, 0},
        {"huge mode saturates", "[Video]\nMode=4294967296\n", 600, 3, 100, 100, INT_MAX, 40, 0},
        {"CRLF file, blanks, any case", "[video]\r\n  Shadows = 2 \r\n[MISC]\r\nDebug out=1\r\n", 600, 2, 100, 100,
         100, 40, 1},
        {"controls", "[Controls]\nAct02=9\n", 600, 3, 100, 100, 100, 9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Files are written through dir.File() but loaded by their bare name, which works because
        // the temporary folder is the current one while dir exists.
        ScopedTempDir dir;
        ResetBounds();
        if (c.ini)
            WriteFile(dir.File("Game.ini"), c.ini);
        LoadConfig("Game.ini");
        EXPECT_EQ(g_Distance, c.distance);
        EXPECT_EQ(g_Shadows, c.shadows);
        EXPECT_EQ(g_MasterVolume, c.master);
        EXPECT_EQ(g_MusicVolume, c.music);
        EXPECT_EQ(g_VideoMode, c.videoMode);
        // Act numbers start at 1 and the table at 0, so Act02 is entry 1.
        EXPECT_EQ(g_KeyBindings[1].key, c.act02);
        EXPECT_EQ(g_DebugLog, c.debugLog);
        // One line in the file, "Debug out", sets both switches.
        EXPECT_EQ(g_DebugOut, c.debugLog);
    }
    g_KeyBindings[1].key = 40;
    g_DebugLog = g_DebugOut = 0;
}

TEST(Config, SaveKeepsOtherSectionsAndLines)
{
    ScopedTempDir dir;
    ResetBounds();
    // The file has a remark, a key the game does not know and no [Audio] section, so saving has to
    // keep the first two and add the third.
    WriteFile(dir.File("Game.ini"), "; my settings\n[Video]\nMode=0\nDistance=1\nCustom=7\n[Misc]\nDebug out=0\n"
                                    "[Controls]\nAct01=87\n");
    LoadConfig("Game.ini");
    g_Shadows = 1;
    g_EffectsVolume = 55;
    SaveConfig();
    const std::string text = ReadFile(dir.File("Game.ini"));
    EXPECT_NE(text.find("; my settings\n"), std::string::npos);
    EXPECT_NE(text.find("Custom=7\n"), std::string::npos);
    EXPECT_NE(text.find("[Misc]\nDebug out=0\n"), std::string::npos);
    EXPECT_NE(text.find("[Controls]\nAct01=87\n"), std::string::npos);
    // The level is written, not the range: 400 in memory goes back into the file as 1.
    EXPECT_NE(text.find("Distance=1\n"), std::string::npos);
    EXPECT_NE(text.find("Shadows=1\n"), std::string::npos);
    EXPECT_NE(text.find("[Audio]\n"), std::string::npos);
    EXPECT_NE(text.find("Effects=55\n"), std::string::npos);
    EXPECT_EQ(text.find("Windowed"), std::string::npos) << "only quality and volume settings are written";

    // What was saved reads back the same.
    LoadConfig("Game.ini");
    EXPECT_EQ(g_Shadows, 1);
    EXPECT_EQ(g_EffectsVolume, 55);
    EXPECT_EQ(g_Distance, 400);
    EXPECT_EQ(g_KeyBindings[0].key, 87);
    g_KeyBindings[0].key = 38;
}

TEST(Config, DeviceLimitsApplyOnTheSecondClamp)
{
    ScopedTempDir dir;
    ResetBounds();
    WriteFile(dir.File("Game.ini"), "[Video]\nShadows=3\n");
    LoadConfig("Game.ini");
    EXPECT_EQ(g_Shadows, 3);
    // Lowering the bound changes no setting by itself; the new limit takes hold when
    // ClampSettings() runs.
    g_MaxShadows = 0; // a device without vertex shaders
    ClampSettings();
    EXPECT_EQ(g_Shadows, 0);
    EXPECT_NE(ReadFile(dir.File("Game.ini")).find("Shadows=3"), std::string::npos) << "the file is not rewritten";
    ResetBounds();
}

TEST(Config, FirstStartResetsToTheMaxima)
{
    ScopedTempDir dir;
    ScopedRegistryStore store(dir.File("registry"));
    ResetBounds();
    WriteFile(dir.File("Game.ini"), "[Video]\nMode=0\nDistance=0\nShadows=0\n[Audio]\nMaster=10\n");
    LoadConfig("Game.ini");

    // The result is the number of starts counted before this one, and the call also records the
    // present start. Three calls in a row therefore give 0, 1 and 2.
    EXPECT_EQ(CountStarts(), 0u) << "no key yet: a first start";
    SetMaxSettings();
    EXPECT_EQ(g_Distance, 600);
    EXPECT_EQ(g_Shadows, 3);
    EXPECT_EQ(g_VideoMode, kDesktopVideoMode);
    EXPECT_EQ(g_MasterVolume, 100);
    // SetMaxSettings() writes the file itself; no SaveConfig() is called here. The range of 600 is
    // stored as level 2.
    const std::string text = ReadFile(dir.File("Game.ini"));
    EXPECT_NE(text.find("Mode=100"), std::string::npos);
    EXPECT_NE(text.find("Distance=2"), std::string::npos);

    EXPECT_EQ(CountStarts(), 1u) << "a second start keeps the settings";
    EXPECT_EQ(CountStarts(), 2u);

    // A store written before a restart holds a different boot id: the key is gone.
    {
        // The first line of the store holds the boot id. Only that line is exchanged, so the
        // stored key is still in the file and the differing id alone makes it count as gone.
        std::string stored = ReadFile(dir.File("registry"));
        stored.replace(0, stored.find('\n'), "some-other-boot");
        WriteFile(dir.File("registry"), stored);
    }
    EXPECT_EQ(CountStarts(), 0u);

    // A store that cannot be written never counts as a first start: the settings stay.
    ScopedRegistryStore unwritable("/nonexistent-dir/registry");
    // The second call shows that a failed store does not turn into a first start later on either.
    EXPECT_NE(CountStarts(), 0u);
    EXPECT_NE(CountStarts(), 0u);
}

// A Game.ini its owner made read-only keeps its contents; the game runs with its values and logs once.
TEST(Config, ReadOnlySettingsHoldForTheRunAndAreLoggedOnce)
{
    namespace fs = std::filesystem;
    ScopedTempDir dir;
    ResetBounds();
    WriteFile(dir.File("Game.ini"), "[Video]\nShadows=1\n[Misc]\nDebug out=1\n");
    fs::permissions(dir.File("Game.ini"), fs::perms::owner_read);
    LoadConfig("Game.ini");
    WriteDebugLog(nullptr);
    EXPECT_EQ(g_Shadows, 1);
    // Both calls try to write the file and both fail, yet the log may hold only one complaint.
    SetMaxSettings();
    SaveConfig();
    EXPECT_EQ(g_Shadows, 3) << "the run goes on with the new values";
    EXPECT_EQ(ReadFile(dir.File("Game.ini")), "[Video]\nShadows=1\n[Misc]\nDebug out=1\n");
    const std::string log = ReadFile(dir.File("debug.txt"));
    const auto first = log.find("Cannot save the settings");
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("Cannot save the settings", first + 1), std::string::npos) << "once: " << log;
    // "Debug out=1" in the file switched both on, and they would stay on for the tests that
    // follow.
    g_DebugOut = g_DebugLog = 0;
}

TEST(Config, DiscTemplateClosesTheFan)
{
    ScopedTempDir dir;
    // No Game.ini exists here: the disc is built by LoadConfig() even when it finds no file.
    LoadConfig("Game.ini");
    EXPECT_FLOAT_EQ(g_DiscVertices[0].u, 0.5f);
    EXPECT_FLOAT_EQ(g_DiscVertices[1].x, 1.0f);
    EXPECT_FLOAT_EQ(g_DiscVertices[16].x, g_DiscVertices[1].x);
    // The rim runs from vertex 1 to vertex 16, which meet at the same point. Their y is about 0,
    // where rounding in the sine leaves a tiny remainder; EXPECT_FLOAT_EQ works relative to the
    // size of the values and would reject it, hence the fixed tolerance.
    EXPECT_NEAR(g_DiscVertices[16].y, g_DiscVertices[1].y, 1e-6f);
    // A quarter turn goes up the screen (y down is positive).
    EXPECT_LT(g_DiscVertices[1 + 4].y, -0.9f);
    // The texture coordinate maps y from -1..1 to 0..1, so the top of the disc, near y = -1, gets
    // a v near 0.
    EXPECT_FLOAT_EQ(g_DiscVertices[5].v, (g_DiscVertices[5].y + 1.0f) * 0.5f);
}

TEST(Config, ParseIntSaturating)
{
    EXPECT_EQ(ParseIntSaturating("12"), 12);
    // Leading blanks are skipped and reading stops at the first character that is no digit. Key
    // codes are judged more strictly: there "37x" is refused as a whole.
    EXPECT_EQ(ParseIntSaturating(" -7x"), -7);
    EXPECT_EQ(ParseIntSaturating("abc"), 0);
    EXPECT_EQ(ParseIntSaturating("99999999999999999999"), INT_MAX);
    EXPECT_EQ(ParseIntSaturating("-99999999999999999999"), INT_MIN);
}

// A [Controls] value that names no key keeps the binding's default, and the log says so once per value.
TEST(Config, ControlsValuesThatAreNoKeyCodeKeepTheDefault)
{
    struct Case {
        const char* value; // Act03, steer left, default 37
        int key;
        bool complained;
    };
    // Codes from 1 to 254 are accepted. 4294967333 is 2 to the power 32 plus 37: cut to 32 bits it
    // would pass for the valid key 37, and since that is also the default, only the complaint
    // shows that it was refused.
    const Case cases[] = {
        {"37", 37, false},          {"9", 9, false},           {"254", 254, false},       {"1", 1, false},
        {" 87 ", 87, false},        {"VK_LEFT", 37, true},     {"0", 37, true},           {"255", 37, true},
        {"-37", 37, true},          {"99999999999", 37, true}, {"4294967333", 37, true},  {"37x", 37, true},
        {"0x25", 37, true},         {"", 37, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("Act03=") + c.value);
        ScopedTempDir dir;
        ResetBounds();
        WriteFile(dir.File("Game.ini"), std::string("[Misc]\nDebug out=1\n[Controls]\nAct03=") + c.value + "\n");
        LoadConfig("Game.ini");
        WriteDebugLog(nullptr);
        // The second call must add nothing, which the search for another "Act03=" below checks.
        LogConfigProblems();
        LogConfigProblems();
        EXPECT_EQ(g_KeyBindings[2].key, c.key);
        EXPECT_EQ(g_KeyBindings[0].key, 38) << "the other bindings keep theirs";
        const std::string log = ReadFile(dir.File("debug.txt"));
        const auto said = log.find("Act03=");
        EXPECT_EQ(said != std::string::npos, c.complained) << log;
        if (c.complained) {
            EXPECT_NE(log.find("is not a key code: the key stays 37"), std::string::npos) << log;
            EXPECT_EQ(log.find("Act03=", said + 1), std::string::npos) << "once: " << log;
        }
    }
    g_KeyBindings[2].key = 37;
    g_DebugLog = g_DebugOut = 0;
}

// Whatever way the start counter cannot be read or kept, the start is not a first one: the settings stay and
// the log says why. Only a counter that is really new resets them.
TEST(Config, StartCounterThatCannotBeReadOrStoredKeepsTheSettings)
{
    namespace fs = std::filesystem;
    const char* key = "Software\\Brimwell\\Corvanta\\";
    // Prepares the counter's key through the same registry calls that the store answers. With a
    // null pointer the key is made without its "Started" value.
    const auto keyWith = [key](const DWORD* value) {
        HKEY k = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, REG_OPTION_VOLATILE, KEY_WRITE, nullptr, &k,
                                  nullptr),
                  ERROR_SUCCESS);
        if (value) {
            EXPECT_EQ(RegSetValueExA(k, "Started", 0, REG_DWORD, reinterpret_cast<const BYTE*>(value), 4),
                      ERROR_SUCCESS);
        }
        RegCloseKey(k);
    };
    const DWORD four = 4, top = 0xFFFFFFFFu;
    struct Case {
        const char* name;
        const char* store;           // in the test's folder
        std::function<void()> setUp;
        // A count of 0 is what marks a first start, so every failure has to give something else.
        std::uint32_t count, next; // this start and the one after it
        const char* logged;          // null: nothing
    };
    // A stored 4 gives 5, which is stored in turn, so the next start gives 6. At 0xFFFFFFFF one
    // more would wrap to 0 and pass for a first start, so the counter stays there. A missing value
    // counts as 1, and a count that cannot be stored comes out the same the next time, as 1 and 1
    // or 5 and 5.
    const Case cases[] = {
        {"a first start", "registry", [] {}, 0, 1, nullptr},
        {"a fifth start", "registry", [&] { keyWith(&four); }, 5, 6, nullptr},
        {"a counter at its top stays there", "registry", [&] { keyWith(&top); }, 0xFFFFFFFFu, 0xFFFFFFFFu, nullptr},
        {"a key without its value", "registry", [&] { keyWith(nullptr); }, 1, 2, "The start count cannot be read"},
        {"a store that cannot be made", "store/registry", [] { std::ofstream("store") << "a file, not a folder"; },
         1, 1, "The start count cannot be stored"},
        {"a store that can be read but not written", "registry",
         [&] {
             keyWith(&four);
             // A folder with this name stands in the way of the store's temporary file, so writing
             // fails while the existing store can still be read. The key must be made before it.
             fs::create_directory("registry.tmp");
         },
         5, 5, "The start count cannot be stored"},
        {"a key without its value in a store that cannot be written", "registry",
         [&] {
             keyWith(nullptr);
             fs::create_directory("registry.tmp");
         },
         1, 1, "The start count cannot be read or stored"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedTempDir dir;
        ScopedRegistryStore store(dir.File(c.store));
        // The store has to be in place first, because the set-up writes its key through it.
        c.setUp();
        // No Game.ini is loaded in this test, so logging is switched on directly.
        g_DebugLog = 1;
        WriteDebugLog(nullptr);
        EXPECT_EQ(CountStarts(), c.count);
        // The log is read before the second CountStarts(), so it holds only what the first call
        // reported.
        const std::string log = ReadFile(dir.File("debug.txt"));
        if (c.logged) {
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
            EXPECT_NE(log.find("the settings stay as they are"), std::string::npos) << log;
        } else {
            EXPECT_EQ(log, "");
        }
        EXPECT_EQ(CountStarts(), c.next);
    }
    g_DebugLog = 0;
}
