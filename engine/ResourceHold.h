#pragma once
// References a manager keeps on the textures and meshes its actors have loaded, so that when the last car or
// pedestrian using one leaves, the next one to spawn finds it in the caches instead of reading and decoding
// it again. Each resource is held once; the set is bounded by what the data names. Released with the manager.

#include "engine/MeshObject.h"

#include <cstdint>
#include <vector>

class CResourceHold {
public:
    CResourceHold() = default;
    ~CResourceHold() = default;
    CResourceHold(const CResourceHold&) = delete;
    CResourceHold& operator=(const CResourceHold&) = delete;

    // A renderer texture id; -1 and ids already held are ignored.
    void HoldTexture(std::int32_t id);
    // A record that loaded nothing is not held.
    void HoldMesh(MeshRecord* record);
    // The object's mesh and its texture slots.
    void HoldObject(const CMeshObject* object);
    // Loads ahead (at a manager's start) what its actors will load: the texture or mesh when its file is
    // there, so a name that would fail is left for the actor's own load to report, as before.
    void LoadTexture(const char* name);
    void LoadMesh(const char* name, int optimise);
    // Gives back every reference; a texture or mesh freed behind the hold's back (the caches emptied first) is
    // left alone.
    void Release();

    std::size_t TextureCount() const { return textures_.size(); }
    std::size_t MeshCount() const { return meshes_.size(); }

private:
    struct HeldTexture {
        std::int32_t id;
        const void* texture; // what the slot held, so a slot reused for another texture is never released
    };
    struct HeldMesh {
        MeshRecord* record;
        std::int32_t id;
    };
    std::vector<HeldTexture> textures_;
    std::vector<HeldMesh> meshes_;
};
