#pragma once
// The base record of every object that stands in the world: buildings, props, trees and stones, cars,
// pedestrians, the sky dome. Owners append their own fields after these. Load reads the common head of an
// object description file; the owners read their own lines after it from the same file.

#include "engine/FileManager.h"
#include "engine/LightManager.h"
#include "engine/MeshObject.h"
#include "engine/NameTables.h"
#include "platform/d3d9/D3D9Constants.h"
#include "platform/d3dx9/D3DX9Math.h"

#include <cstdint>

class btRigidBody;
class btCollisionShape;
class btCompoundShape;
class CChromeSection;
class CGlassSection;
class CLightMapSection;
class CSelfIllumSection;
class CDirectLightsSection;
class CSpotsSection;
class CShadowSection;
struct LightSpriteList;

// Description files: a line holds at most 254 characters; characters 1 to 32 are a free label and the
// value starts at index 32. The second line of the pair that holds this ends the section list.
constexpr int kDescriptionLineSize = 255;
constexpr int kLineValueOffset = 32;
constexpr const char kSectionListEnd[] = "//--";
constexpr int kModelPathSize = 260;
// The car record's name field, which Load fills from a car file's line 7.
constexpr int kVehicleNameSize = 64;

// Every constructed object takes the next number.
inline std::int32_t g_StaticObjectCounter = 0;

// The light set joins the record with the scene lights.
class CStaticObject : public CMeshObject {
public:
    // First, side by side, what the walks of the object lists read every frame of every object: the objects
    // are large and lie apart, so each further cache line a walk touches is another wait on memory.
    std::int32_t classCode = 0;
    std::int32_t typeCode = 0;
    float centre[3] = {0.0f, 0.0f, 0.0f};
    float cameraDistance = 0.0f;
    std::int32_t visible = 0;
    std::int32_t pickable = 1;
    std::int32_t hit = 0; // set by the contact pass when the body touched another owner
    std::int32_t enabled = 1;
    std::int32_t inWorld = 0; // 1 while the owner has the body in the physics world
    std::int32_t lightIndex = -1;
    D3DXVECTOR3* boxCorners = nullptr; // eight world corners, bridges and buildings only; owned (new[])
    CChromeSection* chrome = nullptr;
    CGlassSection* glass = nullptr;
    CLightMapSection* lightMaps = nullptr;
    CSelfIllumSection* selfIllum = nullptr;
    LightSpriteList* lights = nullptr;
    CDirectLightsSection* directLights = nullptr;
    CSpotsSection* spots = nullptr;
    CShadowSection* shadow = nullptr;
    btRigidBody* body = nullptr;
    float mass = 0.0f; // 0: a static body
    std::int32_t id = g_StaticObjectCounter++;
    char modelPath[kModelPathSize] = {};
    float placement[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    LightSet lightSet{};
    float centroidOffset[3] = {0.0f, 0.0f, 0.0f};
    float linearVelocity[3] = {0.0f, 0.0f, 0.0f};
    float angularVelocity[3] = {0.0f, 0.0f, 0.0f};
    std::uint32_t lastImpactTime = 0;
    // The car record points this at its name field (kVehicleNameSize bytes) before it calls Load.
    char* vehicleName = nullptr;

    // Returns the file, closed when closeFile is not 0, else positioned after the section list; -1 when the
    // file is missing, damaged or cut short (the message is shown and nothing loaded is kept).
    // variantSeed -1 picks texture variants at random.
    FileHandle Load(const char* path, int closeFile, int variantSeed, int optimiseMesh);
    // mass -1: at the stored placement with the stored mass. Never adds the body to the world.
    void CreateBody(float mass, const float* position, const float* target, const float* up);
    void RemoveBody();
    void Release();

    // Per-frame screen presence (StaticObjectView.cpp). cameraDistance is refreshed by the owner first.
    void UpdateVisibility();
    int IsVisible() const;
    // Makes this object the current occluder; 1 when it has planes.
    int BuildOccluderPlanes();
    // Farther from the eye than the current occluder and inside all of its planes.
    int IsOccluded() const;
    // The plane half alone, for callers that have compared the distances themselves.
    int IsInsideOccluderPlanes() const;
    // Exact ray against the collision mesh through the physics library; the camera stops in front of it.
    int RayTest(const float* from, const float* to, float* outHit, int unused);
    // Ray against the collision-model triangles; fills PickResult on a hit.
    int Pick(const float* from, const float* to, float* outHit, int nearest);
    void Draw(int group);
    void DrawReflections();
    void DrawSections();
    // Not enabled, or not shown in this pass: no effect section of the object draws.
    bool SectionsHidden() const;
    // Whether DrawReflections may draw: chrome or glass, and the sections shown.
    bool ReflectionsShown() const { return (chrome || glass) && !SectionsHidden(); }
    // The car the camera follows, whose reflections and sections are not drawn from inside it.
    bool IsCameraCar() const;
    // Within the shadow map's reach of its focus, where the shadow section draws.
    bool NearShadowFocus() const;

    // Diffuse and ambient white for the solid kinds, plus a glow-dependent specular for the lit ones.
    static void MakeDefaultMaterial(D3DMATERIAL9* material, std::int32_t typeCode);

private:
    // The ray in object space against the mesh box; 0 rejects it.
    int ProbeBox(const float* from, const float* to) const;
    int ReadSections(FileHandle file);
    int GetBodyShape(float bodyMass, btCollisionShape** shape, btCompoundShape** compound, D3DXVECTOR3* centroid);
    void ReleaseSections();
};

// One description line without its line end: 1 when a line was read, 0 at the end of the data.
int ReadDescriptionLine(FileHandle file, char* line);
// The line's text from index 32; empty for a shorter line.
const char* GetLineValue(const char* line);
// The first "%" followed by a digit N of 1..9 becomes "0d", d in 1..N: from rand() with variantSeed -1,
// else from the seed; rand() is drawn once either way. Returns d, or 0 when the line has no mark.
int ApplyVariantMark(char* line, int variantSeed);
