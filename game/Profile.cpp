/*
 * Names, recognises and reads the profile files and replaces them without risking the old one.
 * WriteProfileFile makes the folder and path, then WriteFileSafely lets the caller's writer fill a
 * temporary file and renames it only after the writer and the flush have both succeeded. The
 * reason for a game without a profile is kept apart, until it is taken once.
 */
#include "game/Profile.h"

#include "engine/DebugLog.h"
#include "engine/FileManager.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

std::int32_t g_CurrentProfile = -1;

std::string ProfilePath(int number)
{
    char path[32];
    std::snprintf(path, sizeof path, "Save/Profile%02d.sav", number);
    return path;
}

int ProfileNumberOfName(const char* name)
{
    // "Profile07.sav" has 7 + 2 + 4 = 13 characters; with the length settled first, the fixed
    // offsets 7 and 9 stay inside the name.
    if (!name || std::strlen(name) != 13 || std::strncmp(name, "Profile", 7) != 0 || std::strcmp(name + 9, ".sav") != 0)
        return 0;
    if (name[7] < '0' || name[7] > '9' || name[8] < '0' || name[8] > '9')
        return 0;
    const int number = (name[7] - '0') * 10 + (name[8] - '0');
    // 00 and numbers above the slot count, such as 11, give 0 like a malformed name.
    return number >= 1 && number <= kProfileSlotCount ? number : 0;
}

int IsProfileCarModel(const char* path)
{
    for (int m = 1; m <= 8; ++m) {
        char known[40]; // room for any int, so no build warns of a cut
        std::snprintf(known, sizeof known, "Data/Vehicles/%02d/Main.obj", m);
        if (std::strcmp(path, known) == 0)
            return 1;
    }
    return 0;
}

int ReadProfileHeader(const char* path, ProfileHeader* header)
{
    // Zeroed first, so a file that fails to open leaves an empty name and a short one leaves zeros
    // after what was read.
    std::memset(header, 0, sizeof *header);
    const FileHandle file = g_Files.Open(path, kFileKindBinary);
    if (file == -1)
        return 0;
    const std::size_t got = g_Files.Read(header, 1, sizeof *header, file);
    g_Files.Close(file);
    header->playerName[sizeof header->playerName - 1] = 0; // a name of 16 bytes without its zero is cut to 15
    return got == sizeof *header ? 1 : 0;
}

int WriteFileSafely(const char* path, int (*writer)(std::int32_t file, void* context), void* context, int* error)
{
    int ignored = 0;
    if (!error)
        error = &ignored;
    *error = 0;
    const std::string temporary = std::string(path) + ".tmp";
    errno = 0;
    const FileHandle file = g_Files.OpenForWrite(temporary.c_str(), 1);
    if (file == -1) {
        *error = errno ? errno : EMFILE; // without a reason of its own, every slot was taken
        return 0;
    }
    std::FILE* stream = g_Files.slots[file];
    // Cleared again so that an error left by the opening is not reported as the writer's.
    errno = 0;
    const int written = writer(file, context);
    // A full disk often shows only at the flush.
    const bool flushed = std::fflush(stream) == 0 && !std::ferror(stream);
    if (!written || !flushed)
        *error = errno ? errno : EIO;
    // Closed on success and failure alike, before the file is removed or renamed. The error code
    // set above decides which, so it must be nonzero for a failure even when errno is 0.
    g_Files.Close(file);
    if (*error) {
        std::remove(temporary.c_str());
        return 0;
    }
    if (std::rename(temporary.c_str(), path) != 0) {
        *error = errno ? errno : EIO;
        std::remove(temporary.c_str());
        return 0;
    }
    return 1;
}

int WriteProfileFile(int number, int (*writer)(std::int32_t file, void* context), void* context, std::string* why)
{
    g_Files.MakeDirectory("Save"); // one that cannot be made shows as the file that cannot be written in it
    const std::string path = ProfilePath(number);
    int error = 0;
    if (WriteFileSafely(path.c_str(), writer, context, &error))
        return 1;
    if (why)
        *why = path + ": " + SystemErrorText(error);
    return 0;
}

namespace {

std::string g_UnsavedReason;

} // namespace

void NoteUnsavedGame(const std::string& why) { g_UnsavedReason = why; }

std::string TakeUnsavedNotice()
{
    std::string why;
    // The swap empties the stored reason, so a second call returns an empty string.
    why.swap(g_UnsavedReason);
    return why;
}
