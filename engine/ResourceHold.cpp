/*
 * Adds one extra reference to a cached texture or mesh record and remembers it, so the cache entry
 * outlives its last user until Release hands the reference back. Entries pair an id with a
 * pointer, and both are compared before anything is counted or given back.
 */
#include "engine/ResourceHold.h"

#include "engine/D3DRender.h"
#include "engine/FileManager.h"
#include "engine/MeshContainer.h"

namespace {

// Probes by opening and closing at once, so nothing is read or decoded.
bool FileThere(const char* name, int kind)
{
    const FileHandle file = g_Files.Open(name, kind);
    if (file == -1)
        return false;
    g_Files.Close(file);
    return true;
}

} // namespace

void CResourceHold::HoldTexture(std::int32_t id)
{
    IDirect3DTexture9* texture = g_Render.textures.GetTexture(id);
    if (!texture)
        return;
    for (const HeldTexture& t : textures_)
        if (t.id == id && t.texture == texture)
            return;
    // GetTexture does not count, so the reference is taken here by hand: one per entry in
    // textures_.
    ++g_Render.textures.references[id];
    textures_.push_back({id, texture});
}

void CResourceHold::HoldMesh(MeshRecord* record)
{
    if (!record)
        return;
    // A file that failed to load stays retried (and reported) on every load, as without the hold.
    bool loaded = false;
    for (int g = 0; g < kMeshGroupCount; ++g)
        loaded = loaded || record->partCount[g] > 0;
    if (!loaded)
        return;
    // The id is compared too, because a freed record's address can be handed out again for another
    // mesh.
    for (const HeldMesh& m : meshes_)
        if (m.record == record && m.id == record->id)
            return;
    ++record->references;
    meshes_.push_back({record, record->id});
}

void CResourceHold::HoldObject(const CMeshObject* object)
{
    if (!object)
        return;
    HoldMesh(object->mesh);
    for (std::int32_t id : object->textureIds)
        HoldTexture(id);
}

void CResourceHold::LoadTexture(const char* name)
{
    if (!name || !name[0] || !g_Render.device)
        return;
    if (g_Render.textures.FindTexture(name) == -1 && !FileThere(name, kFileKindTextures) &&
        !FileThere(name, kFileKindBinary))
        return;
    const std::int32_t id = g_Render.LoadTexture(name, 0, D3DPOOL_MANAGED);
    HoldTexture(id);
    if (id != -1)
        g_Render.ReleaseTexture(id); // the hold's reference stands in for the load's
}

void CResourceHold::LoadMesh(const char* name, int optimise)
{
    if (!name || !name[0] || !FileThere(name, kFileKindWorld))
        return;
    MeshRecord* record = g_MeshContainer.LoadMesh(name, 0, D3DXMESH_MANAGED, optimise);
    HoldMesh(record);
    g_MeshContainer.ReleaseMesh(record);
}

void CResourceHold::Release()
{
    for (const HeldTexture& t : textures_)
        if (g_Render.textures.GetTexture(t.id) == t.texture)
            g_Render.ReleaseTexture(t.id);
    textures_.clear();
    // Walks the container's list instead of reading m.record, which may already be freed. The
    // break is needed because ReleaseMesh may free r before r->next is read.
    for (const HeldMesh& m : meshes_)
        for (MeshRecord* r = g_MeshContainer.head; r; r = r->next)
            if (r == m.record && r->id == m.id) {
                g_MeshContainer.ReleaseMesh(r);
                break;
            }
    meshes_.clear();
}
