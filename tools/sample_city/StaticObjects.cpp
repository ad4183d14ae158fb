// The first object set: two buildings and three street props, each a description file in the Objects
// archive with its mesh in the World archive.

#include "tools/sample_city/CityObjects.h"
#include "tools/sample_city/SampleContent.h"
#include "tools/writers/DescriptionFileWriter.h"
#include "tools/writers/MeshWriter.h"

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
constexpr int kGroupGlass = 3;
constexpr int kGroupChrome = 4;
constexpr int kGroupLightMap = 5;
constexpr int kGroupOccluder = 10;
constexpr int kGroupShadow = 11;
constexpr int kGroupCollision = 12;
constexpr int kGroupCylinders = 13;
constexpr int kGroupBoxes = 15;
constexpr int kPointsScreenSides = 0;
constexpr int kPointsLamps = 1;
constexpr int kPointsLampLight = 3;
constexpr int kPointsShop = 9;
constexpr int kPointsOffer = 8;

MeshPart Box(float x0, float y0, float z0, float x1, float y1, float z1)
{
    MeshPart part;
    const float lo[3] = {x0, y0, z0}, hi[3] = {x1, y1, z1};
    part.AddBox(lo, hi);
    return part;
}

MeshPart Cylinder(float radius, float height, int segments)
{
    MeshPart part;
    const float base[3] = {0.0f, 0.0f, 0.0f};
    part.AddCylinder(base, radius, height, segments);
    return part;
}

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
    MeshPart body = Box(-6, 0, -6, 6, 18, 6);
    const float roofLo[3] = {-6.5f, 18, -6.5f}, roofHi[3] = {6.5f, 18.6f, 6.5f};
    body.AddBox(roofLo, roofHi);
    datagen::SetGroupPart(&mesh, kGroupBody, body);
    datagen::SetGroupPart(&mesh, kGroupLowDetail, Box(-6, 0, -6, 6, 18.6f, 6));
    datagen::SetGroupPart(&mesh, kGroupLightMap, Box(-6.02f, 1, -6.02f, 6.02f, 17, 6.02f));
    datagen::SetGroupPart(&mesh, kGroupOccluder, datagen::OccluderPart(Box(-5.9f, 0, -5.9f, 5.9f, 17.9f, 5.9f)));
    datagen::SetGroupPart(&mesh, kGroupCollision, Box(-6, 0, -6, 6, 18.6f, 6));
    if (!AddMesh(out, folder + "Main.msh", mesh))
        return false;

    DescriptionFileWriter w;
    w.Head("block of flats", "GCLASS_STATIC", "GTYPE_BUILDING").Mesh(folder + "Main.msh").Texture(folder + "Wall%3.dds");
    w.LightMaps(2, folder + "Windows%02d.dds", {255, 214, 150}).Section("GEFFECT_SHADOW").End();
    SceneObjectLines(w, false, 0.0f);
    return out.AddText(datagen::Archive::Objects, folder + "Main.obj", w.Text());
}

