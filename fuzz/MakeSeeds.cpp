// Writes the fuzzers' seed corpus from a generated game folder: for every target a few of the sample data's
// own files (the smallest of their kind), in the layout that target reads, and profiles the game saves
// over that data.
//   corvanta_fuzz_seeds GAME_DIR OUT_DIR

#include "actors/Vehicle.h"
#include "engine/Config.h"
#include "engine/FileManager.h"
#include "fuzz/FuzzSupport.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "game/PlayerStats.h"
#include "game/Profile.h"
#include "tests/TestSupport.h"
#include "tools/writers/ArchiveWriter.h"
#include "tools/writers/HumanModelWriter.h"
#include "world/Landscape.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fuzz::Bytes;

// Builds the corpus in two passes. The first mounts the game folder, copies its archives into
// memory as name and bytes, picks entries by name and size, and hands them to the corpus writer,
// which numbers the files per target. The second unmounts it, starts a game in a scratch folder
// over the same data, saves it twice and turns the saves into profile seeds. Where a target
// expects a selector byte or length-prefixed parts, the seed is put in that form first, so the two
// sides have to change together.
struct Entry {
    std::string name;
    Bytes bytes;
};

// Every entry of one archive of the mounted game folder.
std::vector<Entry> Entries(int kind)
{
    // Position of the archive in the file manager's tables: objects 0, world 1, textures 2, and
    // whatever else is passed, here sound, 3.
    const int a = kind == kFileKindObjects ? 0 : kind == kFileKindWorld ? 1 : kind == kFileKindTextures ? 2 : 3;
    std::vector<Entry> out;
    for (std::uint32_t i = 0; i < g_Files.counts[a]; ++i) {
        const ArchiveEntry& e = g_Files.directories[a][i];
        Entry entry{e.name, {}};
        if (kind == kFileKindObjects) {
            // Object entries are taken from memory through their data pointer. One without data is
            // still listed, with empty bytes, and Smallest later passes over it.
            if (e.data)
                entry.bytes.assign(e.data, e.data + e.size);
        } else {
            const FileHandle h = g_Files.Open(e.name, kind);
            if (h == -1)
                continue;
            // Sized from the directory for the read, then cut to the count Read returned, so a
            // short read leaves no tail of zeros in the seed.
            entry.bytes.resize(e.size);
            entry.bytes.resize(g_Files.Read(entry.bytes.data(), 1, e.size, h));
            g_Files.Close(h);
        }
        out.push_back(std::move(entry));
    }
    return out;
}

