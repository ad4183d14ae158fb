/*
 * Builds a jointed figure out of spheres, cylinders and boxes in its rest position, then turns a
 * copy of it rigidly, piece by piece, for each animation frame. BuildHumanModel drives this:
 * BuildPieces and Pivots give the shape and joints of one Figure, Frames gives the angles, and the
 * vertex and triangle ranges it records are printed later by HumanDescription. Pieces, pivots,
 * parents, pose angles and part names share one index from 0 to 10, so a change of order has to be
 * made in all of them. The texture functions paint the same five bands that SetBand maps the
 * pieces into.
 */
#include "tools/writers/HumanModelWriter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace datagen {

namespace {

constexpr float kPi = 3.14159265f;

// The value is the band's position from the top of the atlas. SetBand turns it into texture
// coordinates, BandOf computes it back from a row, and HumanLayerTexture reaches the clothing
// bands as kShirt + layer, so shirt, trousers and boots must stay consecutive and in this order.
enum Band { kSkin, kHair, kShirt, kPants, kBoots };
constexpr int kBandCount = 5;

// Rotation followed by translation, p' = r * p + t; a default one leaves points where they are.
struct Affine {
    float r[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    float t[3] = {0, 0, 0};

    std::array<float, 3> Point(const float p[3]) const
    {
        std::array<float, 3> o{};
        for (int i = 0; i < 3; ++i)
            o[i] = r[i][0] * p[0] + r[i][1] * p[1] + r[i][2] * p[2] + t[i];
        return o;
    }
    // Leaves out t, since a normal has no position. The matrices built here are pure rotations, so
    // a unit normal stays a unit normal and needs no rescaling.
    std::array<float, 3> Direction(const float d[3]) const
    {
        std::array<float, 3> o{};
        for (int i = 0; i < 3; ++i)
            o[i] = r[i][0] * d[0] + r[i][1] * d[1] + r[i][2] * d[2];
        return o;
    }
};

// The result applies b first and then a: a(b(p)) = Ra * (Rb * p + tb) + ta, which gives the
// rotation Ra * Rb and the translation Ra * tb + ta. Swapping the arguments gives another
// transform.
Affine Compose(const Affine& a, const Affine& b) // a after b
{
    Affine m;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            m.r[i][j] = a.r[i][0] * b.r[0][j] + a.r[i][1] * b.r[1][j] + a.r[i][2] * b.r[2][j];
        m.t[i] = a.r[i][0] * b.t[0] + a.r[i][1] * b.t[1] + a.r[i][2] * b.t[2] + a.t[i];
    }
    return m;
}

// swing > 0 moves a hanging limb forward (+z); raise > 0 turns it toward +x.
Affine JointRotation(const std::array<float, 3>& pivot, float swing, float raise)
{
    Affine x, z;
    const float cs = std::cos(swing), ss = std::sin(swing);
    x.r[1][1] = cs, x.r[1][2] = ss, x.r[2][1] = -ss, x.r[2][2] = cs;
    const float cr = std::cos(raise), sr = std::sin(raise);
    z.r[0][0] = cr, z.r[0][1] = -sr, z.r[1][0] = sr, z.r[1][1] = cr;
    // The swing about x is applied first and the raise about z second, so raise also turns a limb
    // that has already swung forward.
    Affine rot = Compose(z, x);
    // Choosing t = pivot - R * pivot makes the pivot its own image, so the limb turns about its
    // joint and not about the origin between the feet.
    for (int i = 0; i < 3; ++i)
        rot.t[i] = pivot[i] - (rot.r[i][0] * pivot[0] + rot.r[i][1] * pivot[1] + rot.r[i][2] * pivot[2]);
    return rot;
}

// Joints follow the ragdoll's body order; each piece of the figure hangs on the joint of the same index.
constexpr int kParent[kHumanParts] = {-1, 0, 1, 0, 3, 0, 5, 1, 7, 1, 9};

// Angles in radians, indexed like kParent and relative to the parent joint: turning an upper arm
// carries the forearm along before the forearm's own angle counts.
struct Pose {
    float swing[kHumanParts] = {};
    float raise[kHumanParts] = {};
    float lift = 0.0f; // the whole figure up or down
};

// FigureOf fills this by position, so the order of the members matters. Height is a factor; the
// other measures are metres and are not multiplied by it.
struct Figure {
    float height;   // y scale of the male measures
    float hipWidth; // half the distance between the hip joints
    float shoulder; // x of the shoulder joints
    float chest;    // torso half width
    bool longHair;
};

struct Piece {
    MeshPart part;
};

// Moves the coordinates of the vertices from index `from` onward into one band, so it must run
// once, right after a primitive has been appended. The margins keep filtered samples off the
// neighbouring bands: for kShirt, v 0..1 becomes 0.43..0.57 inside a band that spans 0.4..0.6.
void SetBand(MeshPart& part, std::size_t from, Band band)
{
    const float v0 = static_cast<float>(band) / kBandCount;
    for (std::size_t i = from; i < part.vertices.size(); ++i) {
        MeshVertex& v = part.vertices[i];
        v.uv[0] = 0.05f + 0.9f * std::clamp(v.uv[0], 0.0f, 1.0f);
        v.uv[1] = v0 + (0.15f + 0.7f * std::clamp(v.uv[1], 0.0f, 1.0f)) / kBandCount;
    }
}

// A sphere stretched per axis; the normals follow the stretch.
void AddEllipsoid(MeshPart& part, const float centre[3], const float radii[3], Band band, int rings = 6,
                  int segments = 10)
{
    const std::size_t from = part.vertices.size();
    const float origin[3] = {0, 0, 0};
    part.AddSphere(origin, 1.0f, rings, segments);
    for (std::size_t i = from; i < part.vertices.size(); ++i) {
        MeshVertex& v = part.vertices[i];
        float n[3];
        for (int k = 0; k < 3; ++k) {
            v.position[k] = centre[k] + v.position[k] * radii[k];
            // Under an uneven stretch a normal scales by the inverse of the radii, unlike the
            // position; multiplying would tilt the shading the wrong way. No radius may be zero.
            n[k] = v.normal[k] / radii[k];
        }
        const float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (int k = 0; k < 3; ++k)
            v.normal[k] = l > 0 ? n[k] / l : 0.0f;
    }
    SetBand(part, from, band);
}

// An upright cylinder of eight segments from y0 up to y1, so y0 has to be the lower end.
void AddLimb(MeshPart& part, float x, float y0, float y1, float z, float radius, Band band)
{
    const std::size_t from = part.vertices.size();
    const float base[3] = {x, y0, z};
    part.AddCylinder(base, radius, y1 - y0, 8);
    SetBand(part, from, band);
}

void AddBlock(MeshPart& part, const float lo[3], const float hi[3], Band band)
{
    const std::size_t from = part.vertices.size();
    part.AddBox(lo, hi);
    SetBand(part, from, band);
}

// Everything is placed in figure space in the rest position, not relative to its joint;
// JointRotation relies on that by turning about pivots given in the same space. Y scales heights
// only, so widths and the radii of the head keep their size in both figures.
std::array<Piece, kHumanParts> BuildPieces(const Figure& f)
{
    std::array<Piece, kHumanParts> p;
    const float h = f.height;
    auto Y = [h](float y) { return y * h; };
    // 0 pelvis
    {
        const float c[3] = {0, Y(0.92f), 0}, r[3] = {f.hipWidth + 0.08f, Y(0.12f), 0.12f};
        AddEllipsoid(p[0].part, c, r, kPants);
    }
    // 1 spine: chest and neck
    {
        const float c[3] = {0, Y(1.22f), 0}, r[3] = {f.chest, Y(0.29f), 0.12f};
        AddEllipsoid(p[1].part, c, r, kShirt, 8, 12);
        AddLimb(p[1].part, 0, Y(1.44f), Y(1.58f), 0, 0.05f, kSkin);
    }
    // 2 head, with a face turned to +z (the nose) and hair
    {
        const float c[3] = {0, Y(1.66f), 0.005f}, r[3] = {0.095f, 0.115f, 0.105f};
        AddEllipsoid(p[2].part, c, r, kSkin, 8, 12);
        const float nose[3] = {0, Y(1.655f), 0.105f}, nr[3] = {0.018f, 0.025f, 0.02f};
        AddEllipsoid(p[2].part, nose, nr, kSkin, 3, 6);
        const float hc[3] = {0, Y(1.70f), -0.012f}, hr[3] = {0.102f, 0.095f, 0.105f};
        AddEllipsoid(p[2].part, hc, hr, kHair, 6, 12);
        if (f.longHair) {
            const float lc[3] = {0, Y(1.58f), -0.06f}, lr[3] = {0.1f, Y(0.14f), 0.06f};
            AddEllipsoid(p[2].part, lc, lr, kHair, 6, 10);
        }
    }
    // 3..6 legs: upper legs, lower legs with the boots
    for (int side = 0; side < 2; ++side) {
        const float s = side == 0 ? -1.0f : 1.0f;
        MeshPart& upper = p[side == 0 ? 3 : 5].part;
        MeshPart& lower = p[side == 0 ? 4 : 6].part;
        // Upper and lower leg overlap between 0.48 and 0.50, with the knee pivot at 0.50, so that
        // no gap opens when the knee bends. The sleeves and forearms do the same around the elbow
        // at 1.15.
        AddLimb(upper, s * f.hipWidth, Y(0.48f), Y(0.92f), 0, 0.075f, kPants);
        AddLimb(lower, s * (f.hipWidth + 0.01f), Y(0.08f), Y(0.50f), 0, 0.055f, kPants);
        // The sole lies at y = 0, which puts the figure on the ground, and the box reaches further
        // to +z than to -z so that the toes point forward.
        const float lo[3] = {s * (f.hipWidth + 0.01f) - 0.05f, 0.0f, -0.06f};
        const float hi[3] = {s * (f.hipWidth + 0.01f) + 0.05f, Y(0.09f), 0.16f};
        AddBlock(lower, lo, hi, kBoots);
    }
    // 7..10 arms: sleeves to the elbow, bare forearms and hands
    for (int side = 0; side < 2; ++side) {
        const float s = side == 0 ? -1.0f : 1.0f;
        MeshPart& upper = p[side == 0 ? 7 : 9].part;
        MeshPart& lower = p[side == 0 ? 8 : 10].part;
        const float sc[3] = {s * f.shoulder, Y(1.45f), 0}, sr[3] = {0.065f, 0.065f, 0.065f};
        AddEllipsoid(upper, sc, sr, kShirt);
        AddLimb(upper, s * f.shoulder, Y(1.14f), Y(1.46f), 0, 0.048f, kShirt);
        AddLimb(lower, s * (f.shoulder + 0.005f), Y(0.86f), Y(1.16f), 0, 0.038f, kSkin);
        const float hc[3] = {s * (f.shoulder + 0.005f), Y(0.81f), 0.01f}, hr[3] = {0.03f, 0.06f, 0.045f};
        AddEllipsoid(lower, hc, hr, kSkin);
    }
    return p;
}

// Joint positions in the rest position, in the order of kParent. They repeat measures used in
// BuildPieces, such as 0.92 for the hips and 1.45 for the shoulders; if a piece moves, its pivot
// has to move with it or the limb turns about a point outside the joint.
std::array<std::array<float, 3>, kHumanParts> Pivots(const Figure& f)
{
    const float h = f.height;
    return {{{0, 0.92f * h, 0},
             {0, 0.95f * h, 0},
             {0, 1.52f * h, 0},
             {-f.hipWidth, 0.92f * h, 0},
             {-f.hipWidth - 0.01f, 0.50f * h, 0},
             {f.hipWidth, 0.92f * h, 0},
             {f.hipWidth + 0.01f, 0.50f * h, 0},
             {-f.shoulder, 1.45f * h, 0},
             {-f.shoulder, 1.15f * h, 0},
             {f.shoulder, 1.45f * h, 0},
             {f.shoulder, 1.15f * h, 0}}};
}

// The starting point of every pose. The arms are turned 0.05 radians outward, so even frame 0
// differs slightly from the upright pieces of BuildPieces.
Pose RestPose()
{
    Pose p;
    p.raise[7] = -0.05f; // arms a little off the sides
    p.raise[9] = 0.05f;
    return p;
}

// Legs and arms swing in opposition; the knees bend on the way forward.
Pose StridePose(float phase, float hip, float knee, float shoulder, float elbow, float lean, float bob)
{
    Pose p = RestPose();
    const float s = std::sin(phase);
    p.swing[1] = lean;
    p.swing[3] = hip * s;
    p.swing[5] = -hip * s;
    // A negative swing takes the shin backward, and max keeps the knee from bending the other way.
    // The bend of leg 3/4 peaks at phase 1.6 pi, just after its thigh is furthest back at 1.5 pi;
    // the other leg does the same half a cycle later, at 0.6 pi.
    p.swing[4] = -knee * std::max(0.0f, std::sin(phase + 0.9f * kPi));
    p.swing[6] = -knee * std::max(0.0f, std::sin(phase - 0.1f * kPi));
    p.swing[7] = -shoulder * s;
    p.swing[9] = shoulder * s;
    p.swing[8] = elbow;
    p.swing[10] = elbow;
    p.lift = -bob * std::fabs(std::cos(phase));
    return p;
}

// The position in this list is the frame number that kHumanActions refers to, so inserting or
// removing a pose shifts the ranges there and changes kHumanFrameCount. The sum is 2 + 8 + 8 + 4 +
// 4 + 4 = 30.
std::vector<Pose> Frames()
{
    std::vector<Pose> frames;
    frames.push_back(RestPose()); // 0: rest, the ragdoll's layout
    frames.push_back(RestPose()); // 1: standing
    // Phase 2 pi is left out because it equals phase 0; repeating it would hold the pose for two
    // frames each time the walk loops. The run below does the same.
    for (int k = 0; k < 8; ++k)   // 2..9 walking
        frames.push_back(StridePose(2 * kPi * k / 8, 0.42f, 0.7f, 0.35f, 0.25f, 0.03f, 0.02f));
    for (int k = 0; k < 8; ++k) // 10..17 running
        frames.push_back(StridePose(2 * kPi * k / 8, 0.75f, 1.3f, 0.7f, 1.4f, 0.18f, 0.04f));
    for (int k = 0; k < 4; ++k) { // 18..21 clapping in front of the chest
        Pose p = RestPose();
        // Gives 0, 0.18, 0.25, 0.18, and a fifth step would be 0 again, so the cycle closes. The
        // inward turn of the arms goes from 0.35 down to 0.10 and back.
        const float open = 0.25f * std::fabs(std::sin(kPi * k / 4));
        p.swing[7] = p.swing[9] = 0.75f;
        p.swing[8] = p.swing[10] = 1.3f;
        p.raise[7] = 0.35f - open;
        p.raise[9] = -0.35f + open;
        frames.push_back(p);
    }
    for (int k = 0; k < 4; ++k) { // 22..25 both arms up, cheering
        Pose p = RestPose();
        const float wave = 0.2f * std::sin(2 * kPi * k / 4);
        // Zero hangs down and pi points straight up, so 2.6 is up and slightly outward. The signs
        // mirror the two arms, which sway between 2.4 and 2.8.
        p.raise[7] = -2.6f - wave;
        p.raise[9] = 2.6f + wave;
        p.swing[8] = p.swing[10] = 0.3f;
        frames.push_back(p);
    }
    for (int k = 0; k < 4; ++k) { // 26..29 the right hand waves at the road
        Pose p = RestPose();
        p.raise[9] = 2.3f;
        p.swing[9] = 0.4f;
        // Only the forearm moves, from -0.3 to 0.3 in steps of 0.2; the upper arm stays raised.
        p.raise[10] = -0.3f + 0.6f * k / 3.0f;
        frames.push_back(p);
    }
    return frames;
}

// Any value other than 1 gives the male figure.
Figure FigureOf(int sex)
{
    if (sex == 1)
        return {0.95f, 0.095f, 0.2f, 0.17f, true};
    return {1.0f, 0.09f, 0.23f, 0.2f, false};
}

} // namespace

