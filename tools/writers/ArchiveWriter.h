#pragma once
// Builds the game's archives: a directory file (.hdr) and a data file (.pak).
//
// .hdr: for each entry its name, a zero byte, its size and its offset in the .pak (unsigned 32-bit, little-
// endian); the entry count as the last 4 bytes. .pak: the entries' bytes back to back.
// Stored byte = plain byte + kScramble (mod 256) for every name byte, and for the data of the Objects
// archive. 0x5A maps 1..127 to 0x5B..0xD9, so no 7-bit name byte can turn into the terminator.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace datagen {

inline constexpr std::uint8_t kScramble = 0x5A;
inline constexpr std::size_t kMaxEntryNameLength = 255;

enum class Archive { Objects, World, Textures, SD };
inline constexpr Archive kAllArchives[] = {Archive::Objects, Archive::World, Archive::Textures, Archive::SD};

// "Data/Objects" ...: the .hdr and .pak paths without their extension, relative to the data root.
const char* ArchiveBasePath(Archive archive);
// Only the Objects data are stored scrambled.
bool ScramblesData(Archive archive);

struct ArchiveFile {
    std::string name; // as the game asks for it, "/"-separated, case-sensitive
    std::vector<std::uint8_t> bytes;
};

struct ArchiveImage {
    std::vector<std::uint8_t> header; // .hdr
    std::vector<std::uint8_t> data;   // .pak
};

// 1..255 bytes, none that would be stored as the terminator.
bool IsStorableName(std::string_view name);

// Entries keep their order (the game takes the first of equal names). False, with the reason in error, when
// a name cannot be stored or the data outgrow 32-bit offsets.
bool PackArchive(const std::vector<ArchiveFile>& files, bool scrambleData, ArchiveImage* out, std::string* error);

// Writes the bytes to path, creating missing parent folders.
bool WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* error);
// basePath + ".hdr" and basePath + ".pak".
bool WriteArchiveImage(const std::string& basePath, const ArchiveImage& image, std::string* error);

std::vector<std::uint8_t> BytesOf(std::string_view text);

} // namespace datagen
