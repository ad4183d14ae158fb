/*
 * Serves archive entries, loose files and written files through one integer handle whose range
 * tells where the bytes come from. Init chooses between loose mode and mounting the archives, and
 * LoadArchive turns each header into a checked directory that Open searches by name. Objects
 * entries are read from memory with the position kept in the entry, while the other kinds take a
 * slot with a FILE of its own, described by the parallel arrays slots, slotKinds and
 * slotRemaining. Archive kinds can be opened only after Init, and Shutdown closes every slot and
 * frees the directories.
 */
#include "engine/FileManager.h"

#include "engine/Config.h"
#include "engine/NameTables.h"
#include "platform/LittleEndian.h"
#include "platform/win32/Win32.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <vector>

CFileManager g_Files;

namespace {

// Ties an archive's kind to its two files. The position in kArchives is the archive index used for
// counts, directories, indexes_ and refusals_ alike, so reordering one means reordering all.
struct ArchiveFiles {
    int kind;
    const char* header;
    const char* data;
};

// In the order of counts[] and directories[].
constexpr ArchiveFiles kArchives[4] = {
    {kFileKindObjects, "Data/Objects.hdr", "Data/Objects.pak"},
    {kFileKindWorld, "Data/World.hdr", "Data/World.pak"},
    {kFileKindTextures, "Data/Textures.hdr", "Data/Textures.pak"},
    {kFileKindSound, "Data/SD.hdr", "Data/SD.pak"},
};

int ArchiveIndex(int kind)
{
    for (int i = 0; i < 4; ++i)
        if (kArchives[i].kind == kind)
            return i;
    return -1;
}

// The subtraction wraps modulo 256: stored 0x9B becomes 0x41 ('A'), and stored 0x10 becomes 0xB6.
void Unscramble(std::uint8_t* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(bytes[i] - kArchiveScramble);
}

// A file opened for reading; null for a folder too (errno EISDIR), which the C library opens and whose length
// reads as 2^63 - 1 on ext4: a reader would size its buffer from it.
std::FILE* OpenForReading(const char* path)
{
    std::FILE* file = std::fopen(path, "rb");
    struct stat status;
    if (file && fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode)) {
        std::fclose(file);
        // Set after fclose, which may change errno itself.
        errno = EISDIR;
        return nullptr;
    }
    return file;
}

// Length of an open file, the position left at the start; -1 when it cannot be told.
long FileLength(std::FILE* file)
{
    if (std::fseek(file, 0, SEEK_END) != 0)
        return -1;
    const long length = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    return length;
}

// The line rule shared by archive entries and loose files: a line ends at CR or LF, and a second CR or LF
// right after it belongs to the same line end. next() gives the next byte or -1 at the end; peek() the
// byte after without taking it.
template <typename Next, typename Peek, typename Take>
int ReadLine(char* buffer, int size, Next next, Peek peek, Take take)
{
    // Leaves one byte for the terminator. A longer line is continued by the next call: with size
    // 4, "abcdef" and its line end come back as "abc", "def" and then an empty line, since the
    // line end is still unread when the buffer fills.
    const int limit = size - 1;
    int length = 0;
    // Tells an empty line from the end of the data: "a\r\n\r\nb" gives "a", "" and "b", each with
    // 1, and then 0. In "a\n\nb" the two LF count as one line end, so only "a" and "b" come back.
    bool any = false;
    while (length < limit) {
        const int c = next();
        if (c < 0)
            break;
        any = true;
        if (c == '\r' || c == '\n') {
            const int after = peek();
            if (after == '\r' || after == '\n')
                take();
            break;
        }
        buffer[length++] = static_cast<char>(c);
    }
    buffer[length] = '\0';
    return any ? 1 : 0;
}

} // namespace

int IsSafeLoosePath(const char* name)
{
    if (!name || !*name || name[0] == '/' || name[0] == '\\')
        return 0;
    // Component by component; a backslash counts as a separator too, as data written on Windows uses it.
    const char* start = name;
    for (const char* p = name;; ++p) {
        if (*p == '/' || *p == '\\' || *p == '\0') {
            // Only a component that is exactly ".." is refused: "a/../b" fails, while "a..b" and
            // "..." pass.
            if (p - start == 2 && start[0] == '.' && start[1] == '.')
                return 0;
            if (*p == '\0')
                break;
            start = p + 1;
        }
    }
    return 1;
}

CFileManager::~CFileManager() { Shutdown(); }