HumanModel BuildHumanModel(int sex)
{
    const Figure f = FigureOf(sex);
    const auto pieces = BuildPieces(f);
    const auto pivots = Pivots(f);
    HumanModel model;
    MeshPart rest;
    for (int i = 0; i < kHumanParts; ++i) {
        const MeshPart& piece = pieces[static_cast<std::size_t>(i)].part;
        // The ranges are taken before the piece is appended, while the sizes of `rest` still are
        // its first vertex and first triangle.
        model.vertices[i] = {static_cast<int>(rest.vertices.size()), static_cast<int>(piece.vertices.size())};
        model.triangles[i] = {static_cast<int>(rest.indices.size() / 3), static_cast<int>(piece.indices.size() / 3)};
        // Indices of a piece count from its own first vertex and are shifted to the joined list:
        // with 100 vertices already there, index 5 becomes 105. They are 16 bits wide, so the
        // whole figure must stay within 65536 vertices.
        const auto base = static_cast<std::uint16_t>(rest.vertices.size());
        rest.vertices.insert(rest.vertices.end(), piece.vertices.begin(), piece.vertices.end());
        for (std::uint16_t index : piece.indices)
            rest.indices.push_back(static_cast<std::uint16_t>(base + index));
    }
    for (const Pose& pose : Frames()) {
        Affine joints[kHumanParts];
        for (int j = 0; j < kHumanParts; ++j) {
            const Affine local = JointRotation(pivots[static_cast<std::size_t>(j)], pose.swing[j], pose.raise[j]);
            if (kParent[j] < 0) {
                joints[j] = local;
                // The lift goes to the root alone; the other joints inherit it through Compose,
                // and adding it to them as well would count it more than once.
                joints[j].t[1] += pose.lift;
            } else
                joints[j] = Compose(joints[kParent[j]], local);
        }
        // Each frame starts from the untouched rest mesh, so rotations do not pile up from frame
        // to frame. Only positions and normals change, which is why one set of ranges, indices and
        // texture coordinates holds for all frames.
        MeshPart frame = rest;
        for (int i = 0; i < kHumanParts; ++i)
            for (int v = 0; v < model.vertices[i].count; ++v) {
                MeshVertex& mv = frame.vertices[static_cast<std::size_t>(model.vertices[i].first + v)];
                const auto p = joints[i].Point(mv.position);
                const auto n = joints[i].Direction(mv.normal);
                std::copy(p.begin(), p.end(), mv.position);
                std::copy(n.begin(), n.end(), mv.normal);
            }
        AddGroupPart(&model.mesh, 0, frame);
    }
    return model;
}

