// A component's calls into other components go through its *Links.cpp. This reads the sources and finds,
// per component, what its other files name of the other components: their globals (g_ names declared extern
// in their headers) and their classes' static operations; and, for the engine, which sits under the game,
// the headers of the components above it that it includes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The folders whose globals are a component's own; platform/ is the machine layer under all of them and is
// checked like them.
const std::set<std::string> kComponents = {"engine", "audio", "game", "world", "actors", "interface"};
const std::set<std::string> kCheckedFolders = {"engine", "audio", "game", "world", "actors", "interface", "platform"};

// Named by everyone.
const std::set<std::string> kSharedGlobals = {
    // The renderer, with its mesh cache and the device's light slots that every draw sets.
    "g_Render", "g_MeshContainer", "g_LightManager",
    // The file manager and the game's one clock.
    "g_Files", "g_GameTimer",
    // The records the whole game shares: the player's car and stats, the taxi fare, the offered or running
    // race, and the current profile (its number and its player's name).
    "g_PlayerCar", "g_PlayerStats", "g_TaxiJob", "g_RaceInfo", "g_CurrentProfile", "g_PlayerName"};
// Every global these declare: the settings and key bindings, the input flags and the application's state,
// and the flags of the scene pass being drawn.
const std::set<std::string> kSharedHeaders = {"engine/Config.h", "engine/App.h", "engine/PassFlags.h"};
// The static operations of the services' classes.
const std::set<std::string> kSharedClasses = {"CD3DRender", "CMeshContainer", "CLightManager", "CFileManager",
                                              "CGameTimer"};
// Of the game root, what every draw, cull and body uses: its cameras (the current one, the shadow pass's) and
// its physics world.
const std::set<std::string> kSharedGameMembers = {"currentCamera", "cameras", "shadowFocus", "GetShadowTextureMatrix",
                                                  "dynamicsWorld", "vehicleRaycaster", "LeaveWorld", "ForgetPairs"};
// What the engine's files may include: the engine's and the platform's headers, and the clock's.
bool EngineMayInclude(const std::string& header)
{
    return header.rfind("engine/", 0) == 0 || header.rfind("platform/", 0) == 0 || header == "game/GameTimer.h";
}

struct FileAllowance {
    std::set<std::string> globals;
    std::set<std::string> includes;
};
// The application shell starts the audio, the menu and the game root, runs the game's frame and ends them.
const std::map<std::string, FileAllowance> kFileAllowances = {
    {"engine/App.cpp",
     {{"g_AudioManager", "g_Menu", "g_Game"}, {"audio/AudioManager.h", "game/Game.h", "interface/GameMenu.h"}}},
};

struct SourceFile {
    std::string path; // from the tree's root: "world/Sky.cpp"
    std::string text;
};

struct Finding {
    std::string file;
    int line = 0;
    std::string name; // "g_Sky.sunFactor", "CRouteGrid::FindPath", "#include \"world/Sky.h\""
    bool operator==(const Finding& o) const { return file == o.file && line == o.line && name == o.name; }
};

std::ostream& operator<<(std::ostream& out, const Finding& f)
{
    return out << f.file << ":" << f.line << ": " << f.name;
}

std::string FolderOf(const std::string& path) { return path.substr(0, path.find('/')); }
bool IsLinks(const std::string& path)
{
    return path.size() >= 9 && path.compare(path.size() - 9, 9, "Links.cpp") == 0;
}
bool IsHeader(const std::string& path) { return path.size() >= 2 && path.compare(path.size() - 2, 2, ".h") == 0; }

