#include "engine/Config.h"

#include "engine/App.h"
#include "engine/DebugLog.h"
#include "platform/win32/Win32.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int g_VideoMode = kDesktopVideoMode, g_Distance = 600, g_Details = 1, g_Traffic = 2, g_Shadows = 3, g_Glow = 1,
    g_Blur = 1, g_Water = 2, g_Reflect = 1, g_Windowed = 0;
int g_Audio = 1, g_MasterVolume = 100, g_MusicVolume = 100, g_EffectsVolume = 100;
int g_FileManager = 1, g_BmpToJpg = 1, g_GameMenu = 1, g_DebugOut = 0, g_DebugLog = 0, g_EditorMode = 0;

int g_MaxDistance = 600, g_MaxDetails = 1, g_MaxTraffic = 2, g_MaxShadows = 3, g_MaxGlow = 1, g_MaxBlur = 1,
    g_MaxWater = 2, g_MaxReflect = 1;

const float g_CubeCameraFar = 100.0f;
const float g_CameraFar = 600.0f;
const float g_CameraNear = 0.2f;

KeyBinding g_KeyBindings[kKeyBindingCount] = {
    {&g_ActGas, VK_UP},          {&g_ActBrake, VK_DOWN},     {&g_ActTurnLeft, VK_LEFT},
    {&g_ActTurnRight, VK_RIGHT}, {&g_ActHandBrake, VK_SPACE}, {&g_ActSwitchView, 'C'},
    {&g_ActBackView, 'B'},       {&g_ActReturnToRoad, 'R'},  {&g_ActDriverInfo, 'I'},
    {&g_ActRacersRating, VK_TAB},
};

DiscVertex g_DiscVertices[kDiscVertexCount];

namespace {

constexpr int kDistanceStep = 200;

enum class Store { Plain, Distance, DebugOut, Binding };

struct Setting {
    const char* section;
    const char* key;
    const char* defaultValue;
    int* global;
    Store store;
};

const Setting kSettings[] = {
    {"Video", "Mode", "100", &g_VideoMode, Store::Plain},
    {"Video", "Distance", "2", &g_Distance, Store::Distance},
    {"Video", "Details", "1", &g_Details, Store::Plain},
    {"Video", "Traffic", "2", &g_Traffic, Store::Plain},
    {"Video", "Shadows", "3", &g_Shadows, Store::Plain},
    {"Video", "Glow", "1", &g_Glow, Store::Plain},
    {"Video", "Blur", "1", &g_Blur, Store::Plain},
    {"Video", "Water", "2", &g_Water, Store::Plain},
    {"Video", "Reflect", "1", &g_Reflect, Store::Plain},
    {"Video", "Windowed", "0", &g_Windowed, Store::Plain},
    {"Audio", "Audio", "1", &g_Audio, Store::Plain},
    {"Audio", "Master", "100", &g_MasterVolume, Store::Plain},
    {"Audio", "Music", "100", &g_MusicVolume, Store::Plain},
    {"Audio", "Effects", "100", &g_EffectsVolume, Store::Plain},
    {"Misc", "File manager", "1", &g_FileManager, Store::Plain},
    {"Misc", "BMP to JPG", "1", &g_BmpToJpg, Store::Plain},
    {"Misc", "Game menu", "1", &g_GameMenu, Store::Plain},
    {"Misc", "Debug out", "0", &g_DebugOut, Store::DebugOut},
    {"Misc", "Editor mode", "0", &g_EditorMode, Store::Plain},
    {"Controls", "Act01", "38", &g_KeyBindings[0].key, Store::Binding},
    {"Controls", "Act02", "40", &g_KeyBindings[1].key, Store::Binding},
    {"Controls", "Act03", "37", &g_KeyBindings[2].key, Store::Binding},
    {"Controls", "Act04", "39", &g_KeyBindings[3].key, Store::Binding},
};

// Path of Game.ini as SaveConfig and LoadConfig build it: the current directory and the name.
std::string ConfigPath(const char* fileName)
{
    char dir[256] = {};
    const DWORD n = GetCurrentDirectoryA(sizeof dir, dir);
    if (n == 0 || n >= sizeof dir)
        return fileName;
    return std::string(dir) + "/" + fileName;
}

std::string g_ConfigFile = "Game.ini";

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

bool g_SaveFailureLogged = false;
// What the last LoadConfig found wrong in the file, waiting for the log of this start.
std::vector<std::string> g_ConfigProblems;

void WriteInt(const char* section, const char* key, int value, const std::string& path)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    if (!WritePrivateProfileStringA(section, key, text, path.c_str()) && !g_SaveFailureLogged) {
        // The game goes on with the values it has; a read-only settings file is the player's choice.
        WriteDebugLogText("Cannot save the settings to %s: they hold for this run only", path.c_str());
        g_SaveFailureLogged = true;
    }
}