HumanFiles SampleHumanFiles(int sex)
{
    // The marks %3 and %2 in the names below agree with the three tones of HumanBaseTexture and
    // the two patterns of HumanLayerTexture. Mass and speeds keep the defaults of HumanFiles
    // unless the model is female.
    const std::string folder = sex == 1 ? "Data/Humans/Female/" : "Data/Humans/Male/";
    HumanFiles files;
    files.mesh = folder + "Main.msh";
    files.detailTexture = folder + "Detail.dds";
    files.baseTexture = folder + "Body%3.dds";
    files.shirt = folder + "Shirt%2.dds";
    files.pants = folder + "Pants%2.dds";
    files.boots = folder + "Boots%2.dds";
    if (sex == 1) {
        files.mass = 60.0f;
        files.walkSpeed = 1.3f;
        files.runSpeed = 3.3f;
    }
    return files;
}

namespace {
// Pads every value but the last to five columns, so "0.8", "2", "9" becomes "0.8  2    9". Values
// before the last must have at most four characters: five leave no blank behind them, and resize
// cuts off anything longer.
std::string Fields(const std::vector<std::string>& values)
{
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::string v = values[i];
        if (i + 1 < values.size())
            v.resize(5, ' ');
        text += v;
    }
    return text;
}
} // namespace

