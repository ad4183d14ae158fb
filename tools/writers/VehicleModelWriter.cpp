#include "tools/writers/VehicleModelWriter.h"

#include "tools/writers/DescriptionFileWriter.h"

#include <algorithm>
#include <array>
#include <string>

namespace datagen {

namespace {

constexpr int kGroupBody = 0;
constexpr int kGroupLowDetail = 1;
constexpr int kGroupWheelFlap = 2; // of a wheel model: drawn in a frame that neither spins nor steers
constexpr int kGroupGlass = 3;
constexpr int kGroupChrome = 4;
constexpr int kGroupShadow = 11;
constexpr int kGroupCollision = 12;
constexpr int kPointsSeat = 0; // the driver's eye, for the camera's driver view
constexpr int kPointsHeadLamps = 1;
constexpr int kPointsBrakeLamps = 2;
constexpr int kPointsThirdLamps = 3;
constexpr int kPointsEngine = 4;
constexpr int kPointsWheels = 8;
constexpr float kDentPanel = 0.3f; // longest edge aimed at in the deformable body
constexpr float kDentShare = 0.25f; // a fully dented vertex moves this share of the way to the car's middle

// The car's frame: x right, y up, z forward, origin near mid-height; the wheels' centres one radius above
// the nominal ground at y = -2r. The body's sills stand a little below the wheel centres, so the lower half
// of each wheel shows under the body.
struct Layout {
    float halfWidth, halfLength, bottom, beltLine, top, wheelY, wheelX, frontZ, rearZ;
    float cabinFront, cabinRear, bootY, bonnetY, lampY, wheelRadius;
};

Layout MakeLayout(const VehicleModelSpec& s)
{
    Layout l{};
    l.halfWidth = s.width * 0.5f;
    l.halfLength = s.length * 0.5f;
    l.wheelRadius = s.wheelRadius;
    l.wheelY = -s.wheelRadius;
    l.bottom = l.wheelY - 0.1f;
    l.top = l.bottom + s.height;
    l.beltLine = l.bottom + s.height * 0.55f;
    l.wheelX = l.halfWidth - 0.1f;
    l.frontZ = s.wheelBase * 0.5f + 0.05f;
    l.rearZ = -s.wheelBase * 0.5f + 0.05f;
    l.cabinFront = s.cabinFront * l.halfLength;
    l.cabinRear = s.cabinRear * l.halfLength;
    l.bonnetY = l.beltLine - s.bonnetDrop;
    l.bootY = l.bottom + 0.15f + (l.beltLine - l.bottom - 0.15f) * s.bootHeight;
    l.lampY = std::min(l.bonnetY, l.bootY) - 0.18f;
    return l;
}

MeshPart Box(float x0, float y0, float z0, float x1, float y1, float z1)
{
    MeshPart part;
    const float lo[3] = {x0, y0, z0}, hi[3] = {x1, y1, z1};
    part.AddBox(lo, hi);
    return part;
}

void AddBox(MeshPart* part, float x0, float y0, float z0, float x1, float y1, float z1)
{
    const float lo[3] = {x0, y0, z0}, hi[3] = {x1, y1, z1};
    part->AddBox(lo, hi);
}

void Paint(MeshPart* part, std::uint32_t colour)
{
    for (MeshVertex& v : part->vertices)
        v.colour = colour;
}

void Append(MeshPart* to, const MeshPart& from)
{
    const auto base = static_cast<std::uint16_t>(to->vertices.size());
    to->vertices.insert(to->vertices.end(), from.vertices.begin(), from.vertices.end());
    for (std::uint16_t i : from.indices)
        to->indices.push_back(static_cast<std::uint16_t>(base + i));
}

// A convex side profile of (z, y) corners pushed across from x0 to x1. The extrusion is built upright and
// turned by the cyclic axis change (x, y, z) -> (y, z, x), a rotation, so the winding stays outward.
void AddSideProfile(MeshPart* part, const std::vector<std::array<float, 2>>& profile, float x0, float x1)
{
    MeshPart upright;
    upright.AddExtrusion(profile, x0, x1);
    for (MeshVertex& v : upright.vertices) {
        const float p[3] = {v.position[0], v.position[1], v.position[2]};
        const float n[3] = {v.normal[0], v.normal[1], v.normal[2]};
        v.position[0] = p[1], v.position[1] = p[2], v.position[2] = p[0];
        v.normal[0] = n[1], v.normal[1] = n[2], v.normal[2] = n[0];
    }
    Append(part, upright);
}

std::array<float, 3> P(float x, float y, float z) { return {x, y, z}; }

// Sills to belt line with a sloped nose and tail, the bonnet ahead of the cabin, the boot deck behind it.
MeshPart BodyPart(const Layout& l)
{
    MeshPart body;
    const float sill = l.bottom + 0.12f, w = l.halfWidth - 0.02f;
    // Nose: bumper line, bonnet edge; the bonnet runs up to the windscreen's foot.
    AddSideProfile(&body, {{l.cabinFront + 0.05f, sill}, {l.halfLength, sill}, {l.halfLength, l.bonnetY - 0.12f},
                           {l.halfLength - 0.28f, l.bonnetY}, {l.cabinFront + 0.05f, l.beltLine}},
                   -w, w);
    // Middle: under the cabin, at the belt line. It reaches a hair into the nose and the tail, so no corner
    // of it shares a place with theirs (the dent links join at most a few vertices per place).
    const float rear = l.cabinRear - 0.052f, front = l.cabinFront + 0.052f;
    AddSideProfile(&body, {{rear, sill}, {front, sill}, {front, l.beltLine}, {rear, l.beltLine}}, -w, w);
    // Tail: the boot deck, lower than the belt line on a pickup's bed.
    AddSideProfile(&body, {{-l.halfLength, sill}, {l.cabinRear - 0.05f, sill}, {l.cabinRear - 0.05f, l.bootY},
                           {-l.halfLength + 0.15f, l.bootY}, {-l.halfLength, l.bootY - 0.1f}},
                   -w, w);
    // Wheel arches: flared over each wheel, a little wider than the body.
    const float r = l.wheelRadius, archTop = l.wheelY + r + 0.1f;
    for (float zc : {l.frontZ, l.rearZ})
        for (float side : {-1.0f, 1.0f}) {
            const float x0 = side * (l.halfWidth - 0.06f), x1 = side * (l.halfWidth + 0.04f);
            AddSideProfile(&body, {{zc - r - 0.16f, l.wheelY + 0.02f}, {zc + r + 0.16f, l.wheelY + 0.02f},
                                   {zc + r * 0.7f, archTop}, {zc - r * 0.7f, archTop}},
                           std::min(x0, x1), std::max(x0, x1));
        }
    return body;
}

// The roof over the glass: a thin slab at the top of the cabin.
MeshPart RoofPart(const Layout& l)
{
    MeshPart roof;
    const float rake = (l.top - l.beltLine) * 0.9f; // the windscreen leans back by this much
    const float front = l.cabinFront - rake, rear = l.cabinRear + (l.top - l.beltLine) * 0.45f;
    AddSideProfile(&roof, {{rear, l.top - 0.06f}, {front, l.top - 0.06f}, {front - 0.04f, l.top}, {rear + 0.04f, l.top}},
                   -l.halfWidth + 0.12f, l.halfWidth - 0.12f);
    return roof;
}

// The cabin's glass: windscreen, side windows and rear window in one sloped block under the roof.
MeshPart GlassPart(const Layout& l)
{
    MeshPart glass;
    const float rake = (l.top - l.beltLine) * 0.9f;
    const float front = l.cabinFront - rake, rear = l.cabinRear + (l.top - l.beltLine) * 0.45f;
    AddSideProfile(&glass, {{l.cabinRear, l.beltLine - 0.01f}, {l.cabinFront, l.beltLine - 0.01f},
                            {front, l.top - 0.05f}, {rear, l.top - 0.05f}},
                   -l.halfWidth + 0.14f, l.halfWidth - 0.14f);
    return glass;
}

MeshPart BumperPart(const Layout& l)
{
    MeshPart bumpers = Box(-l.halfWidth, l.bottom + 0.05f, l.halfLength - 0.05f, l.halfWidth, l.bottom + 0.24f,
                           l.halfLength + 0.06f);
    AddBox(&bumpers, -l.halfWidth, l.bottom + 0.05f, -l.halfLength - 0.06f, l.halfWidth, l.bottom + 0.24f,
           -l.halfLength + 0.05f);
    // The grille between the head lamps.
    AddBox(&bumpers, -l.halfWidth * 0.4f, l.lampY - 0.07f, l.halfLength - 0.03f, l.halfWidth * 0.4f, l.lampY + 0.07f,
           l.halfLength + 0.015f);
    return bumpers;
}

float LampX(const Layout& l) { return l.halfWidth - 0.25f; }

MeshPart LampPart(const Layout& l, bool lightBar)
{
    MeshPart lamps;
    const float y = l.lampY, x = LampX(l);
    for (float side : {-1.0f, 1.0f}) {
        const float cx = side * x;
        AddBox(&lamps, cx - 0.15f, y - 0.07f, l.halfLength - 0.03f, cx + 0.15f, y + 0.07f, l.halfLength + 0.02f);
        AddBox(&lamps, cx - 0.15f, y - 0.07f, -l.halfLength - 0.02f, cx + 0.15f, y + 0.07f, -l.halfLength + 0.03f);
    }
    if (lightBar) // the roof bar's two lamp housings
        for (float side : {-1.0f, 1.0f})
            AddBox(&lamps, side * 0.42f - 0.2f, l.top, -0.12f, side * 0.42f + 0.2f, l.top + 0.12f, 0.12f);
    return lamps;
}

MeshPart UnderPart(const Layout& l)
{
    return Box(-l.halfWidth + 0.05f, l.bottom - 0.02f, -l.halfLength + 0.1f, l.halfWidth - 0.05f, l.bottom + 0.12f,
               l.halfLength - 0.1f);
}

// An upright cylinder laid on its side along x, centred on the origin.
MeshPart WheelPart(float radius, float width)
{
    MeshPart wheel;
    const float base[3] = {0.0f, -width * 0.5f, 0.0f};
    wheel.AddCylinder(base, radius, width, 16);
    for (MeshVertex& v : wheel.vertices) { // a quarter turn about z keeps the winding
        const float x = v.position[0], y = v.position[1];
        v.position[0] = y;
        v.position[1] = -x;
        const float nx = v.normal[0], ny = v.normal[1];
        v.normal[0] = ny;
        v.normal[1] = -nx;
    }
    return wheel;
}

// A mud flap in the frame the car draws a wheel's group 2 in: y points backwards, x and z across the car
// and up or down (either way round, so the flap is even in both), the wheel's centre at the origin.
MeshPart WheelFlapPart(float radius, float width)
{
    const float halfWidth = 0.5f * width, reach = 0.85f * radius;
    return Box(-halfWidth, radius + 0.06f, -reach, halfWidth, radius + 0.1f, reach);
}

bool AddMeshFile(DataDirectoryWriter& out, const std::string& name, const MeshFile& mesh)
{
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!WriteMesh(mesh, &bytes, &error))
        return false;
    return out.Add(Archive::World, name, std::move(bytes));
}

} // namespace