// Comments become blanks and, unless keepStrings, string and character literals become empty ones; newlines
// stay, so lines keep their numbers.
std::string Strip(const std::string& text, bool keepStrings)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const char c = text[i];
        if (c == '/' && i + 1 < n && text[i + 1] == '/') {
            while (i < n && text[i] != '\n')
                ++i;
        } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            i += 2;
            while (i < n && !(text[i] == '*' && i + 1 < n && text[i + 1] == '/')) {
                if (text[i] == '\n')
                    out += '\n';
                ++i;
            }
            i = std::min(i + 2, n);
            out += ' ';
        } else if (c == '"' || (c == '\'' && (i == 0 || !std::isalnum(static_cast<unsigned char>(text[i - 1]))))) {
            const std::size_t start = i++;
            while (i < n && text[i] != c && text[i] != '\n')
                i += text[i] == '\\' ? 2 : 1;
            i = std::min(i + 1, n);
            out += keepStrings ? text.substr(start, i - start) : std::string(2, c);
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

struct Token {
    std::string text;
    int line;
};

bool IsIdentifier(const Token& t)
{
    return !t.text.empty() && (std::isalpha(static_cast<unsigned char>(t.text[0])) || t.text[0] == '_');
}

// Identifiers, numbers, "::", "->" and single punctuation characters of stripped text.
std::vector<Token> Tokens(const std::string& text)
{
    std::vector<Token> out;
    int line = 1;
    std::size_t i = 0;
    const std::size_t n = text.size();
    const auto word = [&](std::size_t k) {
        return k < n && (std::isalnum(static_cast<unsigned char>(text[k])) || text[k] == '_');
    };
    while (i < n) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (word(i)) {
            const std::size_t start = i;
            while (word(i) || (i < n && text[i] == '.' && std::isdigit(static_cast<unsigned char>(text[start]))))
                ++i;
            out.push_back({text.substr(start, i - start), line});
        } else if ((c == ':' || c == '-') && i + 1 < n && text[i + 1] == (c == ':' ? ':' : '>')) {
            out.push_back({text.substr(i, 2), line});
            i += 2;
        } else {
            out.push_back({std::string(1, c), line});
            ++i;
        }
    }
    return out;
}

struct Declarations {
    std::map<std::string, std::string> globalHeader; // g_Sky -> world/Sky.h
    std::map<std::string, std::string> staticOwner;  // CRouteGrid::FindPath -> world
};

void CollectGlobals(const std::vector<Token>& t, const std::string& header, Declarations* out)
{
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i].text != "extern")
            continue;
        std::vector<std::string> names;
        std::size_t j = i + 1;
        bool variable = true;
        for (; j < t.size() && t[j].text != ";"; ++j) {
            if (t[j].text == "(" || t[j].text == "{")
                variable = false;
            if (t[j].text.rfind("g_", 0) == 0)
                names.push_back(t[j].text);
        }
        if (variable)
            for (const std::string& name : names)
                out->globalHeader.emplace(name, header);
        i = j;
    }
}

// The operations declared static directly in each class or struct body.
void CollectStatics(const std::vector<Token>& t, const std::string& component, Declarations* out)
{
    for (std::size_t i = 0; i + 1 < t.size(); ++i) {
        if ((t[i].text != "class" && t[i].text != "struct") || !IsIdentifier(t[i + 1]) ||
            (i > 0 && (t[i - 1].text == "enum" || t[i - 1].text == "friend")))
            continue;
        const std::string name = t[i + 1].text;
        std::size_t j = i + 2;
        while (j < t.size() && t[j].text != "{" && t[j].text != ";" && t[j].text != "(" && t[j].text != ")" &&
               t[j].text != "=")
            ++j;
        if (j >= t.size() || t[j].text != "{")
            continue;
        int depth = 0;
        for (std::size_t k = j; k < t.size(); ++k) {
            if (t[k].text == "{") {
                ++depth;
            } else if (t[k].text == "}") {
                if (--depth == 0)
                    break;
            } else if (depth == 1 && t[k].text == "static") {
                std::size_t m = k + 1;
                while (m < t.size() && t[m].text != "(" && t[m].text != ";" && t[m].text != "=" && t[m].text != "{")
                    ++m;
                if (m < t.size() && t[m].text == "(" && IsIdentifier(t[m - 1]))
                    out->staticOwner.emplace(name + "::" + t[m - 1].text, component);
            }
        }
    }
}

bool SharedGlobal(const Declarations& d, const std::string& name, const std::string& member)
{
    return kSharedGlobals.count(name) || kSharedHeaders.count(d.globalHeader.at(name)) ||
           (name == "g_Game" && kSharedGameMembers.count(member));
}