// The model must come from BuildHumanModel, whose ranges fill the part lines; the names follow the
// same index.
DescriptionFileWriter HumanDescription(const HumanFiles& files, const HumanModel& model)
{
    static const char* const kPartNames[kHumanParts] = {
        "Pelvis:",        "Spine:",          "Head:",           "Left upper leg:",  "Left lower leg:", "Right upper leg:",
        "Right lower leg:", "Left upper arm:", "Left lower arm:", "Right upper arm:", "Right lower arm:"};
    DescriptionFileWriter w;
    w.Head("pedestrian", "GCLASS_HUMAN", "GTYPE_HUMAN").Mesh(files.mesh).Texture(files.detailTexture).End();
    w.Line("Base texture:", files.baseTexture);
    w.Line("Shirt:", files.shirt);
    w.Line("Trousers:", files.pants);
    w.Line("Boots:", files.boots);
    w.RawLine("// body");
    w.Line("Mass:", FormatDescriptionNumber(files.mass));
    w.Line("Height:", "1.8");
    w.Line("Walk speed:", FormatDescriptionNumber(files.walkSpeed));
    w.Line("Run speed:", FormatDescriptionNumber(files.runSpeed));
    w.RawLine("// actions: speed, first frame, last frame");
    for (const HumanAction& a : kHumanActions)
        w.Line(a.key, Fields({FormatDescriptionNumber(a.speed), std::to_string(a.first), std::to_string(a.last)}));
    w.RawLine("//--");
    w.RawLine("// parts");
    w.RawLine("// first vertex, vertex count, first triangle, triangle count");
    w.RawLine("//");
    for (int i = 0; i < kHumanParts; ++i)
        w.Line(kPartNames[i], Fields({std::to_string(model.vertices[i].first), std::to_string(model.vertices[i].count),
                                      std::to_string(model.triangles[i].first),
                                      std::to_string(model.triangles[i].count)}));
    w.RawLine("// end");
    return w;
}

