// The parks' nature: three kinds of trees (a trunk, with the points its leaves grow from), two kinds of
// stones, each in three sizes, their description files, and the bark, stone, grass and branch textures. The
// grass and branch pictures are 2 x 2 atlases with transparent gaps between the blades and leaves.

#include "tools/sample_city/SampleContent.h"
#include "tools/sample_city/TexelHash.h"

#include "tools/writers/DescriptionFileWriter.h"
#include "tools/writers/ImageWriter.h"
#include "tools/writers/MeshWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace sample {

namespace {

using datagen::MeshFile;
using datagen::MeshPart;
using datagen::Picture;

// The first two number mesh groups for SetGroupPart, while kLeafPoints indexes mesh.points, a
// separate numbering, so the two zeros do not clash.
constexpr int kGroupBody = 0, kGroupCollision = 12, kLeafPoints = 0;
constexpr std::uint32_t kAtlasSize = 128;
// Indexed by size, so S1, S2 and S3 in the file names are 0.8, 1.0 and 1.2 times the base size.
constexpr float kVariantScales[3] = {0.8f, 1.0f, 1.2f};
const std::string kTrees = "Data/Static/Nature/Trees/";
const std::string kStones = "Data/Static/Nature/Stones/";

std::uint32_t Argb(float a, float r, float g, float b)
{
    const auto byte = [](float v) { return static_cast<std::uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

// Sizes are at scale 1; TreeMesh multiplies them. crownRadius reaches from the axis outwards but
// crownHeight is the full height: the round crown's points lie between 5.5 - 1.3 = 4.2 and 5.5 +
// 1.3 = 6.8.
struct TreeKind {
    float trunkRadius, trunkHeight;
    float crownY, crownRadius, crownHeight; // an ellipsoid of leaf points
    int leafPoints;
};
// Kind 4 of the file names grows like kind 1.
constexpr TreeKind kTreeKinds[3] = {
    {0.22f, 4.5f, 5.5f, 2.4f, 2.6f, 30}, // round crown
    {0.3f, 3.0f, 4.2f, 3.2f, 1.8f, 32},  // broad, low crown
    {0.18f, 6.0f, 5.5f, 1.4f, 3.6f, 28}, // slim and tall
};

MeshFile TreeMesh(const TreeKind& k, float scale, std::uint32_t seed)
{
    MeshFile mesh;
    MeshPart trunk;
    const float base[3] = {0.0f, -0.3f, 0.0f};
    // The height takes in the 0.3 the base lies below the origin, so at scale 1 the trunk still
    // ends at trunkHeight.
    trunk.AddCylinder(base, k.trunkRadius * scale, (k.trunkHeight + 0.3f) * scale, 7);
    // Two boughs into the crown.
    for (int side : {-1, 1}) {
        // The side picks which end of the box touches the trunk's axis, so that lo stays below hi
        // on x for both boughs.
        const float lo[3] = {side < 0 ? -0.9f * scale : 0.0f, k.trunkHeight * 0.8f * scale, -0.06f * scale};
        const float hi[3] = {side < 0 ? 0.0f : 0.9f * scale, (k.trunkHeight * 0.8f + 0.14f) * scale, 0.06f * scale};
        trunk.AddBox(lo, hi);
    }
    datagen::SetGroupPart(&mesh, kGroupBody, trunk);
    MeshPart collision;
    // A fifth wider than the visible trunk, 0.264 against 0.22 for the first kind. Boughs and leaf
    // points get no collision shape.
    collision.AddCylinder(base, k.trunkRadius * scale * 1.2f, (k.trunkHeight + 0.3f) * scale, 6);
    datagen::SetGroupPart(&mesh, kGroupCollision, collision);
    for (int i = 0; i < k.leafPoints; ++i) {
        // Spread over the crown's volume, more towards its surface.
        const float a = 6.2831853f * TexelUnit(i, 1, seed), c = TexelUnit(i, 2, seed) * 2.0f - 1.0f;
        // The square root favours large values: a draw of 0.25 gives 0.775. No point falls within
        // the inner 55 percent of the crown.
        const float r = 0.55f + 0.45f * std::sqrt(TexelUnit(i, 3, seed));
        // With c as the height on a unit sphere, s is the radius of the circle at that height,
        // which spreads the directions evenly. The max keeps rounding from handing the root a
        // negative number.
        const float s = std::sqrt(std::max(0.0f, 1.0f - c * c));
        mesh.points[kLeafPoints].push_back({std::cos(a) * s * r * k.crownRadius * scale,
                                            (k.crownY + c * r * k.crownHeight * 0.5f) * scale,
                                            std::sin(a) * s * r * k.crownRadius * scale});
    }
    return mesh;
}

// kind counts from 0 here, while the file names count from 1.
MeshFile StoneMesh(int kind, float scale)
{
    MeshFile mesh;
    MeshPart body;
    const float radius = (kind == 0 ? 0.6f : 0.9f) * scale;
    const float centre[3] = {0.0f, 0.0f, 0.0f};
    body.AddSphere(centre, radius, 5, 7);
    // Flattened and a little lopsided, half sunk into the ground.
    for (datagen::MeshVertex& v : body.vertices) {
        // At scale 1 the first kind, of radius 0.6, ends up 0.33 high above the origin and the
        // second, of radius 0.9, 0.36.
        v.position[1] *= kind == 0 ? 0.55f : 0.4f;
        v.position[0] *= kind == 0 ? 1.0f : 1.3f;
    }
    datagen::SetGroupPart(&mesh, kGroupBody, body);
    MeshPart box;
    // Half extents of a box centred on the origin like the stone. They follow the unflattened
    // radius, so a change to the factors above has to be matched here by hand.
    const float w = radius * (kind == 0 ? 0.8f : 1.1f), h = radius * 0.45f;
    const float lo[3] = {-w, -h, -radius * 0.8f}, hi[3] = {w, h, radius * 0.8f};
    box.AddBox(lo, hi);
    datagen::SetGroupPart(&mesh, kGroupCollision, box);
    return mesh;
}

// A mesh that cannot be written is reported under its file name and nothing is added for it.
bool AddMesh(datagen::DataDirectoryWriter& out, const std::string& name, const MeshFile& mesh)
{
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!datagen::WriteMesh(mesh, &bytes, &error)) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
        return false;
    }
    return out.Add(datagen::Archive::World, name, std::move(bytes));
}

// The description refers to its mesh and texture by path only, and the three go to different
// archives, so the strings must equal the names those files are added under.
bool AddDescription(datagen::DataDirectoryWriter& out, const std::string& path, const char* title,
                    const char* type, const std::string& mesh, const std::string& texture)
{
    datagen::DescriptionFileWriter w;
    w.Head(title, "GCLASS_STATIC", type).Mesh(mesh).Texture(texture).End();
    w.RawLine("// end");
    return out.AddText(datagen::Archive::Objects, path, w.Text());
}

Picture Bark()
{
    Picture p(64, 64);
    for (std::uint32_t y = 0; y < p.height; ++y)
        for (std::uint32_t x = 0; x < p.width; ++x) {
            // The sine repeats about every 7 texels across. Integer division gives each block of 3
            // by 9 texels one phase, which breaks the grooves up along the trunk.
            const float groove = 0.75f + 0.25f * std::sin(static_cast<float>(x) * 0.9f + 2.0f * TexelUnit(x / 3, y / 9, 11));
            const float g = groove * (0.85f + 0.3f * TexelUnit(x, y, 12));
            p.At(x, y) = Argb(1.0f, 0.36f * g, 0.26f * g, 0.17f * g);
        }
    return p;
}

Picture Stone()
{
    Picture p(64, 64);
    for (std::uint32_t y = 0; y < p.height; ++y)
        for (std::uint32_t x = 0; x < p.width; ++x) {
            // Blocks of 4 by 4 texels give the coarse mottling and the second draw the fine grain.
            // The sum stays within 0.45 to 0.8, so nothing clips.
            const float g = 0.45f + 0.2f * TexelUnit(x / 4, y / 4, 21) + 0.15f * TexelUnit(x, y, 22);
            p.At(x, y) = Argb(1.0f, g, g * 0.97f, g * 0.92f);
        }
    return p;
}

// Cell k of a 2 x 2 atlas: blades of grass standing on the cell's bottom edge.
Picture GrassAtlas()
{
    Picture p(kAtlasSize, kAtlasSize, 0x00000000u);
    const std::uint32_t cell = kAtlasSize / 2;
    for (std::uint32_t k = 0; k < 4; ++k) {
        // Cells run left to right, then down: k = 3 starts at 64, 64.
        const std::uint32_t ox = (k % 2) * cell, oy = (k / 2) * cell;
        for (int blade = 0; blade < 14; ++blade) {
            const float root = 4.0f + TexelUnit(blade, k, 31) * (cell - 8.0f);
            const float lean = (TexelUnit(blade, k, 32) - 0.5f) * 20.0f;
            const float height = (0.55f + 0.45f * TexelUnit(blade, k, 33)) * (cell - 2.0f);
            const float shade = 0.7f + 0.3f * TexelUnit(blade, k, 34);
            for (std::uint32_t y = 0; y < cell; ++y) {
                // The row is counted from the cell's bottom, so y = 63 gives 0. Heights run from
                // about 34 to 62 texels.
                const float t = static_cast<float>(cell - 1 - y) / height; // 0 at the root, 1 at the tip
                // Rows go from the top down, so those above the tip come first and the loop must
                // carry on to reach the blade.
                if (t > 1.0f)
                    continue;
                // Squaring t keeps the root upright and bends the upper part: a lean of 10 moves
                // the middle by 2.5 and the tip by 10. A tip leaning past the cell's side is cut
                // off by the x loop, not drawn into the next cell.
                const float centre = root + lean * t * t;
                const float half = 2.2f * (1.0f - t) + 0.4f;
                for (std::uint32_t x = 0; x < cell; ++x)
                    if (std::fabs(static_cast<float>(x) + 0.5f - centre) < half)
                        p.At(ox + x, oy + y) = Argb(1.0f, (0.55f + 0.35f * t) * shade, (0.8f + 0.2f * t) * shade,
                                                    0.35f * shade);
            }
        }
    }
    return p;
}

// Clumps of leaves on twigs, one clump a cell, with gaps the alpha test cuts out.
Picture BranchAtlas(std::uint32_t seed, float r0, float g0, float b0)
{
    Picture p(kAtlasSize, kAtlasSize, 0x00000000u);
    const std::uint32_t cell = kAtlasSize / 2;
    for (std::uint32_t k = 0; k < 4; ++k) {
        const std::uint32_t ox = (k % 2) * cell, oy = (k / 2) * cell;
        for (int leaf = 0; leaf < 46; ++leaf) {
            // The root spreads the leaves evenly over a disc instead of crowding its centre. Each
            // leaf draws with seed to seed + 3, so atlases that should differ need seeds at least
            // 4 apart.
            const float a = 6.2831853f * TexelUnit(leaf, k, seed), d = std::sqrt(TexelUnit(leaf, k, seed + 1)) * (cell * 0.42f);
            const float cx = cell * 0.5f + std::cos(a) * d, cy = cell * 0.5f + std::sin(a) * d;
            const float size = 3.0f + 3.0f * TexelUnit(leaf, k, seed + 2);
            const float shade = 0.65f + 0.45f * TexelUnit(leaf, k, seed + 3);
            for (std::uint32_t y = 0; y < cell; ++y)
                for (std::uint32_t x = 0; x < cell; ++x) {
                    const float dx = static_cast<float>(x) + 0.5f - cx, dy = static_cast<float>(y) + 0.5f - cy;
                    // The weight on dx makes the leaf an ellipse about 1.29 times as wide as it is
                    // high. Later leaves cover earlier ones.
                    if (dx * dx * 0.6f + dy * dy < size * size)
                        p.At(ox + x, oy + y) = Argb(1.0f, r0 * shade, g0 * shade, b0 * shade);
                }
        }
    }
    return p;
}

bool AddDds(datagen::DataDirectoryWriter& out, const std::string& name, const Picture& p, datagen::DdsFormat format)
{
    return out.Add(datagen::Archive::Textures, name, datagen::WriteDds({p}, format, 0));
}

} // namespace