void CFileManager::Init()
{
    // Makes a repeated Init start clean by closing open slots and freeing the old directories. It
    // also clears looseMode, so the mode has to be set after it.
    Shutdown();
    looseMode = g_FileManager == 0 ? 1 : 0;
    for (int s = 0; s < kFileSlotCount; ++s) {
        slots[s] = nullptr;
        slotKinds[s] = 0;
        slotRemaining[s] = 0;
    }
    if (looseMode)
        return;
    // Only Objects is loaded with its data; for the others just the directory stays in memory and
    // each Open goes to the data file.
    directories[0] = LoadArchive(kFileKindObjects, &counts[0], 1);
    directories[1] = LoadArchive(kFileKindWorld, &counts[1], 0);
    directories[2] = LoadArchive(kFileKindTextures, &counts[2], 0);
    directories[3] = LoadArchive(kFileKindSound, &counts[3], 0);
}

std::string CFileManager::DataProblem() const
{
    // The error_code overloads report trouble as false instead of throwing.
    std::error_code ec;
    if (!std::filesystem::is_directory("Data", ec))
        return "The game's data folder \"Data\" is missing from the folder the game was started in.";
    // Loose mode needs no archives, so the folder is the only thing checked.
    if (looseMode)
        return {};
    for (const ArchiveFiles& files : kArchives)
        for (const char* name : {files.header, files.data})
            if (!std::filesystem::is_regular_file(name, ec))
                return std::string("The game's archive \"") + name + "\" is missing.";
    // A damaged archive is as good as a missing one: without Objects there is no world and no car.
    for (int a = 0; a < 4; ++a)
        if (!refusals_[a].empty())
            return std::string("The game's archive \"") + kArchives[a].header + "\" with \"" + kArchives[a].data +
                   "\" is damaged: " + refusals_[a] + ".";
    return {};
}