namespace {
// The channels are not masked, so each must lie in 0..255 or it spills into its neighbour.
std::uint32_t Argb(int a, int r, int g, int b)
{
    return (static_cast<std::uint32_t>(a) << 24) | (static_cast<std::uint32_t>(r) << 16) |
           (static_cast<std::uint32_t>(g) << 8) | static_cast<std::uint32_t>(b);
}
constexpr std::uint32_t kAtlasSize = 64;
// Whole-number division, so the bands are not quite equal: rows 0..12, 13..25, 26..38, 39..51 and
// 52..63.
int BandOf(std::uint32_t y) { return static_cast<int>(y * kBandCount / kAtlasSize); }
} // namespace

Picture HumanBaseTexture(int sex, int tone)
{
    static const int kSkinTones[3][3] = {{236, 196, 164}, {196, 146, 104}, {120, 82, 56}};
    static const int kHairColour[2][3] = {{60, 40, 24}, {150, 100, 40}};
    const int* skin = kSkinTones[std::clamp(tone, 0, 2)];
    // The hair colour alternates with the tone and starts at the other colour for the other sex.
    // Unlike the skin, it uses tone unclamped, so sex + tone must not be negative.
    const int* hair = kHairColour[(sex + tone) % 2];
    Picture p(kAtlasSize, kAtlasSize, 0x00000000u);
    for (std::uint32_t y = 0; y < kAtlasSize; ++y)
        for (std::uint32_t x = 0; x < kAtlasSize; ++x) {
            const int band = BandOf(y);
            // A repeatable grain of -4..4, the same on every run. The colours above stay far
            // enough from 0 and 255 for Argb even where the hair doubles it.
            const int grain = static_cast<int>((x * 7 + y * 13) % 9) - 4;
            if (band == kSkin)
                p.At(x, y) = Argb(255, skin[0] + grain, skin[1] + grain, skin[2] + grain);
            else if (band == kHair)
                p.At(x, y) = Argb(255, hair[0] + grain * 2, hair[1] + grain * 2, hair[2] + grain);
        }
    return p;
}

