/*
 * Reads the optional looks of a world object from its description file and turns mesh point lists
 * into sprite and cone vertices. Each Load takes its lines in a fixed order from the shared file
 * handle, so a line read too many or too few shifts whatever is read next. Mesh sections borrow
 * the owner's mesh pointer, while sprite lists and cones own heap arrays that their Release frees.
 * A black colour in the file counts as none given: lamps and cones then look at sections already
 * attached to the owner, and a random colour is the last resort. Car lights build their lists
 * inside Load and so need the owner's mesh by then.
 */
#include "world/EffectSections.h"

#include "engine/BufferUpload.h"
#include "engine/Config.h"
#include "engine/DebugLog.h"
#include "engine/MathHelpers.h"
#include "engine/MeshContainer.h"
#include "world/InfoScreen.h"
#include "world/StaticObject.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kColorNumberDigits = 3;
constexpr int kColorFieldWidth = kColorNumberDigits + 1; // the number and its separator
constexpr float kColorByteScale = 0.003921569f;          // 1 / 255

// The position in this table becomes screenKind and is handed to CInfoScreen, so the order
// matters. CSelfIllumSection::Load walks exactly four entries.
constexpr const char* kInfoScreenNames[] = {"INFOSCREEN0", "INFOSCREEN1", "INFOSCREEN2", "INFOSCREEN3"};

// The sections draw their group of the parent's mesh; the parent holds the reference.
void ShareMesh(CMeshObject* section, const CStaticObject* owner) { section->mesh = owner ? owner->mesh : nullptr; }

// Drops the borrowed mesh pointer without releasing the mesh, because the section took no
// reference. The textures are the section's own and do get released.
void Unshare(CMeshObject* section)
{
    section->mesh = nullptr;
    section->ReleaseTextures();
}

// Diffuse and ambient stay full white and the reset leaves emissive at zero, so callers differ
// only in the specular strength they pass.
void ReflectionMaterial(D3DMATERIAL9* m, float specular)
{
    *m = {};
    m->Diffuse = m->Ambient = {1.0f, 1.0f, 1.0f, 1.0f};
    m->Specular = {specular, specular, specular, 1.0f};
    m->Power = 16.0f;
}

// Packs the colour with alpha forced to 1. Sprites are dimmed by darkening red, green and blue, so
// a fade must not be put in the alpha passed here.
std::uint32_t SpriteColour(const D3DXCOLOR& c)
{
    return static_cast<D3DCOLOR>(D3DXCOLOR(c.r, c.g, c.b, 1.0f));
}

float ValueNumber(const char* line) { return static_cast<float>(std::atof(GetLineValue(line))); }

// The exact compare is deliberate: a colour with any brightness above zero, however dim, counts as
// given and is kept.
int IsBlack(const D3DXCOLOR& c) { return GetColorBrightness(&c) == 0.0f ? 1 : 0; }

} // namespace

// The four (u, v) pairs follow the corner signs used in LightSpriteList::Build: (+,+), (+,-),
// (-,+), (-,-). Reordering one without the other turns or mirrors the picture.
const AtlasRegion kLightsRegion = {0.501f, 0.501f, 0.501f, 0.999f, 0.999f, 0.501f, 0.999f, 0.999f};
const AtlasRegion kGlareRegion = {0.501f, 0.001f, 0.501f, 0.249f, 0.999f, 0.001f, 0.999f, 0.249f};
const AtlasRegion kNightLampRegion = {0.501f, 0.251f, 0.501f, 0.499f, 0.749f, 0.251f, 0.749f, 0.499f};
const AtlasRegion kBrakeLampRegion = {0.749f, 0.251f, 0.749f, 0.499f, 0.999f, 0.251f, 0.999f, 0.499f};
const AtlasRegion kBeamRegion = {0.001f, 0.001f, 0.001f, 0.249f, 0.249f, 0.001f, 0.249f, 0.249f};

