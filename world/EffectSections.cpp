#include "world/EffectSections.h"

#include "engine/DebugLog.h"
#include "engine/MathHelpers.h"
#include "world/StaticObject.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kColorNumberDigits = 3;
constexpr int kColorFieldWidth = kColorNumberDigits + 1; // the number and its separator
constexpr float kColorByteScale = 0.003921569f;          // 1 / 255

constexpr const char* kInfoScreenNames[] = {"INFOSCREEN0", "INFOSCREEN1", "INFOSCREEN2", "INFOSCREEN3"};

float ValueNumber(const char* line) { return static_cast<float>(std::atof(GetLineValue(line))); }

int IsBlack(const D3DXCOLOR& c) { return GetColorBrightness(&c) == 0.0f ? 1 : 0; }

} // namespace

void ParseColorLine(const char* line, D3DXCOLOR* colour)
{
    const std::size_t length = std::strlen(line);
    float channels[3] = {0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 3; ++i) {
        const std::size_t at = static_cast<std::size_t>(kLineValueOffset + i * kColorFieldWidth);
        if (at >= length)
            break;
        char digits[kColorNumberDigits + 1] = {};
        std::strncpy(digits, line + at, kColorNumberDigits);
        channels[i] = static_cast<float>(std::atof(digits)) * kColorByteScale;
    }
    *colour = D3DXCOLOR(channels[0], channels[1], channels[2], 1.0f);
}

int ReadColorLine(FileHandle file, D3DXCOLOR* colour)
{
    char line[kDescriptionLineSize];
    const int got = ReadDescriptionLine(file, line);
    ParseColorLine(line, colour);
    return got;
}

void MakeRandomColor(D3DXCOLOR* colour)
{
    const float r = static_cast<float>(std::rand() % 3 + 1) * 0.33f;
    const float g = static_cast<float>(std::rand() % 3 + 1) * 0.33f;
    const float b = static_cast<float>(std::rand() % 3 + 1) * 0.33f;
    const D3DXCOLOR drawn(r, g, b, 1.0f);
    NormalizeColor(colour, &drawn);
}

int FormatLightMapName(char* out, std::size_t size, const char* name, int number)
{
    if (!out || size == 0)
        return 0;
    std::size_t used = 0;
    const auto put = [&](char c) {
        if (used + 1 < size)
            out[used++] = c;
    };
    int substituted = 0;
    for (const char* p = name; *p;) {
        if (*p != '%') {
            put(*p++);
            continue;
        }
        if (p[1] == '%') {
            put('%');
            p += 2;
            continue;
        }
        // %[flags][width]conversion; only the first integer conversion takes the number.
        const char* q = p + 1;
        int zeroPad = 0, leftAlign = 0;
        for (; *q == '0' || *q == '-' || *q == '+' || *q == ' '; ++q) {
            zeroPad |= *q == '0';
            leftAlign |= *q == '-';
        }
        int width = 0;
        for (; *q >= '0' && *q <= '9'; ++q)
            width = width < 100 ? width * 10 + (*q - '0') : width;
        if (substituted || (*q != 'd' && *q != 'i' && *q != 'u')) {
            put(*p++); // not a conversion we fill: the text stands as written
            continue;
        }
        if (width > 32)
            width = 32;
        char digits[48];
        if (leftAlign)
            std::snprintf(digits, sizeof(digits), "%-*d", width, number);
        else if (zeroPad)
            std::snprintf(digits, sizeof(digits), "%0*d", width, number);
        else
            std::snprintf(digits, sizeof(digits), "%*d", width, number);
        for (const char* d = digits; *d; ++d)
            put(*d);
        substituted = 1;
        p = q + 1;
    }
    out[used] = '\0';
    return substituted;
}

int CChromeSection::Load(FileHandle file, CStaticObject* owner)
{
    parent = owner;
    char line[kDescriptionLineSize];
    ReadDescriptionLine(file, line);
    return 0;
}

void CChromeSection::Release() {}

int CGlassSection::Load(FileHandle file, CStaticObject* owner)
{
    parent = owner;
    char line[kDescriptionLineSize];
    if (ReadDescriptionLine(file, line))
        ApplyVariantMark(line, -1); // glass variants are always random
    return 0;
}

void CGlassSection::Release() {}

