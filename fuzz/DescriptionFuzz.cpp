// An object description file with every effect section the readers know, loaded over a small box mesh,
// its lines read to the end and the object released; also as the car a description can name.

#include "fuzz/FuzzSupport.h"

#include "engine/MeshContainer.h"
#include "tools/writers/MeshWriter.h"
#include "world/StaticObject.h"

namespace {

void WriteMesh()
{
    static bool written = false;
    if (written)
        return;
    written = true;
    datagen::MeshFile mesh;
    datagen::MeshPart box;
    const float lo[3] = {0, 0, 0}, hi[3] = {1, 2, 1};
    box.AddBox(lo, hi);
    for (int group : {0, 2, 3, 4, 5, 11, 12})
        datagen::SetGroupPart(&mesh, group, box);
    mesh.points[0] = {{0, 1, 1}, {0, 1, -1}};
    mesh.points[1] = {{0, 2, 0}, {1, 2, 0}};
    mesh.points[2] = {{0, 1, -1}};
    mesh.points[3] = {{0, 2, 0}, {0, 0, 0}};
    std::vector<std::uint8_t> bytes;
    std::string error;
    datagen::WriteMesh(mesh, &bytes, &error);
    fuzz::WriteFile("Data/Static/Fuzz/Main.msh", bytes.data(), bytes.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Setup();
    WriteMesh();
    fuzz::WriteFile("Data/Static/Fuzz/Main.obj", data, size);
    char name[kVehicleNameSize];
    CStaticObject object;
    object.vehicleName = name;
    const FileHandle file = object.Load("Data/Static/Fuzz/Main.obj", 0, 1, 0);
    if (file != -1) {
        char line[256];
        while (ReadDescriptionLine(file, line))
            ;
        g_Files.Close(file);
    }
    object.Release();
    g_MeshContainer.Release();
    return 0;
}
