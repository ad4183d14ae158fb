#pragma once
// Game.ini settings, their bounds, the key bindings and the start counter.

#include <cstdint>

// [Video]
extern int g_VideoMode, g_Distance, g_Details, g_Traffic, g_Shadows, g_Glow, g_Blur, g_Water, g_Reflect,
    g_Windowed;
// [Audio]
extern int g_Audio, g_MasterVolume, g_MusicVolume, g_EffectsVolume;
// [Misc]
extern int g_FileManager, g_BmpToJpg, g_GameMenu, g_DebugOut, g_DebugLog, g_EditorMode;

// Upper bounds of the quality settings; the renderer lowers some to what the device supports.
extern int g_MaxDistance, g_MaxDetails, g_MaxTraffic, g_MaxShadows, g_MaxGlow, g_MaxBlur, g_MaxWater,
    g_MaxReflect;

extern const float g_CubeCameraFar;
extern const float g_CameraFar;
extern const float g_CameraNear;

// Video mode value meaning "the desktop size" (and anything above it).
constexpr int kDesktopVideoMode = 100;

struct KeyBinding {
    int* action;
    int key; // virtual-key code
};
constexpr int kKeyBindingCount = 10;
extern KeyBinding g_KeyBindings[kKeyBindingCount];

// Pre-transformed vertex of the 2D disc template.
struct DiscVertex {
    float x, y, z, rhw;
    std::uint32_t color;
    float u, v;
};
constexpr int kDiscVertexCount = 17;
extern DiscVertex g_DiscVertices[kDiscVertexCount];

// Reads every setting; a [Controls] value that is not a key code keeps that binding's default, and the
// complaint waits for LogConfigProblems.
void LoadConfig(const char* fileName);
// Logs what the last LoadConfig found wrong, once; the shell calls it after emptying the log of this start.
void LogConfigProblems();
void SaveConfig();
void SetMaxSettings();
void ClampSettings();
// The start counter after this start: 0 on a first start (the settings are then reset). A counter that cannot
// be read or stored never gives 0: the settings stay, and the log says so.
std::uint32_t CountStarts();
int OnBoundKeyDown(int key);
// Whether the menu is up: it takes the keys then (engine/ConfigLinks.cpp).
int BindingsMenuShown();
// A release that comes before any frame has seen its press waits for the end of that frame.
int OnBoundKeyUp(int key);
// After a frame: the releases that waited for it.
void ReleaseTappedBindings();
// Every action off, with no press or release waiting: whatever was held belonged to the screen or the window
// state that just ended.
void ClearBoundActions();

// "Distance" levels 0..2 and the view distance in metres they stand for.
int DistanceFromLevel(int level);
int LevelFromDistance(int distance);
// atoi that saturates instead of overflowing.
int ParseIntSaturating(const char* text);
// Virtual-key codes run from 1 to 254.
constexpr int kFirstKeyCode = 0x01;
constexpr int kLastKeyCode = 0xFE;
// The key code a whole decimal text names (blanks may follow), or 0 when it names none.
int ParseKeyCode(const char* text);