void BuildDiscVertices()
{
    g_DiscVertices[0] = {0.0f, 0.0f, 0.0f, 1.0f, 0u, 0.5f, 0.5f};
    for (int i = 0; i < kDiscVertexCount - 1; ++i) {
        const double a = i * 2.0 * M_PI / 15.0;
        const float x = static_cast<float>(std::cos(a));
        const float y = static_cast<float>(-std::sin(a));
        g_DiscVertices[1 + i] = {x, y, 0.0f, 1.0f, 0u, (x + 1.0f) * 0.5f, (y + 1.0f) * 0.5f};
    }
}

} // namespace

int ParseIntSaturating(const char* text)
{
    if (!text)
        return 0;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    if (end == text)
        return 0;
    if (v > INT_MAX || (errno == ERANGE && v > 0))
        return INT_MAX;
    if (v < INT_MIN || (errno == ERANGE && v < 0))
        return INT_MIN;
    return static_cast<int>(v);
}

int DistanceFromLevel(int level) { return level * kDistanceStep + kDistanceStep; }

int LevelFromDistance(int distance)
{
    // A distance below the first level has no level of its own: it is written as the nearest one.
    return distance < kDistanceStep ? 0 : (distance - kDistanceStep) / kDistanceStep;
}

int ParseKeyCode(const char* text)
{
    if (!text)
        return 0;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || errno == ERANGE)
        return 0;
    while (*end == ' ' || *end == '\t')
        ++end;
    return *end == '\0' && v >= kFirstKeyCode && v <= kLastKeyCode ? static_cast<int>(v) : 0;
}

void LoadConfig(const char* fileName)
{
    g_ConfigFile = fileName ? fileName : "Game.ini";
    g_SaveFailureLogged = false; // once a run: a run starts here
    g_ConfigProblems.clear();
    const std::string path = ConfigPath(g_ConfigFile.c_str());
    for (const Setting& s : kSettings) {
        char text[128] = {};
        GetPrivateProfileStringA(s.section, s.key, s.defaultValue, text, sizeof text, path.c_str());
        const int value = ParseIntSaturating(text);
        switch (s.store) {
        case Store::Plain: *s.global = value; break;
        case Store::Binding:
            // A value that names no key would leave the action on a key nobody can press.
            if (const int key = ParseKeyCode(text)) {
                *s.global = key;
            } else {
                *s.global = ParseKeyCode(s.defaultValue);
                g_ConfigProblems.push_back(std::string("[") + s.section + "] " + s.key + "=" + text +
                                           " is not a key code: the key stays " + s.defaultValue);
            }
            break;
        case Store::Distance:
            *s.global = DistanceFromLevel(Clamp(value, 0, LevelFromDistance(g_MaxDistance)));
            break;
        case Store::DebugOut:
            g_DebugOut = value;
            g_DebugLog = value;
            break;
        }
    }
    // The renderer resolves indices past its table; a negative one has no meaning and asks for the desktop.
    if (g_VideoMode < 0)
        g_VideoMode = kDesktopVideoMode;
    ClampSettings();
    BuildDiscVertices();
}

void LogConfigProblems()
{
    for (const std::string& line : g_ConfigProblems)
        WriteDebugLog(line.c_str());
    g_ConfigProblems.clear();
}

void SaveConfig()
{
    const std::string path = ConfigPath(g_ConfigFile.c_str());
    WriteInt("Video", "Mode", g_VideoMode, path);
    WriteInt("Video", "Distance", LevelFromDistance(g_Distance), path);
    WriteInt("Video", "Details", g_Details, path);
    WriteInt("Video", "Traffic", g_Traffic, path);
    WriteInt("Video", "Shadows", g_Shadows, path);
    WriteInt("Video", "Glow", g_Glow, path);
    WriteInt("Video", "Blur", g_Blur, path);
    WriteInt("Video", "Water", g_Water, path);
    WriteInt("Video", "Reflect", g_Reflect, path);
    WriteInt("Audio", "Master", g_MasterVolume, path);
    WriteInt("Audio", "Music", g_MusicVolume, path);
    WriteInt("Audio", "Effects", g_EffectsVolume, path);
}

