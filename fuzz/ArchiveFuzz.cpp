// An archive's directory (.hdr) and data file (.pak): loaded as the game loads the World archive and the
// Objects archive, every entry opened, read to its end and read line by line.

#include "fuzz/FuzzSupport.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Setup();
    const std::vector<fuzz::Bytes> parts = fuzz::Split(data, size, 2);
    for (int kind : {kFileKindObjects, kFileKindWorld}) {
        const std::string base = kind == kFileKindObjects ? "Data/Objects" : "Data/World";
        fuzz::WriteFile(base + ".hdr", parts[0].data(), parts[0].size());
        fuzz::WriteFile(base + ".pak", parts[1].data(), parts[1].size());
        CFileManager files;
        std::uint32_t count = 0;
        ArchiveEntry* entries = files.LoadArchive(kind, &count, kind == kFileKindObjects ? 1 : 0);
        if (!entries)
            continue;
        const int a = kind == kFileKindObjects ? 0 : 1;
        files.directories[a] = entries;
        files.counts[a] = count;
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint32_t entrySize = 0;
            const FileHandle h = files.Open(entries[i].name, kind, &entrySize);
            if (h == -1)
                continue;
            char line[64];
            while (files.GetLine(line, sizeof line, h))
                ;
            if (kind != kFileKindObjects) {
                std::uint8_t buffer[256];
                while (files.Read(buffer, 1, sizeof buffer, h) > 0)
                    ;
            }
            files.Close(h);
        }
        files.Shutdown();
    }
    return 0;
}
