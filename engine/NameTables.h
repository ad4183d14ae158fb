#pragma once
// The upper-case names of the description files as numeric codes, and the string helpers they rest on.

#include <cstdint>

// Object class codes (GCLASS); 0 is none.
constexpr std::int32_t GCLASS_LANDSCAPE = 1;
constexpr std::int32_t GCLASS_STATIC = 2;
constexpr std::int32_t GCLASS_VEHICLE = 4;
constexpr std::int32_t GCLASS_HUMAN = 8;
constexpr std::int32_t GCLASS_EFFECT = 16;

// Object type codes (GTYPE): bits, so passes and queries select by masks; 0 is none.
constexpr std::int32_t GTYPE_STATIC = 16;
constexpr std::int32_t GTYPE_STONE = 32;
constexpr std::int32_t GTYPE_TREE = 64;
constexpr std::int32_t GTYPE_BRIDGE = 128;
constexpr std::int32_t GTYPE_BUILDING = 256;
constexpr std::int32_t GTYPE_DECORS = 512;
constexpr std::int32_t GTYPE_LAMPPOST = 1024;
constexpr std::int32_t GTYPE_VEHICLE = 2048;
constexpr std::int32_t GTYPE_WHEEL = 4096;
constexpr std::int32_t GTYPE_HUMAN = 8192;
constexpr std::int32_t GTYPE_EFFECT = 0x10000000;

// Effect section codes (GEFFECT); GEFFECT_NONE is no section.
constexpr std::int32_t GEFFECT_NONE = 1000;
constexpr std::int32_t GEFFECT_CHROME = 1010;
constexpr std::int32_t GEFFECT_RGLASS = 1011;
constexpr std::int32_t GEFFECT_LIGHTMAPS = 1020;
constexpr std::int32_t GEFFECT_SELFILLUM = 1021;
constexpr std::int32_t GEFFECT_LIGHTS = 1040;
constexpr std::int32_t GEFFECT_DIRECTLIGHTS = 1041;
constexpr std::int32_t GEFFECT_SPOTS = 1050;
constexpr std::int32_t GEFFECT_FLAME = 1060;
constexpr std::int32_t GEFFECT_SHADOW = 1070;

// Pedestrian actions; 0 is idle.
constexpr std::int32_t ACTION_IDLE = 0;
constexpr std::int32_t ACTION_WALK = 1;
constexpr std::int32_t ACTION_RUN = 2;
constexpr std::int32_t ACTION_APPLAUD1 = 3;
constexpr std::int32_t ACTION_APPLAUD2 = 4;
constexpr std::int32_t ACTION_WAITCAR = 5;
constexpr std::int32_t ACTION_DEAD = 6;
// Action lines carry their name padded with blanks to this width, and the whole line is compared.
constexpr int kActionLineWidth = 32;

// 1 when both texts have the same length and bytes (case-sensitive), else 0; a null text equals nothing.
std::int32_t StringsEqual(const char* a, const char* b);

std::int32_t GetClassCode(const char* name);
std::int32_t GetTypeCode(const char* name);
std::int32_t GetEffectCode(const char* name);
std::int32_t GetActionCode(const char* line);

// Every backslash becomes a slash, in place.
void ConvertBackslashes(char* path);
