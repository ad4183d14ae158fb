// The mesh writer's shapes face outward (counter-clockwise seen from outside) and its refusals.

#include "tools/writers/MeshWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using datagen::MeshPart;

// Signed volume of a closed surface: positive when every face is wound as the writer promises, since
// (b - a) x (c - a) points inward.
float SignedVolume(const MeshPart& part)
{
    // Each triangle adds the signed volume of the tetrahedron it forms with the origin. Parts
    // outside the body cancel out, so the shape need not contain the origin. One face wound the
    // wrong way changes the sum, unless its plane passes through the origin.
    double volume = 0;
    // Indices left over after the last whole triangle are skipped here, which is why the caller
    // checks the count first.
    for (std::size_t t = 0; t + 2 < part.indices.size(); t += 3) {
        const float* a = part.vertices[part.indices[t]].position;
        const float* b = part.vertices[part.indices[t + 1]].position;
        const float* c = part.vertices[part.indices[t + 2]].position;
        // -a . (b x c) / 6, with (b - a) x (c - a) = a x b + b x c + c x a.
        volume -= (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                   a[2] * (b[0] * c[1] - b[1] * c[0])) /
                  6.0;
    }
    return static_cast<float>(volume);
}

TEST(MeshWriterTest, ShapesAreClosedAndFaceOutward)
{
    constexpr float kPi = 3.14159265f;
    const float lo[3] = {1, 2, 3}, hi[3] = {3, 5, 7};
    const float base[3] = {0, 1, 0};
    struct Case {
        const char* what;
        std::function<void(MeshPart&)> build;
        float volume, tolerance;
    };
    // Flat-sided shapes have exact volumes, such as (3 - 1) x (5 - 2) x (7 - 3) = 24 for the box.
    // Round ones get a wider tolerance because facets cut the volume: a 48-sided prism inside the
    // cylinder's circle holds about 37.59 against 37.70. The second extrusion reverses both the
    // outline and the range and must still face outward.
    const Case cases[] = {
        {"box", [&](MeshPart& p) { p.AddBox(lo, hi); }, 2 * 3 * 4, 1e-4f},
        {"cylinder", [&](MeshPart& p) { p.AddCylinder(base, 2, 3, 48); }, kPi * 4 * 3, 0.2f},
        {"sphere", [&](MeshPart& p) { p.AddSphere(base, 2, 24, 48); }, 4.0f / 3.0f * kPi * 8, 0.4f},
        {"extrusion", [](MeshPart& p) { p.AddExtrusion({{0, 0}, {0, 2}, {3, 2}, {3, 0}}, 0, 4); }, 24, 1e-4f},
        {"extrusion the other way round", [](MeshPart& p) { p.AddExtrusion({{0, 0}, {3, 0}, {3, 2}, {0, 2}}, 4, 0); },
         24, 1e-4f},
        // A hump 1 high over 6, 3 across: (6 + 2) / 2 x 1 x 3.
        {"profile on the ground at both ends", [](MeshPart& p) { p.AddProfile({{0, 0}, {2, 1}, {4, 1}, {6, 0}}, 0, 3); },
         12, 1e-4f},
        // A wedge with its back wall standing, pushed across the other way: 2 x 2 / 2 x 1.
        {"profile ending in a wall", [](MeshPart& p) { p.AddProfile({{-1, 0}, {1, 2}}, 1, 0); }, 2, 1e-4f},
        {"profile starting with a wall", [](MeshPart& p) { p.AddProfile({{0, 2}, {1, 2}, {3, 0}}, 0, 2); }, 8, 1e-4f},
    };
    for (const Case& c : cases) {
        // A fresh part for each shape, since the Add calls append and volumes would otherwise add
        // up.
        MeshPart part;
        c.build(part);
        ASSERT_EQ(part.indices.size() % 3, 0u) << c.what;
        EXPECT_NEAR(SignedVolume(part), c.volume, c.tolerance) << c.what;
        for (std::uint16_t i : part.indices)
            ASSERT_LT(i, part.vertices.size()) << c.what;
    }
}

TEST(MeshWriterTest, BoundsComeFromTheVertices)
{
    MeshPart part;
    const float lo[3] = {-1, 0, 2}, hi[3] = {1, 4, 6};
    part.AddBox(lo, hi);
    const datagen::PartBounds b = datagen::ComputePartBounds(part.vertices);
    // The bounds are stored as the three minima followed by the three maxima.
    const float box[6] = {-1, 0, 2, 1, 4, 6};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(b.box[k], box[k]);
    EXPECT_EQ(b.centre[1], 2.0f);
    // The radius reaches from the centre (0, 2, 4) to a corner, with half sizes 1, 2 and 2, so it
    // is 3.
    EXPECT_FLOAT_EQ(b.radius, std::sqrt(1.0f + 4.0f + 4.0f));
}

TEST(MeshWriterTest, RefusesWhatTheReaderWouldRefuse)
{
    MeshPart quad;
    const float lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
    quad.AddBox(lo, hi);
    // The copy keeps the box's indices but has one vertex fewer, so the two parts put into one
    // group below differ in size.
    MeshPart smaller = quad;
    smaller.vertices.pop_back();
    struct Case {
        const char* what;
        std::function<void(datagen::MeshFile&)> build;
    };
    const Case cases[] = {
        {"parts of different sizes",
         [&](datagen::MeshFile& f) {
             datagen::AddGroupPart(&f, 0, quad);
             datagen::AddGroupPart(&f, 0, smaller);
         }},
        {"index past the vertices",
         [&](datagen::MeshFile& f) {
             datagen::SetGroupPart(&f, 1, quad);
             // This counts on a box having no more than 24 vertices, four for each of its six
             // faces, so that the highest valid index is 23.
             f.groups[1].indices[0] = 24;
         }},
        {"type-7 group of two parts",
         [&](datagen::MeshFile& f) {
             datagen::AddGroupPart(&f, 0, quad);
             datagen::AddGroupPart(&f, 0, quad);
             f.groups[0].type7Layout = true;
         }},
        {"bounds for one part of two",
         [&](datagen::MeshFile& f) {
             datagen::AddGroupPart(&f, 15, quad);
             datagen::AddGroupPart(&f, 15, quad);
             // Bounds go with parts one to one; a single entry for two parts must be refused.
             f.groups[15].bounds.push_back(datagen::ComputePartBounds(quad.vertices));
         }},
    };
    for (const Case& c : cases) {
        datagen::MeshFile file;
        c.build(file);
        std::vector<std::uint8_t> bytes;
        std::string error;
        // A refusal has two halves, the false result and a message for the caller to show.
        EXPECT_FALSE(datagen::WriteMesh(file, &bytes, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

} // namespace
