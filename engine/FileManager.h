#pragma once
// The game's file system: the four data archives (Objects, World, Textures, SD), loose files and the
// files the game writes.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>

// -1 failure; 0..127 a loose file slot; 1000 + i Objects entry i; 4000 / 5000 / 6000 + s slot s holding
// the World / Textures / SD data file positioned inside the entry.
using FileHandle = std::int32_t;

// Open kinds; an archive kind is also the base of its handles.
constexpr int kFileKindText = 0;
constexpr int kFileKindBinary = 1;
constexpr int kFileKindObjects = 1000;
constexpr int kFileKindWorld = 4000;
constexpr int kFileKindTextures = 5000;
constexpr int kFileKindSound = 6000;

constexpr int kFileSlotCount = 128;
// Objects handles end where World handles begin.
constexpr std::uint32_t kMaxObjectsEntries = kFileKindWorld - kFileKindObjects;
constexpr std::size_t kArchiveNameSize = 256; // 255 characters and the terminator

// Stored archive byte = plain byte + this, modulo 256 (names in every directory, data in Objects).
// Any value up to 0x80 keeps a 7-bit name byte from turning into the terminator.
constexpr std::uint8_t kArchiveScramble = 0x5A;

struct ArchiveEntry {
    char name[kArchiveNameSize];
    std::uint32_t size;
    std::uint32_t offset;       // in the .pak
    std::uint8_t* data;         // Objects entries only, unscrambled
    std::uint32_t readPosition; // Objects entries only
};

class CFileManager {
public:
    CFileManager() = default;
    ~CFileManager();
    CFileManager(const CFileManager&) = delete;
    CFileManager& operator=(const CFileManager&) = delete;

    void Init();
    // Empty when the game's data is where the game looks for it and loaded; otherwise a message naming what is
    // missing (the data folder, or an archive's file) or the archive that was refused as damaged.
    std::string DataProblem() const;
    // A damaged or incomplete archive is refused without a word (DataProblem tells why): count 0, null.
    ArchiveEntry* LoadArchive(int kind, std::uint32_t* count, int loadData);
    // A folder in a file's place opens as a missing file does (errno EISDIR).
    FileHandle Open(const char* name, int kind, std::uint32_t* size = nullptr);
    // Archive handles stop at the end of their entry; Objects entries are read with GetLine only.
    std::size_t Read(void* buffer, std::size_t size, std::size_t count, FileHandle handle);
    // One line without its line end, at most size - 1 bytes, always terminated. CR, LF and any pair of them
    // end a line the same way in archive and loose mode. 1 when a line was read, 0 at the end of the data.
    int GetLine(char* buffer, int size, FileHandle handle);
    std::uint32_t GetSize(FileHandle handle);
    void Close(FileHandle handle);
    FileHandle OpenForWrite(const char* path, int mode);
    // -1 for the failure handle, 0 for anything but an open loose slot.
    long Write(const void* data, std::size_t size, std::size_t count, FileHandle handle);
    int MakeDirectory(const char* path);
    int RemoveFile(const char* path);
    void Shutdown();

    std::uint32_t counts[4] = {};
    ArchiveEntry* directories[4] = {};
    std::int32_t looseMode = 0;
    std::FILE* slots[kFileSlotCount] = {};

private:
    // What a slot holds: 0 a loose or written file, else the archive kind; archive slots also keep the bytes
    // left in their entry.
    int slotKinds[kFileSlotCount] = {};
    std::uint32_t slotRemaining[kFileSlotCount] = {};

    int FreeSlot() const;
    int LooseSlot(FileHandle handle) const;
    int ArchiveSlot(FileHandle handle) const;
    ArchiveEntry* ObjectsEntry(FileHandle handle) const;
    void FreeDirectory(int archive);
    // The first entry of the archive with this name, or -1.
    std::int64_t FindEntry(int archive, const char* name);

    // Each name's first entry, for the directory (and count) it was built from: a spawn opens three
    // description files, and a search through thousands of names took longer than reading them.
    struct DirectoryIndex {
        const ArchiveEntry* directory = nullptr;
        std::uint32_t count = 0;
        std::unordered_map<std::string_view, std::uint32_t> first;
    };
    DirectoryIndex indexes_[4];
    // Why each archive was refused at its last load; empty when it loaded or was simply not there.
    std::string refusals_[4];
};

extern CFileManager g_Files;

// A loose name taken from data stays inside the working directory: relative, with no ".." component.
int IsSafeLoosePath(const char* name);