void SetMaxSettings()
{
    g_Distance = g_MaxDistance;
    g_Details = g_MaxDetails;
    g_Traffic = g_MaxTraffic;
    g_Shadows = g_MaxShadows;
    g_Glow = g_MaxGlow;
    g_Blur = g_MaxBlur;
    g_Reflect = g_MaxReflect;
    g_Water = g_MaxWater;
    g_VideoMode = kDesktopVideoMode;
    g_MasterVolume = 100;
    g_MusicVolume = 100;
    g_EffectsVolume = 100;
    SaveConfig();
}

void ClampSettings()
{
    g_Distance = Clamp(g_Distance, 0, g_MaxDistance);
    g_Details = Clamp(g_Details, 0, g_MaxDetails);
    g_Traffic = Clamp(g_Traffic, 0, g_MaxTraffic);
    g_Shadows = Clamp(g_Shadows, 0, g_MaxShadows);
    g_Glow = Clamp(g_Glow, 0, g_MaxGlow);
    g_Blur = Clamp(g_Blur, 0, g_MaxBlur);
    g_Reflect = Clamp(g_Reflect, 0, g_MaxReflect);
    g_Water = Clamp(g_Water, 0, g_MaxWater);
    g_MasterVolume = Clamp(g_MasterVolume, 0, 100);
    g_MusicVolume = Clamp(g_MusicVolume, 0, 100);
    g_EffectsVolume = Clamp(g_EffectsVolume, 0, 100);
}

namespace {

// One rule for a start counter that cannot be read or kept: the start is not taken for a first one (every
// start would reset the settings), the settings stay as they are, and the log says why.
std::uint32_t UncountedStart(const char* what, std::uint32_t count)
{
    WriteDebugLogText("The start count %s: the settings stay as they are", what);
    return count != 0 ? count : 1;
}

} // namespace

std::uint32_t CountStarts()
{
    char keyName[300];
    std::snprintf(keyName, sizeof keyName, "Software\\Brimwell\\%s\\", g_AppName);
    HKEY key = nullptr;
    DWORD value = 0;
    bool unread = false;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyName, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        DWORD size = sizeof value;
        DWORD type = 0;
        if (RegQueryValueExA(key, "Started", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
                ERROR_SUCCESS ||
            type != REG_DWORD || size != sizeof value) {
            // Stored as a later start, so the starts after this one count on from it.
            unread = true;
            value = 1;
        } else if (value < UINT32_MAX) {
            ++value; // a count that has run to the top stays there rather than turn into a first start
        }
    } else {
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyName, 0, nullptr, REG_OPTION_VOLATILE, KEY_WRITE, nullptr, &key,
                            nullptr) != ERROR_SUCCESS)
            return UncountedStart("cannot be stored", 0);
        value = 0;
    }
    const bool stored =
        RegSetValueExA(key, "Started", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) ==
        ERROR_SUCCESS;
    RegCloseKey(key);
    if (unread)
        return UncountedStart(stored ? "cannot be read" : "cannot be read or stored", value);
    if (!stored)
        return UncountedStart("cannot be stored", value);
    return value;
}

namespace {

// A binding pressed since the last frame, and one whose release waits until that frame has seen the press.
bool g_BindingPressed[kKeyBindingCount];
bool g_BindingReleaseLater[kKeyBindingCount];

} // namespace

int OnBoundKeyDown(int key)
{
    if (!g_AppActive || BindingsMenuShown())
        return 0;
    for (int i = 0; i < kKeyBindingCount; ++i) {
        KeyBinding& b = g_KeyBindings[i];
        if (b.key == key) {
            if (*b.action == 0)
                *b.action = 1;
            g_BindingPressed[i] = true;
            g_BindingReleaseLater[i] = false;
            return 1;
        }
    }
    return 0;
}

int OnBoundKeyUp(int key)
{
    // A release counts whatever the menu or the window: the press it ends may have come before either changed,
    // and an action left on would go on driving with its key up.
    for (int i = 0; i < kKeyBindingCount; ++i) {
        KeyBinding& b = g_KeyBindings[i];
        if (b.key == key) {
            if (g_BindingPressed[i])
                g_BindingReleaseLater[i] = true; // a tap within one frame still counts for that frame
            else if (*b.action == 1)
                *b.action = 0;
            return 1;
        }
    }
    return 0;
}

void ClearBoundActions()
{
    for (int i = 0; i < kKeyBindingCount; ++i) {
        *g_KeyBindings[i].action = 0;
        g_BindingPressed[i] = g_BindingReleaseLater[i] = false;
    }
}

void ReleaseTappedBindings()
{
    for (int i = 0; i < kKeyBindingCount; ++i) {
        if (g_BindingReleaseLater[i] && *g_KeyBindings[i].action == 1)
            *g_KeyBindings[i].action = 0;
        g_BindingPressed[i] = g_BindingReleaseLater[i] = false;
    }
}