void FindLeaksIn(const SourceFile& file, const Declarations& d, std::vector<Finding>* out)
{
    const std::string component = FolderOf(file.path);
    const auto allowance = kFileAllowances.find(file.path);
    const auto allowed = [&](const std::set<std::string> FileAllowance::*set, const std::string& name) {
        return allowance != kFileAllowances.end() && (allowance->second.*set).count(name);
    };

    const std::vector<Token> t = Tokens(Strip(file.text, false));
    for (std::size_t i = 0; i < t.size(); ++i) {
        const auto global = d.globalHeader.find(t[i].text);
        if (global != d.globalHeader.end() && FolderOf(global->second) != component) {
            const bool hasMember = i + 2 < t.size() && (t[i + 1].text == "." || t[i + 1].text == "->") &&
                                   IsIdentifier(t[i + 2]);
            const std::string member = hasMember ? t[i + 2].text : "";
            if (!SharedGlobal(d, t[i].text, member) && !allowed(&FileAllowance::globals, t[i].text))
                out->push_back({file.path, t[i].line, t[i].text + (hasMember ? "." + member : "")});
        }
        if (i + 3 < t.size() && IsIdentifier(t[i]) && t[i + 1].text == "::" && t[i + 3].text == "(") {
            const auto op = d.staticOwner.find(t[i].text + "::" + t[i + 2].text);
            if (op != d.staticOwner.end() && op->second != component && !kSharedClasses.count(t[i].text))
                out->push_back({file.path, t[i].line, op->first});
        }
    }

    if (component != "engine")
        return;
    std::istringstream lines(Strip(file.text, true));
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        const std::size_t hash = line.find_first_not_of(" \t");
        if (hash == std::string::npos || line.compare(hash, 8, "#include") != 0)
            continue;
        const std::size_t open = line.find('"'), close = line.find('"', open + 1);
        if (open == std::string::npos || close == std::string::npos)
            continue;
        const std::string header = line.substr(open + 1, close - open - 1);
        if (kComponents.count(FolderOf(header)) && !EngineMayInclude(header) &&
            !allowed(&FileAllowance::includes, header))
            out->push_back({file.path, number, "#include \"" + header + "\""});
    }
}

Declarations Declare(const std::vector<SourceFile>& files)
{
    Declarations d;
    for (const SourceFile& f : files) {
        if (!IsHeader(f.path) || !kComponents.count(FolderOf(f.path)))
            continue;
        const std::vector<Token> t = Tokens(Strip(f.text, false));
        CollectGlobals(t, f.path, &d);
        CollectStatics(t, FolderOf(f.path), &d);
    }
    return d;
}

std::vector<Finding> FindLeaks(const std::vector<SourceFile>& files)
{
    const Declarations d = Declare(files);
    std::vector<Finding> out;
    for (const SourceFile& f : files)
        if (kCheckedFolders.count(FolderOf(f.path)) && !IsLinks(f.path))
            FindLeaksIn(f, d, &out);
    return out;
}

std::vector<SourceFile> ReadTree(const std::filesystem::path& root)
{
    std::vector<SourceFile> files;
    for (const std::string& folder : kCheckedFolders)
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp"))
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            files.push_back({std::filesystem::relative(entry.path(), root).generic_string(), text.str()});
        }
    return files;
}

// Per component, one line a name.
std::string Listing(const std::vector<Finding>& findings)
{
    std::vector<Finding> sorted = findings;
    std::sort(sorted.begin(), sorted.end(), [](const Finding& a, const Finding& b) {
        return a.file != b.file ? a.file < b.file : a.line < b.line;
    });
    std::map<std::string, std::vector<const Finding*>> byComponent;
    for (const Finding& f : sorted)
        byComponent[FolderOf(f.file)].push_back(&f);
    std::ostringstream out;
    for (const auto& [component, list] : byComponent) {
        out << component << ", not through its links:\n";
        for (const Finding* f : list)
            out << "  " << *f << "\n";
    }
    return out.str();
}

TEST(ComponentSeams, TheTreeCallsOtherComponentsOnlyThroughItsLinks)
{
    const std::vector<SourceFile> tree = ReadTree(CORVANTA_SOURCE_DIR);
    const std::vector<Finding> leaks = FindLeaks(tree);
    EXPECT_TRUE(leaks.empty()) << Listing(leaks);

    // The scan sees the tree's declarations, so an empty list is not an empty read.
    const Declarations d = Declare(tree);
    EXPECT_EQ(d.globalHeader.at("g_Sky"), "world/Sky.h");
    EXPECT_EQ(d.globalHeader.at("g_Shadows"), "engine/Config.h");
    EXPECT_EQ(d.staticOwner.at("CRouteGrid::FindPath"), "world");
}

