/*
 * Packs named blocks of bytes into a directory image and a data image in memory, then writes the
 * pair to disk. PackArchive appends one directory record and then the bytes for each entry, so the
 * data size so far serves as the next offset. WriteArchiveImage hands the two finished images to
 * WriteFileBytes. Failures come back as false, with the reason in error unless that pointer is
 * null.
 */
#include "tools/writers/ArchiveWriter.h"

#include <cstdio>
#include <filesystem>
#include <limits>

namespace datagen {

namespace {

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint8_t Scrambled(std::uint8_t plain) { return static_cast<std::uint8_t>(plain + kScramble); }

bool Fail(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

const char* ArchiveBasePath(Archive archive)
{
    switch (archive) {
    case Archive::Objects: return "Data/Objects";
    case Archive::World: return "Data/World";
    case Archive::Textures: return "Data/Textures";
    case Archive::SD: return "Data/SD";
    }
    return "";
}

bool ScramblesData(Archive archive) { return archive == Archive::Objects; }

bool IsStorableName(std::string_view name)
{
    if (name.empty() || name.size() > kMaxEntryNameLength)
        return false;
    // Byte 0xA6 is refused because 0xA6 + 0x5A wraps to 0, which would end the name early in the
    // directory.
    for (char c : name)
        if (c == '\0' || Scrambled(static_cast<std::uint8_t>(c)) == 0)
            return false;
    return true;
}

bool PackArchive(const std::vector<ArchiveFile>& files, bool scrambleData, ArchiveImage* out, std::string* error)
{
    ArchiveImage image;
    for (const ArchiveFile& f : files) {
        if (!IsStorableName(f.name))
            return Fail(error, "entry name cannot be stored: \"" + f.name + "\"");
        constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
        // Bounding the total also keeps the size and offset casts below from truncating.
        if (image.data.size() + f.bytes.size() > kMax)
            return Fail(error, "archive data exceed 4 GiB at \"" + f.name + "\"");
        for (char c : f.name)
            image.header.push_back(Scrambled(static_cast<std::uint8_t>(c)));
        image.header.push_back(0);
        PutU32(image.header, static_cast<std::uint32_t>(f.bytes.size()));
        // The offset must be taken before this entry's bytes are appended: files of 3 and 5 bytes
        // get offsets 0 and 3.
        PutU32(image.header, static_cast<std::uint32_t>(image.data.size()));
        for (std::uint8_t b : f.bytes)
            image.data.push_back(scrambleData ? Scrambled(b) : b);
    }
    PutU32(image.header, static_cast<std::uint32_t>(files.size()));
    *out = std::move(image);
    return true;
}

bool WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* error)
{
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // A bare file name has no parent to create. A failure here is not tested through ec; it shows
    // when fopen fails.
    if (!parent.empty())
        std::filesystem::create_directories(parent, ec);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return Fail(error, "cannot create " + path);
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing flushes buffered bytes, so a full disk may only show up here; the file is closed
    // even after a short write.
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed)
        return Fail(error, "cannot write " + path);
    return true;
}

bool WriteArchiveImage(const std::string& basePath, const ArchiveImage& image, std::string* error)
{
    return WriteFileBytes(basePath + ".hdr", image.header, error) &&
           WriteFileBytes(basePath + ".pak", image.data, error);
}

std::vector<std::uint8_t> BytesOf(std::string_view text) { return {text.begin(), text.end()}; }

} // namespace datagen
