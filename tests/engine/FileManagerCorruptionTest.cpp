// The archive directory reader swept with damaged .hdr and .pak files made from a valid pair: it returns
// on every one, and a directory it accepts lies inside its data file and reads back line by line.

#include "engine/FileManager.h"

#include "engine/Config.h"
#include "tests/CorruptionSweep.h"
#include "tests/TestSupport.h"
#include "tools/writers/ArchiveWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

// A text with CR LF ends and no final one, an entry of no bytes, and a mix of single and paired
// line ends: 39 bytes of data in all.
const std::vector<datagen::ArchiveFile> kFiles = {
    {"Objects/Tree.txt", datagen::BytesOf("GTYPE_TREE\r\nGCLASS_STATIC\r\n\r\nend")},
    {"Objects/Empty.txt", {}},
    {"Objects/Lamp.txt", datagen::BytesOf("a\nb\rc\n\r")},
};

// The archive value picks the path and the scrambling when the pair is written, and kind picks
// what the loader reads, so both must name the same archive.
struct ArchiveCase {
    const char* what;
    datagen::Archive archive;
    int kind;
    int loadData;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const ArchiveCase& c, std::ostream* os) { *os << c.what; }

const ArchiveCase kArchives[] = {
    {"Objects, data loaded", datagen::Archive::Objects, kFileKindObjects, 1},
    {"World, read from the file", datagen::Archive::World, kFileKindWorld, 0},
};

class FileManagerCorruptionTest : public testing::TestWithParam<ArchiveCase> {
protected:
    // The valid pair is built once in memory, and each damaged variant is derived from it. A
    // failed assertion here keeps the test body from running.
    void SetUp() override
    {
        g_FileManager = 1;
        std::string error;
        ASSERT_TRUE(datagen::PackArchive(kFiles, datagen::ScramblesData(GetParam().archive), &image, &error)) << error;
        base = datagen::ArchiveBasePath(GetParam().archive);
    }
    // Both files are rewritten for each variant, so no damage is left over from the one before.
    void Write(const std::vector<std::uint8_t>& header, const std::vector<std::uint8_t>& data)
    {
        std::string error;
        ASSERT_TRUE(datagen::WriteFileBytes(base + ".hdr", header, &error)) << error;
        ASSERT_TRUE(datagen::WriteFileBytes(base + ".pak", data, &error)) << error;
    }
    // Loads the written pair; an accepted directory must be usable through Open, Read and GetLine.
    void LoadAndUse(std::size_t pakSize, const std::string& what)
    {
        const ArchiveCase& c = GetParam();
        // The odd starting value shows that a refused load sets the count to 0 itself.
        std::uint32_t count = 12345;
        ArchiveEntry* entries = files.LoadArchive(c.kind, &count, c.loadData);
        if (!entries) {
            EXPECT_EQ(count, 0u) << what;
            return;
        }
        // Slot 0 belongs to Objects and slot 1 to World. Open searches the directory placed there,
        // so the wrong slot would make the names impossible to find.
        const int a = c.kind == kFileKindObjects ? 0 : 1;
        files.directories[a] = entries;
        files.counts[a] = count;
        for (std::uint32_t i = 0; i < count; ++i) {
            const ArchiveEntry& e = entries[i];
            // The name goes to Open as a C string, so its terminator must lie inside the array.
            ASSERT_NE(std::memchr(e.name, 0, sizeof e.name), nullptr) << what;
            // The sum is taken in 64 bits: 0xFFFFFFF0 + 0x20 would wrap to 0x10 in 32 bits and
            // seem to fit.
            ASSERT_LE(std::uint64_t{e.offset} + e.size, pakSize) << what;
            std::uint32_t size = 0;
            const FileHandle h = files.Open(e.name, c.kind, &size);
            if (h == -1)
                continue; // an earlier entry of the same name shadows it
            char line[16];
            std::uint32_t taken = 0;
            // A thousand lines is far more than the data can hold, so the guard turns a reader
            // that makes no progress into a failure, not a hang.
            for (int guard = 0; files.GetLine(line, sizeof line, h); ++guard) {
                ASSERT_LT(guard, 1000) << what;
                taken += static_cast<std::uint32_t>(std::strlen(line));
            }
            if (c.kind != kFileKindObjects) {
                std::uint8_t buffer[64];
                while (files.Read(buffer, 1, sizeof buffer, h) > 0)
                    ;
            } else {
                // Line ends are not counted in taken, so it may fall short of the size but must
                // not pass it.
                EXPECT_LE(taken, size) << what;
            }
            files.Close(h);
        }
        files.Shutdown();
    }

    ScopedTempDir dir;
    CFileManager files;
    datagen::ArchiveImage image;
    std::string base;
};

TEST_P(FileManagerCorruptionTest, DamagedDirectoriesNeverBreakTheReader)
{
    // The 32-bit fields: every entry's size and offset, and the count at the end.
    std::vector<std::size_t> fields;
    // An entry is its name, a zero byte, then size and offset of four bytes each. The first name
    // has 16 characters, so its fields are at 17 and 21 and the next entry starts at 25.
    std::size_t at = 0;
    for (const datagen::ArchiveFile& f : kFiles) {
        at += f.name.size() + 1;
        fields.push_back(at);
        fields.push_back(at + 4);
        at += 8;
    }
    fields.push_back(image.header.size() - 4);

    CorruptionSweep(image.header).Binary(fields, [&](const std::vector<std::uint8_t>& header, const std::string& what) {
        Write(header, image.data);
        LoadAndUse(image.data.size(), what);
    });
    // Here the directory stays whole and the data shrinks, so an entry that ends past the cut must
    // not be accepted.
    CorruptionSweep(image.data).Truncations([&](const std::vector<std::uint8_t>& data, const std::string& what) {
        Write(image.header, data);
        LoadAndUse(data.size(), "pak " + what);
    });

    // The undamaged pair has to load, or the sweeps could pass merely because everything is
    // refused.
    Write(image.header, image.data);
    std::uint32_t count = 0;
    ArchiveEntry* entries = files.LoadArchive(GetParam().kind, &count, GetParam().loadData);
    EXPECT_NE(entries, nullptr) << "the fixture itself loads";
    EXPECT_EQ(count, kFiles.size());
    files.directories[0] = entries;
    files.counts[0] = count;
}

// GoogleTest wants unique names without spaces or punctuation, so the case texts cannot serve.
// Telling the cases apart by loadData works for these two, but another case would repeat a name.
INSTANTIATE_TEST_SUITE_P(Archives, FileManagerCorruptionTest, testing::ValuesIn(kArchives),
                         [](const auto& info) { return info.param.loadData ? "Objects" : "World"; });

} // namespace
