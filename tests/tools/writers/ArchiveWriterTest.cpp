/*
 * Pins the packed archive format first, then the directory writer that produces such archives on
 * disk. Small file lists are packed in memory and their header and data bytes compared with
 * hand-written ones. The directory tests add files, call Finish and read the result back, packing
 * each archive's file list again to get the bytes that should be on disk. PackArchive is thus the
 * yardstick there, and the layout test is what ties PackArchive itself to fixed bytes.
 */
#include "tools/writers/ArchiveWriter.h"

#include "tools/writers/DataDirectoryWriter.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

using datagen::Archive;

// A file that cannot be opened reads as an empty vector, so a missing file shows up as a mismatch
// against the expected bytes.
std::vector<std::uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators take raw characters, so bytes that look like white space are kept.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stored layout, spelled out byte by byte rather than through a reader.
TEST(ArchiveWriter, StoredLayout)
{
    datagen::ArchiveImage image;
    std::string error;
    ASSERT_TRUE(datagen::PackArchive({{"Ab", {0x00, 0xA6, 0xFF}}, {"c", {0x10}}}, true, &image, &error)) << error;
    // Name bytes are stored with 0x5A added ('A' 0x41 becomes 0x9B), the closing zero is not
    // shifted, and size and offset are four bytes each, lowest first. The entry count comes last.
    const std::vector<std::uint8_t> header = {
        'A' + 0x5A, 'b' + 0x5A, 0, 3, 0, 0, 0, 0, 0, 0, 0, // "Ab", size 3, offset 0
        'c' + 0x5A, 0, 1, 0, 0, 0, 3, 0, 0, 0,             // "c", size 1, offset 3
        2, 0, 0, 0,                                        // two entries
    };
    EXPECT_EQ(image.header, header);
    // The sum wraps at a byte: 0xA6 + 0x5A is 0x100 and leaves 0x00, 0xFF gives 0x59.
    EXPECT_EQ(image.data, (std::vector<std::uint8_t>{0x5A, 0x00, 0x59, 0x6A}));

    // The same image is packed into again, so the old content has to be replaced and not appended
    // to.
    ASSERT_TRUE(datagen::PackArchive({{"c", {0x10, 0xFF}}}, false, &image, &error));
    EXPECT_EQ(image.data, (std::vector<std::uint8_t>{0x10, 0xFF})) << "binary archives stay plain";
    ASSERT_TRUE(datagen::PackArchive({}, true, &image, &error));
    EXPECT_EQ(image.header, (std::vector<std::uint8_t>{0, 0, 0, 0}));
    EXPECT_TRUE(image.data.empty());
}

TEST(ArchiveWriter, RefusesNamesItCannotStore)
{
    // 0xA6 is refused because it would be stored as zero and end the name early, just as an
    // embedded zero would.
    const std::string names[] = {"", std::string(256, 'n'), std::string("a\0b", 3), "bad\xA6name"};
    for (const std::string& name : names) {
        EXPECT_FALSE(datagen::IsStorableName(name)) << name;
        datagen::ArchiveImage image;
        std::string error;
        EXPECT_FALSE(datagen::PackArchive({{name, {}}}, true, &image, &error));
        EXPECT_FALSE(error.empty());
    }
    EXPECT_TRUE(datagen::IsStorableName(std::string(255, 'n')));
    // Codes 1 to 127 become 0x5B to 0xD9 when shifted, so none of them turns into the closing
    // zero.
    std::string every7Bit;
    for (int c = 1; c < 128; ++c)
        every7Bit += static_cast<char>(c);
    EXPECT_TRUE(datagen::IsStorableName(every7Bit));
}

TEST(DataDirectoryWriter, WritesTheLooseTreeAndAllFourArchives)
{
    ScopedTempDir dir;
    datagen::DataDirectoryWriter out("out");
    ASSERT_TRUE(out.AddText(Archive::Objects, "Data/Misc/a.obj", "text\n"));
    ASSERT_TRUE(out.Add(Archive::World, "Data/Meshes/b.x", {1, 2, 3}));
    ASSERT_TRUE(out.WriteLooseText("Game.ini", "[Misc]\n"));
    ASSERT_TRUE(out.Finish()) << out.Error();

    EXPECT_EQ(ReadFile("out/Data/Misc/a.obj"), datagen::BytesOf("text\n"));
    EXPECT_EQ(ReadFile("out/Data/Meshes/b.x"), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(ReadFile("out/Game.ini"), datagen::BytesOf("[Misc]\n"));
    // Archives that were given no files are compared too; their header is still four zero bytes,
    // so an absent one is noticed.
    for (Archive a : datagen::kAllArchives) {
        const std::string base = std::string("out/") + datagen::ArchiveBasePath(a);
        datagen::ArchiveImage expected;
        ASSERT_TRUE(datagen::PackArchive(out.Files(a), datagen::ScramblesData(a), &expected, nullptr));
        EXPECT_EQ(ReadFile(base + ".hdr"), expected.header) << base;
        EXPECT_EQ(ReadFile(base + ".pak"), expected.data) << base;
    }
}

TEST(DataDirectoryWriter, RefusesNamesOutsideItsTreeAndDuplicates)
{
    ScopedTempDir dir;
    datagen::DataDirectoryWriter out("out");
    for (const char* name : {"/abs", "../up", "Data/../../up", "Data//x", "Data/./x", "Data/", "Data\\x", ""}) {
        EXPECT_FALSE(out.AddText(Archive::Objects, name, "x")) << name;
        EXPECT_FALSE(out.WriteLooseText(name, "x")) << name;
    }
    // The refusals above must leave the writer usable: this good name is still accepted.
    EXPECT_TRUE(out.AddText(Archive::Objects, "Data/x", "1"));
    EXPECT_FALSE(out.AddText(Archive::Objects, "Data/x", "2"));
    EXPECT_NE(out.Error().find("Data/x"), std::string::npos);
    EXPECT_TRUE(out.AddText(Archive::World, "Data/x", "3")) << "each archive has its own names";
}

} // namespace
