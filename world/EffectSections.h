#pragma once
// The optional looks of a world object, one section per GEFFECT pair of its description file: reflections
// on chrome and glass, light maps, self-illuminated surfaces, lamp sprites, car lights, light cones and a
// shadow caster. Each section reads its own lines right after its pair.

#include "engine/FileManager.h"
#include "engine/MeshObject.h"
#include "platform/d3d9/D3D9.h"
#include "platform/d3dx9/D3DX9Math.h"

#include <cstddef>
#include <cstdint>

class CStaticObject;
class CInfoScreen;

// What the light technique expands in view space: a corner offset, its colour, the atlas (u, v), the world
// centre of the sprite (or a cone end) and an axis.
struct LightVertex {
    float position[3];
    std::uint32_t diffuse;
    float uv[2];
    float centre[3];
    float axis[3];
};
static_assert(sizeof(LightVertex) == 48, "the light technique reads 48-byte vertices");

struct GroundVertex {
    float position[3];
    std::uint32_t diffuse;
    float uv[2];
};
static_assert(sizeof(GroundVertex) == 24, "the ground-light batch reads 24-byte vertices");

// The mesh object's texture slots bound the light-map count.
constexpr int kLightMapSlotCount = kMeshTextureSlots;
// Sprite and cone indices are 16-bit.
constexpr std::uint32_t kMaxLightSprites = 65536 / 4;
constexpr std::uint32_t kMaxSpotCones = 65536 / 3;
constexpr int kBeamLampCount = 2;
constexpr int kBeamSliceCount = 10;
constexpr int kGroundPatchSide = 7;
constexpr int kGroundPatchVertices = kGroundPatchSide * kGroundPatchSide;
constexpr int kGroundPatchIndices = (kGroundPatchSide - 1) * (kGroundPatchSide - 1) * 6;
// Point lists of the lamps.
constexpr int kLampPoints = 1;
constexpr int kBrakeLampPoints = 2;
constexpr int kConePoints = 3;

// Corners of a sprite's region in the light-map atlas, (u, v) four times in corner order.
using AtlasRegion = float[8];
extern const AtlasRegion kLightsRegion;
extern const AtlasRegion kGlareRegion;
extern const AtlasRegion kNightLampRegion;
extern const AtlasRegion kBrakeLampRegion;
extern const AtlasRegion kBeamRegion;

// A GEFFECT_LIGHTS line starting with this has no point light; the line is the next pair's first line.
constexpr const char kNoPointLightMark[] = ">>>>";

// Label, then three three-digit numbers 0..255 at fixed places, each followed by one separator; alpha 1.
// The whole line is taken, so the line end never shifts the next read.
int ReadColorLine(FileHandle file, D3DXCOLOR* colour);
void ParseColorLine(const char* line, D3DXCOLOR* colour);
// Three rand() draws in the order r, g, b, each a third step of 0.33..0.99, then normalised.
void MakeRandomColor(D3DXCOLOR* colour);
// The light-map name for one slot: the first integer conversion of the file's name (%d, %i, %u with flags
// and width) takes number, "%%" is a percent sign, anything else is copied as it stands: the name is never
// used as a format. Returns 1 when the name had a conversion.
int FormatLightMapName(char* out, std::size_t size, const char* name, int number);

// After the object's sections are read: a section whose mesh group or point list claims more than the mesh
// record holds is marked broken and never draws; each object reports it once here.
void CheckSections(CStaticObject* object);

// What the section draws ask of the cars, the camera, the editor and the info screens
// (world/EffectSectionsLinks.cpp).
namespace SectionLinks {
// The camera sits in this car (driver view): its own car's looks are not drawn.
bool IsCameraCar(const CStaticObject* object);
float CarBrake(const CStaticObject* object);
int CarWheelsInWater(const CStaticObject* object);
bool IsPlayerCar(const CStaticObject* object);
// The vehicle manager's race start marker, drawn without culling.
bool IsRaceStartMarker(const CStaticObject* object);
// Whose sprite centres follow the object every frame: cars and the editor's picked object.
bool FollowsObject(const CStaticObject* object);
// The render-target texture of an advert screen; null until it has one.
IDirect3DBaseTexture9* ScreenTexture(CInfoScreen* screen);
// The vehicle manager's car-elements texture id (-1 until it is loaded).
int CarElementsTexture();
// The shadow map's texture matrix for an object drawn with `world` (camera space to shadow-map texels).
void ShadowTextureMatrix(D3DXMATRIX* out, const D3DXMATRIX* world);
} // namespace SectionLinks

// Chrome and glass: the parent's mesh group under a reflection. Shares the parent's mesh record without a
// reference of its own.
class CReflectionSection : public CMeshObject {
public:
    CStaticObject* parent = nullptr;
    std::int32_t broken = 0;

    void Release();
};

class CChromeSection : public CReflectionSection {
public:
    int Load(FileHandle file, CStaticObject* owner);
    void Draw();
};