MeshFile BuildVehicleMesh(const VehicleModelSpec& s)
{
    const Layout l = MakeLayout(s);
    MeshFile mesh;
    // The mesh body is closed: the cabin block stands in its glass's place (the car's passes draw the
    // deformable groups, with the glass on its own).
    MeshPart body = BodyPart(l);
    Append(&body, RoofPart(l));
    Append(&body, UnderPart(l));
    Append(&body, GlassPart(l));
    SetGroupPart(&mesh, kGroupBody, body);
    const MeshPart outline = Box(-l.halfWidth, l.bottom, -l.halfLength, l.halfWidth, l.top, l.halfLength);
    SetGroupPart(&mesh, kGroupLowDetail, outline);
    SetGroupPart(&mesh, kGroupGlass, GlassPart(l));
    MeshPart chrome = BumperPart(l);
    Append(&chrome, LampPart(l, s.lightBar));
    SetGroupPart(&mesh, kGroupChrome, chrome);
    SetGroupPart(&mesh, kGroupShadow, outline);
    SetGroupPart(&mesh, kGroupCollision, outline);

    mesh.points[kPointsSeat] = {P(-l.halfWidth * 0.4f, l.beltLine + 0.4f, (l.cabinFront + l.cabinRear) * 0.5f)};
    const float lampY = l.lampY, lampX = LampX(l);
    mesh.points[kPointsHeadLamps] = {P(-lampX, lampY, l.halfLength + 0.03f), P(lampX, lampY, l.halfLength + 0.03f)};
    mesh.points[kPointsBrakeLamps] = {P(-lampX, lampY, -l.halfLength - 0.03f), P(lampX, lampY, -l.halfLength - 0.03f)};
    mesh.points[kPointsThirdLamps] = {P(-lampX + 0.2f, lampY - 0.1f, l.halfLength + 0.03f),
                                      P(lampX - 0.2f, lampY - 0.1f, l.halfLength + 0.03f)};
    mesh.points[kPointsEngine] = {P(0.0f, l.beltLine - 0.2f, l.halfLength - 0.6f)};
    if (s.lightBar) // lamp 1 flashes blue, lamp 2 red
        mesh.points[kPointsEngine].insert(mesh.points[kPointsEngine].end(),
                                          {P(-0.42f, l.top + 0.14f, 0.0f), P(0.42f, l.top + 0.14f, 0.0f)});
    // Wheel centres (0, 2 right; 1, 3 left), then a point above each: the suspension's reach.
    const float above = s.wheelRadius + 0.3f;
    mesh.points[kPointsWheels] = {P(l.wheelX, l.wheelY, l.frontZ),         P(-l.wheelX, l.wheelY, l.frontZ),
                                  P(l.wheelX, l.wheelY, l.rearZ),          P(-l.wheelX, l.wheelY, l.rearZ),
                                  P(l.wheelX, l.wheelY + above, l.frontZ), P(-l.wheelX, l.wheelY + above, l.frontZ),
                                  P(l.wheelX, l.wheelY + above, l.rearZ),  P(-l.wheelX, l.wheelY + above, l.rearZ)};
    return mesh;
}

