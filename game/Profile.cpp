#include "game/Profile.h"

#include "engine/FileManager.h"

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
    if (!name || std::strlen(name) != 13 || std::strncmp(name, "Profile", 7) != 0 || std::strcmp(name + 9, ".sav") != 0)
        return 0;
    if (name[7] < '0' || name[7] > '9' || name[8] < '0' || name[8] > '9')
        return 0;
    const int number = (name[7] - '0') * 10 + (name[8] - '0');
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
    std::memset(header, 0, sizeof *header);
    const FileHandle file = g_Files.Open(path, kFileKindBinary);
    if (file == -1)
        return 0;
    const std::size_t got = g_Files.Read(header, 1, sizeof *header, file);
    g_Files.Close(file);
    header->playerName[sizeof header->playerName - 1] = 0; // a name of 16 bytes without its zero is cut to 15
    return got == sizeof *header ? 1 : 0;
}

int WriteFileSafely(const char* path, int (*writer)(std::int32_t file, void* context), void* context)
{
    const std::string temporary = std::string(path) + ".tmp";
    const FileHandle file = g_Files.OpenForWrite(temporary.c_str(), 1);
    if (file == -1)
        return 0;
    std::FILE* stream = g_Files.slots[file];
    const int written = writer(file, context);
    const bool flushed = std::fflush(stream) == 0 && !std::ferror(stream);
    g_Files.Close(file);
    if (!written || !flushed || std::rename(temporary.c_str(), path) != 0) {
        std::remove(temporary.c_str());
        return 0;
    }
    return 1;
}
