/*
 * Turns names from the description files into numeric codes by walking small constant tables from
 * the top. The class, type and effect getters share one template that compares with StringsEqual
 * and returns a fallback when nothing matches. Action lines take a separate path, because their
 * entries are built blank-padded at compile time and compared as whole lines.
 */
#include "engine/NameTables.h"

#include <cstring>

namespace {

struct NameCode {
    const char* name;
    std::int32_t code;
};

constexpr NameCode kClassCodes[] = {
    {"GCLASS_LANDSCAPE", GCLASS_LANDSCAPE}, {"GCLASS_STATIC", GCLASS_STATIC}, {"GCLASS_VEHICLE", GCLASS_VEHICLE},
    {"GCLASS_HUMAN", GCLASS_HUMAN},         {"GCLASS_EFFECT", GCLASS_EFFECT},
};

constexpr NameCode kTypeCodes[] = {
    {"GTYPE_STATIC", GTYPE_STATIC},     {"GTYPE_STONE", GTYPE_STONE},       {"GTYPE_TREE", GTYPE_TREE},
    {"GTYPE_BRIDGE", GTYPE_BRIDGE},     {"GTYPE_BUILDING", GTYPE_BUILDING}, {"GTYPE_DECORS", GTYPE_DECORS},
    {"GTYPE_LAMPPOST", GTYPE_LAMPPOST}, {"GTYPE_VEHICLE", GTYPE_VEHICLE},   {"GTYPE_WHEEL", GTYPE_WHEEL},
    {"GTYPE_HUMAN", GTYPE_HUMAN},       {"GTYPE_EFFECT", GTYPE_EFFECT},
};

constexpr NameCode kEffectCodes[] = {
    {"GEFFECT_CHROME", GEFFECT_CHROME},       {"GEFFECT_RGLASS", GEFFECT_RGLASS},
    {"GEFFECT_LIGHTMAPS", GEFFECT_LIGHTMAPS}, {"GEFFECT_SELFILLUM", GEFFECT_SELFILLUM},
    {"GEFFECT_LIGHTS", GEFFECT_LIGHTS},       {"GEFFECT_DIRECTLIGHTS", GEFFECT_DIRECTLIGHTS},
    {"GEFFECT_SPOTS", GEFFECT_SPOTS},         {"GEFFECT_FLAME", GEFFECT_FLAME},
    {"GEFFECT_SHADOW", GEFFECT_SHADOW},
};

// Stored padded to the full line width, as the files write them.
struct ActionName {
    char line[kActionLineWidth + 1];
    std::int32_t code;
};

// Runs at compile time: copies the name, then fills with blanks up to kActionLineWidth.
// "ACTION_WALK" has 11 characters, so 21 blanks follow; a name over 32 characters would be cut.
constexpr ActionName Padded(const char* name, std::int32_t code)
{
    ActionName a{};
    int i = 0;
    for (; name[i] && i < kActionLineWidth; ++i)
        a.line[i] = name[i];
    for (; i < kActionLineWidth; ++i)
        a.line[i] = ' ';
    a.line[kActionLineWidth] = '\0';
    a.code = code;
    return a;
}

constexpr ActionName kActionCodes[] = {
    Padded("ACTION_WALK", ACTION_WALK),         Padded("ACTION_RUN", ACTION_RUN),
    Padded("ACTION_APPLAUD1", ACTION_APPLAUD1), Padded("ACTION_APPLAUD2", ACTION_APPLAUD2),
    Padded("ACTION_WAITCAR", ACTION_WAITCAR),   Padded("ACTION_DEAD", ACTION_DEAD),
};

template <typename Table>
std::int32_t Lookup(const Table& table, const char* name, std::int32_t fallback)
{
    // A null name equals no entry, so it ends at the fallback just like an unknown one.
    for (const NameCode& entry : table)
        if (StringsEqual(entry.name, name))
            return entry.code;
    return fallback;
}

} // namespace

std::int32_t StringsEqual(const char* a, const char* b)
{
    if (!a || !b)
        return 0;
    return std::strcmp(a, b) == 0 ? 1 : 0;
}

std::int32_t GetClassCode(const char* name) { return Lookup(kClassCodes, name, 0); }

std::int32_t GetTypeCode(const char* name) { return Lookup(kTypeCodes, name, 0); }

// The miss value here is GEFFECT_NONE, which is 1000, so testing the result against 0 does not
// detect an unknown name.
std::int32_t GetEffectCode(const char* name) { return Lookup(kEffectCodes, name, GEFFECT_NONE); }

std::int32_t GetActionCode(const char* line)
{
    // The line must hold exactly 32 characters: an unpadded "ACTION_RUN" or a trailing newline
    // matches nothing and yields ACTION_IDLE.
    for (const ActionName& entry : kActionCodes)
        if (StringsEqual(entry.line, line))
            return entry.code;
    return ACTION_IDLE;
}

void ConvertBackslashes(char* path)
{
    if (!path)
        return;
    for (char* p = path; *p; ++p)
        if (*p == '\\')
            *p = '/';
}