// Reads a header made of entries (scrambled name, zero byte, 32-bit size, 32-bit offset) followed
// by a 32-bit entry count in its last four bytes. The caller owns the returned array and the data
// of each entry; Init stores it in directories, where FreeDirectory releases it. A valid archive
// without entries also gives null and count 0, but leaves no refusal.
ArchiveEntry* CFileManager::LoadArchive(int kind, std::uint32_t* count, int loadData)
{
    std::uint32_t ignored = 0;
    if (!count)
        count = &ignored;
    *count = 0;
    const int archive = ArchiveIndex(kind);
    if (archive < 0)
        return nullptr;
    const ArchiveFiles& files = kArchives[archive];
    refusals_[archive].clear();

    std::FILE* header = OpenForReading(files.header);
    if (!header)
        return nullptr; // no archive of this kind: every open of it fails
    std::FILE* data = OpenForReading(files.data);
    if (!data) {
        std::fclose(header);
        refusals_[archive] = "its data file is missing";
        return nullptr;
    }

    const char* fault = nullptr;
    std::vector<std::uint8_t> bytes;
    const long headerLength = FileLength(header);
    const long dataLength = FileLength(data);
    // Four bytes are the least a header can have: the count alone.
    if (headerLength < 4 || dataLength < 0) {
        fault = "the directory is too short";
    } else {
        bytes.resize(static_cast<std::size_t>(headerLength));
        if (std::fread(bytes.data(), 1, bytes.size(), header) != bytes.size())
            fault = "the directory cannot be read";
    }

    // Parse into a checked list first, so a fault anywhere leaves nothing half-built.
    std::uint32_t entryCount = 0;
    std::vector<std::size_t> nameStarts;
    if (!fault) {
        // The entries end where the count begins. The smallest entry is 9 bytes, an empty name's
        // zero and two 32-bit numbers, so a 40-byte header has room for at most 36 / 9 = 4.
        // Testing that first stops an absurd count before the walk.
        const std::size_t end = bytes.size() - 4;
        entryCount = ReadU32(bytes.data() + end);
        // Entry 2999 has handle 3999; one more would get 4000, the first World handle.
        if (kind == kFileKindObjects && entryCount > kMaxObjectsEntries)
            fault = "more entries than the Objects archive can hold";
        else if (entryCount > end / 9)
            fault = "more entries counted than present";
        std::size_t at = 0;
        for (std::uint32_t i = 0; !fault && i < entryCount; ++i) {
            // The search runs on the still scrambled name, whose terminator is stored as a plain
            // zero. at never passes end, and at == end finds nothing and becomes a fault.
            const void* zero = std::memchr(bytes.data() + at, 0, end - at);
            if (!zero) {
                fault = "an entry name has no end";
                break;
            }
            const std::size_t nameLength = static_cast<const std::uint8_t*>(zero) - (bytes.data() + at);
            if (nameLength >= kArchiveNameSize) {
                fault = "an entry name is too long";
                break;
            }
            // The zero was found before end, so the subtraction cannot wrap; what remains must
            // hold size and offset.
            if (end - at - nameLength - 1 < 8) {
                fault = "more entries counted than present";
                break;
            }
            const std::uint32_t size = ReadU32(bytes.data() + at + nameLength + 1);
            const std::uint32_t offset = ReadU32(bytes.data() + at + nameLength + 5);
            // Added in 64 bits: an offset of 0xFFFFFFFF with size 2 would wrap to 1 in 32 bits and
            // pass.
            if (static_cast<std::uint64_t>(offset) + size > static_cast<std::uint64_t>(dataLength)) {
                fault = "an entry lies outside the data file";
                break;
            }
            nameStarts.push_back(at);
            // Name, zero byte, size and offset: a name of 10 characters takes 19 bytes.
            at += nameLength + 9;
        }
    }

    ArchiveEntry* entries = nullptr;
    if (!fault && entryCount > 0) {
        // The parentheses zero every entry, so data is null until it is allocated and the cleanup
        // below can delete all of them, including those never reached.
        entries = new ArchiveEntry[entryCount]();
        for (std::uint32_t i = 0; i < entryCount && !fault; ++i) {
            ArchiveEntry& e = entries[i];
            std::uint8_t* stored = bytes.data() + nameStarts[i];
            // Measured before unscrambling, while the stored zero still marks the end. That zero
            // is left out of Unscramble and copied as the name's terminator.
            const std::size_t nameLength = std::strlen(reinterpret_cast<const char*>(stored));
            Unscramble(stored, nameLength);
            std::memcpy(e.name, stored, nameLength + 1);
            e.size = ReadU32(stored + nameLength + 1);
            e.offset = ReadU32(stored + nameLength + 5);
            e.readPosition = 0;
            if (loadData && e.size > 0) {
                e.data = new std::uint8_t[e.size];
                // A seek for each entry, since nothing requires the entries to lie in directory
                // order.
                if (std::fseek(data, static_cast<long>(e.offset), SEEK_SET) != 0 ||
                    std::fread(e.data, 1, e.size, data) != e.size)
                    fault = "the data file cannot be read";
                else if (kind == kFileKindObjects)
                    Unscramble(e.data, e.size); // only the Objects data are stored scrambled
            }
        }
        if (fault) {
            for (std::uint32_t i = 0; i < entryCount; ++i)
                delete[] entries[i].data;
            delete[] entries;
            entries = nullptr;
        }
    }

    std::fclose(header);
    std::fclose(data);
    // The count was set to 0 at the start, so a refusal leaves the caller with null and 0.
    if (fault) {
        refusals_[archive] = fault; // the start reports it, with the archive's name (DataProblem)
        return nullptr;
    }
    *count = entryCount;
    return entries;
}

// The lowest free slot is taken, so a number is reused soon after Close, and a handle kept past
// its Close may then refer to another file.
int CFileManager::FreeSlot() const
{
    for (int s = 0; s < kFileSlotCount; ++s)
        if (!slots[s])
            return s;
    return -1;
}

int CFileManager::LooseSlot(FileHandle handle) const
{
    // The kind test keeps a bare slot number from reaching an archive file: when slot 3 holds a
    // World entry, its handle is 4003 and handle 3 is refused.
    if (handle < 0 || handle >= kFileSlotCount || !slots[handle] || slotKinds[handle] != 0)
        return -1;
    return handle;
}

int CFileManager::ArchiveSlot(FileHandle handle) const
{
    for (int kind : {kFileKindWorld, kFileKindTextures, kFileKindSound})
        if (handle >= kind && handle < kind + kFileSlotCount) {
            // Handle 5007 means slot 7 and is valid only while that slot holds a Textures file;
            // 4007 is refused at that time.
            const int s = handle - kind;
            return slots[s] && slotKinds[s] == kind ? s : -1;
        }
    return -1;
}

ArchiveEntry* CFileManager::ObjectsEntry(FileHandle handle) const
{
    if (!directories[0] || handle < kFileKindObjects)
        return nullptr;
    // Handles of the other archives fail the count test too: 4000 gives index 3000, and Objects
    // holds at most 3000 entries.
    const std::uint32_t index = static_cast<std::uint32_t>(handle - kFileKindObjects);
    return index < counts[0] ? &directories[0][index] : nullptr;
}

