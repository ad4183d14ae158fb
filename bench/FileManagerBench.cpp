// Load-time costs of the archive file system: name lookups in a full Objects directory and line reads.

#include "engine/Config.h"
#include "engine/FileManager.h"
#include "tests/TestSupport.h"
#include "tools/writers/DataDirectoryWriter.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// The members are constructed before the constructor body runs, so the temporary directory exists
// before the archive is written, and files is destroyed before it. Init must follow PackArchives
// to find the finished archive.
struct FullObjectsArchive {
    FullObjectsArchive()
    {
        datagen::DataDirectoryWriter out("");
        std::string text;
        for (int i = 0; i < 40; ++i)
            text += "GTYPE_STATIC\r\n0.5 1.25 -3.0\r\nData/Meshes/Part" + std::to_string(i) + ".x\r\n";
        // Fills the directory up to kMaxObjectsEntries, each entry holding the same 120 lines.
        for (std::uint32_t i = 0; i < kMaxObjectsEntries; ++i)
            out.AddText(datagen::Archive::Objects, "Data/Objects/" + std::to_string(i) + "/Main.obj", text);
        out.PackArchives();
        g_FileManager = 1;
        files.Init();
    }
    ScopedTempDir dir;
    CFileManager files;
};

void BM_OpenLastObjectsEntry(benchmark::State& state)
{
    FullObjectsArchive archive;
    // Indices start at 0, so this is the last name added.
    const std::string name = "Data/Objects/" + std::to_string(kMaxObjectsEntries - 1) + "/Main.obj";
    for (auto _ : state)
        benchmark::DoNotOptimize(archive.files.Open(name.c_str(), kFileKindObjects));
}
BENCHMARK(BM_OpenLastObjectsEntry);

void BM_GetLineWholeEntry(benchmark::State& state)
{
    FullObjectsArchive archive;
    const FileHandle h = archive.files.Open("Data/Objects/0/Main.obj", kFileKindObjects);
    char line[256];
    for (auto _ : state) {
        // One handle serves every iteration, so the measurement relies on Close putting the entry
        // back at its first line for the next pass.
        while (archive.files.GetLine(line, sizeof line, h))
            benchmark::DoNotOptimize(line);
        archive.files.Close(h);
    }
}
BENCHMARK(BM_GetLineWholeEntry);

} // namespace