// Channels start at kLineValueOffset plus 0, 4 and 8. A value part of "255,128,000" gives 1.0,
// about 0.502 and 0. A line that ends early leaves the remaining channels at 0, and the length
// test keeps the copy from starting past the terminator.
void ParseColorLine(const char* line, D3DXCOLOR* colour)
{
    const std::size_t length = std::strlen(line);
    float channels[3] = {0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 3; ++i) {
        const std::size_t at = static_cast<std::size_t>(kLineValueOffset + i * kColorFieldWidth);
        if (at >= length)
            break;
        // The array is zeroed and one longer than the copy, so the digits stay terminated even
        // though strncpy adds no terminator after three full characters.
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
    // Three separate statements fix the order of the draws; as arguments of one call their order
    // would be unspecified. Each draw is at least 0.33, so the colour drawn here is never black.
    const float r = static_cast<float>(std::rand() % 3 + 1) * 0.33f;
    const float g = static_cast<float>(std::rand() % 3 + 1) * 0.33f;
    const float b = static_cast<float>(std::rand() % 3 + 1) * 0.33f;
    const D3DXCOLOR drawn(r, g, b, 1.0f);
    NormalizeColor(colour, &drawn);
}

// Copies the name character by character and fills in the number itself: "wall%02d" with 3 becomes
// "wall03". With no buffer or a size of 0 nothing is written and the result is 0.
int FormatLightMapName(char* out, std::size_t size, const char* name, int number)
{
    if (!out || size == 0)
        return 0;
    std::size_t used = 0;
    // Keeps one byte back for the terminator, so a name that is too long is cut short instead of
    // running past the buffer.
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
        // A leading 0 is taken as a flag, so "%02d" yields zeroPad and width 2. Plus and space are
        // skipped over but have no effect on the output.
        for (; *q == '0' || *q == '-' || *q == '+' || *q == ' '; ++q) {
            zeroPad |= *q == '0';
            leftAlign |= *q == '-';
        }
        int width = 0;
        // Digits are still consumed once the width reaches 100, but it stops growing, so a long
        // run cannot overflow: "%5000d" stops at 500 and is then cut to 32.
        for (; *q >= '0' && *q <= '9'; ++q)
            width = width < 100 ? width * 10 + (*q - '0') : width;
        // Only the percent sign is copied here; the characters after it follow in later rounds as
        // plain text. A second conversion ends up here too, so "a%d_b%d" with 1 gives "a1_b%d".
        if (substituted || (*q != 'd' && *q != 'i' && *q != 'u')) {
            put(*p++); // not a conversion we fill: the text stands as written
            continue;
        }
        // 32 characters and a terminator fit the 48-byte buffer, and an int without padding needs
        // at most 11.
        if (width > 32)
            width = 32;
        char digits[48];
        // Left alignment is tested first, so it wins over zero padding when a name carries both
        // flags, as in printf.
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
    ShareMesh(this, owner);
    char line[kDescriptionLineSize];
    if (ReadDescriptionLine(file, line))
        LoadTexture(0, GetLineValue(line), 0);
    // The specular strength is 1.0 with g_Glow at 0 and 0.5 with g_Glow at 1.
    ReflectionMaterial(&material, 1.0f - 0.5f * static_cast<float>(g_Glow));
    return 0;
}

int CGlassSection::Load(FileHandle file, CStaticObject* owner)
{
    parent = owner;
    ShareMesh(this, owner);
    char line[kDescriptionLineSize];
    if (ReadDescriptionLine(file, line)) {
        // Has to run before the texture name is taken, since both work on the same line buffer.
        ApplyVariantMark(line, -1); // glass variants are always random
        LoadTexture(0, GetLineValue(line), 0);
    }
    ReflectionMaterial(&material, 0.5f - 0.25f * static_cast<float>(g_Glow));
    return 0;
}

void CReflectionSection::Release() { Unshare(this); }

int CLightMapSection::Load(FileHandle file, CStaticObject* owner)
{
    parent = owner;
    ShareMesh(this, owner);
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
        // The three lines of the section are already read at this point, so refusing the maps
        // leaves the file position where the next section expects it.
        count = 0;
    }
    mapCount = count > 0 ? count : 0;
    // A single map uses its name exactly as written, percent signs included. With several, slot i
    // takes number i + 1: "sign%d" and a count of 3 fill slots 0, 1 and 2 with sign1, sign2 and
    // sign3.
    if (mapCount == 1) {
        LoadTexture(0, name, 0);
    } else {
        for (int i = 0; i < mapCount; ++i) {
            char slotName[kDescriptionLineSize];
            FormatLightMapName(slotName, sizeof(slotName), name, i + 1);
            LoadTexture(i, slotName, 0);
        }
    }
    material = {};
    // Everything but emissive stays zero, so scene lights add nothing to the map. Draw sets
    // emissive again from colour, scaled by the parent's fade.
    material.Emissive = colour;
    return 0;
}

