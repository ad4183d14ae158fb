// The first object set: two buildings and three street props, each a description file in the Objects
// archive with its mesh in the World archive.

#include "tools/datagen/DescriptionFileWriter.h"
#include "tools/datagen/MeshWriter.h"
#include "tools/make_sample_data/SampleContent.h"

#include <array>
#include <string>
#include <vector>

namespace sample {

namespace {

using datagen::DescriptionFileWriter;
using datagen::MeshFile;
using datagen::MeshPart;

// Mesh groups with fixed roles in world objects.
constexpr int kGroupBody = 0;
constexpr int kGroupLowDetail = 1;
constexpr int kGroupSelfIllum = 2;
constexpr int kGroupLightMap = 5;
constexpr int kGroupOccluder = 10;
constexpr int kGroupShadow = 11;
constexpr int kGroupCollision = 12;
constexpr int kGroupCylinders = 13;
constexpr int kGroupBoxes = 15;

// The first three numbers are the low corner and the last three the high corner, with y up and 0
// as ground level.
MeshPart Box(float x0, float y0, float z0, float x1, float y1, float z1)
{
    MeshPart part;
    const float lo[3] = {x0, y0, z0}, hi[3] = {x1, y1, z1};
    part.AddBox(lo, hi);
    return part;
}

// The base centre is fixed at the origin, so this suits only parts that stand on the ground; a
// raised one, like the barrel's rim, calls AddCylinder itself.
MeshPart Cylinder(float radius, float height, int segments)
{
    MeshPart part;
    const float base[3] = {0.0f, 0.0f, 0.0f};
    part.AddCylinder(base, radius, height, segments);
    return part;
}

// Serialises the mesh first and stores it only if that worked. The error text stays here, so
// callers learn no more than false. The name must equal the path the description gives to Mesh(),
// which is why both are built from the same folder string.
bool AddMesh(datagen::DataDirectoryWriter& out, const std::string& name, const MeshFile& mesh)
{
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!datagen::WriteMesh(mesh, &bytes, &error))
        return false;
    return out.Add(datagen::Archive::World, name, std::move(bytes));
}

// What a scene object reads after the section list: buildings two free lines; props their mass, the part
// count (no loose parts here) and free lines between.
void SceneObjectLines(DescriptionFileWriter& w, bool prop, float mass)
{
    if (prop)
        w.Line("Mass:", datagen::FormatDescriptionNumber(mass));
    // Both kinds get the raw lines, and the order is part of the format: a building yields just
    // "// parts" and "// end", while a prop yields Mass, "// parts", Parts, "// end".
    w.RawLine("// parts");
    if (prop)
        w.Line("Parts:", "0");
    w.RawLine("// end");
}

// A block of flats: light-map windows that glow at night, an occluder and a collision box.
bool AddBuilding01(datagen::DataDirectoryWriter& out)
{
    const std::string folder = "Data/Static/Buildings/01/";
    MeshFile mesh;
    // The walls are 12 x 12 and 18 high. The roof slab overhangs them by 0.5 and lifts the top to
    // 18.6, which gives the half width of 6.5 and the height that kCityBuildings lists for this
    // path; change them together.
    MeshPart body = Box(-6, 0, -6, 6, 18, 6);
    const float roofLo[3] = {-6.5f, 18, -6.5f}, roofHi[3] = {6.5f, 18.6f, 6.5f};
    body.AddBox(roofLo, roofHi);
    datagen::SetGroupPart(&mesh, kGroupBody, body);
    datagen::SetGroupPart(&mesh, kGroupLowDetail, Box(-6, 0, -6, 6, 18.6f, 6));
    // The shell stands 0.02 outside the walls, so its faces don't coincide with the body's and
    // flicker against them.
    datagen::SetGroupPart(&mesh, kGroupLightMap, Box(-6.02f, 1, -6.02f, 6.02f, 17, 6.02f));
    // Kept 0.1 inside the walls and below their top: an occluder larger than the visible body
    // would hide things that should still be seen past its edges.
    datagen::SetGroupPart(&mesh, kGroupOccluder, Box(-5.9f, 0, -5.9f, 5.9f, 17.9f, 5.9f));
    datagen::SetGroupPart(&mesh, kGroupCollision, Box(-6, 0, -6, 6, 18.6f, 6));
    if (!AddMesh(out, folder + "Main.msh", mesh))
        return false;

    DescriptionFileWriter w;
    w.Head("block of flats", "GCLASS_STATIC", "GTYPE_BUILDING").Mesh(folder + "Main.msh").Texture(folder + "Wall%3.dds");
    w.LightMaps(2, folder + "Windows%02d.dds", {255, 214, 150}).Section("GEFFECT_SHADOW").End();
    // With prop false the mass argument is ignored and no Mass line is written.
    SceneObjectLines(w, false, 0.0f);
    return out.AddText(datagen::Archive::Objects, folder + "Main.obj", w.Text());
}

// An office tower with a neon sign over its door.
bool AddBuilding02(datagen::DataDirectoryWriter& out)
{
    const std::string folder = "Data/Static/Buildings/02/";
    MeshFile mesh;
    // Six x, z points in order around the plan: 16 wide along the faces at z = -5 and 5, and 20
    // wide between the points at z = 0. Body, low detail and collision all extrude it, so the
    // silhouette doesn't change with detail.
    const std::vector<std::array<float, 2>> outline = {{-8, -5}, {8, -5}, {10, 0}, {8, 5}, {-8, 5}, {-10, 0}};
    MeshPart body;
    body.AddExtrusion(outline, 0, 36);
    datagen::SetGroupPart(&mesh, kGroupBody, body);
    MeshPart low;
    low.AddExtrusion(outline, 0, 36);
    datagen::SetGroupPart(&mesh, kGroupLowDetail, low);
    // The back of the sign is at z = -5.05, leaving 0.05 between it and the wall at z = -5.
    datagen::SetGroupPart(&mesh, kGroupSelfIllum, Box(-4, 4, -5.3f, 4, 5.5f, -5.05f));
    // A plain box in place of the outline: at z = 5 it reaches x = 9 where the wall ends at 8, and
    // at z = 0 it stops 1 short of the point at 10.
    datagen::SetGroupPart(&mesh, kGroupShadow, Box(-9, 0, -5, 9, 36, 5));
    // Fits within the rectangular core, 8 x 5 in half sizes, with 0.2 to spare, so it never pokes
    // through the slanted ends.
    datagen::SetGroupPart(&mesh, kGroupOccluder, Box(-7.8f, 0, -4.8f, 7.8f, 35.8f, 4.8f));
    MeshPart collision;
    collision.AddExtrusion(outline, 0, 36);
    datagen::SetGroupPart(&mesh, kGroupCollision, collision);
    if (!AddMesh(out, folder + "Main.msh", mesh))
        return false;

    DescriptionFileWriter w;
    w.Head("office tower", "GCLASS_STATIC", "GTYPE_BUILDING").Mesh(folder + "Main.msh").Texture(folder + "Glass.dds");
    w.SelfIllum(folder + "Neon.dds").Section("GEFFECT_SHADOW").End();
    SceneObjectLines(w, false, 0.0f);
    return out.AddText(datagen::Archive::Objects, folder + "Main.obj", w.Text());
}

// A park bench: fixed to the ground (mass 0).
bool AddBench(datagen::DataDirectoryWriter& out)
{
    const std::string folder = "Data/Static/Props/Bench/";
    MeshFile mesh;
    MeshPart body = Box(-0.9f, 0.4f, -0.25f, 0.9f, 0.48f, 0.25f);
    // The back rest starts at the seat's top, 0.48, and is flush with its rear edge at z = 0.25.
    const float backLo[3] = {-0.9f, 0.48f, 0.2f}, backHi[3] = {0.9f, 0.9f, 0.25f};
    body.AddBox(backLo, backHi);
    // Here x is the low edge of a leg 0.1 wide, not its centre: the legs span -0.8 to -0.7 and 0.7
    // to 0.8, which is symmetric about the middle.
    for (float x : {-0.8f, 0.7f}) {
        const float legLo[3] = {x, 0, -0.2f}, legHi[3] = {x + 0.1f, 0.4f, 0.2f};
        body.AddBox(legLo, legHi);
    }
    datagen::SetGroupPart(&mesh, kGroupBody, body);
    datagen::SetGroupPart(&mesh, kGroupLowDetail, Box(-0.9f, 0, -0.25f, 0.9f, 0.9f, 0.25f));
    // One solid block down to the ground, so the space under the seat counts as filled.
    datagen::SetGroupPart(&mesh, kGroupCollision, Box(-0.9f, 0, -0.25f, 0.9f, 0.9f, 0.25f));
    if (!AddMesh(out, folder + "Main.msh", mesh))
        return false;

    DescriptionFileWriter w;
    w.Head("bench", "GCLASS_STATIC", "GTYPE_DECORS").Mesh(folder + "Main.msh").Texture(folder + "Wood.dds").End();
    SceneObjectLines(w, true, 0.0f);
    return out.AddText(datagen::Archive::Objects, folder + "Main.obj", w.Text());
}

// A wooden crate that cars knock about: one compound box.
bool AddCrate(datagen::DataDirectoryWriter& out)
{
    const std::string folder = "Data/Static/Props/Crate/";
    MeshFile mesh;
    // The same unit cube goes into four groups, centred on x and z with its base at y = 0. A
    // change of size has to be made in all four, or what is seen and what is hit will differ.
    datagen::SetGroupPart(&mesh, kGroupBody, Box(-0.5f, 0, -0.5f, 0.5f, 1, 0.5f));
    datagen::SetGroupPart(&mesh, kGroupLowDetail, Box(-0.5f, 0, -0.5f, 0.5f, 1, 0.5f));
    datagen::SetGroupPart(&mesh, kGroupCollision, Box(-0.5f, 0, -0.5f, 0.5f, 1, 0.5f));
    datagen::SetGroupPart(&mesh, kGroupBoxes, Box(-0.5f, 0, -0.5f, 0.5f, 1, 0.5f));
    if (!AddMesh(out, folder + "Main.msh", mesh))
        return false;

    DescriptionFileWriter w;
    w.Head("crate", "GCLASS_STATIC", "GTYPE_DECORS").Mesh(folder + "Main.msh").Texture(folder + "Crate%2.dds");
    w.Section("GEFFECT_SHADOW").End();
    SceneObjectLines(w, true, 40.0f);
    return out.AddText(datagen::Archive::Objects, folder + "Main.obj", w.Text());
}

// An oil barrel: a compound cylinder with a chrome rim.
bool AddBarrel(datagen::DataDirectoryWriter& out)
{
    const std::string folder = "Data/Static/Props/Barrel/";
    MeshFile mesh;
    // Radius and height agree in each group and only the segment count varies: 12 for the body, 6
    // for low detail, 8 for both collision and the compound cylinder.
    datagen::SetGroupPart(&mesh, kGroupBody, Cylinder(0.3f, 0.9f, 12));
    datagen::SetGroupPart(&mesh, kGroupLowDetail, Cylinder(0.3f, 0.9f, 6));
    MeshPart rim;
    // The rim runs from 0.85 to 0.9, level with the barrel's top, and its radius of 0.31 stands
    // 0.01 proud of the side so that it shows.
    const float rimBase[3] = {0, 0.85f, 0};
    rim.AddCylinder(rimBase, 0.31f, 0.05f, 12);
    datagen::SetGroupPart(&mesh, 4, rim);
    datagen::SetGroupPart(&mesh, kGroupCollision, Cylinder(0.3f, 0.9f, 8));
    datagen::SetGroupPart(&mesh, kGroupCylinders, Cylinder(0.3f, 0.9f, 8));
    if (!AddMesh(out, folder + "Main.msh", mesh))
        return false;

    DescriptionFileWriter w;
    w.Head("barrel", "GCLASS_STATIC", "GTYPE_DECORS").Mesh(folder + "Main.msh").Texture(folder + "Barrel.dds");
    w.Chrome(folder + "Rim.dds").End();
    SceneObjectLines(w, true, 30.0f);
    return out.AddText(datagen::Archive::Objects, folder + "Main.obj", w.Text());
}

} // namespace

// Stops at the first failure. Whatever was added before it stays in out, so false means an
// incomplete set.
bool AddStaticObjects(datagen::DataDirectoryWriter& out)
{
    return AddBuilding01(out) && AddBuilding02(out) && AddBench(out) && AddCrate(out) && AddBarrel(out);
}

} // namespace sample
