// A mesh file loaded as every vertex type the game asks for, with and without optimising, then released.

#include "fuzz/FuzzSupport.h"

#include "engine/MeshContainer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Setup();
    if (size < 1)
        return 0;
    // The first byte picks the vertex type and the optimisation; the rest is the file.
    const MeshVertexType type = data[0] % kMeshVertexTypeCount;
    const int optimise = (data[0] >> 4) & 1;
    fuzz::WriteFile("Data/Fuzz/Main.msh", data + 1, size - 1);
    g_MeshContainer.LoadMesh("Data/Fuzz/Main.msh", type, D3DXMESH_MANAGED, optimise);
    g_MeshContainer.Release();
    return 0;
}