bool AddNature(datagen::DataDirectoryWriter& out)
{
    // The opaque pictures take the compact DXT1; the cut-out ones keep a full alpha channel.
    // Bark.dds and Stone.dds must be in the archive before AddObjectTextures reads the
    // descriptions below, as it has no painter for either stem and would fail.
    if (!AddDds(out, kTrees + "Bark.dds", Bark(), datagen::DdsFormat::DXT1) ||
        !AddDds(out, kStones + "Stone.dds", Stone(), datagen::DdsFormat::DXT1) ||
        !AddDds(out, "Data/Static/Nature/Grass/Grass.dds", GrassAtlas(), datagen::DdsFormat::A8R8G8B8) ||
        !AddDds(out, kTrees + "Branch01.dds", BranchAtlas(41, 0.28f, 0.52f, 0.16f), datagen::DdsFormat::A8R8G8B8) ||
        !AddDds(out, kTrees + "Branch02.dds", BranchAtlas(51, 0.38f, 0.5f, 0.14f), datagen::DdsFormat::A8R8G8B8))
        return false;
    for (int kind = 0; kind < 3; ++kind)
        for (int v = 0; v < 3; ++v) {
            char name[64];
            std::snprintf(name, sizeof(name), "Tree%02dS%d.msh", kind + 1, v + 1);
            // The seed differs for every kind and size, 201 for the third kind's middle size, so
            // the sizes do not share one leaf pattern.
            if (!AddMesh(out, kTrees + name, TreeMesh(kTreeKinds[kind], kVariantScales[v], 100u * kind + v)))
                return false;
        }
    // Type 4 gets descriptions of its own but names the Tree01 meshes, so twelve descriptions
    // share nine meshes.
    for (int type = 1; type <= 4; ++type)
        for (int v = 1; v <= 3; ++v) {
            char mesh[64], path[64];
            std::snprintf(mesh, sizeof(mesh), "Tree%02dS%d.msh", type == 4 ? 1 : type, v);
            std::snprintf(path, sizeof(path), "Main%02dS%d.obj", type, v);
            if (!AddDescription(out, kTrees + path, "tree", "GTYPE_TREE", kTrees + mesh, kTrees + "Bark.dds"))
                return false;
        }
    for (int type = 1; type <= 2; ++type)
        for (int v = 1; v <= 3; ++v) {
            char mesh[64], path[64];
            std::snprintf(mesh, sizeof(mesh), "Stone%02dS%d.msh", type, v);
            std::snprintf(path, sizeof(path), "Main%02dS%d.obj", type, v);
            // The mesh goes first, so a stone whose mesh fails leaves no description pointing at
            // it.
            if (!AddMesh(out, kStones + mesh, StoneMesh(type - 1, kVariantScales[v - 1])) ||
                !AddDescription(out, kStones + path, "stone", "GTYPE_STONE", kStones + mesh, kStones + "Stone.dds"))
                return false;
        }
    return true;
}

} // namespace sample