void CLightMapSection::Release() { Unshare(this); }

int CSelfIllumSection::Load(FileHandle file, CStaticObject* owner)
{
    parent = owner;
    ShareMesh(this, owner);
    char line[kDescriptionLineSize];
    if (ReadDescriptionLine(file, line)) {
        for (int kind = 0; kind < 4; ++kind)
            if (std::strstr(line, kInfoScreenNames[kind]))
                screenKind = kind;
        // The section owns the screen, so the null test keeps a repeated Load from overwriting the
        // pointer and losing the first one.
        if (screenKind >= 0 && !screen)
            screen = new CInfoScreen(screenKind, owner);
        // An advert screen's name is no file: its screen supplies the picture.
        if (screenKind < 0)
            LoadTexture(0, GetLineValue(line), 0);
    }
    material = {};
    material.Diffuse = material.Emissive = {1.0f, 1.0f, 1.0f, 1.0f};
    return 0;
}

// screenKind keeps its value, so HasScreen goes by what the file named and not by whether a screen
// exists.
void CSelfIllumSection::Release()
{
    Unshare(this);
    delete screen; // the section owns its advert screen
    screen = nullptr;
}

// Reads size and colour, then either the mark of the next pair or range and two attenuations. If
// the file ends after the colour, range keeps its value, which starts at 0 for no point light.
int LightSpriteList::Load(FileHandle file, CStaticObject* owner)
{
    this->owner = owner;
    char line[kDescriptionLineSize];
    ReadDescriptionLine(file, line);
    const float s = ValueNumber(line);
    size[0] = s;
    size[1] = s;
    // A size of 2 gives corner offsets of 2 across and up, and 0.5 in depth.
    size[2] = 0.25f * s;
    ReadColorLine(file, &colour);
    if (IsBlack(colour)) {
        // This works only if the light-map section is already attached to the owner when the lamps
        // load; otherwise the colour is random.
        if (owner && owner->lightMaps)
            NormalizeColor(&colour, &owner->lightMaps->colour);
        else
            MakeRandomColor(&colour);
    }
    if (!ReadDescriptionLine(file, line))
        return 0;
    // The length leaves out the terminator, so the mark is matched as a prefix. The line is
    // already consumed, which is why the caller must be told with a 1.
    if (std::strncmp(line, kNoPointLightMark, sizeof(kNoPointLightMark) - 1) == 0)
        return 1;
    range = ValueNumber(line);
    ReadDescriptionLine(file, line);
    attenuation1 = ValueNumber(line);
    ReadDescriptionLine(file, line);
    attenuation2 = ValueNumber(line);
    return 0;
}

// Rewrites only the centres; corner offsets, colours and atlas coordinates stay. The four corners
// of a sprite share one centre, so it moves as a whole.
void LightSpriteList::UpdatePositions()
{
    if (!owner || !owner->mesh || !count || !vertices)
        return;
    const MeshRecord& record = *owner->mesh;
    if (record.points[pointList].size() < count)
        return;
    for (std::uint32_t k = 0; k < count; ++k) {
        const MeshPoint& p = record.points[pointList][k];
        const D3DXVECTOR3 local(p[0], p[1], p[2]);
        D3DXVECTOR3 centre;
        D3DXVec3TransformCoord(&centre, &local, &owner->world);
        for (int c = 0; c < 4; ++c) {
            LightVertex& v = vertices[4 * k + c];
            v.centre[0] = centre.x;
            v.centre[1] = centre.y;
            v.centre[2] = centre.z;
        }
    }
}