class CGlassSection : public CReflectionSection {
public:
    int Load(FileHandle file, CStaticObject* owner);
    void Draw();
};

// Shares the parent's mesh record without a reference of its own.
class CLightMapSection : public CMeshObject {
public:
    CStaticObject* parent = nullptr;
    D3DXCOLOR colour{1.0f, 1.0f, 1.0f, 1.0f};
    std::int32_t mapCount = 0; // the textures the file names; 0 when it named none or too many
    std::int32_t broken = 0;

    int Load(FileHandle file, CStaticObject* owner);
    void Draw();
    void Release();
};

// Shares the parent's mesh record without a reference of its own.
class CSelfIllumSection : public CMeshObject {
public:
    CStaticObject* parent = nullptr;
    // Made by the info screens for an advert screen; screenKind 0..3 names which, -1 none.
    CInfoScreen* screen = nullptr;
    std::int32_t screenKind = -1;
    std::int32_t broken = 0;

    int Load(FileHandle file, CStaticObject* owner);
    void Draw();
    void Release();
    int HasScreen() const { return screenKind >= 0 ? 1 : 0; }
};

struct GroundLightPatch {
    // What each pass asks of every lamp's patch first, ahead of its vertices.
    CStaticObject* owner = nullptr;
    std::int32_t built = 0;
    float halfExtent = 0.0f;
    D3DXCOLOR colour{0.0f, 0.0f, 0.0f, 1.0f};
    GroundVertex vertices[kGroundPatchVertices] = {};
    std::uint16_t indices[kGroundPatchIndices] = {};

    // Once: a 7 x 7 grid of cells around the owner on the terrain; only lamp posts get one.
    void Build(CStaticObject* patchOwner, const float patchColour[4]);
    void Draw();
};

struct LightSpriteList {
    // What every pass reads of every list before it knows whether to draw it, side by side.
    CStaticObject* owner = nullptr;
    GroundLightPatch* groundPatch = nullptr;
    std::uint32_t count = 0; // 0 until built
    std::int32_t broken = 0;
    float (*sizes)[3] = nullptr; // per sprite; (0, 0, 0) hides one
    LightVertex* vertices = nullptr;
    std::uint16_t* indices = nullptr;
    std::int32_t pointList = 0;
    float size[3] = {0.0f, 0.0f, 0.0f};
    D3DXCOLOR colour{0.0f, 0.0f, 0.0f, 1.0f};
    float range = 0.0f; // the lamp's point light, 0 none
    float attenuation1 = 0.0f;
    float attenuation2 = 0.0f;

    // Returns 1 when the section had no point light and its last line was the next pair's first line.
    int Load(FileHandle file, CStaticObject* owner);
    // Once, from the owner's point list: size null keeps the list's size, uv null takes the lamp region.
    void Build(int points, const float* newSize, const float* uv);
    void SetPoint(std::uint32_t index, const float newSize[3]);
    // The ground patch, then the sprites into the light batch (a GEFFECT_LIGHTS list is built here first).
    void Draw();
    // The sprites alone, after the skip rules; the car's lists are built at load and never here.
    void DrawSprites(int buildLazily);
    // The sprites' world centres again from the owner's current world matrix (a moving lamp post).
    void UpdatePositions();
    void Release();
};

class CDirectLightsSection {
public:
    CStaticObject* parent = nullptr;
    LightSpriteList lists[4]; // glare, night lamps, brake lamps, other lamps
    D3DXCOLOR colours[3] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
    float sizes[3] = {0.0f, 0.0f, 0.0f};
    LightVertex beamVertices[kBeamLampCount][kBeamSliceCount][4] = {};
    std::uint16_t beamIndices[kBeamLampCount][kBeamSliceCount * 6] = {};
    std::int32_t beamsPrepared = 0;

    int Load(FileHandle file, CStaticObject* owner);
    void Draw();
    // Night beams of the first two lamps; the player car's headlight spot light.
    void DrawBeams();
    void Release();
};

class CSpotsSection {
public:
    CStaticObject* parent = nullptr;
    std::uint32_t count = 0; // 0 until built
    float width = 0.0f;
    D3DXCOLOR colour{0.0f, 0.0f, 0.0f, 1.0f};
    LightVertex* vertices = nullptr;
    std::uint16_t* indices = nullptr;
    std::int32_t broken = 0;

    int Load(FileHandle file, CStaticObject* owner);
    // Once, from the parent's cone points (pairs of point list 3).
    void Build();
    void Draw();
    void Release();
};

// Shares the parent's mesh record without a reference of its own.
class CShadowSection : public CMeshObject {
public:
    CStaticObject* parent = nullptr;
    std::int32_t broken = 0;

    void Load(CStaticObject* owner);
    // Group 11 into the shadow map; the shadow-map pass has set the other states.
    void Draw();
    void Release();
};
