#pragma once
// The grass, trees and stones of the landscape, one field of each kind per active sector: built when the
// sector comes in (its random generator seeded by the sector), enabled and disabled with it, deleted when it
// goes. Grass is camera-facing quads, trees and stones are static objects with bodies near the camera, and
// each tree field's leaves are one vertex buffer drawn at three levels of detail.

#include "platform/d3d9/D3D9.h"
#include "platform/d3dx9/D3DX9Math.h"

#include <cstdint>

class CLandscapeSector;
class CNatureObject;

// XYZ | DIFFUSE | TEX3 (2, 3, 3): the corner offset, colour, atlas (u, v), the ground point, the up axis.
struct GrassVertex {
    float offset[3];
    std::uint32_t diffuse;
    float uv[2];
    float ground[3];
    float axis[3];
};
static_assert(sizeof(GrassVertex) == 48, "the grass technique reads 48-byte vertices");
struct GrassQuad {
    GrassVertex v[4];
};
constexpr DWORD kGrassFvf = 0x140342;

constexpr int kGrassQuadCapacity = 4096;
constexpr int kFieldListCapacity = 400;
constexpr int kFieldObjectCapacity = 200;
// The leaves of a field share the grass index lists: 4096 quads.
constexpr int kLeafVertexCapacity = kGrassQuadCapacity * 4;

struct GrassField {
    GrassQuad* quads = nullptr; // until the field is first enabled
    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    std::int32_t quadCount = 0;
    CLandscapeSector* sector = nullptr;
};

struct TreeField {
    CNatureObject** trees = nullptr;
    std::int32_t treeCount = 0;
    void* leafData = nullptr; // LeafVertex[leafVertexCount] until enabled
    IDirect3DVertexBuffer9* leafBuffer = nullptr;
    std::int32_t leafVertexCount = 0;
    CLandscapeSector* sector = nullptr;
};

struct StoneField {
    CNatureObject** stones = nullptr;
    std::int32_t stoneCount = 0;
    CLandscapeSector* sector = nullptr;
};

class CNatureManager {
public:
    IDirect3DIndexBuffer9* grassIndexBuffer = nullptr;
    IDirect3DIndexBuffer9* halfIndexBuffer = nullptr;
    IDirect3DIndexBuffer9* quarterIndexBuffer = nullptr;
    std::int32_t deviceWanted = 0;
    GrassQuad* grassBuild = nullptr;
    std::int32_t grassBuildCount = 0;
    GrassField* grassFields[2][kFieldListCapacity] = {};
    std::int32_t grassFieldCount[2] = {0, 0};
    std::int32_t drawnGrassFields = 0;
    TreeField* treeFields[2][kFieldListCapacity + 1] = {}; // one past the end for the field under construction
    std::int32_t treeFieldCount[2] = {0, 0};
    std::int32_t drawnTreeFields = 0;
    StoneField* stoneFields[2][kFieldListCapacity + 1] = {};
    std::int32_t stoneFieldCount[2] = {0, 0};
    std::int32_t reserved = 0;
    std::uint8_t* placeColors = nullptr;
    std::int32_t grassTexture = -1, branchTexture1 = -1, branchTexture2 = -1;
    D3DMATERIAL9 leafMaterial{};
    float grassAtlas[4][2] = {};
    float leafAtlas[4][2] = {};
    float updateCountdown = 0.0f;

    int Init();
    void BuildDeviceResources();
    void ReleaseDeviceResources();
    void BeginField(int kind, CLandscapeSector* sector);
    void CreateFieldObject(int kind, const D3DXVECTOR3& point, const D3DXVECTOR3& normal);
    void FinishField(int kind, CLandscapeSector* sector);
    // The field begun and not finished goes, its objects with it.
    void AbandonField(int kind);
    // The leaves of the next few trees of the tree field begun, ahead of FinishField, which builds the rest;
    // true when every tree has its leaves (and for the other kinds).
    bool BuildSomeLeaves(int kind, int trees);
    void EnableFields(int on, CLandscapeSector* sector);
    // sector null: every field of the kind in that list (0 enabled, 1 disabled).
    void RemoveFields(int kind, CLandscapeSector* sector, int list);
    void RemoveAllFields();
    void Update();
    void UpdateVisibility();
    void DrawGrass();
    void DrawStones();
    void DrawTrees();
    void DrawFoliage();
    void DrawFoliageShadowMapPass();
    void Release();

    // Distances from the camera far plane.
    static float TreeReach();      // 168: trees updated, visible and drawn
    static float StoneReach();     // 120
    static float TreeFadeStart();  // 84
    static float StoneFadeStart(); // 60
    static constexpr float kBodyReach = 20.0f;
    static constexpr float kGrassReach = 70.0f;
    static constexpr float kUpdatePeriod = 0.125f;

private:
    TreeField* buildingTrees_ = nullptr;
    std::int32_t leavesBuilt_ = 0; // trees of buildingTrees_ with their leaves
    StoneField* buildingStones_ = nullptr;

    void AddGrassQuad(const D3DXVECTOR3& point);
    int BranchTexture(const CLandscapeSector* sector) const;
    void UpdateObject(CNatureObject* object, float fadeStart, float fadeEnd);
};

extern CNatureManager g_NatureManager;
