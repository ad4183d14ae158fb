/*
 * Tests the file manager through its public calls, on real files and archives written into a
 * temporary directory. A test writes its archives first and then mounts, because mounting loads
 * the directories; after that it opens names by kind and passes the handles to the read, line,
 * size, write and close calls. A handle's value tells where it leads: loose files use bare slot
 * numbers, World, Textures and Sound entries add the slot to their kind, and Objects entries add
 * their index in the directory to theirs. Later parts build broken directories byte by byte and
 * check that one bad archive does not take the others down.
 */
#include "engine/FileManager.h"

#include "engine/Config.h"
#include "tests/TestSupport.h"
#include "tools/writers/ArchiveWriter.h"
#include "tools/writers/DataDirectoryWriter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using datagen::Archive;
using datagen::ArchiveFile;

namespace {

std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// The archive decides both the path and whether the data is scrambled. The function returns void
// because the ASSERT macros need it, so after a failure here the calling test still goes on.
void WriteArchive(Archive archive, const std::vector<ArchiveFile>& files)
{
    datagen::ArchiveImage image;
    std::string error;
    ASSERT_TRUE(datagen::PackArchive(files, datagen::ScramblesData(archive), &image, &error)) << error;
    ASSERT_TRUE(datagen::WriteArchiveImage(datagen::ArchiveBasePath(archive), image, &error)) << error;
}

class FileManagerTest : public testing::Test {
protected:
    // The mode must be set before Init, which acts on it. Archives written later are not seen
    // until the next Mount.
    void Mount(bool archives)
    {
        g_FileManager = archives ? 1 : 0;
        files.Init();
    }
    // With an element size of 1 the returned count is in bytes, so the string shrinks to what was
    // really read and is empty when the handle is refused.
    std::string ReadText(FileHandle h, std::size_t count)
    {
        std::string s(count, '\0');
        s.resize(files.Read(s.data(), 1, count, h));
        return s;
    }
    // Every line up to the end of the data; at the end the buffer is empty.
    std::vector<std::string> ReadLines(FileHandle h, int size)
    {
        std::vector<std::string> lines;
        // The size given by the caller must not exceed these 64 bytes, since GetLine is told that
        // size and cannot see the real one.
        char buffer[64];
        for (int guard = 0; guard < 100; ++guard) {
            // The filler shows up in the comparison if a call leaves the buffer untouched or
            // without a terminator.
            std::memset(buffer, '#', sizeof buffer);
            if (!files.GetLine(buffer, size, h)) {
                EXPECT_STREQ(buffer, "");
                break;
            }
            EXPECT_LT(std::strlen(buffer), static_cast<std::size_t>(size));
            lines.emplace_back(buffer);
        }
        // Asking once more proves that the end is a lasting state and that the buffer is emptied
        // again.
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(files.GetLine(buffer, size, h), 0) << "the end stays the end";
        EXPECT_STREQ(buffer, "");
        return lines;
    }