// A call that fails a check leaves count at 0, which allows a later try; a nonzero count makes
// further calls do nothing. The point count is checked against the stored points before any array
// is allocated.
void LightSpriteList::Build(int points, const float* newSize, const float* uv)
{
    if (!owner || !owner->mesh || count || points < 0 || points >= kMeshPointListCount)
        return;
    const MeshRecord& record = *owner->mesh;
    const std::int32_t n = record.pointCount[points];
    if (n <= 0 || record.points[points].size() < static_cast<std::size_t>(n))
        return;
    // 16384 sprites of four vertices reach index 65535, the last one a 16-bit index can name.
    if (static_cast<std::uint32_t>(n) > kMaxLightSprites) {
        WriteDebugLogText("'%s' has %d lamp points, more than one sprite list holds", owner->modelPath, n);
        return;
    }
    pointList = points;
    count = static_cast<std::uint32_t>(n);
    if (newSize)
        std::copy(newSize, newSize + 3, size);
    sizes = new float[count][3];
    vertices = new LightVertex[4 * count];
    indices = new std::uint16_t[6 * count];
    const float* corners = uv ? uv : kLightsRegion;
    const std::uint32_t diffuse = SpriteColour(colour);
    // DrawSprites repeats this corner order when it rewrites the offsets, and the atlas regions
    // are laid out to match it.
    const float signs[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    for (std::uint32_t k = 0; k < count; ++k) {
        std::copy(size, size + 3, sizes[k]);
        const MeshPoint& p = record.points[points][k];
        const D3DXVECTOR3 local(p[0], p[1], p[2]);
        D3DXVECTOR3 centre;
        D3DXVec3TransformCoord(&centre, &local, &owner->world);
        for (int c = 0; c < 4; ++c) {
            LightVertex& v = vertices[4 * k + c];
            v.position[0] = signs[c][0] * size[0];
            v.position[1] = signs[c][1] * size[1];
            v.position[2] = size[2];
            v.diffuse = diffuse;
            v.uv[0] = corners[2 * c];
            v.uv[1] = corners[2 * c + 1];
            v.centre[0] = centre.x;
            v.centre[1] = centre.y;
            v.centre[2] = centre.z;
            v.axis[0] = 0.0f;
            v.axis[1] = 1.0f;
            v.axis[2] = 0.0f;
        }
        WriteQuadIndices(indices + 6 * k, static_cast<int>(k));
    }
    if (owner->typeCode == GTYPE_LAMPPOST && !groundPatch) {
        groundPatch = new GroundLightPatch();
        const float c[4] = {colour.r, colour.g, colour.b, colour.a};
        // The patch copies the colour now, so a later change to the list's colour does not reach
        // it.
        groundPatch->Build(owner, c);
    }
}

// The new size shows at the next DrawSprites, which computes the corners from sizes. An index out
// of range or a list not yet built is ignored.
void LightSpriteList::SetPoint(std::uint32_t index, const float newSize[3])
{
    if (index >= count || !sizes)
        return;
    sizes[index][0] = newSize[0];
    sizes[index][1] = newSize[1];
    sizes[index][2] = newSize[2];
}

// The null pointers and zero count make a second Release harmless and let Build run again. The
// owner and the loaded settings remain.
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
        // The lists start black because the car's draws set each list's colour from colours and
        // the night factor before submitting it.
        list.colour = D3DXCOLOR(0.0f, 0.0f, 0.0f, 1.0f);
    }
    const float s0 = sizes[0], s1 = sizes[1], s2 = sizes[2];
    // These are offsets from the centre, so the quad is twice as large: with s0 at 0.4 the glare
    // reaches 0.8 to each side and 0.2 up and down.
    const float glare[3] = {2.0f * s0, 0.5f * s0, 0.5f * s0};
    const float night[3] = {s0, s0, 0.5f * s0};
    const float brake[3] = {s1, s1, 0.5f * s1};
    const float other[3] = {s2, s2, 0.5f * s2};
    // Draw and DrawBeams address the lists by these positions. Lists 0 and 1 use the same points,
    // so an index means the same lamp in both.
    lists[0].Build(kLampPoints, glare, kGlareRegion);
    lists[1].Build(kLampPoints, night, kNightLampRegion);
    lists[2].Build(kBrakeLampPoints, brake, kBrakeLampRegion);
    lists[3].Build(kConePoints, other, kBrakeLampRegion);

    if (owner && owner->mesh && owner->mesh->pointCount[kLampPoints] > 0) {
        beamsPrepared = 1;
        for (int lamp = 0; lamp < kBeamLampCount; ++lamp) {
            float h = 0.2f;
            for (int i = 0; i < kBeamSliceCount; ++i) {
                // The half-size grows by 0.04, 0.08, 0.12 and then 0.16 per slice: 0.2, 0.24,
                // 0.32, 0.44, 0.6, up to 1.4 at the tenth. Centres, axes and colours are left to
                // DrawBeams, which writes them for each drawn beam.
                if (i > 0)
                    h += 0.04f * static_cast<float>(std::min(i, 4));
                const float corners[4][2] = {{h, h}, {h, -h}, {-h, h}, {-h, -h}};
                for (int c = 0; c < 4; ++c) {
                    LightVertex& v = beamVertices[lamp][i][c];
                    v = {};
                    v.position[0] = corners[c][0];
                    v.position[1] = corners[c][1];
                    v.uv[0] = kBeamRegion[2 * c];
                    v.uv[1] = kBeamRegion[2 * c + 1];
                }
                // Quad numbers restart at 0 for each lamp, because DrawBeams submits each lamp's
                // slices as a batch of its own.
                WriteQuadIndices(beamIndices[lamp] + 6 * i, i);
            }
        }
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
    // The self-illuminated section must be loaded before this one for the halving to apply. It
    // follows the choice of colour, so borrowed and random colours are halved too.
    if (owner && owner->selfIllum && owner->selfIllum->HasScreen()) {
        colour.r *= 0.5f;
        colour.g *= 0.5f;
        colour.b *= 0.5f;
        colour.a *= 0.5f;
    }
    return 0;
}