int CLightMapSection::Load(FileHandle file, CStaticObject* owner)
{
    parent = owner;
    char line[kDescriptionLineSize];
    char name[kDescriptionLineSize];
    ReadDescriptionLine(file, line);
    int count = std::atoi(GetLineValue(line));
    ReadDescriptionLine(file, line);
    std::strcpy(name, GetLineValue(line));
    ReadColorLine(file, &colour);
    if (IsBlack(colour))
        MakeRandomColor(&colour);

    if (count > kLightMapSlotCount) {
        WriteDebugLogText("'%s' names %d light maps; more than the texture slots, none loaded",
                          owner ? owner->modelPath : "", count);
        count = 0;
    }
    mapCount = count > 0 ? count : 0;
    (void)name;
    return 0;
}

void CLightMapSection::Release() {}

int CSelfIllumSection::Load(FileHandle file, CStaticObject* owner)
{
    parent = owner;
    char line[kDescriptionLineSize];
    ReadDescriptionLine(file, line);
    for (int kind = 0; kind < 4; ++kind)
        if (std::strstr(line, kInfoScreenNames[kind]))
            screenKind = kind;
    return 0;
}

void CSelfIllumSection::Release()
{
    screen = nullptr; // the info screens own their records
}

int LightSpriteList::Load(FileHandle file, CStaticObject* owner)
{
    this->owner = owner;
    char line[kDescriptionLineSize];
    ReadDescriptionLine(file, line);
    const float s = ValueNumber(line);
    size[0] = s;
    size[1] = s;
    size[2] = 0.25f * s;
    ReadColorLine(file, &colour);
    if (IsBlack(colour)) {
        if (owner && owner->lightMaps)
            NormalizeColor(&colour, &owner->lightMaps->colour);
        else
            MakeRandomColor(&colour);
    }
    if (!ReadDescriptionLine(file, line))
        return 0;
    if (std::strncmp(line, kNoPointLightMark, sizeof(kNoPointLightMark) - 1) == 0)
        return 1;
    range = ValueNumber(line);
    ReadDescriptionLine(file, line);
    attenuation1 = ValueNumber(line);
    ReadDescriptionLine(file, line);
    attenuation2 = ValueNumber(line);
    return 0;
}

void LightSpriteList::SetPoint(std::uint32_t index, const float newSize[3])
{
    if (index >= count || !sizes)
        return;
    sizes[index][0] = newSize[0];
    sizes[index][1] = newSize[1];
    sizes[index][2] = newSize[2];
}

void LightSpriteList::Release()
{
    delete[] sizes;
    sizes = nullptr;
    delete[] vertices;
    vertices = nullptr;
    delete[] indices;
    indices = nullptr;
    delete groundPatch;
    groundPatch = nullptr;
    count = 0;
}

int CDirectLightsSection::Load(FileHandle file, CStaticObject* owner)
{
    parent = owner;
    char line[kDescriptionLineSize];
    for (int i = 0; i < 3; ++i) {
        ReadColorLine(file, &colours[i]);
        ReadDescriptionLine(file, line);
        sizes[i] = ValueNumber(line);
    }
    for (LightSpriteList& list : lists) {
        list.owner = owner;
        list.colour = D3DXCOLOR(0.0f, 0.0f, 0.0f, 1.0f);
    }
    return 0;
}

void CDirectLightsSection::Release()
{
    for (LightSpriteList& list : lists)
        list.Release();
}

int CSpotsSection::Load(FileHandle file, CStaticObject* owner)
{
    parent = owner;
    ReadColorLine(file, &colour);
    if (IsBlack(colour)) {
        if (owner && owner->lightMaps)
            colour = owner->lightMaps->colour;
        else if (owner && owner->lights)
            colour = owner->lights->colour;
        else
            MakeRandomColor(&colour);
    }
    if (owner && owner->selfIllum && owner->selfIllum->HasScreen()) {
        colour.r *= 0.5f;
        colour.g *= 0.5f;
        colour.b *= 0.5f;
        colour.a *= 0.5f;
    }
    return 0;
}

void CSpotsSection::Release()
{
    delete[] vertices;
    vertices = nullptr;
    delete[] indices;
    indices = nullptr;
    count = 0;
}

void CShadowSection::Release() {}