    ScopedTempDir dir;
    CFileManager files;
};

// bufferSize counts the terminator, so a size of 6 gives pieces of at most 5 characters; the
// expected lines leave out the line ends.
struct LineCase {
    const char* what;
    std::string bytes;
    int bufferSize;
    std::vector<std::string> lines;
};

// A line end takes at most two bytes, so CR LF CR LF is two ends with an empty line between them.
// A full buffer stops before the line end: with size 6, "12345" comes back first, and the next
// call meets the LF at once and returns an empty line. With size 2 the text "ab" comes out one
// character at a time, followed by the same empty line.
const LineCase kLineCases[] = {
    {"LF LF is one line end", "a\n\nb", 32, {"a", "b"}},
    {"LF CR is one line end", "a\n\rb", 32, {"a", "b"}},
    {"CR LF CR LF leaves an empty line", "a\r\n\r\nb", 32, {"a", "", "b"}},
    {"CR CR LF", "a\r\r\nb", 32, {"a", "", "b"}},
    {"a CRLF file", "GTYPE_TREE\r\nGCLASS_STATIC\r\n", 32, {"GTYPE_TREE", "GCLASS_STATIC"}},
    {"line longer than the limit", "123456789\nx", 6, {"12345", "6789", "x"}},
    {"line exactly at the limit", "12345\n6", 6, {"12345", "", "6"}},
    {"no final line end", "first\nlast", 32, {"first", "last"}},
    {"ends in CR", "a\r", 32, {"a"}},
    {"ends in LF", "a\n", 32, {"a"}},
    {"a lone line end", "\n", 32, {""}},
    {"empty", "", 32, {}},
    {"smallest buffer", "ab\n", 2, {"a", "b", ""}},
};

TEST_F(FileManagerTest, GetLineReadsArchiveEntriesAndLooseFilesAlike)
{
    // The loop below opens the same names in both modes, so each must exist as an archive entry
    // and as a loose file.
    datagen::DataDirectoryWriter out("");
    for (std::size_t i = 0; i < std::size(kLineCases); ++i)
        ASSERT_TRUE(out.Add(Archive::Objects, "Data/Lines/" + std::to_string(i) + ".txt",
                            Bytes(kLineCases[i].bytes)))
            << out.Error();
    ASSERT_TRUE(out.Finish()) << out.Error();

    for (bool archives : {true, false}) {
        SCOPED_TRACE(archives ? "archive mode" : "loose mode");
        Mount(archives);
        for (std::size_t i = 0; i < std::size(kLineCases); ++i) {
            const LineCase& c = kLineCases[i];
            SCOPED_TRACE(c.what);
            // The starting value matches no case, so Open must store the size even for the empty
            // entry, where it is 0.
            std::uint32_t size = 12345;
            const std::string name = "Data/Lines/" + std::to_string(i) + ".txt";
            const FileHandle h = files.Open(name.c_str(), kFileKindObjects, &size);
            ASSERT_NE(h, -1);
            // The handle shows which source was used: Objects entries start at kFileKindObjects,
            // while loose files have small slot numbers.
            EXPECT_EQ(archives, h >= kFileKindObjects);
            EXPECT_EQ(size, c.bytes.size());
            EXPECT_EQ(ReadLines(h, c.bufferSize), c.lines);
            files.Close(h);
        }
        files.Shutdown();
    }
}

TEST_F(FileManagerTest, GetLineRefusesBuffersWithoutRoomForALine)
{
    WriteArchive(Archive::Objects, {{"Data/a.obj", Bytes("one\ntwo\n")}});
    Mount(true);
    const FileHandle h = files.Open("Data/a.obj", kFileKindObjects);
    ASSERT_NE(h, -1);
    char buffer[8] = "#######";
    // One byte has room for the terminator alone, so no character could be handed over; the call
    // empties the buffer and reports no line.
    EXPECT_EQ(files.GetLine(buffer, 1, h), 0);
    EXPECT_STREQ(buffer, "");
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(files.GetLine(buffer, 0, h), 0);
    EXPECT_EQ(buffer[0], '#') << "a zero-sized buffer is not written";
    EXPECT_EQ(files.GetLine(nullptr, 8, h), 0);
    EXPECT_EQ(ReadLines(h, 8), (std::vector<std::string>{"one", "two"})) << "refused calls do not advance";
}

TEST_F(FileManagerTest, ArchiveRoundTrip)
{
    // All 7-bit characters but zero go into the name, with the slashes only in the prefix: 5 + 125
    // = 130 characters, which is under the 255 allowed. It checks that the scrambling of names is
    // undone for each of them.
    std::string allNameBytes = "Data/";
    for (int c = 1; c < 128; ++c)
        if (c != '/' && c != '\\')
            allNameBytes += static_cast<char>(c);
    // All 256 byte values, zero included, must survive packing and loading.
    std::string allDataBytes;
    for (int c = 0; c < 256; ++c)
        allDataBytes += static_cast<char>(c);

    WriteArchive(Archive::Objects, {
                                       {"Data/Cars/Main.obj", Bytes("GCLASS_VEHICLE\nGTYPE_VEHICLE\n")},
                                       {allNameBytes, Bytes(allDataBytes)},
                                       {"Data/dup.obj", Bytes("first\n")},
                                       {"Data/dup.obj", Bytes("second\n")},
                                   });
    WriteArchive(Archive::World, {
                                     {"Data/Meshes/a.x", Bytes("AAAAAAAAAA")},
                                     {"Data/Meshes/b.x", Bytes("BBBBBBBBBBBBBBBB")},
                                     {"Data/dup.bin", Bytes("first")},
                                     {"Data/dup.bin", Bytes("second")},
                                 });
    WriteArchive(Archive::Textures, {{"Data/Textures/Road.dds", Bytes(allDataBytes)}});
    WriteArchive(Archive::SD, {{"Data/Audio/horn.wav", Bytes("RIFF")}});
    Mount(true);
    EXPECT_EQ(files.counts[0], 4u);
    EXPECT_EQ(files.counts[1], 4u);

    // Names and Objects data come back plain.
    EXPECT_STREQ(files.directories[0][1].name, allNameBytes.c_str());
    std::uint32_t size = 0;
    const FileHandle text = files.Open("Data/Cars/Main.obj", kFileKindObjects, &size);
    // An Objects handle is the kind plus the entry's index, here 0. The size of 29 is 15 + 14
    // bytes, line feeds included.
    EXPECT_EQ(text, kFileKindObjects + 0);
    EXPECT_EQ(size, 29u);
    EXPECT_EQ(ReadLines(text, 64), (std::vector<std::string>{"GCLASS_VEHICLE", "GTYPE_VEHICLE"}));
    const FileHandle raw = files.Open(allNameBytes.c_str(), kFileKindObjects, &size);
    ASSERT_EQ(raw, kFileKindObjects + 1);
    ASSERT_EQ(size, 256u);
    // The loaded bytes are compared through the directory itself, because Read gives nothing for
    // Objects entries.
    EXPECT_EQ(std::memcmp(files.directories[0][1].data, allDataBytes.data(), 256), 0);
    EXPECT_EQ(ReadText(raw, 16), "") << "Objects entries are read by lines only";

    // Binary archives are stored plain.
    const FileHandle texture = files.Open("Data/Textures/Road.dds", kFileKindTextures, &size);
    ASSERT_GE(texture, kFileKindTextures);
    // Asking for 1000 bytes gives the 256 the entry has; the end of an entry makes a short read,
    // not an error.
    EXPECT_EQ(ReadText(texture, 1000), allDataBytes);
    EXPECT_EQ(ReadText(files.Open("Data/Audio/horn.wav", kFileKindSound), 100), "RIFF");

    // The first of equal names wins; case matters; each kind searches only its archive.
    const FileHandle dup = files.Open("Data/dup.obj", kFileKindObjects);
    // The two equal names have the indexes 2 and 3, so this handle shows that the lower one was
    // chosen.
    EXPECT_EQ(dup, kFileKindObjects + 2);
    EXPECT_EQ(ReadLines(dup, 64), (std::vector<std::string>{"first"}));
    EXPECT_EQ(ReadText(files.Open("Data/dup.bin", kFileKindWorld, &size), 100), "first");
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(files.Open("data/cars/main.obj", kFileKindObjects), -1);
    EXPECT_EQ(files.Open("Data/Cars/Main.OBJ", kFileKindObjects), -1);
    EXPECT_EQ(files.Open("Data/Cars/Main.obj", kFileKindWorld), -1);
    EXPECT_EQ(files.Open("Data/Meshes/a.x", kFileKindObjects), -1);
    EXPECT_EQ(files.Open("Data/Meshes/a.x", kFileKindBinary), -1) << "kind 1 is a loose file";
}

TEST_F(FileManagerTest, ArchiveReadsStayInsideTheirEntry)
{
    // The two entries have different bytes, so a read that ran past the first would show a B.
    WriteArchive(Archive::World, {{"a", Bytes("0123456789")}, {"b", Bytes("BBBBBBBB")}});
    Mount(true);

    std::uint32_t size = 0;
    const FileHandle first = files.Open("a", kFileKindWorld, &size);
    const FileHandle second = files.Open("a", kFileKindWorld);
    ASSERT_GE(first, kFileKindWorld);
    ASSERT_GE(second, kFileKindWorld);
    EXPECT_NE(first, second) << "two opens are two slots";
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(files.GetSize(first), 0u) << "an entry's size comes from Open only";

    EXPECT_EQ(ReadText(first, 4), "0123");
    EXPECT_EQ(ReadText(second, 4), "0123") << "each open has its own position";
    char words[16] = {};
    // The position is 4 and 6 bytes remain. Three elements of 4 bytes would need 12, so one is
    // delivered, the position moves to 8, and "89" is left for the next read.
    EXPECT_EQ(files.Read(words, 4, 3, first), 1u) << "only whole elements inside the entry";
    EXPECT_EQ(std::string(words, 4), "4567");
    EXPECT_EQ(ReadText(first, 100), "89");
    EXPECT_EQ(ReadText(first, 100), "") << "never the next entry's bytes";
    EXPECT_EQ(ReadText(second, 100), "456789");

    char line[16] = "#";
    EXPECT_EQ(files.GetLine(line, sizeof line, second), 0) << "binary entries are not read by lines";
    EXPECT_STREQ(line, "");
    files.Close(first);
    files.Close(second);
    EXPECT_EQ(ReadText(first, 4), "") << "a closed handle reads nothing";
}

TEST_F(FileManagerTest, ObjectsOpensShareOneReadPositionUntilClosed)
{
    WriteArchive(Archive::Objects, {{"Data/a.obj", Bytes("1\n2\n3\n")}});
    Mount(true);
    const FileHandle h1 = files.Open("Data/a.obj", kFileKindObjects);
    const FileHandle h2 = files.Open("Data/a.obj", kFileKindObjects);
    // The handle comes from the entry's index and not from a slot, so opening the entry twice
    // gives the same number.
    ASSERT_EQ(h1, h2);
    char line[8];
    files.GetLine(line, sizeof line, h1);
    files.GetLine(line, sizeof line, h2);
    EXPECT_STREQ(line, "2");
    // Closing through one handle rewinds the entry for everyone who holds it, and the other handle
    // can still be used.
    files.Close(h1);
    files.GetLine(line, sizeof line, h2);
    EXPECT_STREQ(line, "1") << "Close rewinds the entry";
}

TEST_F(FileManagerTest, HandlesOutsideTheirRangesAreRejected)
{
    WriteArchive(Archive::Objects, {{"Data/a.obj", Bytes("text\n")}});
    WriteArchive(Archive::World, {{"w", Bytes("WORLD")}});
    datagen::WriteFileBytes("loose.bin", Bytes("LOOSE"), nullptr);
    Mount(true);

    const FileHandle loose = files.Open("loose.bin", kFileKindBinary);
    const FileHandle world = files.Open("w", kFileKindWorld);
    // The lists below rely on these numbers: slot 0 is the loose file and slot 1 the World entry.
    ASSERT_EQ(loose, 0);
    ASSERT_EQ(world, kFileKindWorld + 1);
    // The slots exist and two are in use, but each handle claims a kind that its slot does not
    // hold, so checking the range alone would let it through.
    const FileHandle wrongKindOfSlot[] = {
        kFileKindWorld + loose,    // slot 0 holds a loose file, not World data
        kFileKindTextures + 1,     // slot 1 holds World data
        world - kFileKindWorld,    // the World slot as a loose handle
        kFileKindSound + 1,
    };
    // These include the first values past the slots and past the single Objects entry. The
    // extremes of int check that working out a slot from them does no harm.
    const FileHandle outOfRange[] = {
        -2, kFileSlotCount, 999, kFileKindObjects + 1, 3999, kFileKindWorld + kFileSlotCount, 7000, INT_MAX, INT_MIN,
    };
    char buffer[16];
    for (const auto& list : {std::vector<FileHandle>(std::begin(wrongKindOfSlot), std::end(wrongKindOfSlot)),
                             std::vector<FileHandle>(std::begin(outOfRange), std::end(outOfRange))})
        for (FileHandle h : list) {
            SCOPED_TRACE(h);
            EXPECT_EQ(files.Read(buffer, 1, sizeof buffer, h), 0u);
            // A known character is put in first, so the empty string seen afterwards must have
            // been written by GetLine.
            std::strcpy(buffer, "#");
            EXPECT_EQ(files.GetLine(buffer, sizeof buffer, h), 0);
            EXPECT_STREQ(buffer, "");
            EXPECT_EQ(files.GetSize(h), 0u);
            EXPECT_EQ(files.Write("x", 1, 1, h), 0);
            // Closing a wrong handle must leave the open files alone; the reads after the loop
            // depend on it.
            files.Close(h);
        }
    // Write answers -1 for the handle -1, but 0 for the other bad handles tried above.
    EXPECT_EQ(files.Write("x", 1, 1, -1), -1);
    EXPECT_EQ(files.Read(buffer, 1, sizeof buffer, -1), 0u);
    // The real files survived every wrong Close.
    EXPECT_EQ(ReadText(loose, 5), "LOOSE");
    EXPECT_EQ(ReadText(world, 5), "WORLD");
    // This is the handle of entry 0, used without an Open, as Objects entries take no slot. It
    // still gives the first line, so the refused calls moved nothing.
    EXPECT_EQ(files.GetLine(buffer, sizeof buffer, kFileKindObjects), 1);
    EXPECT_STREQ(buffer, "text");
}

TEST_F(FileManagerTest, OpenKinds)
{
    // The loose copy has 16 bytes and the archived one 9, so the size reported later tells which
    // of them was opened.
    datagen::WriteFileBytes("Data/Vehicles/02/Main.obj", Bytes("GCLASS_VEHICLE\r\n"), nullptr);
    WriteArchive(Archive::Objects, {{"Data/Vehicles/02/Main.obj", Bytes("archived\n")}});
    // The file is there under this name, so the refusal comes from the kind. This loop runs before
    // anything is mounted.
    for (int kind : {2, 999, 1001, 3000, 4001, 7000, -1})
        EXPECT_EQ(files.Open("Data/Vehicles/02/Main.obj", kind), -1) << kind;

    Mount(false);
    EXPECT_EQ(files.counts[0], 0u) << "loose mode loads no archive";
    std::uint32_t size = 0;
    for (int kind :
         {kFileKindText, kFileKindBinary, kFileKindObjects, kFileKindWorld, kFileKindTextures, kFileKindSound}) {
        SCOPED_TRACE(kind);
        const FileHandle h = files.Open("Data/Vehicles/02/Main.obj", kind, &size);
        // In loose mode each kind gives a bare slot number, without the kind added.
        EXPECT_GE(h, 0);
        EXPECT_LT(h, kFileSlotCount);
        EXPECT_EQ(size, 16u);
        EXPECT_EQ(files.GetSize(h), 16u);
        files.Close(h);
    }
    EXPECT_EQ(files.Open("Data/Vehicles/02/Missing.obj", kFileKindObjects), -1);
    for (int kind : {2, 999, 7000})
        EXPECT_EQ(files.Open("Data/Vehicles/02/Main.obj", kind), -1) << kind;
}

// Opens look names up in an index of each directory: the first entry of a name still wins, and a directory
// mounted again (here of the same size) is never answered from the one before.
TEST_F(FileManagerTest, OpenFindsTheFirstEntryOfTheDirectoryInPlace)
{
    // The entry is closed after one line because its position is shared: a second look at the same
    // name would otherwise start at the second line.
    const auto firstLine = [&](const char* name) {
        const FileHandle h = files.Open(name, kFileKindObjects);
        if (h == -1)
            return std::string("missing");
        char line[64];
        files.GetLine(line, sizeof line, h);
        files.Close(h);
        return std::string(line);
    };
    WriteArchive(Archive::Objects, {{"Data/A.obj", Bytes("first\n")}, {"Data/B.obj", Bytes("b\n")},
                                    {"Data/A.obj", Bytes("second\n")}});
    Mount(true);
    EXPECT_EQ(firstLine("Data/A.obj"), "first");
    EXPECT_EQ(firstLine("Data/B.obj"), "b");
    EXPECT_EQ(firstLine("Data/b.obj"), "missing") << "case matters";
    EXPECT_EQ(firstLine("Data/C.obj"), "missing");

    // Again three entries, but in another order. A stale index would send Data/A.obj to entry 0,
    // which now holds "c", and would still find Data/B.obj, which is gone.
    WriteArchive(Archive::Objects, {{"Data/C.obj", Bytes("c\n")}, {"Data/A.obj", Bytes("again\n")},
                                    {"Data/D.obj", Bytes("d\n")}});
    Mount(true);
    EXPECT_EQ(firstLine("Data/A.obj"), "again");
    EXPECT_EQ(firstLine("Data/C.obj"), "c");
    EXPECT_EQ(firstLine("Data/B.obj"), "missing");
}

TEST_F(FileManagerTest, GetSizeRewindsToTheStart)
{
    datagen::WriteFileBytes("f.bin", Bytes("abcdef"), nullptr);
    Mount(true);
    const FileHandle h = files.Open("f.bin", kFileKindBinary);
    EXPECT_EQ(ReadText(h, 3), "abc");
    // Measuring a loose file moves its position back to the start, so a caller who asks for the
    // size halfway through loses its place.
    EXPECT_EQ(files.GetSize(h), 6u);
    EXPECT_EQ(ReadText(h, 3), "abc");
}

TEST_F(FileManagerTest, LoosePathsStayInsideTheWorkingDirectory)
{
    struct PathCase {
        const char* path;
        int safe;
    };
    // Two dots count only as a whole path component, so "a..b" and "..." pass. A backslash
    // separates components just as a slash does, and "Data/.." is refused although it would not
    // leave the directory.
    const PathCase cases[] = {
        {"Data/Misc/RacersName.obj", 1},
        {"play.url", 1},
        {"./Data/x", 1},
        {"Data/a..b", 1},
        {"...", 1},
        {"/etc/passwd", 0},
        {"\\etc\\passwd", 0},
        {"..", 0},
        {"../outside", 0},
        {"Data/../../outside", 0},
        {"Data/..", 0},
        {"Data\\..\\..\\outside", 0},
        {"", 0},
    };
    for (const PathCase& c : cases)
        EXPECT_EQ(IsSafeLoosePath(c.path), c.safe) << c.path;

    datagen::WriteFileBytes("inside/secret", Bytes("x"), nullptr);
    // From inside this folder both the absolute path and "../inside/secret" name a real file, so
    // the refusals below come from the path rule and not from a missing file. The plain name at
    // the end is the counterpart that must open.
    ASSERT_EQ(chdir("inside"), 0);
    Mount(false);
    const std::string absolute = dir.File("inside/secret");
    EXPECT_EQ(files.Open(absolute.c_str(), kFileKindObjects), -1);
    EXPECT_EQ(files.Open("../inside/secret", kFileKindWorld), -1);
    EXPECT_EQ(files.Open("../inside/secret", kFileKindBinary), -1);
    EXPECT_NE(files.Open("secret", kFileKindWorld), -1);
}

TEST_F(FileManagerTest, AllSlotsInUse)
{
    datagen::WriteFileBytes("f.bin", Bytes("x"), nullptr);
    WriteArchive(Archive::Objects, {{"Data/a.obj", Bytes("a\n")}});
    WriteArchive(Archive::World, {{"w", Bytes("w")}});
    Mount(true);
    // Slots are handed out from 0 upwards, which makes the expected handle equal to the loop
    // counter.
    for (int s = 0; s < kFileSlotCount; ++s)
        ASSERT_EQ(files.Open("f.bin", kFileKindBinary), s);
    EXPECT_EQ(files.Open("f.bin", kFileKindBinary), -1);
    // World entries and files opened for writing draw on the same slots as loose files, so one
    // full table stops all three.
    EXPECT_EQ(files.Open("w", kFileKindWorld), -1);
    EXPECT_EQ(files.OpenForWrite("out.bin", 1), -1);
    EXPECT_EQ(files.Open("Data/a.obj", kFileKindObjects), kFileKindObjects) << "Objects entries need no slot";
    // Freeing a slot in the middle shows that the next open searches for a gap and does not just
    // go on counting.
    files.Close(17);
    EXPECT_EQ(files.Open("w", kFileKindWorld), kFileKindWorld + 17) << "the lowest free slot";
}

TEST_F(FileManagerTest, WritingFiles)
{
    Mount(true);
    ASSERT_EQ(files.MakeDirectory("Save"), 1);
    EXPECT_EQ(files.MakeDirectory("Save"), 0) << "already there";
    // The second argument is checked as well: 2 is refused, while 1 is accepted for the same file
    // below.
    EXPECT_EQ(files.OpenForWrite("Save/p.sav", 2), -1);
    // An absolute path is accepted for writing, unlike the loose opens for reading tested above.
    const FileHandle out = files.OpenForWrite(dir.File("Save/p.sav").c_str(), 1);
    ASSERT_GE(out, 0);
    const std::uint32_t values[2] = {0x11223344u, 7u};
    // The result counts elements, not bytes: two values of 4 bytes give 2.
    EXPECT_EQ(files.Write(values, sizeof values[0], 2, out), 2);
    // The file must be closed before it is read back, as buffered bytes may not have reached it
    // until then.
    files.Close(out);
    EXPECT_EQ(files.Write(values, 4, 1, out), 0) << "a free slot";

    const FileHandle in = files.Open("Save/p.sav", kFileKindBinary);
    std::uint32_t back[2] = {};
    EXPECT_EQ(files.Read(back, 4, 2, in), 2u);
    EXPECT_EQ(back[0], values[0]);
    EXPECT_EQ(back[1], values[1]);
    files.Close(in);
    EXPECT_EQ(files.RemoveFile("Save/p.sav"), 1);
    EXPECT_EQ(files.RemoveFile("Save/p.sav"), 0);
    // The folders on the way are not created, so a missing parent makes the open fail.
    EXPECT_EQ(files.OpenForWrite("no/such/dir/x", 0), -1);
}

// Stored directory bytes for hand-made broken archives.
void PutName(std::vector<std::uint8_t>& out, const std::string& name, bool terminate = true)
{
    // Each character is stored with kScramble added, wrapping at 256, while the terminator stays a
    // plain zero, so the end of a name can be found before it is decoded.
    for (char c : name)
        out.push_back(static_cast<std::uint8_t>(static_cast<std::uint8_t>(c) + datagen::kScramble));
    if (terminate)
        out.push_back(0);
}
// The lowest byte goes first: 0x11223344 is stored as 44 33 22 11.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// This is the stored order of an entry. Entry("a", 4, 0) takes 10 bytes: two for the name and its
// terminator, and four for each number.
std::vector<std::uint8_t> Entry(const std::string& name, std::uint32_t size, std::uint32_t offset)
{
    std::vector<std::uint8_t> out;
    PutName(out, name);
    PutU32(out, size);
    PutU32(out, offset);
    return out;
}
std::vector<std::uint8_t> Join(std::initializer_list<std::vector<std::uint8_t>> parts)
{
    std::vector<std::uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
// The count stands alone because it belongs after the last entry, so each case can pair its
// entries with a count that does not match them.
std::vector<std::uint8_t> Count(std::uint32_t n)
{
    std::vector<std::uint8_t> out;
    PutU32(out, n);
    return out;
}

struct BadArchive {
    const char* what;
    std::vector<std::uint8_t> header; // the .pak holds 16 bytes
    bool withPak;
};

TEST_F(FileManagerTest, DamagedArchivesAreRefusedAndTheOthersStillLoad)
{
    // With 256 characters the name is one longer than allowed, so the limit itself is tested.
    const std::string longName(256, 'n');
    // The data file has 16 bytes, which sets the numbers here: an entry at 13 of size 4 ends at
    // 17, one byte too far, and 0xFFFFFFF0 + 0x20 would wrap to 16 and seem to fit. A good first
    // entry does not save the directory; it is refused as a whole.
    const BadArchive cases[] = {
        {"empty directory", {}, true},
        {"directory under 4 bytes", {1, 0, 0}, true},
        {"count above the entries present", Join({Entry("a", 4, 0), Count(2)}), true},
        {"huge count", Join({Entry("a", 4, 0), Count(0xFFFFFFFFu)}), true},
        {"name without terminator", [] {
             // The count that follows is stored as 01 00 00 00, so a search that ran on into it
             // would take its zero for the end of the name.
             std::vector<std::uint8_t> h;
             PutName(h, "abcdefghijkl", false);
             return Join({h, Count(1)});
         }(), true},
        {"name over 255 bytes", Join({Entry(longName, 4, 0), Count(1)}), true},
        {"size and offset cut short", [] {
             // The size is there but the offset is not, so a reader that took four more bytes for
             // it would be using the count.
             std::vector<std::uint8_t> h;
             PutName(h, "a");
             PutU32(h, 4);
             return Join({h, Count(1)});
         }(), true},
        {"entry beyond the data file", Join({Entry("a", 4, 0), Entry("b", 4, 13), Count(2)}), true},
        {"offset + size wraps 32 bits", Join({Entry("a", 0x20, 0xFFFFFFF0u), Count(1)}), true},
        {"data file missing", Join({Entry("a", 4, 0), Count(1)}), false},
    };
    for (int archive = 0; archive < 4; ++archive)
        for (const BadArchive& c : cases) {
            const Archive kind = datagen::kAllArchives[archive];
            SCOPED_TRACE(std::string(datagen::ArchiveBasePath(kind)) + ": " + c.what);
            ScopedTempDir here;
            // All four archives start out good and only one is then spoiled, so what happens to
            // the others can be seen in the same mount.
            for (Archive other : datagen::kAllArchives)
                WriteArchive(other, {{"good", Bytes("good\n")}});
            const std::string base = datagen::ArchiveBasePath(kind);
            ASSERT_TRUE(datagen::WriteFileBytes(base + ".hdr", c.header, nullptr));
            // The good data file goes away in each case; it is replaced by 16 plain bytes or, for
            // the last case, by nothing.
            std::remove((base + ".pak").c_str());
            if (c.withPak) {
                ASSERT_TRUE(datagen::WriteFileBytes(base + ".pak", std::vector<std::uint8_t>(16, 'x'), nullptr));
            }

            testing::internal::CaptureStderr();
            Mount(true);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the loader itself says nothing";
            // What the start shows in its one box: the archive and why it was refused.
            const std::string problem = files.DataProblem();
            // The text starts inside the opening quote, right at the path, so it matches only if
            // the message names this archive's own files.
            const std::string named = c.withPak ? base + ".hdr\" with \"" + base + ".pak\" is damaged: "
                                                : base + ".pak\" is missing";
            EXPECT_NE(problem.find(named), std::string::npos) << problem;
            for (int a = 0; a < 4; ++a) {
                if (a == archive) {
                    EXPECT_EQ(files.counts[a], 0u);
                    EXPECT_EQ(files.directories[a], nullptr);
                } else {
                    EXPECT_EQ(files.counts[a], 1u) << "archive " << a << " still loads";
                }
            }
            const int openKinds[4] = {kFileKindObjects, kFileKindWorld, kFileKindTextures, kFileKindSound};
            EXPECT_EQ(files.Open("a", openKinds[archive]), -1);
            // The next archive stands for the three that are intact, and the remainder takes the
            // last one back to the first.
            EXPECT_NE(files.Open("good", openKinds[(archive + 1) % 4]), -1);
            files.Shutdown();
        }
}

// Every cut of a good directory either loads entries that lie inside the data or is refused; the sanitizer
// run shows that nothing is read outside a buffer on the way.
TEST_F(FileManagerTest, CutDirectoriesNeverLoadEntriesOutsideTheData)
{
    datagen::ArchiveImage image;
    ASSERT_TRUE(datagen::PackArchive({{"Data/a.obj", Bytes("one\n")}, {"Data/bb.obj", Bytes("two\r\n")},
                                      {"Data/ccc.obj", Bytes("three")}},
                                     true, &image, nullptr));
    ASSERT_TRUE(datagen::WriteFileBytes("Data/Objects.pak", image.data, nullptr));
    // The cuts run from no bytes up to the whole directory. As the count is in the last four
    // bytes, a shortened directory makes the reader take other bytes for it.
    for (std::size_t cut = 0; cut <= image.header.size(); ++cut) {
        SCOPED_TRACE(cut);
        const std::vector<std::uint8_t> header(image.header.begin(), image.header.begin() + cut);
        ASSERT_TRUE(datagen::WriteFileBytes("Data/Objects.hdr", header, nullptr));
        testing::internal::CaptureStderr();
        Mount(true);
        // The text is thrown away, because only the loaded entries matter here.
        testing::internal::GetCapturedStderr();
        for (std::uint32_t i = 0; i < files.counts[0]; ++i) {
            const ArchiveEntry& e = files.directories[0][i];
            EXPECT_LE(std::uint64_t{e.offset} + e.size, image.data.size());
            EXPECT_LT(std::strlen(e.name), kArchiveNameSize);
        }
        // A refusal is allowed for a cut directory, but the whole one must give its three entries,
        // or the test could pass with nothing ever loaded.
        if (cut == image.header.size()) {
            EXPECT_EQ(files.counts[0], 3u);
        }
        files.Shutdown();
    }
}

TEST_F(FileManagerTest, ObjectsArchiveHoldsAtMostItsHandleRange)
{
    // Objects handles have to stay below kFileKindWorld, so the entries can be no more than the
    // numbers between the two kinds. The two rounds try exactly that many and one more.
    for (std::uint32_t count : {kMaxObjectsEntries, kMaxObjectsEntries + 1}) {
        SCOPED_TRACE(count);
        std::vector<ArchiveFile> entries;
        for (std::uint32_t i = 0; i < count; ++i)
            entries.push_back({"e" + std::to_string(i), Bytes("x")});
        WriteArchive(Archive::Objects, entries);
        testing::internal::CaptureStderr();
        Mount(true);
        testing::internal::GetCapturedStderr();
        const std::string last = "e" + std::to_string(count - 1);
        if (count == kMaxObjectsEntries) {
            // The last permitted entry gets the last number before the World range; one further
            // entry would have a handle that reads as a World one.
            EXPECT_EQ(files.Open(last.c_str(), kFileKindObjects), kFileKindWorld - 1);
            char line[4];
            EXPECT_EQ(files.GetLine(line, sizeof line, kFileKindWorld - 1), 1);
            EXPECT_STREQ(line, "x");
        } else {
            // One entry too many refuses the whole archive; it is not loaded up to the limit.
            EXPECT_EQ(files.counts[0], 0u);
            EXPECT_EQ(files.Open(last.c_str(), kFileKindObjects), -1);
        }
        files.Shutdown();
    }
}

// The C library opens a folder, and its length reads as 2^63 - 1 on ext4: a folder in a file's place is a
// missing file, for every kind of open and for each archive's two files, so no reader sizes a buffer from it.
TEST_F(FileManagerTest, AFolderInAFilesPlaceIsMissing)
{
    std::filesystem::create_directories("Data/Vehicles/02/Main.obj");
    Mount(false);
    for (int kind :
         {kFileKindText, kFileKindBinary, kFileKindObjects, kFileKindWorld, kFileKindTextures, kFileKindSound}) {
        SCOPED_TRACE(kind);
        // The value must still be there afterwards, so a failed open may not touch the caller's
        // size.
        std::uint32_t size = 7;
        // Library calls do not clear errno when they succeed, so it is reset here to tie the value
        // below to this open.
        errno = 0;
        EXPECT_EQ(files.Open("Data/Vehicles/02/Main.obj", kind, &size), -1);
        EXPECT_EQ(errno, EISDIR);
        EXPECT_EQ(size, 7u) << "no size told";
    }
    files.Shutdown();

    for (int archive = 0; archive < 4; ++archive)
        for (const char* part : {".hdr", ".pak"}) {
            const Archive kind = datagen::kAllArchives[archive];
            const std::string folder = datagen::ArchiveBasePath(kind) + std::string(part);
            SCOPED_TRACE(folder);
            ScopedTempDir here;
            for (Archive other : datagen::kAllArchives)
                WriteArchive(other, {{"good", Bytes("good\n")}});
            // The good file has to go first, since a folder cannot be created where a file of that
            // name exists.
            std::filesystem::remove(folder);
            std::filesystem::create_directory(folder);
            testing::internal::CaptureStderr();
            Mount(true);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
            // Each part is tried on its own, and the message must name the very file that a folder
            // has replaced, not just its archive.
            EXPECT_NE(files.DataProblem().find("\"" + folder + "\" is missing"), std::string::npos)
                << files.DataProblem();
            for (int a = 0; a < 4; ++a)
                EXPECT_EQ(files.counts[a], a == archive ? 0u : 1u) << "archive " << a;
            files.Shutdown();
        }
}

TEST_F(FileManagerTest, MissingArchivesAreEmptyWithoutAMessage)
{
    // World alone is written. An absent Objects archive gives an empty directory and no output,
    // and it does not keep World from loading.
    WriteArchive(Archive::World, {{"w", Bytes("w")}});
    testing::internal::CaptureStderr();
    Mount(true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(files.counts[0], 0u);
    EXPECT_EQ(files.Open("x", kFileKindObjects), -1);
    EXPECT_EQ(files.counts[1], 1u);
}

} // namespace