bool EndsWith(const std::string& s, const std::string& end)
{
    // The length test has to come first: with a shorter s the unsigned subtraction would wrap and
    // compare would throw.
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The n smallest entries whose names pass the test.
std::vector<const Entry*> Smallest(const std::vector<Entry>& entries, const std::function<bool(const std::string&)>& want,
                                   std::size_t n)
{
    // The result points into the caller's vector, which must outlive it and stay unchanged.
    std::vector<const Entry*> out;
    for (const Entry& e : entries)
        if (want(e.name) && !e.bytes.empty())
            out.push_back(&e);
    // Stable, so entries of equal size keep their archive order and the same data gives the same
    // choice.
    std::stable_sort(out.begin(), out.end(), [](const Entry* a, const Entry* b) { return a->bytes.size() < b->bytes.size(); });
    if (out.size() > n)
        out.resize(n);
    return out;
}

class Corpus {
public:
    explicit Corpus(fs::path root) : root_(std::move(root)) {}
    void Add(const std::string& target, const Bytes& bytes)
    {
        const fs::path folder = root_ / target;
        fs::create_directories(folder);
        char name[32];
        // A target's count starts at zero, giving seed000, seed001 and so on. A second run into
        // the same folder overwrites these names but does not remove other files there.
        std::snprintf(name, sizeof name, "seed%03d", count_[target]++);
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // The selector byte a target reads first, then the file.
    void Add(const std::string& target, std::uint8_t selector, const Bytes& bytes, std::size_t keep = 1 << 16)
    {
        // The limit applies to the file without its selector: a keep of 4096 gives a seed of at
        // most 4097 bytes.
        Bytes b{selector};
        b.insert(b.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(keep, bytes.size())));
        Add(target, b);
    }

private:
    fs::path root_;
    std::map<std::string, int> count_;
};

Bytes ReadBytes(const fs::path& path)
{
    // A file that cannot be opened yields empty bytes, not an error.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Profiles as the game saves them: a new game saved at once, and again with a dented, upgraded car and
// some play behind it. Played in a scratch folder over the game folder's data.
std::vector<Bytes> SavedProfiles(const fs::path& game)
{
    std::vector<Bytes> saves;
    const ScopedTempDir scratch;
    // The data is linked by path from the scratch folder, so the game path has to be absolute.
    if (fuzz::MountGameData(game.string())) {
        ScopedNullRenderer renderer;
        g_GameMenu = 0;
        g_EditorMode = 0;
        g_DebugLog = 0;
        if (g_Game.InitPhysics() == 1 && g_Landscape.Init() == 1) {
            g_Game.InitCameras();
            g_GameTimer.frameTime = g_GameTimer.realFrameTime = 1.0f / 60.0f;
            g_GameTimer.gameClock = g_GameTimer.realClock = 90000.0;
            g_Game.NewGame();
            g_CurrentProfile = 0;
            std::snprintf(g_PlayerName, sizeof g_PlayerName, "Seed");
            if (g_PlayerCar) {
                g_Game.SaveGame();
                // Both saves are read from the same path, so this one must be fetched before the
                // second SaveGame.
                saves.push_back(ReadBytes(ProfilePath(1)));
                g_PlayerCar->AddRandomDamage(4, 0.5f);
                g_PlayerCar->upgradeLevels[0] = 2;
                g_PlayerStats.money = 4321;
                g_PlayerStats.playTime = 600.0f;
                g_PlayerStats.racesWon = 2;
                g_Game.SaveGame();
                saves.push_back(ReadBytes(ProfilePath(1)));
            }
            g_Game.UnloadWorld();
        }
        // Reached after a failed physics or landscape start too, when UnloadWorld was skipped. The
        // null renderer is declared in the enclosing block and so outlives these releases.
        g_Landscape.Release();
        g_Game.ReleasePhysics();
        g_Game.currentCamera = nullptr;
        g_CurrentProfile = -1;
    }
    g_Files.Shutdown();
    return saves;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s GAME_DIR OUT_DIR\n", argv[0]);
        return 2;
    }
    // Both paths are made absolute before the current folder changes; a relative one would
    // afterwards resolve inside the game folder.
    const fs::path out = fs::absolute(argv[2]);
    const fs::path game = fs::absolute(argv[1]);
    fs::current_path(argv[1]);
    g_FileManager = 1;
    g_Files.Init();
    const std::vector<Entry> objects = Entries(kFileKindObjects), world = Entries(kFileKindWorld),
                             textures = Entries(kFileKindTextures), sounds = Entries(kFileKindSound);
    // Sounds are not required: without them the run goes on and only the wave seeds are missing.
    if (objects.empty() || world.empty() || textures.empty()) {
        std::fprintf(stderr, "%s: no sample data archives\n", argv[1]);
        return 1;
    }
    Corpus corpus(out);

    // A small archive of three sample files.
    {
        // Join puts the header's length in front, as Split expects: a header of 300 bytes starts
        // the seed with 2C 01 00 00, and the data follows with no length.
        std::vector<datagen::ArchiveFile> files;
        for (const Entry* e : Smallest(world, [](const std::string&) { return true; }, 3))
            files.push_back({e->name, e->bytes});
        datagen::ArchiveImage image;
        std::string error;
        if (datagen::PackArchive(files, false, &image, &error))
            corpus.Add("ArchiveFuzz", fuzz::Join({image.header, image.data}));
    }
    for (const Entry* e : Smallest(world, [](const std::string& n) { return EndsWith(n, ".msh"); }, 6)) {
        corpus.Add("MeshFuzz", 0, e->bytes);
        corpus.Add("MeshFuzz", 0x17, e->bytes);
    }
    for (const char* ext : {".dds", ".bmp", ".jpg"})
        for (const Entry* e : Smallest(textures, [&](const std::string& n) { return EndsWith(n, ext); }, 3))
            corpus.Add("TextureFuzz", e->bytes);
    {
        const Entry* list = nullptr;
        const Entry* mask = nullptr;
        for (const Entry& e : world) {
            if (e.name == "Data/Interface/Fonts/Arial.18/Main.dat")
                list = &e;
            if (e.name == "Data/Interface/Fonts/Arial.18/Mask.dat")
                mask = &e;
        }
        // The list and the mask belong together, so if either is absent no font seed is written.
        if (list && mask)
            corpus.Add("FontFuzz", fuzz::Join({list->bytes, mask->bytes}));
    }
    {
        // Read from the current folder, which is now the game folder. If the file is missing, the
        // seed is still written, with no bytes.
        std::ifstream ini("Game.ini", std::ios::binary);
        corpus.Add("IniFuzz", Bytes(std::istreambuf_iterator<char>(ini), {}));
    }
    for (const Entry& e : world)
        if (e.name.find("RenderTechniques_") != std::string::npos)
            corpus.Add("TechniqueFuzz", e.bytes);
    for (const Entry* e : Smallest(objects, [](const std::string& n) { return n.find("Data/Static/") == 0; }, 8))
        corpus.Add("DescriptionFuzz", e->bytes);
    // Scene objects: every prop with its parts and the race boards, and the smallest of the rest.
    for (const Entry& e : objects) {
        const std::string text(e.bytes.begin(), e.bytes.end());
        if (e.name.find("Data/Static/") == 0 &&
            (text.find("Parts:") != std::string::npos || e.name.find("InfoScreen") != std::string::npos))
            corpus.Add("SceneObjectFuzz", e.bytes);
    }
    // Chosen by size alone, so an object already added above can appear again under another
    // number.
    for (const Entry* e : Smallest(objects, [](const std::string& n) { return n.find("Data/Static/") == 0; }, 4))
        corpus.Add("SceneObjectFuzz", e->bytes);

    // The landscape target's selector: which file the rest stands for. The whole-grid maps are cut short.
    const struct {
        std::uint8_t selector;
        const char* end;
        std::size_t keep;
    } landscape[] = {
        {0, "Landscape/LandscapeData.obj", 1 << 16}, {1, "Landscape/AltitudeMap.dat", 4096},
        {2, "Landscape/StaticObjectsPlaceMap.dat", 4096}, {3, "Landscape/PlaceColor.dat", 4096},
        {4, "/Roads.msh", 1 << 16}, {5, "/StaticObjects.obj", 1 << 16},
        {6, "/MeshShape.dat", 1 << 16}, {7, "Landscape/GlobalRoute.dat", 4096},
    };
    // Both archives are searched and give up to two files each, so a row yields at most four
    // seeds. Selector 7 reaches the target's default case, and one road mesh under selector 4
    // serves as all three sector meshes there.
    for (const auto& l : landscape) {
        const std::string end = l.end;
        for (const std::vector<Entry>* archive : {&world, &objects})
            for (const Entry* e : Smallest(*archive, [&](const std::string& n) { return EndsWith(n, end); }, 2))
                corpus.Add("LandscapeFuzz", l.selector, e->bytes, l.keep);
    }
    for (const Entry& e : objects)
        if (e.name == "Data/Vehicles/02/Main.obj")
            corpus.Add("VehicleFuzz", 1, e.bytes);
    for (const Entry& e : world)
        if (e.name == "Data/Vehicles/02/MainExtra.dat")
            corpus.Add("VehicleFuzz", 0, e.bytes);

    for (const Entry& e : objects)
        if (e.name.find("Data/Humans/") == 0 && EndsWith(e.name, "/Main.obj"))
            corpus.Add("HumanFuzz", 0, e.bytes);
    // The figures with their first frames only: the whole thirty are a megabyte each.
    for (int sex : {0, 1}) {
        datagen::HumanModel figure = datagen::BuildHumanModel(sex);
        for (datagen::MeshGroup& group : figure.mesh.groups)
            if (group.parts.size() > 3)
                group.parts.resize(3);
        Bytes bytes;
        std::string error;
        // The mesh's own size is passed as the limit, because the default of 65536 bytes could cut
        // the figure short.
        if (datagen::WriteMesh(figure.mesh, &bytes, &error))
            corpus.Add("HumanFuzz", 1, bytes, bytes.size());
    }

    for (const Entry& e : objects)
        if (e.name == "Data/Misc/RacersName.obj")
            corpus.Add("HudFuzz", 0, e.bytes);
    // The odd selector sends these 256 zero bytes to TakeHistory instead of the name file.
    corpus.Add("HudFuzz", 1, Bytes(256, 0));
    for (const Entry* e : Smallest(sounds, [](const std::string& n) { return EndsWith(n, ".wav"); }, 4))
        corpus.Add("SoundFuzz", 0, e->bytes);
    for (const Entry& e : objects)
        if (EndsWith(e.name, "AmbientData.obj"))
            corpus.Add("SoundFuzz", 1, e.bytes);

    // The entries are copies, so the archives can go before SavedProfiles mounts them again from
    // its scratch folder.
    g_Files.Shutdown();

    const std::vector<Bytes> saves = SavedProfiles(game);
    // The seeds written so far stay on disk, but the exit code reports the corpus as incomplete.
    if (saves.empty()) {
        std::fprintf(stderr, "%s: no profile could be saved for the profile seeds\n", argv[1]);
        return 1;
    }
    for (const Bytes& save : saves)
        corpus.Add("ProfileFuzz", save);
    // The list: a new profile's header, a saved game, a header cut short, a gap, a name without its zero.
    Bytes fresh(kProfileHeaderSize, 0);
    std::memcpy(fresh.data(), "Fresh", 5);
    fresh[16] = 1;
    // With only bytes 16 to 19 cleared, the first sixteen hold no terminating zero.
    Bytes unterminated(kProfileHeaderSize, 'N');
    std::memset(unterminated.data() + 16, 0, 4);
    // Slot 3 is never assigned and stays empty; Join writes an empty part before the last as a
    // zero length, so later slots keep their positions.
    std::vector<Bytes> list(kProfileSlotCount);
    list[0] = fresh;
    list[1].assign(saves.back().begin(), saves.back().begin() + 600); // a saved game's head
    list[2] = Bytes{'A', 'b', 0};
    list[4] = unterminated;
    corpus.Add("ProfileListFuzz", fuzz::Join(list));
    list.assign(kProfileSlotCount, fresh);
    corpus.Add("ProfileListFuzz", fuzz::Join(list));
    return 0;
}