DeformFile BuildVehicleDeformFile(const VehicleModelSpec& s)
{
    const Layout l = MakeLayout(s);
    MeshPart groups[kDamageGroups];
    groups[0] = BodyPart(l);
    Append(&groups[0], RoofPart(l));
    groups[1] = UnderPart(l);
    groups[2] = BumperPart(l);
    groups[3] = GlassPart(l);
    groups[4] = LampPart(l, s.lightBar);
    // The vertex alpha of an undamaged car: no scratches, whole trim, no cracks, lit lamps; the unpainted
    // parts keep their own dark colour.
    Paint(&groups[0], 0x00FFFFFF);
    Paint(&groups[1], 0xFF202020);
    Paint(&groups[2], 0xFFFFFFFF);
    Paint(&groups[3], 0x00FFFFFF);
    Paint(&groups[4], 0xFFFFFFFF);
    // The painted body, trim and glass in small triangles, so that a hit bends them where it lands.
    SubdivideForDents(groups, kDentPanel);
    const float centre[3] = {0.0f, (l.bottom + l.top) * 0.5f, 0.0f};
    return BuildDeformFile(groups, centre, kDentShare);
}

std::string BuildVehicleDescription(const VehicleModelSpec& s)
{
    const std::string& f = s.folder;
    const std::string wheelPath = f + "Wheel";
    DescriptionFileWriter w;
    w.Head(s.name, "GCLASS_VEHICLE", "GTYPE_VEHICLE").CarName(s.name).Mesh(f + s.file + ".msh").Texture(f + "Body.dds");
    const RgbColor lampColours[3] = {{255, 250, 220}, {255, 40, 20}, {255, 170, 40}};
    const float lampSizes[3] = {0.6f, 0.4f, 0.3f};
    w.DirectLights(lampColours, lampSizes).Chrome(f + "Chrome.dds").Glass(f + "Glass.dds").Section("GEFFECT_SHADOW").End();
    const auto num = [](float v) { return FormatDescriptionNumber(v); };
    w.Line("Wheel model 1:", wheelPath + "1.obj");
    w.Line("Wheel model 2:", wheelPath + "2.obj");
    w.RawLine("// chassis");
    w.Line("Reserved:", "0");
    w.Line("Mass:", num(s.mass));
    w.Line("Engine force:", num(s.maxEngineForce));
    w.Line("Acceleration:", num(s.acceleration));
    w.Line("Steering speed:", num(s.steeringSpeed));
    w.RawLine("// wheels");
    w.Line("Front drive:", std::to_string(s.frontDrive));
    w.Line("Rear drive:", std::to_string(s.rearDrive));
    w.Line("Front grip:", num(s.frontGrip));
    w.Line("Rear grip:", num(s.rearGrip));
    w.Line("Roll front:", num(s.rollFront));
    w.Line("Roll rear:", num(s.rollRear));
    w.Line("Suspension stiffness:", num(s.suspensionStiffness));
    w.Line("Suspension damping:", num(s.suspensionDamping));
    w.RawLine("// paint");
    w.Line("Paint finish:", std::to_string(s.paintFinish));
    w.Line("Colour range 1:", std::to_string(s.colourRange1));
    w.Line("Colour range 2:", std::to_string(s.colourRange2));
    w.RawLine("// sound");
    w.Line("Engine sound:", std::to_string(s.engineSound));
    w.RawLine("// skins");
    for (const std::string& skin : s.skins)
        w.Line("Skin:", skin);
    w.RawLine("//--");
    return w.Text();
}

