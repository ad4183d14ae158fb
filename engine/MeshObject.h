#pragma once
// A drawable instance of a cached mesh: world matrix, texture slots, material, the shared mesh record with
// its bounds, and the part of each group that is drawn.

#include "engine/MeshContainer.h"
#include "platform/d3dx9/D3DX9Math.h"

#include <cstdint>

constexpr int kMeshTextureSlots = 8;
constexpr int kMeshTextureNameSize = 255;

class CMeshObject {
public:
    D3DXMATRIX world;
    char textureNames[kMeshTextureSlots][kMeshTextureNameSize];
    std::int32_t textureIds[kMeshTextureSlots];
    std::int32_t textureCount;
    float textureFrame;
    D3DMATERIAL9 material{}; // its diffuse alpha is the object's fade
    MeshRecord* mesh;
    float boundCentre[3];
    float boundRadius;
    float scale[3];
    std::int32_t part; // which part of each group DrawGroup draws

    CMeshObject() { Reset(); }

    // Everything but the material back to an empty object.
    void Reset();
    void AttachMesh(const char* path, MeshVertexType type, DWORD options, int optimise);
    void DetachMesh();
    // -1 (slot untouched) for a null or empty name, a slot outside 0..7 or a texture that does not load.
    int LoadTexture(int slot, const char* name, std::uint32_t mipLevels);
    void ReleaseTextures();
    // Draws `part` of the group; nothing for a group without parts or a part it does not have.
    void DrawGroup(int group);
    void SetMatrix(const D3DXVECTOR3* position, const D3DXVECTOR3* target, const D3DXVECTOR3* up);
    // The point in object coordinates.
    void WorldToLocal(D3DXVECTOR3* out, const D3DXVECTOR3* point) const;
};
