/*
 * Builds four small prop meshes from boxes, cylinders, spheres and an extruded outline, and adds
 * them to the World archive. Each builder fills numbered groups of a MeshFile, so one prop holds
 * its detailed body, a cheaper one and its physics shapes. AddMeshes walks the kProps table, turns
 * each result into bytes and stops at the first failure.
 */
#include "tools/sample_city/SampleContent.h"

#include "tools/writers/MeshWriter.h"

#include <array>
#include <cstdio>
#include <cmath>
#include <string>
#include <vector>

namespace sample {

namespace {

using datagen::MeshFile;
using datagen::MeshPart;

// Groups with fixed roles in world objects.
constexpr int kBody = 0, kLowDetail = 1, kCollision = 12, kCompoundCylinders = 13, kCompoundBoxes = 15;

// Takes two opposite corners, lower values first.
MeshPart Box(float x0, float y0, float z0, float x1, float y1, float z1)
{
    const float lo[3] = {x0, y0, z0}, hi[3] = {x1, y1, z1};
    MeshPart part;
    part.AddBox(lo, hi);
    return part;
}

MeshPart Cylinder(float radius, float height, int segments)
{
    const float base[3] = {0, 0, 0};
    MeshPart part;
    part.AddCylinder(base, radius, height, segments);
    return part;
}

// Every prop carries a body, a cheaper body, a collision mesh and the solids of its compound shape.
MeshFile Crate()
{
    MeshFile mesh;
    // A unit cube centred on x and z and standing on y = 0. It is simple enough to serve all four
    // groups unchanged.
    const MeshPart box = Box(-0.5f, 0, -0.5f, 0.5f, 1, 0.5f);
    datagen::SetGroupPart(&mesh, kBody, box);
    datagen::SetGroupPart(&mesh, kLowDetail, box);
    datagen::SetGroupPart(&mesh, kCollision, box);
    datagen::SetGroupPart(&mesh, kCompoundBoxes, box);
    return mesh;
}

// The three cylinders differ only in segments: 16 for the body, 6 for the cheap body, 8 for
// collision.
MeshFile Barrel()
{
    MeshFile mesh;
    datagen::SetGroupPart(&mesh, kBody, Cylinder(0.4f, 1.1f, 16));
    datagen::SetGroupPart(&mesh, kLowDetail, Cylinder(0.4f, 1.1f, 6));
    datagen::SetGroupPart(&mesh, kCollision, Cylinder(0.4f, 1.1f, 8));
    // The cylinder solid is given as its bounding box: radius 0.4 becomes -0.4 to 0.4, with the
    // full height of 1.1.
    datagen::SetGroupPart(&mesh, kCompoundCylinders, Box(-0.4f, 0, -0.4f, 0.4f, 1.1f, 0.4f));
    return mesh;
}

MeshFile Ball()
{
    MeshFile mesh;
    // The centre lies one radius above y = 0, so the ball rests on the ground.
    const float centre[3] = {0, 0.5f, 0};
    MeshPart body, coarse;
    body.AddSphere(centre, 0.5f, 12, 24);
    coarse.AddSphere(centre, 0.5f, 4, 8);
    datagen::SetGroupPart(&mesh, kBody, body);
    datagen::SetGroupPart(&mesh, kLowDetail, coarse);
    datagen::SetGroupPart(&mesh, kCollision, coarse);
    datagen::SetGroupPart(&mesh, kCompoundBoxes, Box(-0.35f, 0.15f, -0.35f, 0.35f, 0.85f, 0.35f));
    return mesh;
}

// A six-sided kiosk with a flat roof slab; its centroid is given as point list 8.
MeshFile Kiosk()
{
    constexpr float kPi = 3.14159265f;
    std::vector<std::array<float, 2>> outline;
    // Six corners 60 degrees apart at radius 1.5: k = 0 gives (1.5, 0) and k = 1 about (0.75,
    // 1.3).
    for (int k = 0; k < 6; ++k)
        outline.push_back({1.5f * std::cos(k * kPi / 3), 1.5f * std::sin(k * kPi / 3)});
    MeshPart walls;
    walls.AddExtrusion(outline, 0, 2.5f);
    MeshPart body = walls;
    const MeshPart roof = Box(-1.8f, 2.5f, -1.8f, 1.8f, 2.7f, 1.8f);
    // Must be read before the roof's vertices are appended. Roof indices count from 0 and are
    // shifted by it, so roof index 0 points to the first vertex after the walls. Indices are
    // 16-bit, which limits the combined vertex count.
    const auto first = static_cast<std::uint16_t>(body.vertices.size());
    body.vertices.insert(body.vertices.end(), roof.vertices.begin(), roof.vertices.end());
    for (std::uint16_t i : roof.indices)
        body.indices.push_back(static_cast<std::uint16_t>(first + i));
    MeshFile mesh;
    datagen::SetGroupPart(&mesh, kBody, body);
    datagen::SetGroupPart(&mesh, kLowDetail, walls);
    datagen::SetGroupPart(&mesh, kCollision, body);
    datagen::SetGroupPart(&mesh, kCompoundCylinders, Box(-1.5f, 0, -1.5f, 1.5f, 2.5f, 1.5f));
    datagen::SetGroupPart(&mesh, kCompoundBoxes, roof);
    mesh.points[8] = {{0, 1.3f, 0}};
    return mesh;
}

// Pairs an archive path with the function that builds its mesh. A new prop needs a builder and a
// row in kProps.
struct Prop {
    const char* name;
    MeshFile (*build)();
};

constexpr Prop kProps[] = {
    {"Data/Static/Props/Crate.msh", &Crate},
    {"Data/Static/Props/Barrel.msh", &Barrel},
    {"Data/Static/Props/Ball.msh", &Ball},
    {"Data/Static/Props/Kiosk.msh", &Kiosk},
};

} // namespace

bool AddMeshes(datagen::DataDirectoryWriter& out)
{
    for (const Prop& prop : kProps) {
        std::vector<std::uint8_t> bytes;
        std::string error;
        // A mesh that cannot be encoded is reported here with its path, since the writer never
        // sees it. When Add fails, the message is in the writer's Error instead.
        if (!datagen::WriteMesh(prop.build(), &bytes, &error)) {
            std::fprintf(stderr, "%s: %s\n", prop.name, error.c_str());
            return false;
        }
        if (!out.Add(datagen::Archive::World, prop.name, std::move(bytes)))
            return false;
    }
    return true;
}

} // namespace sample