bool AddVehicleModel(DataDirectoryWriter& out, const VehicleModelSpec& s)
{
    if (!AddMeshFile(out, s.folder + s.file + ".msh", BuildVehicleMesh(s)))
        return false;
    if (!out.AddText(Archive::Objects, s.folder + s.file + ".obj", BuildVehicleDescription(s)))
        return false;
    if (s.writeDeformFile && !out.Add(Archive::World, s.folder + s.file + "Extra.dat", WriteDeformFile(BuildVehicleDeformFile(s))))
        return false;
    // The wheel models are shared by the models of one folder.
    for (const auto& f : out.Files(Archive::Objects))
        if (f.name == s.folder + "Wheel1.obj")
            return true;
    MeshFile wheel;
    // Only the spinning wheel: a wheel's group 1 would be drawn steered but not spinning.
    SetGroupPart(&wheel, kGroupBody, WheelPart(s.wheelRadius, s.wheelWidth));
    if (s.mudFlaps)
        SetGroupPart(&wheel, kGroupWheelFlap, WheelFlapPart(s.wheelRadius, s.wheelWidth));
    if (!AddMeshFile(out, s.folder + "Wheel.msh", wheel))
        return false;
    for (const char* side : {"1", "2"}) {
        DescriptionFileWriter w;
        w.Head("wheel", "GCLASS_VEHICLE", "GTYPE_WHEEL").Mesh(s.folder + "Wheel.msh").Texture(s.folder + "Wheel.dds").End();
        if (!out.AddText(Archive::Objects, s.folder + "Wheel" + side + ".obj", w.Text()))
            return false;
    }
    return true;
}

} // namespace datagen