std::int64_t CFileManager::FindEntry(int archive, const char* name)
{
    const ArchiveEntry* directory = directories[archive];
    const std::uint32_t count = counts[archive];
    if (!directory || !name)
        return -1;
    // Built on the first search; FreeDirectory drops it with its directory.
    DirectoryIndex& index = indexes_[archive];
    // Rebuilt when the directory or its count differs from what the index was made from. The keys
    // are views into the entries' names, so the index must not be used after its directory is
    // freed.
    if (index.directory != directory || index.count != count) {
        index.first.clear();
        index.first.reserve(count);
        // emplace leaves an existing key alone, so of two entries with the same name the first one
        // wins.
        for (std::uint32_t i = 0; i < count; ++i)
            index.first.emplace(std::string_view(directory[i].name, strnlen(directory[i].name, kArchiveNameSize)), i);
        index.directory = directory;
        index.count = count;
    }
    // An exact match: letter case and the kind of slash count.
    const auto hit = index.first.find(std::string_view(name));
    return hit != index.first.end() ? static_cast<std::int64_t>(hit->second) : -1;
}

FileHandle CFileManager::Open(const char* name, int kind, std::uint32_t* size)
{
    if (!name)
        return -1;
    const bool archiveKind = kind == kFileKindObjects || kind == kFileKindWorld || kind == kFileKindTextures ||
                             kind == kFileKindSound;
    if (kind != kFileKindText && kind != kFileKindBinary && !archiveKind)
        return -1;

    // In loose mode an archive kind skips this block and its name is opened as a file path.
    if (archiveKind && !looseMode) {
        const int archive = ArchiveIndex(kind);
        const ArchiveEntry* directory = directories[archive];
        const std::int64_t found = FindEntry(archive, name);
        if (found >= 0) {
            const std::uint32_t i = static_cast<std::uint32_t>(found);
            const ArchiveEntry& e = directory[i];
            // Objects entries take no slot; the handle carries the index. Opening one twice gives
            // the same handle and a shared read position, which Close puts back to the start, not
            // Open.
            if (kind == kFileKindObjects) {
                if (size)
                    *size = e.size;
                return kFileKindObjects + static_cast<FileHandle>(i);
            }
            const int s = FreeSlot();
            if (s < 0)
                return -1;
            // Each open gets its own FILE on the data file, so several entries can be read in turn
            // without disturbing each other's position.
            std::FILE* file = OpenForReading(kArchives[archive].data);
            if (!file)
                return -1;
            if (std::fseek(file, static_cast<long>(e.offset), SEEK_SET) != 0) {
                std::fclose(file);
                return -1;
            }
            slots[s] = file;
            slotKinds[s] = kind;
            // The data file goes on past this entry; the count of bytes left is what makes Read
            // stop at its end.
            slotRemaining[s] = e.size;
            if (size)
                *size = e.size;
            return kind + s;
        }
        return -1;
    }

    // A loose file. Text is read as binary too: GetLine handles every line end itself.
    if (!IsSafeLoosePath(name))
        return -1;
    const int s = FreeSlot();
    if (s < 0)
        return -1;
    std::FILE* file = OpenForReading(name);
    if (!file)
        return -1;
    slots[s] = file;
    slotKinds[s] = 0;
    slotRemaining[s] = 0;
    // GetSize looks the file up by its slot, so the slot must be filled first. It leaves the
    // position at the start.
    const std::uint32_t length = GetSize(s);
    if (size)
        *size = length;
    return s;
}

std::size_t CFileManager::Read(void* buffer, std::size_t size, std::size_t count, FileHandle handle)
{
    // A size of 0 must not reach the division below.
    if (!buffer || size == 0 || count == 0)
        return 0;
    const int loose = LooseSlot(handle);
    if (loose >= 0)
        return std::fread(buffer, size, count, slots[loose]);
    const int s = ArchiveSlot(handle);
    if (s < 0)
        return 0;
    // Only whole items are given: with 10 bytes left and a size of 4 at most 2 items are read, and
    // the last 2 bytes stay unread.
    const std::size_t whole = slotRemaining[s] / size;
    if (count > whole)
        count = whole;
    if (count == 0)
        return 0;
    const std::size_t got = std::fread(buffer, size, count, slots[s]);
    slotRemaining[s] -= static_cast<std::uint32_t>(got * size);
    return got;
}

