/*
 * Places, textures and draws one instance of a shared mesh record. AttachMesh takes a reference
 * from g_MeshContainer and copies the bounds, DrawGroup sends one part of a group to the device
 * with the object's matrix and material, and DetachMesh returns the reference. The class has no
 * destructor, so its user must call DetachMesh and ReleaseTextures.
 */
#include "engine/MeshObject.h"

#include "engine/D3DRender.h"
#include "engine/MathHelpers.h"

#include <cstdio>
#include <cstring>

// Overwrites the mesh pointer and texture ids without releasing them, so anything held has to be
// given back first.
void CMeshObject::Reset()
{
    D3DXMatrixIdentity(&world);
    std::memset(textureNames, 0, sizeof textureNames);
    for (std::int32_t& id : textureIds)
        id = -1;
    textureCount = 0;
    textureFrame = 0.0f;
    mesh = nullptr;
    boundCentre[0] = boundCentre[1] = boundCentre[2] = 0.0f;
    boundRadius = 0.0f;
    scale[0] = scale[1] = scale[2] = 1.0f;
    part = 0;
}

// Does not release a mesh already attached; call DetachMesh before. If loading fails, the old
// bounds stay, but the material is still reset to opaque white.
void CMeshObject::AttachMesh(const char* path, MeshVertexType type, DWORD options, int optimise)
{
    mesh = g_MeshContainer.LoadMesh(path, type, options, optimise);
    if (mesh) {
        for (int k = 0; k < 3; ++k)
            boundCentre[k] = mesh->boundCentre[k];
        boundRadius = mesh->boundRadius;
    }
    material = {};
    material.Diffuse = material.Ambient = {1.0f, 1.0f, 1.0f, 1.0f};
}

void CMeshObject::DetachMesh()
{
    g_MeshContainer.ReleaseMesh(mesh);
    mesh = nullptr;
}

int CMeshObject::LoadTexture(int slot, const char* name, std::uint32_t mipLevels)
{
    if (!name || !name[0] || slot < 0 || slot >= kMeshTextureSlots)
        return -1;
    // Stored before it is checked, so a failed load leaves -1 in the slot.
    textureIds[slot] = g_Render.LoadTexture(name, mipLevels, D3DPOOL_MANAGED);
    if (textureIds[slot] != -1) {
        std::snprintf(textureNames[slot], sizeof textureNames[slot], "%s", name);
        ++textureCount;
    }
    return textureIds[slot];
}

void CMeshObject::ReleaseTextures()
{
    for (std::int32_t& id : textureIds)
        if (id != -1) {
            g_Render.ReleaseTexture(id);
            id = -1;
        }
    textureCount = 0;
}

void CMeshObject::DrawGroup(int group)
{
    if (!mesh || group < 0 || group >= kMeshGroupCount || part < 0 || part >= mesh->partCount[group])
        return;
    IDirect3DDevice9* device = g_Render.device;
    // Null for a solid that has only a box, which passes the part check above.
    ID3DXMesh* m = mesh->meshes[group][static_cast<std::size_t>(part)];
    if (!device || !m)
        return;
    device->SetTransform(D3DTS_WORLD, &world);
    g_Render.SetMaterial(&material);

    // Both getters add a reference, which the two Release calls at the end return. Textures are
    // not bound here.
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    m->GetVertexBuffer(&vb);
    m->GetIndexBuffer(&ib);
    device->SetFVF(mesh->fvf[group]);
    device->SetStreamSource(0, vb, 0, D3DXGetFVFVertexSize(mesh->fvf[group]));
    device->SetIndices(ib);
    const DWORD faces = m->GetNumFaces();
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, m->GetNumVertices(), 0, faces);
    g_Render.AddTriangleCount(static_cast<int>(faces));
    vb->Release();
    ib->Release();
}

void CMeshObject::SetMatrix(const D3DXVECTOR3* position, const D3DXVECTOR3* target, const D3DXVECTOR3* up)
{
    BuildLookMatrix(&world, position, target, up);
}

void CMeshObject::WorldToLocal(D3DXVECTOR3* out, const D3DXVECTOR3* point) const
{
    // Removing the position first lets the inverse be applied without translation. With a matrix
    // scaling by 2 at (10,0,0), the point (14,0,0) gives offset (4,0,0) and result (2,0,0).
    const D3DXVECTOR3 offset = *point - D3DXVECTOR3(world._41, world._42, world._43);
    D3DXMATRIX inverse;
    if (D3DXMatrixInverse(&inverse, nullptr, &world))
        D3DXVec3TransformNormal(out, &offset, &inverse);
    else
        *out = offset; // a collapsed matrix has no inside to map into
}