Picture HumanLayerTexture(int layer, int pattern)
{
    const int band = kShirt + std::clamp(layer, 0, 2);
    // Opaque black outside the layer's own band adds nothing when the layers are summed.
    Picture p(kAtlasSize, kAtlasSize, 0xFF000000u);
    for (std::uint32_t y = 0; y < kAtlasSize; ++y)
        for (std::uint32_t x = 0; x < kAtlasSize; ++x) {
            if (BandOf(y) != band)
                continue;
            int v = 200;
            if (pattern == 1 && layer == 0)
                v = (x / 4) % 2 ? 230 : 150; // stripes
            else if (pattern == 1 && layer == 1)
                v = ((x / 3 + y / 3) % 2) ? 170 : 140; // a fine check, like denim
            else if (pattern == 1)
                v = 90; // dark boots
            else if (layer == 2)
                v = 150;
            p.At(x, y) = Argb(255, v, v, v);
        }
    return p;
}

Picture HumanDetailTexture()
{
    Picture p(kAtlasSize, kAtlasSize, 0xFF000000u);
    for (std::uint32_t y = 0; y < kAtlasSize; ++y)
        for (std::uint32_t x = 0; x < kAtlasSize; ++x) {
            // Grey values from 6 to 18, a faint repeatable pattern close to black.
            const int v = static_cast<int>((x * 31 + y * 17) % 13) + 6;
            p.At(x, y) = Argb(255, v, v, v);
        }
    return p;
}

} // namespace datagen