int CFileManager::GetLine(char* buffer, int size, FileHandle handle)
{
    if (!buffer || size < 1)
        return 0;
    buffer[0] = '\0';
    if (size < 2)
        return 0; // no room for a single byte: a reader would never get past this line

    if (ArchiveEntry* e = ObjectsEntry(handle)) {
        if (!e->data)
            return 0;
        // A reference into the entry, so the position carries over to the next call.
        std::uint32_t& at = e->readPosition;
        const std::uint32_t end = e->size;
        return ReadLine(
            buffer, size, [&] { return at < end ? static_cast<int>(e->data[at++]) : -1; },
            [&] { return at < end ? static_cast<int>(e->data[at]) : -1; }, [&] { ++at; });
    }

    // Slots of the World, Textures and SD archives are refused here, so lines come only from
    // Objects entries and loose files.
    const int s = LooseSlot(handle);
    if (s < 0)
        return 0;
    std::FILE* file = slots[s];
    return ReadLine(
        buffer, size,
        [&] {
            const int c = std::getc(file);
            return c == EOF ? -1 : c;
        },
        [&] {
            const int c = std::getc(file);
            if (c == EOF)
                return -1;
            // One byte of pushback is all the C library guarantees, and peek needs no more.
            std::ungetc(c, file);
            return c;
        },
        [&] { std::getc(file); });
}

// Moves the file back to its start, so a call in the middle of reading loses the position. Archive
// handles give 0; their size comes from Open.
std::uint32_t CFileManager::GetSize(FileHandle handle)
{
    const int s = LooseSlot(handle);
    if (s < 0)
        return 0;
    const long length = FileLength(slots[s]);
    return length > 0 ? static_cast<std::uint32_t>(length) : 0;
}

void CFileManager::Close(FileHandle handle)
{
    if (ArchiveEntry* e = ObjectsEntry(handle)) {
        // The data stay in memory for the next Open; only the position is reset.
        e->readPosition = 0;
        return;
    }
    int s = LooseSlot(handle);
    if (s < 0)
        s = ArchiveSlot(handle);
    if (s < 0)
        return;
    std::fclose(slots[s]);
    // A null pointer is what marks the slot as free, and it makes a second Close of the same
    // handle do nothing.
    slots[s] = nullptr;
    slotKinds[s] = 0;
    slotRemaining[s] = 0;
}

FileHandle CFileManager::OpenForWrite(const char* path, int mode)
{
    if (!path || (mode != 0 && mode != 1))
        return -1;
    const int s = FreeSlot();
    if (s < 0)
        return -1;
    // Mode 0 writes text and mode 1 binary; both empty a file that already exists.
    std::FILE* file = std::fopen(path, mode == 0 ? "w" : "wb");
    if (!file)
        return -1;
    slots[s] = file;
    slotKinds[s] = 0;
    slotRemaining[s] = 0;
    return s;
}

long CFileManager::Write(const void* data, std::size_t size, std::size_t count, FileHandle handle)
{
    if (handle == -1)
        return -1;
    const int s = LooseSlot(handle);
    if (s < 0 || !data)
        return 0;
    // Counts items, not bytes, so a full write returns count.
    return static_cast<long>(std::fwrite(data, size, count, slots[s]));
}

int CFileManager::MakeDirectory(const char* path) { return CreateDirectoryA(path, nullptr) ? 1 : 0; }

int CFileManager::RemoveFile(const char* path) { return DeleteFileA(path) ? 1 : 0; }

void CFileManager::FreeDirectory(int archive)
{
    if (ArchiveEntry* directory = directories[archive]) {
        // Needs the old count, so counts is cleared only afterwards. Entries without loaded data
        // hold null, which delete[] accepts.
        for (std::uint32_t i = 0; i < counts[archive]; ++i)
            delete[] directory[i].data;
        delete[] directory;
    }
    directories[archive] = nullptr;
    counts[archive] = 0;
    // Its keys point into the names just freed.
    indexes_[archive] = DirectoryIndex{};
}

// Nothing mounted afterwards: no archive, and no loose files either until the next Init.
void CFileManager::Shutdown()
{
    looseMode = 0;
    for (int a = 0; a < 4; ++a) {
        FreeDirectory(a);
        refusals_[a].clear();
    }
    // Every slot is reset as well as closed, so Shutdown can run again, as it does from Init and
    // the destructor.
    for (int s = 0; s < kFileSlotCount; ++s) {
        if (slots[s])
            std::fclose(slots[s]);
        slots[s] = nullptr;
        slotKinds[s] = 0;
        slotRemaining[s] = 0;
    }
}