// Each pair of points gives one triangle: the even point is the tip and the odd one the middle of
// the wide end. Five points therefore give two cones.
void CSpotsSection::Build()
{
    if (!parent || !parent->mesh || count)
        return;
    const MeshRecord& record = *parent->mesh;
    const std::int32_t points = record.pointCount[kConePoints];
    if (points < 2 || record.points[kConePoints].size() < static_cast<std::size_t>(points))
        return;
    const std::uint32_t cones = static_cast<std::uint32_t>(points) / 2; // an odd last point has no partner
    // 21845 cones use 65535 vertices, which 16-bit indices can still address.
    if (cones > kMaxSpotCones) {
        WriteDebugLogText("'%s' has %d cone points, more than one cone list holds", parent->modelPath, points);
        return;
    }
    const auto point = [&](std::uint32_t i) {
        const MeshPoint& p = record.points[kConePoints][i];
        return D3DXVECTOR3(p[0], p[1], p[2]);
    };
    const D3DXVECTOR3 first = point(0), second = point(1);
    // The width comes from the first pair alone, in mesh space, and serves each cone of the
    // object. Points 3 apart give nearly 1 to either side.
    width = 0.3333f * GetDistance(&first, &second);
    count = cones;
    vertices = new LightVertex[3 * count];
    indices = new std::uint16_t[3 * count];
    const std::uint32_t diffuse = SpriteColour(colour);
    for (std::uint32_t k = 0; k < count; ++k) {
        D3DXVECTOR3 a, b;
        const D3DXVECTOR3 localA = point(2 * k), localB = point(2 * k + 1);
        D3DXVec3TransformCoord(&a, &localA, &parent->world);
        D3DXVec3TransformCoord(&b, &localB, &parent->world);
        // On a building, a cone whose ends differ by less than 1 in height is taken as lying and
        // gets the z axis instead of the upright one.
        const bool lying = parent->typeCode == GTYPE_BUILDING && std::fabs(a.y - b.y) < 1.0f;
        const D3DXVECTOR3 axis = lying ? D3DXVECTOR3(0, 0, 1) : D3DXVECTOR3(0, 1, 0);
        const struct {
            float x;
            const D3DXVECTOR3* centre;
            float u, v;
            std::uint32_t diffuse;
        } corners[3] = {{width, &b, 0.001f, 0.501f, 0}, {0.0f, &a, 0.255f, 0.999f, diffuse},
                        {-width, &b, 0.499f, 0.501f, 0}};
        for (int c = 0; c < 3; ++c) {
            LightVertex& v = vertices[3 * k + c];
            v = {};
            v.position[0] = corners[c].x;
            v.diffuse = corners[c].diffuse;
            v.uv[0] = corners[c].u;
            v.uv[1] = corners[c].v;
            v.centre[0] = corners[c].centre->x;
            v.centre[1] = corners[c].centre->y;
            v.centre[2] = corners[c].centre->z;
            v.axis[0] = axis.x;
            v.axis[1] = axis.y;
            v.axis[2] = axis.z;
            indices[3 * k + c] = static_cast<std::uint16_t>(3 * k + c);
        }
    }
}

void CSpotsSection::Release()
{
    delete[] vertices;
    vertices = nullptr;
    delete[] indices;
    indices = nullptr;
    count = 0;
}

// Takes no file handle because this section has no lines of its own to read.
void CShadowSection::Load(CStaticObject* owner)
{
    parent = owner;
    ShareMesh(this, owner);
}

void CShadowSection::Release() { mesh = nullptr; }
