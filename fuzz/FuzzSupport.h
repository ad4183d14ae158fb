#pragma once
// What every fuzz target shares: a private working directory with the file manager reading loose files,
// the renderer on a null device and the physics world, made once per process; and the fuzzer's bytes
// written where a reader opens them or cut into the several files one reader takes.

#include "engine/Config.h"
#include "engine/FileManager.h"
#include "engine/MeshContainer.h"
#include "game/Game.h"
#include "platform/Backend.h"
#include "tests/RendererSupport.h"
#include "tests/TestSupport.h"
#include "tools/writers/LandscapeWriter.h"
#include "world/LandscapeData.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fuzz {

using Bytes = std::vector<std::uint8_t>;

class World {
public:
    World()
    {
        // Headless and silent: a refused file's message box would otherwise fork the process twice
        // (SDL's dialog helpers), which costs more than reading the input.
        SetVideoBackendForTesting(VideoBackend::Null);
        SetAudioBackendForTesting(AudioBackend::Null);
        g_FileManager = 0; // loose files: each input is written straight to its place
        g_DebugLog = 0;
        g_Files.Init();
        renderer_ = new ScopedNullRenderer();
        g_Game.InitPhysics();
    }

private:
    ScopedTempDir folder_; // removed as the process ends
    ScopedNullRenderer* renderer_ = nullptr; // lives as long as the process
};

// Made on the first call, kept to the end of the process. Each call also starts the random sequence afresh,
// so an input draws the same numbers whether it runs alone or after others.
inline void Setup()
{
    static World world;
    std::srand(1);
}

// The current folder as a game folder over a built game's data archives (for the readers that run inside
// the game's world); the archives are mounted in place of loose files.
inline bool MountGameData(const std::string& gameFolder)
{
    std::error_code ec;
    std::filesystem::create_directory_symlink(std::filesystem::path(gameFolder) / "Data", "Data", ec);
    g_Files.Shutdown();
    g_FileManager = 1;
    g_Files.Init();
    return !ec;
}

// Setup, then the current folder holds the fuzz build's own sample data, mounted once.
inline void SetupWithGameData()
{
    Setup();
    static const bool mounted = MountGameData(std::string(CORVANTA_BUILD_DIR) + "/game");
    (void)mounted;
}

// Setup, then the current folder holds a small city as loose files over the fuzz build's sample data: its
// landscape cut to one sector, the start street's, so that making the world takes milliseconds instead of
// the whole city's half a second. Whatever else the game reads is the sample data's own. A city that cannot
// be made stops the run: a target would fuzz an empty world without a word.
inline void SetupWithSmallCity()
{
    Setup();
    static const bool made = [] {
        namespace fs = std::filesystem;
        constexpr const char* kStartSector = "11_16";
        const fs::path data = fs::path(CORVANTA_BUILD_DIR) / "game" / "Data";
        const fs::path landscape = data / "Landscape";
        std::error_code ec;
        fs::create_directories(kLandscapeFolder, ec);
        for (const fs::directory_entry& e : fs::directory_iterator(data, ec))
            if (e.path().filename() != "Landscape")
                fs::create_symlink(e.path(), fs::path("Data") / e.path().filename(), ec);
        for (const fs::directory_entry& e : fs::directory_iterator(landscape, ec))
            if (!e.is_directory() || e.path().filename() == "Surfaces")
                fs::create_symlink(e.path(), fs::path(kLandscapeFolder) / e.path().filename(), ec);
        LandscapeGrid city;
        if (ReadLandscapeData(kLandscapeFolder, &city) != LandscapeFile::Ok)
            return false;
        char sector[64];
        MakeSectorFolder(sector, sizeof sector, kLandscapeFolder, 0, 0);
        fs::create_symlink(landscape / kStartSector, sector, ec);
        datagen::LandscapeDataValues small;
        small.cellsPerSide = small.cellsPerSector = city.cellsPerSector;
        small.sectorsPerSide = 1;
        small.cellSize = city.cellSize;
        small.maxHeight = city.maxHeight;
        const fs::path description = fs::path(kLandscapeFolder) / "LandscapeData.obj";
        fs::remove(description, ec);
        std::ofstream(description, std::ios::binary) << datagen::LandscapeDataText(small);
        LandscapeGrid cut;
        return ReadLandscapeData(kLandscapeFolder, &cut) == LandscapeFile::Ok && cut.sectorsPerSide == 1 &&
               fs::exists(fs::path(sector) / "StaticObjects.obj");
    }();
    if (!made) {
        std::fprintf(stderr, "no small city could be made over %s/game\n", CORVANTA_BUILD_DIR);
        std::abort();
    }
}

// The mesh cache as an input found it: the records the input added (what its objects left, such as the empty
// record a file that failed to load stays cached as) are given back after it, so that every input meets the
// cache the one before it met and a crash found reproduces from its input alone.
class MeshCacheMark {
public:
    MeshCacheMark()
    {
        for (const MeshRecord* r = g_MeshContainer.head; r; r = r->next)
            ids_.push_back(r->id);
    }
    ~MeshCacheMark()
    {
        std::vector<MeshRecord*> added;
        for (MeshRecord* r = g_MeshContainer.head; r; r = r->next)
            if (std::find(ids_.begin(), ids_.end(), r->id) == ids_.end())
                added.push_back(r);
        for (MeshRecord* r : added) {
            const std::int32_t id = r->id;
            while (Cached(r, id) && r->references > 0)
                g_MeshContainer.ReleaseMesh(r);
        }
    }
    MeshCacheMark(const MeshCacheMark&) = delete;
    MeshCacheMark& operator=(const MeshCacheMark&) = delete;

private:
    static bool Cached(const MeshRecord* record, std::int32_t id)
    {
        for (const MeshRecord* r = g_MeshContainer.head; r; r = r->next)
            if (r == record && r->id == id)
                return true;
        return false;
    }
    std::vector<std::int32_t> ids_;
};

inline void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    const std::filesystem::path p(path);
    if (p.has_parent_path())
        std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                               static_cast<std::streamsize>(size));
}

// The input as parts: each part but the last starts with its length as a little-endian 32-bit number
// (cut to what is left). Fewer parts than asked for come back empty.
inline std::vector<Bytes> Split(const std::uint8_t* data, std::size_t size, int parts)
{
    std::vector<Bytes> out(static_cast<std::size_t>(parts));
    std::size_t at = 0;
    for (int i = 0; i < parts; ++i) {
        std::size_t length = size - at;
        if (i + 1 < parts) {
            if (size - at < 4)
                break;
            std::uint32_t n;
            std::memcpy(&n, data + at, 4);
            at += 4;
            length = std::min<std::size_t>(n, size - at);
        }
        out[static_cast<std::size_t>(i)].assign(data + at, data + at + length);
        at += length;
    }
    return out;
}

// The parts in Split's layout, for the seed writer.
inline Bytes Join(const std::vector<Bytes>& parts)
{
    Bytes out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i + 1 < parts.size()) {
            const auto n = static_cast<std::uint32_t>(parts[i].size());
            const auto* p = reinterpret_cast<const std::uint8_t*>(&n);
            out.insert(out.end(), p, p + 4);
        }
        out.insert(out.end(), parts[i].begin(), parts[i].end());
    }
    return out;
}

} // namespace fuzz