// An office tower with a neon sign over its door.
bool AddBuilding02(datagen::DataDirectoryWriter& out)
{
    const std::string folder = "Data/Static/Buildings/02/";
    MeshFile mesh;
    const std::vector<std::array<float, 2>> outline = {{-8, -5}, {8, -5}, {10, 0}, {8, 5}, {-8, 5}, {-10, 0}};
    MeshPart body;
    body.AddExtrusion(outline, 0, 36);
    datagen::SetGroupPart(&mesh, kGroupBody, body);
    MeshPart low;
    low.AddExtrusion(outline, 0, 36);
    datagen::SetGroupPart(&mesh, kGroupLowDetail, low);
    datagen::SetGroupPart(&mesh, kGroupSelfIllum, Box(-4, 4, -5.3f, 4, 5.5f, -5.05f));
    datagen::SetGroupPart(&mesh, kGroupShadow, Box(-9, 0, -5, 9, 36, 5));
    datagen::SetGroupPart(&mesh, kGroupOccluder, datagen::OccluderPart(Box(-7.8f, 0, -4.8f, 7.8f, 35.8f, 4.8f)));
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
    const float backLo[3] = {-0.9f, 0.48f, 0.2f}, backHi[3] = {0.9f, 0.9f, 0.25f};
    body.AddBox(backLo, backHi);
    for (float x : {-0.8f, 0.7f}) {
        const float legLo[3] = {x, 0, -0.2f}, legHi[3] = {x + 0.1f, 0.4f, 0.2f};
        body.AddBox(legLo, legHi);
    }
    datagen::SetGroupPart(&mesh, kGroupBody, body);
    datagen::SetGroupPart(&mesh, kGroupLowDetail, Box(-0.9f, 0, -0.25f, 0.9f, 0.9f, 0.25f));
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
    datagen::SetGroupPart(&mesh, kGroupBody, Cylinder(0.3f, 0.9f, 12));
    datagen::SetGroupPart(&mesh, kGroupLowDetail, Cylinder(0.3f, 0.9f, 6));
    MeshPart rim;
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


// More shapes into a group of one part.
void AppendToGroup(MeshFile* mesh, int group, const MeshPart& more)
{
    datagen::MeshGroup& g = mesh->groups[group];
    if (g.parts.empty()) {
        datagen::SetGroupPart(mesh, group, more);
        return;
    }
    const auto base = static_cast<std::uint16_t>(g.parts[0].size());
    g.parts[0].insert(g.parts[0].end(), more.vertices.begin(), more.vertices.end());
    for (std::uint16_t i : more.indices)
        g.indices.push_back(static_cast<std::uint16_t>(base + i));
}

// An advert screen facing local +z: the panel in group 2 (its picture upright and unmirrored seen from the
// front) and the points behind and in front of it in list 0, which tell the game which side it faces.
void AddScreen(MeshFile* mesh, float x0, float y0, float x1, float y1, float z)
{
    MeshPart panel = Box(x0, y0, z, x1, y1, z + 0.02f);
    for (datagen::MeshVertex& v : panel.vertices)
        v.uv[0] = 1.0f - v.uv[0];
    datagen::SetGroupPart(mesh, kGroupSelfIllum, panel);
    const float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;
    mesh->points[kPointsScreenSides] = {{cx, cy, z - 1.0f}, {cx, cy, z + 1.0f}};
}

// A plain box building of the given kind: body, low detail, collision and, for the large ones, an occluder
// a little inside the walls.
MeshFile BoxBuilding(const datagen::CityObjectKind& k, bool occluder)
{
    MeshFile mesh;
    const float w = k.halfWidth, d = k.halfDepth, h = k.height;
    MeshPart body = Box(-w, 0, -d, w, h, d);
    const float ledgeLo[3] = {-w - 0.3f, h, -d - 0.3f}, ledgeHi[3] = {w + 0.3f, h + 0.5f, d + 0.3f};
    body.AddBox(ledgeLo, ledgeHi);
    datagen::SetGroupPart(&mesh, kGroupBody, body);
    datagen::SetGroupPart(&mesh, kGroupLowDetail, Box(-w, 0, -d, w, h + 0.5f, d));
    if (occluder)
        datagen::SetGroupPart(&mesh, kGroupOccluder,
                              datagen::OccluderPart(Box(-w + 0.2f, 0, -d + 0.2f, w - 0.2f, h - 0.2f, d - 0.2f)));
    datagen::SetGroupPart(&mesh, kGroupShadow, Box(-w, 0, -d, w, h, d));
    datagen::SetGroupPart(&mesh, kGroupCollision, Box(-w, 0, -d, w, h + 0.5f, d));
    return mesh;
}

bool AddBoxBuilding(datagen::DataDirectoryWriter& out, const datagen::CityObjectKind& k, const char* title,
                    const char* className, const MeshFile& mesh, const char* texture, bool showroom = false,
                    const char* screen = nullptr)
{
    const std::string path = k.path;
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    if (!AddMesh(out, folder + "Main.msh", mesh))
        return false;
    DescriptionFileWriter w;
    w.Head(title, className, "GTYPE_BUILDING").Mesh(folder + "Main.msh").Texture(folder + texture);
    if (showroom)
        w.Chrome(folder + "Rim.dds").Glass(folder + "Glass.dds").Spots({200, 190, 150});
    if (screen)
        w.SelfIllum(screen);
    w.Section("GEFFECT_SHADOW").End();
    SceneObjectLines(w, false, 0.0f);
    return out.AddText(datagen::Archive::Objects, path, w.Text());
}

bool AddCityBuildings(datagen::DataDirectoryWriter& out)
{
    const datagen::CityObjectKind& house = datagen::kCityBuildings[2];
    const datagen::CityObjectKind& warehouse = datagen::kCityBuildings[3];
    const datagen::CityObjectKind& highRise = datagen::kCityBuildings[4];
    // Some warehouses have a wide advert screen on the roof.
    MeshFile warehouseMesh = BoxBuilding(warehouse, true);
    {
        const float top = warehouse.height + 0.5f, z = warehouse.halfDepth - 1.5f;
        MeshPart frame = Box(-6.3f, top + 0.5f, z - 0.3f, 6.3f, top + 6.9f, z);
        for (float x : {-4.0f, 4.0f}) {
            const float legLo[3] = {x - 0.15f, top, z - 0.25f}, legHi[3] = {x + 0.15f, top + 0.5f, z - 0.05f};
            frame.AddBox(legLo, legHi);
        }
        AppendToGroup(&warehouseMesh, kGroupBody, frame);
        AddScreen(&warehouseMesh, -6.0f, top + 0.8f, 6.0f, top + 6.6f, z + 0.01f);
    }
    return AddBoxBuilding(out, house, "small house", "GCLASS_STATIC", BoxBuilding(house, false),
                          "Plaster%2.dds") &&
           AddBoxBuilding(out, warehouse, "warehouse", "GCLASS_STATIC", BoxBuilding(warehouse, true),
                          "Brick.dds") &&
           AddBoxBuilding(out, datagen::kCityScreenWarehouse, "warehouse with a roof screen", "GCLASS_STATIC",
                          warehouseMesh, "Brick.dds", false, "INFOSCREEN2") &&
           AddBoxBuilding(out, highRise, "high-rise", "GCLASS_STATIC", BoxBuilding(highRise, true),
                          "Glass%2.dds");
}

// Shops are landscape-class buildings: the shop check looks for its building among those.
bool AddShops(datagen::DataDirectoryWriter& out)
{
    const datagen::CityObjectKind& shop = datagen::kCityWorkShop;
    MeshFile workShop = BoxBuilding(shop, false);
    workShop.points[kPointsShop] = {{0.0f, 0.0f, shop.halfDepth + datagen::kShopEntranceAhead}};

    // The trader's hall stands back from its forecourt, where the three display cars stand.
    const datagen::CityObjectKind& trader = datagen::kCityTrader;
    MeshFile traderMesh;
    const float w = trader.halfWidth, d = trader.halfDepth, h = trader.height;
    datagen::SetGroupPart(&traderMesh, kGroupBody, Box(-w, 0, -d, w, h, 2));
    datagen::SetGroupPart(&traderMesh, kGroupLowDetail, Box(-w, 0, -d, w, h, 2));
    datagen::SetGroupPart(&traderMesh, kGroupOccluder,
                          datagen::OccluderPart(Box(-w + 0.2f, 0, -d + 0.2f, w - 0.2f, h - 0.2f, 1.8f)));
    datagen::SetGroupPart(&traderMesh, kGroupCollision, Box(-w, 0, -d, w, h, 2));
    // The showroom's front windows and their steel frame.
    datagen::SetGroupPart(&traderMesh, kGroupGlass, Box(-w + 1.0f, 0.6f, 2.0f, w - 1.0f, h - 1.2f, 2.08f));
    datagen::SetGroupPart(&traderMesh, kGroupChrome, Box(-w + 0.8f, h - 1.2f, 2.0f, w - 0.8f, h - 0.9f, 2.14f));
    // Two floodlights over the windows light cones onto the forecourt: lamp, then the cone's foot.
    for (float x : {-0.5f * w, 0.5f * w}) {
        traderMesh.points[kPointsLampLight].push_back({x, h - 0.8f, 2.4f});
        traderMesh.points[kPointsLampLight].push_back({x, 0.05f, 6.0f});
    }
    traderMesh.points[kPointsShop].push_back({0.0f, 0.0f, d + datagen::kShopEntranceAhead});
    for (const auto& place : datagen::kTraderDisplayPlaces)
        traderMesh.points[kPointsShop].push_back(place);
    return AddBoxBuilding(out, shop, "work shop", "GCLASS_LANDSCAPE", workShop, "Garage.dds") &&
           AddBoxBuilding(out, trader, "auto trader", "GCLASS_LANDSCAPE", traderMesh, "Showroom.dds", true);
}

// A lamp post that cars knock over: a compound pole, its lamp sprite and a point light at night.
bool AddLampPost(datagen::DataDirectoryWriter& out)
{
    const std::string folder = "Data/Static/LampPosts/01/";
    MeshFile mesh;
    MeshPart pole = Cylinder(0.12f, 6.0f, 8);
    const float armLo[3] = {-0.08f, 5.8f, 0.0f}, armHi[3] = {0.08f, 5.95f, 1.6f};
    pole.AddBox(armLo, armHi);
    const float headLo[3] = {-0.25f, 5.6f, 1.3f}, headHi[3] = {0.25f, 5.8f, 1.9f};
    pole.AddBox(headLo, headHi);
    datagen::SetGroupPart(&mesh, kGroupBody, pole);
    datagen::SetGroupPart(&mesh, kGroupLowDetail, Cylinder(0.12f, 6.0f, 4));
    datagen::SetGroupPart(&mesh, kGroupCollision, Cylinder(0.15f, 6.0f, 6));
    datagen::SetGroupPart(&mesh, kGroupCylinders, Cylinder(0.15f, 6.0f, 6));
    mesh.points[kPointsLamps] = {{0.0f, 5.55f, 1.6f}};
    mesh.points[kPointsLampLight] = {{0.0f, 5.5f, 1.6f}};
    if (!AddMesh(out, folder + "Main.msh", mesh))
        return false;
    DescriptionFileWriter w;
    w.Head("lamp post", "GCLASS_STATIC", "GTYPE_LAMPPOST").Mesh(folder + "Main.msh").Texture(folder + "Metal.dds");
    w.Lights(0.6f, {255, 220, 160}, 14.0f, 0.05f, 0.01f).End();
    SceneObjectLines(w, true, 80.0f);
    return out.AddText(datagen::Archive::Objects, folder + "Main.obj", w.Text());
}

// A tall advert pillar for the parks: a post holding a screen twice as high as wide, seen from the street.
bool AddBillboard(datagen::DataDirectoryWriter& out)
{
    const std::string path = datagen::kCityBillboard;
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    MeshFile mesh;
    MeshPart body = Cylinder(0.25f, 3.0f, 10);
    const float boardLo[3] = {-1.9f, 3.0f, -0.3f}, boardHi[3] = {1.9f, 10.8f, 0.0f};
    body.AddBox(boardLo, boardHi);
    datagen::SetGroupPart(&mesh, kGroupBody, body);
    datagen::SetGroupPart(&mesh, kGroupLowDetail, Box(-1.9f, 0.0f, -0.3f, 1.9f, 10.8f, 0.0f));
    AddScreen(&mesh, -1.7f, 3.2f, 1.7f, 10.6f, 0.01f);
    datagen::SetGroupPart(&mesh, kGroupCollision, Box(-0.3f, 0.0f, -0.3f, 0.3f, 3.0f, 0.3f));
    datagen::SetGroupPart(&mesh, kGroupShadow, Box(-1.9f, 0.0f, -0.3f, 1.9f, 10.8f, 0.0f));
    if (!AddMesh(out, folder + "Main.msh", mesh))
        return false;
    DescriptionFileWriter w;
    w.Head("advert pillar", "GCLASS_STATIC", "GTYPE_DECORS").Mesh(folder + "Main.msh").Texture(folder + "Metal.dds");
    w.SelfIllum("INFOSCREEN3").Section("GEFFECT_SHADOW").End();
    SceneObjectLines(w, true, 0.0f);
    return out.AddText(datagen::Archive::Objects, path, w.Text());
}

// A garbage can, and a cafe table whose two chairs are loose parts.
bool AddStreetFurniture(datagen::DataDirectoryWriter& out)
{
    {
        const std::string folder = "Data/Static/Garbages/01/";
        MeshFile mesh;
        datagen::SetGroupPart(&mesh, kGroupBody, Box(-0.35f, 0, -0.35f, 0.35f, 1.0f, 0.35f));
        datagen::SetGroupPart(&mesh, kGroupCollision, Box(-0.35f, 0, -0.35f, 0.35f, 1.0f, 0.35f));
        datagen::SetGroupPart(&mesh, kGroupBoxes, Box(-0.35f, 0, -0.35f, 0.35f, 1.0f, 0.35f));
        if (!AddMesh(out, folder + "Main.msh", mesh))
            return false;
        DescriptionFileWriter w;
        w.Head("garbage can", "GCLASS_STATIC", "GTYPE_DECORS").Mesh(folder + "Main.msh").Texture(folder + "Can.dds");
        w.End();
        SceneObjectLines(w, true, 25.0f);
        if (!out.AddText(datagen::Archive::Objects, folder + "Main.obj", w.Text()))
            return false;
    }
    const std::string folder = "Data/Static/Cafes/01/";
    MeshFile table;
    MeshPart top = Box(-0.5f, 0.72f, -0.5f, 0.5f, 0.76f, 0.5f);
    const float legLo[3] = {-0.05f, 0, -0.05f}, legHi[3] = {0.05f, 0.72f, 0.05f};
    top.AddBox(legLo, legHi);
    datagen::SetGroupPart(&table, kGroupBody, top);
    datagen::SetGroupPart(&table, kGroupCollision, Box(-0.5f, 0, -0.5f, 0.5f, 0.76f, 0.5f));
    if (!AddMesh(out, folder + "Main.msh", table))
        return false;
    for (int side : {-1, 1}) {
        MeshFile chair;
        const float x = side * 0.8f;
        MeshPart seat = Box(x - 0.22f, 0.42f, -0.22f, x + 0.22f, 0.46f, 0.22f);
        const float backLo[3] = {x + side * 0.18f, 0.46f, -0.22f}, backHi[3] = {x + side * 0.22f, 0.9f, 0.22f};
        seat.AddBox(backLo, backHi);
        datagen::SetGroupPart(&chair, kGroupBody, seat);
        datagen::SetGroupPart(&chair, kGroupBoxes, Box(x - 0.22f, 0, -0.22f, x + 0.22f, 0.9f, 0.22f));
        if (!AddMesh(out, folder + (side < 0 ? "ChairL.msh" : "ChairR.msh"), chair))
            return false;
    }
    DescriptionFileWriter w;
    w.Head("cafe table", "GCLASS_STATIC", "GTYPE_DECORS").Mesh(folder + "Main.msh").Texture(folder + "Wood.dds").End();
    w.Line("Mass:", "0").RawLine("// parts").Line("Parts:", "2");
    // A part line: a 32-character label, the mass in five characters, the mesh.
    w.Line("Chair:", " 8.00" + folder + "ChairL.msh").Line("Chair:", " 8.00" + folder + "ChairR.msh");
    w.RawLine("// end");
    return out.AddText(datagen::Archive::Objects, folder + "Main.obj", w.Text());
}

// The race boards that mark a race's start: a screen on two legs (the street race's and the timed race's),
// the screen's two side points, and the offer point in front of it where the player stops.
bool AddRaceBoards(datagen::DataDirectoryWriter& out)
{
    const std::string folder = "Data/Static/InfoScreen/01/";
    MeshFile mesh;
    MeshPart frame = Box(-2.2f, 2.0f, -0.15f, 2.2f, 4.4f, 0.15f);
    for (float x : {-1.9f, 1.7f})
        frame.AddBox(std::array<float, 3>{x, 0.0f, -0.1f}.data(), std::array<float, 3>{x + 0.2f, 2.0f, 0.1f}.data());
    datagen::SetGroupPart(&mesh, kGroupBody, frame);
    datagen::SetGroupPart(&mesh, kGroupLowDetail, Box(-2.2f, 0.0f, -0.15f, 2.2f, 4.4f, 0.15f));
    datagen::SetGroupPart(&mesh, kGroupSelfIllum, Box(-2.0f, 2.2f, -0.2f, 2.0f, 4.2f, -0.15f));
    datagen::SetGroupPart(&mesh, kGroupCollision, Box(-2.2f, 0.0f, -0.15f, 2.2f, 4.4f, 0.15f));
    // Behind the screen, then in front of it: the screen is redrawn while the eye is nearer the front one.
    mesh.points[kPointsScreenSides] = {{0.0f, 3.2f, 0.8f}, {0.0f, 3.2f, -1.2f}};
    mesh.points[kPointsOffer] = {{0.0f, 0.0f, -3.0f}}; // on the road side of the board
    if (!AddMesh(out, folder + "Main.msh", mesh))
        return false;
    for (int kind = 0; kind < 2; ++kind) {
        DescriptionFileWriter w;
        w.Head(kind == 0 ? "race board" : "timed race board", "GCLASS_STATIC", "GTYPE_DECORS")
            .Mesh(folder + "Main.msh")
            .Texture(folder + "Metal.dds");
        w.SelfIllum(kind == 0 ? "INFOSCREEN0" : "INFOSCREEN1").End();
        SceneObjectLines(w, true, 0.0f);
        if (!out.AddText(datagen::Archive::Objects, folder + "Main" + std::to_string(kind + 1) + ".obj", w.Text()))
            return false;
    }
    return true;
}

// The taxi destination: a glowing ring on the ground that cars drive through.
bool AddTaxiPoint(datagen::DataDirectoryWriter& out)
{
    const std::string folder = "Data/Static/TaxiPoint/";
    MeshFile mesh;
    datagen::SetGroupPart(&mesh, kGroupBody, Cylinder(2.5f, 0.05f, 24));
    datagen::SetGroupPart(&mesh, kGroupSelfIllum, Cylinder(2.0f, 0.08f, 24));
    if (!AddMesh(out, folder + "Main.msh", mesh))
        return false;
    DescriptionFileWriter w;
    w.Head("taxi point", "GCLASS_STATIC", "GTYPE_DECORS").Mesh(folder + "Main.msh").Texture(folder + "Metal.dds");
    w.SelfIllum(folder + "Neon.dds").End();
    SceneObjectLines(w, true, 0.0f);
    return out.AddText(datagen::Archive::Objects, folder + "Main.obj", w.Text());
}

// The side view of a jump ramp: a straight slope up to the lip, a short deck and the same slope down. One
// plane a slope: a car's body that bottoms out on it slides up it rather than catching on a fold.
std::vector<std::array<float, 2>> RampProfile()
{
    constexpr float kDeck = 2.0f;
    const datagen::CityObjectKind& k = datagen::kCityJumpRamp;
    return {{-k.halfDepth, 0.0f}, {-kDeck / 2, k.height}, {kDeck / 2, k.height}, {k.halfDepth, 0.0f}};
}

// A jump ramp across the road: landscape-class, so a car flying off it is doing a stunt.
bool AddJumpRamp(datagen::DataDirectoryWriter& out)
{
    const datagen::CityObjectKind& k = datagen::kCityJumpRamp;
    const std::string path = k.path;
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    MeshFile mesh;
    MeshPart body;
    body.AddProfile(RampProfile(), -k.halfWidth, k.halfWidth);
    for (int group : {kGroupBody, kGroupLowDetail, kGroupShadow, kGroupCollision})
        datagen::SetGroupPart(&mesh, group, body);
    if (!AddMesh(out, folder + "Main.msh", mesh))
        return false;
    DescriptionFileWriter w;
    w.Head("jump ramp", "GCLASS_LANDSCAPE", "GTYPE_DECORS").Mesh(folder + "Main.msh").Texture(folder + "Ramp.dds");
    w.Section("GEFFECT_SHADOW").End();
    SceneObjectLines(w, true, 0.0f);
    return out.AddText(datagen::Archive::Objects, path, w.Text());
}

} // namespace

bool AddStaticObjects(datagen::DataDirectoryWriter& out)
{
    return AddBuilding01(out) && AddBuilding02(out) && AddBench(out) && AddCrate(out) && AddBarrel(out) &&
           AddCityBuildings(out) && AddShops(out) && AddLampPost(out) && AddBillboard(out) && AddStreetFurniture(out) &&
           AddRaceBoards(out) && AddTaxiPoint(out) && AddJumpRamp(out);
}

} // namespace sample