// Headers the cases share: a world component with a global and a class of static operations, the game root,
// the shared player car and a settings header declaring over two lines.
const std::vector<SourceFile> kHeaders = {
    {"world/Sky.h", "class CSky { public: float sunFactor; D3DXCOLOR FogColor() const; };\nextern CSky g_Sky;\n"},
    {"world/RouteGrid.h", "class CRouteGrid {\npublic:\n    static int FindPath(int from, int to = 0);\n"
                          "    static constexpr int kCells = 4;\n    int Count() const;\n"
                          "    struct Cell { int Size() const; };\n};\n"
                          "int LaneCount(int x); // not a global\n"},
    {"game/Game.h", "class CGame { public: CWorldCamera* currentCamera; void SaveGame(); };\nextern CGame g_Game;\n"},
    {"actors/Vehicle.h", "class CVehicle;\nextern CVehicle* g_PlayerCar;\n"},
    {"engine/Config.h", "extern int g_Distance, g_Details,\n    g_Shadows;\n"},
};

struct LeakCase {
    const char* what;
    const char* path;
    const char* text;
    std::vector<Finding> found;
};

TEST(ComponentSeams, FindsWhatAFileNamesOfOtherComponents)
{
    const LeakCase cases[] = {
        {"a read of another component's global", "engine/LightManager.cpp",
         "void CLightManager::Update()\n{\n    const float c = g_Sky.sunFactor;\n}\n",
         {{"engine/LightManager.cpp", 3, "g_Sky.sunFactor"}}},
        {"a call, through a pointer too", "interface/HUD.cpp",
         "void F() { g_Sky.FogColor(); }\nvoid G() { (&g_Sky)->FogColor(); }\n",
         {{"interface/HUD.cpp", 1, "g_Sky.FogColor"}, {"interface/HUD.cpp", 2, "g_Sky"}}},
        {"the same in the component's links", "engine/LightManagerLinks.cpp",
         "float F() { return g_Sky.sunFactor; }\n", {}},
        {"a header's inline code", "actors/Car.h", "inline float Night() { return g_Sky.sunFactor; }\n",
         {{"actors/Car.h", 1, "g_Sky.sunFactor"}}},
        {"the component's own global", "world/Clouds.cpp", "float F() { return g_Sky.sunFactor; }\n", {}},
        {"comments and texts", "game/Game.cpp",
         "// g_Sky.sunFactor\n/* g_Sky\n   g_Sky */ const char* s = \"g_Sky.sunFactor\"; char q = '\"';\n"
         "int k = g_Sky2;\n",
         {}},
        {"the shared records and settings", "world/Water.cpp",
         "int F() { return g_PlayerCar != nullptr && g_Shadows; }\n", {}},
        {"the game root's camera, not its save", "world/Sky.cpp",
         "void F() { g_Game.currentCamera->Update(); g_Game.SaveGame(); }\n",
         {{"world/Sky.cpp", 1, "g_Game.SaveGame"}}},
        {"another component's static operation", "actors/Human.cpp",
         "int F() { return CRouteGrid::FindPath(1, 2) + CRouteGrid::kCells; }\n",
         {{"actors/Human.cpp", 1, "CRouteGrid::FindPath"}}},
        {"members, free functions and the component's own statics", "world/Nature.cpp",
         "int F(CRouteGrid& g) { return g.Count() + LaneCount(1) + CRouteGrid::FindPath(0); }\n", {}},
        {"the platform layer", "platform/gl/Device.cpp", "void F() { g_Game.SaveGame(); }\n",
         {{"platform/gl/Device.cpp", 1, "g_Game.SaveGame"}}},
        {"the shell starts the game, and only that", "engine/App.cpp",
         "#include \"game/Game.h\"\nint F() { g_Game.Init(); return g_Sky.sunFactor > 0; }\n",
         {{"engine/App.cpp", 2, "g_Sky.sunFactor"}}},
        {"the engine including a component above it", "engine/WorldCamera.cpp",
         "#include \"engine/Config.h\"\n#include \"game/GameTimer.h\"\n  #include \"game/Game.h\"\n"
         "#include <btBulletDynamicsCommon.h>\n// #include \"world/Sky.h\"\n",
         {{"engine/WorldCamera.cpp", 3, "#include \"game/Game.h\""}}},
        {"the others include what they use", "actors/Car.cpp", "#include \"world/Sky.h\"\n", {}},
    };
    for (const LeakCase& c : cases) {
        std::vector<SourceFile> files = kHeaders;
        files.push_back({c.path, c.text});
        EXPECT_EQ(FindLeaks(files), c.found) << c.what;
    }
}

} // namespace
