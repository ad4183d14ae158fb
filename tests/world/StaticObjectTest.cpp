/*
 * Loads description files and checks what a CStaticObject keeps of them, from the codes in the
 * head and the effect sections to the rigid body built from its mesh. The fixture tests add their
 * files to test archives, mount them and then load by path. The body tests share the physics world
 * in g_Game: CreateBody makes a body, the test adds it to the world, and Release has to take it
 * out before the physics is torn down. The last test does the loading and placing with the
 * generated sample objects.
 */
#include "world/StaticObject.h"

#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/MathHelpers.h"
#include "engine/MeshContainer.h"
#include "game/Game.h"
#include "tests/SampleData.h"
#include "tests/TestDevice.h"
#include "tests/TestSupport.h"
#include "tests/world/DescriptionFixture.h"
#include "tools/sample_city/SampleContent.h"
#include "tools/writers/MeshWriter.h"
#include "world/EffectSections.h"

#include <btBulletDynamicsCommon.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>

using datagen::DescriptionFileWriter;

namespace {

constexpr const char kPath[] = "Data/Static/Test/Main.obj";
// A line placed after the section list. Reading it back from the returned handle proves that Load
// stopped right behind the list end, where the caller's own lines begin.
constexpr const char kOwnerLine[] = "OWNER LINE";

DescriptionFileWriter CarHead(const char* className)
{
    DescriptionFileWriter w;
    w.Head("car", className, "GTYPE_VEHICLE").CarName("Falcon GT").Mesh("Data/Vehicles/01/Body.msh").Texture("Body.dds");
    return w;
}

// One file and what its load must give. loads at 0 means that Load returns -1, and firstOwnerLine
// is then null and not compared. check may be empty.
struct HeadCase {
    const char* what;
    std::function<DescriptionFileWriter()> write;
    const char* lineEnd;
    std::int32_t classCode;
    std::int32_t typeCode;
    const char* vehicleName;
    int loads;
    const char* firstOwnerLine; // read from the returned handle
    std::function<void(const CStaticObject&)> check;
};

void PrintTo(const HeadCase& c, std::ostream* os) { *os << c.what; }

class StaticObjectHeadTest : public DescriptionFixture, public testing::WithParamInterface<HeadCase> {};

TEST_P(StaticObjectHeadTest, ReadsTheHeadAndStopsAtTheListEnd)
{
    const HeadCase& c = GetParam();
    AddObject(kPath, c.write().Text(c.lineEnd));
    Mount();

    // Zeroed first, so a class without a name line leaves an empty string to compare.
    char name[kVehicleNameSize];
    std::memset(name, 0, sizeof(name));
    CStaticObject object;
    object.vehicleName = name;
    // With 0 as the second argument the handle comes back open, standing on the first line after
    // the list, and the test closes it.
    const FileHandle file = object.Load(kPath, 0, 3, 1);
    // The codes are compared for failed loads too: a file cut short after its class and type still
    // leaves both in the object.
    EXPECT_EQ(object.classCode, c.classCode);
    EXPECT_EQ(object.typeCode, c.typeCode);
    EXPECT_STREQ(name, c.vehicleName);
    EXPECT_STREQ(object.modelPath, kPath);
    if (!c.loads) {
        EXPECT_EQ(file, -1);
    } else {
        ASSERT_NE(file, -1);
        EXPECT_EQ(NextLine(file), c.firstOwnerLine);
        g_Files.Close(file);
    }
    if (c.check)
        c.check(object);
    object.Release();
}

const HeadCase kHeadCases[] = {
    {"car file has its name lines", [] { return CarHead("GCLASS_VEHICLE").End().RawLine(kOwnerLine); }, "\r\n",
     GCLASS_VEHICLE, GTYPE_VEHICLE, "Falcon GT", 1, kOwnerLine, nullptr},
    // The name line is read as the mesh line, the mesh line as the texture line and so on: two lines later
    // the pairs still meet the end.
    {"same lines with another class", [] { return CarHead("GCLASS_STATIC").End().RawLine(kOwnerLine); }, "\r\n",
     GCLASS_STATIC, GTYPE_VEHICLE, "", 1, kOwnerLine, nullptr},
    {"unknown class and type give 0",
     [] {
         DescriptionFileWriter w;
         w.Head("odd", "GCLASS_TRUCK", "GTYPE_SHED").Mesh("a.msh").Texture("a.dds").End().RawLine(kOwnerLine);
         return w;
     },
     "\r\n", 0, 0, "", 1, kOwnerLine, nullptr},
    {"codes are exact: a trailing blank is no name",
     [] {
         DescriptionFileWriter w;
         w.Head("odd", "GCLASS_STATIC ", "GTYPE_BUILDING").Mesh("a.msh").Texture("a.dds").End().RawLine(kOwnerLine);
         return w;
     },
     "\n", 0, GTYPE_BUILDING, "", 1, kOwnerLine, nullptr},
    {"list end on the first line of a pair is read as a pair",
     [] {
         DescriptionFileWriter w;
         w.Head("b", "GCLASS_STATIC", "GTYPE_BUILDING").Mesh("a.msh").Texture("a.dds");
         // The raw line begins like an end line but stands where the first line of a pair is
         // expected, so it is taken as that, and the Effect line becomes the second. The shadow
         // section proves the pairing.
         w.RawLine("//-- not the end").Line("Effect:", "GEFFECT_SHADOW").End().RawLine(kOwnerLine);
         return w;
     },
     "\r\n", GCLASS_STATIC, GTYPE_BUILDING, "", 1, kOwnerLine,
     [](const CStaticObject& o) { EXPECT_NE(o.shadow, nullptr); }},
    {"flame consumes nothing: its lines are read as pairs",
     [] {
         DescriptionFileWriter w;
         w.Head("b", "GCLASS_STATIC", "GTYPE_DECORS").Mesh("a.msh").Texture("a.dds");
         // The flame and the unknown kind take no lines beyond their own pair, so the reader is
         // still in step for the Chrome pair that follows.
         w.Section("GEFFECT_FLAME").Section("GEFFECT_NO_SUCH").Chrome("Chrome.dds").End().RawLine(kOwnerLine);
         return w;
     },
     "\r\n", GCLASS_STATIC, GTYPE_DECORS, "", 1, kOwnerLine,
     [](const CStaticObject& o) {
         EXPECT_NE(o.chrome, nullptr);
         EXPECT_EQ(o.chrome->parent, &o);
     }},
    {"every kind, LF line ends",
     [] {
         DescriptionFileWriter w;
         w.Head("b", "GCLASS_STATIC", "GTYPE_LAMPPOST").Mesh("a.msh").Texture("a.dds");
         // The light maps' colour is borrowed by the black lights and cones further down: green is
         // 128 / 255 = 0.50196 for the lights and half of that, 0.25098, for the cones.
         w.Chrome("c.dds").Glass("g.dds").LightMaps(2, "Glow%02d.dds", {255, 128, 64}).SelfIllum("INFOSCREEN2");
         w.Lights(0.5f, {0, 0, 0}).DirectLights({{255, 255, 255}, {255, 0, 0}, {255, 128, 0}}, {0.3f, 0.2f, 0.1f});
         w.Spots({0, 0, 0}).Section("GEFFECT_SHADOW").End().RawLine(kOwnerLine);
         return w;
     },
     "\n", GCLASS_STATIC, GTYPE_LAMPPOST, "", 1, kOwnerLine,
     [](const CStaticObject& o) {
         ASSERT_TRUE(o.chrome && o.glass && o.lightMaps && o.selfIllum && o.lights && o.directLights && o.spots &&
                     o.shadow);
         EXPECT_EQ(o.lightMaps->mapCount, 2);
         EXPECT_EQ(o.selfIllum->screenKind, 2);
         // Black takes the light maps' colour, normalised; the cones take it as it is, halved by the screen.
         EXPECT_NEAR(o.lights->colour.g, 128.0f / 255.0f, 1e-6f);
         EXPECT_NEAR(o.spots->colour.g, 0.5f * 128.0f / 255.0f, 1e-6f);
         EXPECT_FLOAT_EQ(o.directLights->sizes[2], 0.1f);
     }},
    {"same file, CRLF line ends",
     [] {
         DescriptionFileWriter w;
         w.Head("b", "GCLASS_STATIC", "GTYPE_LAMPPOST").Mesh("a.msh").Texture("a.dds");
         w.Lights(0.5f, {10, 20, 30}, 12.0f, 0.1f, 0.01f).Spots({1, 2, 3}).End().RawLine(kOwnerLine);
         return w;
     },
     "\r\n", GCLASS_STATIC, GTYPE_LAMPPOST, "", 1, kOwnerLine,
     [](const CStaticObject& o) {
         ASSERT_TRUE(o.lights && o.spots);
         EXPECT_FLOAT_EQ(o.lights->range, 12.0f);
         EXPECT_FLOAT_EQ(o.lights->attenuation2, 0.01f);
     }},
    {"no list end: the load fails and keeps no section",
     [] {
         DescriptionFileWriter w;
         // Without an end line the reader reaches the end of the file, returns -1 and drops the
         // chrome section it had already read.
         w.Head("b", "GCLASS_STATIC", "GTYPE_BUILDING").Mesh("a.msh").Texture("a.dds").Chrome("c.dds");
         return w;
     },
     "\r\n", GCLASS_STATIC, GTYPE_BUILDING, "", 0, nullptr,
     [](const CStaticObject& o) { EXPECT_EQ(o.chrome, nullptr); }},
    {"cut short in the head",
     [] {
         DescriptionFileWriter w;
         w.Head("b", "GCLASS_STATIC", "GTYPE_BUILDING");
         return w;
     },
     "\r\n", GCLASS_STATIC, GTYPE_BUILDING, "", 0, nullptr, nullptr},
    {"cut short inside a section's lines",
     [] {
         DescriptionFileWriter w;
         w.Head("b", "GCLASS_STATIC", "GTYPE_BUILDING").Mesh("a.msh").Texture("a.dds").Section("GEFFECT_LIGHTMAPS");
         w.Line("Count:", "1");
         return w;
     },
     "\r\n", GCLASS_STATIC, GTYPE_BUILDING, "", 0, nullptr,
     [](const CStaticObject& o) { EXPECT_EQ(o.lightMaps, nullptr); }},
    {"a kind named twice keeps the later section",
     [] {
         DescriptionFileWriter w;
         w.Head("b", "GCLASS_STATIC", "GTYPE_BUILDING").Mesh("a.msh").Texture("a.dds");
         // Both sections go to the same pointer. INFOSCREEN1 gives screenKind 1, so that value
         // tells which of the two was kept.
         w.SelfIllum("plain.dds").SelfIllum("INFOSCREEN1").End().RawLine(kOwnerLine);
         return w;
     },
     "\r\n", GCLASS_STATIC, GTYPE_BUILDING, "", 1, kOwnerLine,
     [](const CStaticObject& o) {
         ASSERT_NE(o.selfIllum, nullptr);
         EXPECT_EQ(o.selfIllum->screenKind, 1);
     }},
};

// The label becomes the test's name, and gtest refuses equal names within a suite, so each new
// case needs a label of its own.
INSTANTIATE_TEST_SUITE_P(Cases, StaticObjectHeadTest, testing::ValuesIn(kHeadCases), NameFromWhat());

class StaticObjectLoadTest : public DescriptionFixture {};

TEST_F(StaticObjectLoadTest, MissingFileFailsAndChangesNothing)
{
    Mount();
    CStaticObject object;
    EXPECT_EQ(object.Load("Data/Static/None/Main.obj", 1, -1, 1), -1);
    EXPECT_EQ(object.classCode, 0);
    EXPECT_EQ(object.typeCode, 0);
}

// The path is cut in front of its Data folder and its backslashes become slashes. The archive
// holds the file under the short name alone, so a handle other than -1 shows that the lookup used
// the cut path.
TEST_F(StaticObjectLoadTest, BuildFolderPathsAreCutToTheirDataFolder)
{
    DescriptionFileWriter w;
    w.Head("b", "GCLASS_STATIC", "GTYPE_TREE").Mesh("a.msh").Texture("a.dds").End();
    AddObject("Data/Nature/Trees/01/Main.obj", w.Text());
    Mount();
    CStaticObject object;
    const FileHandle file =
        object.Load("E:\\Projects\\Game\\Velmaris\\Main Files\\Debug\\Data\\Nature\\Trees\\01\\Main.obj", 1, -1, 1);
    EXPECT_NE(file, -1);
    EXPECT_STREQ(object.modelPath, "Data/Nature/Trees/01/Main.obj");
    EXPECT_EQ(object.typeCode, GTYPE_TREE);
}

TEST_F(StaticObjectLoadTest, OverlongPathIsRefused)
{
    Mount();
    // This many characters need one more place for the terminator, so it is the shortest path that
    // does not fit. modelPath stays empty and does not receive a shortened path.
    const std::string path(kModelPathSize, 'a');
    CStaticObject object;
    EXPECT_EQ(object.Load(path.c_str(), 1, -1, 1), -1);
    EXPECT_STREQ(object.modelPath, "");
}

TEST_F(StaticObjectLoadTest, CarNameIsCutToItsField)
{
    DescriptionFileWriter w;
    w.Head("car", "GCLASS_VEHICLE", "GTYPE_VEHICLE").CarName(std::string(100, 'N')).Mesh("m").Texture("t").End();
    AddObject(kPath, w.Text());
    Mount();
    // The eight spare bytes hold '#' to reveal a write past the field. A name of 100 letters must
    // give kVehicleNameSize - 1 of them and a terminator, with the byte behind untouched.
    char name[kVehicleNameSize + 8];
    std::memset(name, '#', sizeof(name));
    CStaticObject object;
    object.vehicleName = name;
    EXPECT_NE(object.Load(kPath, 1, -1, 0), -1);
    EXPECT_EQ(std::string(name), std::string(kVehicleNameSize - 1, 'N'));
    EXPECT_EQ(name[kVehicleNameSize], '#');
}

TEST(StaticObject, ConstructionTakesTheNextNumber)
{
    const std::int32_t before = g_StaticObjectCounter;
    CStaticObject a;
    CStaticObject b;
    EXPECT_EQ(a.id, before);
    EXPECT_EQ(b.id, before + 1);
    EXPECT_EQ(g_StaticObjectCounter, before + 2);
    EXPECT_EQ(a.pickable, 1);
    EXPECT_EQ(a.enabled, 1);
    EXPECT_EQ(a.lightIndex, -1);
}

// The first three strings are 31, 32 and 33 characters long. A line that ends before index 32 must
// give the empty string, not a pointer beyond its terminator.
TEST(DescriptionLine, ValueStartsAtIndex32AndShortLinesHaveNone)
{
    EXPECT_STREQ(GetLineValue("0123456789012345678901234567890"), "");
    EXPECT_STREQ(GetLineValue("01234567890123456789012345678901"), "");
    EXPECT_STREQ(GetLineValue("01234567890123456789012345678901x"), "x");
    EXPECT_STREQ(GetLineValue(""), "");
}

// draws is the number of rand() calls that ApplyVariantMark must make; an extra one would shift
// every later pick from the same sequence.
struct VariantCase {
    const char* line;
    int seed;
    const char* expected;
    int draws;
};

// Counts the rand() calls from outside: after srand(99) the function runs and the next value is
// kept, then the sequence restarts, skips draws values and must give the same one. Seed 7 on %3
// gives 7 mod 3 + 1 = 2, written as 02. Seed -2 is 4294967294 as unsigned, with remainder 2, hence
// 03.
TEST(VariantMark, ReplacesTheFirstMarkAndDrawsOnce)
{
    const std::string label(32, ' ');
    const VariantCase cases[] = {
        {"Wall%3.dds", 7, "Wall02.dds", 1},      // 7 mod 3 + 1
        {"Wall%3.dds", -2, "Wall03.dds", 1},     // the seed taken as unsigned
        {"Wall%1.dds", 123, "Wall01.dds", 1},    // one variant, still one draw
        {"A%2b%3.dds", 1, "A02b%3.dds", 1},      // only the first mark
        {"Wall%0.dds", 5, "Wall%0.dds", 0},      // no variants: no mark
        {"Wall%x.dds", 5, "Wall%x.dds", 0},
        {"Wall%", 5, "Wall%", 0},
        {"Plain.dds", 5, "Plain.dds", 0},
    };
    for (const VariantCase& c : cases) {
        std::string line = label + c.line;
        std::srand(99);
        ApplyVariantMark(line.data(), c.seed);
        const int next = std::rand();
        std::srand(99);
        for (int i = 0; i < c.draws; ++i)
            std::rand();
        EXPECT_EQ(next, std::rand()) << c.line << ": rand() draws";
        EXPECT_EQ(std::string(GetLineValue(line.c_str())), c.expected) << c.line;
    }
}

// Seed -1 asks for a random variant. The two characters of the mark become two digits, so line[4]
// is 0 and line[5] is the number returned. The line keeps its length, which is why it can be
// edited in place.
TEST(VariantMark, RandomPickStaysInRangeAndTheLabelIsSearchedToo)
{
    std::srand(1);
    for (int i = 0; i < 50; ++i) {
        char line[] = "Wall%4.dds";
        const int d = ApplyVariantMark(line, -1);
        ASSERT_GE(d, 1);
        ASSERT_LE(d, 4);
        EXPECT_EQ(line[5], '0' + d);
    }
    // Only the first percent sign is looked at.
    std::string line = "100% label                      Wall%3.dds";
    // The percent sign of 100% is followed by a blank, so the search ends there with 0 and the
    // mark in the value stays.
    EXPECT_EQ(ApplyVariantMark(line.data(), 0), 0);
    EXPECT_STREQ(GetLineValue(line.c_str()), "Wall%3.dds");
    std::string marked = "Label%2                         Wall%3.dds";
    // The mark in the label comes first: 1 mod 2 + 1 = 2 is returned, and the value keeps its %3.
    EXPECT_EQ(ApplyVariantMark(marked.data(), 1), 2);
    EXPECT_STREQ(GetLineValue(marked.c_str()), "Wall%3.dds");
}

TEST(DefaultMaterial, ByType)
{
    const int glow = g_Glow;
    g_Glow = 1;
    struct Case {
        std::int32_t type;
        float diffuse;
        float specular;
        float power;
    } cases[] = {
        {GTYPE_STONE, 1, 0, 0},     {GTYPE_TREE, 1, 0, 0},       {GTYPE_BRIDGE, 1, 0, 0},
        {GTYPE_WHEEL, 1, 0, 0},     {GTYPE_HUMAN, 1, 0, 0},      {GTYPE_BUILDING, 1, 0.25f, 16},
        {GTYPE_DECORS, 1, 0.25f, 16}, {GTYPE_LAMPPOST, 1, 0.25f, 16}, {GTYPE_VEHICLE, 1, 0.25f, 16},
        {GTYPE_STATIC, 0, 0, 0},    {GTYPE_EFFECT, 0, 0, 0},     {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        D3DMATERIAL9 m;
        // Sets each float to about 3.4e38, so a field that MakeDefaultMaterial does not write
        // fails its comparison and cannot pass by chance as 0.
        std::memset(&m, 0x7F, sizeof(m));
        CStaticObject::MakeDefaultMaterial(&m, c.type);
        EXPECT_FLOAT_EQ(m.Diffuse.r, c.diffuse) << c.type;
        EXPECT_FLOAT_EQ(m.Diffuse.a, c.diffuse) << c.type;
        EXPECT_FLOAT_EQ(m.Ambient.g, c.diffuse) << c.type;
        EXPECT_FLOAT_EQ(m.Specular.b, c.specular) << c.type;
        EXPECT_FLOAT_EQ(m.Specular.a, c.specular > 0 ? 1.0f : 0.0f) << c.type;
        EXPECT_FLOAT_EQ(m.Power, c.power) << c.type;
        EXPECT_FLOAT_EQ(m.Emissive.r, 0.0f) << c.type;
    }
    g_Glow = glow;
}

} // namespace

// Bodies: description files with generated meshes, on the null device, in the game's physics world.
namespace {

using datagen::MeshFile;
using datagen::MeshPart;

MeshPart Box(float x0, float y0, float z0, float x1, float y1, float z1)
{
    MeshPart part;
    const float lo[3] = {x0, y0, z0}, hi[3] = {x1, y1, z1};
    part.AddBox(lo, hi);
    return part;
}

class StaticObjectBodyTest : public DescriptionFixture {
protected:
    ScopedNullDevice device;
    // A deque keeps its elements in place when it grows at the end. LoadObject hands out
    // references and a body's user pointer is its object's address, so a growing vector would
    // leave both dangling.
    std::deque<CStaticObject> objects;

    void SetUp() override
    {
        g_Render.device = device.get();
        ASSERT_EQ(g_Game.InitPhysics(), 1);
    }
    void TearDown() override
    {
        // The objects go first, while the physics world that holds their bodies and the container
        // that holds their meshes still exist.
        for (CStaticObject& o : objects)
            o.Release();
        g_Game.ReleasePhysics();
        g_MeshContainer.Release();
        g_Render.device = nullptr;
        DescriptionFixture::TearDown();
    }
    // A description file and its mesh.
    void AddModel(const std::string& name, const char* type, const MeshFile& mesh)
    {
        std::vector<std::uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(datagen::WriteMesh(mesh, &bytes, &error)) << error;
        const std::string meshName = name + ".msh";
        // The mesh goes into the world archive and the description is added through AddObject; the
        // tests do both before they call Mount.
        ASSERT_TRUE(data.Add(datagen::Archive::World, meshName, bytes)) << data.Error();
        DescriptionFileWriter w;
        w.Head(name, "GCLASS_STATIC", type).Mesh(meshName).Texture("None.dds").End();
        AddObject(name + ".obj", w.Text());
    }
    CStaticObject& LoadObject(const std::string& name)
    {
        CStaticObject& o = objects.emplace_back();
        EXPECT_NE(o.Load((name + ".obj").c_str(), 1, -1, 1), -1);
        return o;
    }
    // CreateBody does not put a new body into the world, so the test does it and records it in
    // inWorld.
    static void AddToWorld(CStaticObject& o)
    {
        ASSERT_NE(o.body, nullptr);
        g_Game.dynamicsWorld->addRigidBody(o.body);
        o.inWorld = 1;
    }
    // Returns null on a miss and leaves point as it was, so point has a meaning only after a hit.
    static const btCollisionObject* RayHit(const btVector3& from, const btVector3& to, btVector3* point)
    {
        btCollisionWorld::ClosestRayResultCallback ray(from, to);
        g_Game.dynamicsWorld->rayTest(from, to, ray);
        if (!ray.hasHit())
            return nullptr;
        *point = ray.m_hitPointWorld;
        return ray.m_collisionObject;
    }
};

// The box is 2 wide in x and 10 long in z. Turned to face +x at (100, 0, 50) it covers x 95 to 105
// and z 49 to 51. The ray at x = 103 therefore hits at z = 49, though unturned the wall would end
// at x = 101. The rays at x = 106 and y = 21 pass beside and above it.
TEST_F(StaticObjectBodyTest, StaticObjectStandsWhereItsMatrixPutsIt)
{
    MeshFile mesh;
    datagen::SetGroupPart(&mesh, 0, Box(-1, 0, -5, 1, 20, 5));
    datagen::SetGroupPart(&mesh, 12, Box(-1, 0, -5, 1, 20, 5)); // thin in x, long in z
    AddModel("Data/Static/Wall", "GTYPE_BUILDING", mesh);
    Mount();
    CStaticObject& wall = LoadObject("Data/Static/Wall");
    ASSERT_NE(wall.mesh, nullptr);

    // Facing +x: the wall's long side runs along world x, its thin side along z.
    const float position[3] = {100, 0, 50}, target[3] = {200, 0, 50}, up[3] = {0, 1, 0};
    wall.CreateBody(0.0f, position, target, up);
    AddToWorld(wall);
    EXPECT_EQ(wall.body->getUserPointer(), &wall);
    EXPECT_TRUE(wall.body->isStaticObject());
    EXPECT_FLOAT_EQ(wall.body->getFriction(), 0.5f);

    btVector3 point;
    EXPECT_EQ(RayHit({103, 10, -100}, {103, 10, 200}, &point), wall.body);
    EXPECT_NEAR(point.z(), 49.0f, 0.01f);
    EXPECT_EQ(RayHit({106, 10, -100}, {106, 10, 200}, &point), nullptr);
    EXPECT_EQ(RayHit({103, 21, -100}, {103, 21, 200}, &point), nullptr);

    // Moving the placement does not move an existing body: -1 puts it back where it was made.
    wall.placement[3][0] = 500.0f;
    // A mass of -1 uses the pose kept from the first creation, so the three vectors may be null.
    // The ray still finds the body at x = 103 although placement now says 500.
    wall.CreateBody(-1.0f, nullptr, nullptr, nullptr);
    EXPECT_EQ(RayHit({103, 10, -100}, {103, 10, 200}, &point), wall.body);

    wall.RemoveBody();
    EXPECT_EQ(wall.body, nullptr);
    EXPECT_EQ(g_Game.dynamicsWorld->getNumCollisionObjects(), 0);
}

// The crate's box runs from 0 to 1, so its centroid lies 0.5 above its base. Placed at y = 3, the
// body starts at 3.5; resting on the ground, whose top is y = 0, it ends at 0.5.
TEST_F(StaticObjectBodyTest, DynamicPropFallsAndComesToRest)
{
    MeshFile ground;
    datagen::SetGroupPart(&ground, 12, Box(-50, -1, -50, 50, 0, 50));
    AddModel("Data/Static/Ground", "GTYPE_BRIDGE", ground);
    MeshFile crate;
    datagen::SetGroupPart(&crate, 0, Box(0, 0, 0, 1, 1, 1));
    datagen::SetGroupPart(&crate, 15, Box(0, 0, 0, 1, 1, 1));
    AddModel("Data/Static/Crate", "GTYPE_DECORS", crate);
    Mount();

    CStaticObject& floor = LoadObject("Data/Static/Ground");
    const float origin[3] = {0, 0, 0}, ahead[3] = {0, 0, 100}, up[3] = {0, 1, 0};
    floor.CreateBody(0.0f, origin, ahead, up);
    AddToWorld(floor);

    CStaticObject& box = LoadObject("Data/Static/Crate");
    const float high[3] = {2, 3, 2}, highAhead[3] = {2, 3, 102};
    box.CreateBody(20.0f, high, highAhead, up);
    AddToWorld(box);
    EXPECT_FLOAT_EQ(box.mass, 20.0f);
    EXPECT_FLOAT_EQ(box.centroidOffset[1], 0.5f);
    EXPECT_NEAR(box.body->getWorldTransform().getOrigin().y(), 3.5f, 1e-5f) << "origin at the centroid";
    EXPECT_EQ(box.body->getActivationState(), ISLAND_SLEEPING) << "props wait to be hit";

    // Woken as a hit would wake it; the world alone steps it, so the contacts persist between steps.
    box.body->activate(true);
    float lowest = 10.0f;
    for (int frame = 0; frame < 600; ++frame) {
        // The frame time equals the fixed step, so a call advances the world by one step; 600 of
        // them give ten seconds to fall, settle and go to sleep.
        g_Game.dynamicsWorld->stepSimulation(1.0f / 60.0f, 10, 1.0f / 60.0f);
        lowest = std::min(lowest, box.body->getWorldTransform().getOrigin().y());
    }
    const btVector3 at = box.body->getWorldTransform().getOrigin();
    EXPECT_LT(lowest, 1.0f) << "it fell";
    EXPECT_NEAR(at.y(), 0.5f, 0.08f) << "it rests on the ground";
    EXPECT_NEAR(at.x(), 2.5f, 0.05f);
    EXPECT_LT(box.body->getLinearVelocity().length(), 0.05f);
    EXPECT_EQ(box.body->getActivationState(), ISLAND_SLEEPING) << "at rest it sleeps again";
}

// One model has a box in group 0 and the other in group 14, and neither group yields a solid. body
// must stay null for a static mass of 0 and for a moving mass of 5, so callers have to test it
// before adding it to a world.
TEST_F(StaticObjectBodyTest, NoShapeNoBody)
{
    MeshFile plain;
    datagen::SetGroupPart(&plain, 0, Box(0, 0, 0, 1, 1, 1));
    AddModel("Data/Static/Plain", "GTYPE_DECORS", plain);
    MeshFile centroidOnly; // group 14 boxes place the centroid but are no solids
    datagen::SetGroupPart(&centroidOnly, 14, Box(0, 0, 0, 1, 1, 1));
    AddModel("Data/Static/Hollow", "GTYPE_DECORS", centroidOnly);
    Mount();
    const float p[3] = {0, 0, 0}, t[3] = {0, 0, 1}, up[3] = {0, 1, 0};
    for (const char* name : {"Data/Static/Plain", "Data/Static/Hollow"}) {
        CStaticObject& o = LoadObject(name);
        o.CreateBody(0.0f, p, t, up);
        EXPECT_EQ(o.body, nullptr) << name;
        o.CreateBody(5.0f, p, t, up);
        EXPECT_EQ(o.body, nullptr) << name;
    }
}

TEST_F(StaticObjectBodyTest, ReleaseLeavesTheCodesAndNothingElse)
{
    MeshFile mesh;
    datagen::SetGroupPart(&mesh, 0, Box(0, 0, 0, 1, 1, 1));
    datagen::SetGroupPart(&mesh, 12, Box(0, 0, 0, 1, 1, 1));
    std::vector<std::uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(datagen::WriteMesh(mesh, &bytes, &error)) << error;
    ASSERT_TRUE(data.Add(datagen::Archive::World, "Data/Static/Kiosk.msh", bytes));
    DescriptionFileWriter w;
    w.Head("kiosk", "GCLASS_STATIC", "GTYPE_BUILDING").Mesh("Data/Static/Kiosk.msh").Texture("K.dds");
    w.Chrome("C.dds").LightMaps(1, "L.dds", {255, 255, 255}).Section("GEFFECT_SHADOW").End();
    AddObject("Data/Static/Kiosk.obj", w.Text());
    Mount();

    CStaticObject& o = LoadObject("Data/Static/Kiosk");
    ASSERT_NE(o.mesh, nullptr);
    ASSERT_TRUE(o.chrome && o.lightMaps && o.shadow);
    EXPECT_EQ(o.chrome->mesh, o.mesh);
    // The chrome section points at the same mesh without being counted, so its pointer is good
    // only as long as the object's own reference. That one reference is what Release gives back.
    EXPECT_EQ(o.mesh->references, 1) << "sections hold no reference";
    EXPECT_FLOAT_EQ(o.material.Power, 16.0f);
    const float p[3] = {0, 0, 0}, t[3] = {0, 0, 1}, up[3] = {0, 1, 0};
    o.CreateBody(0.0f, p, t, up);
    AddToWorld(o);
    // The object owns this array once it is assigned, so the test does not delete it.
    o.boxCorners = new D3DXVECTOR3[kBoxCornerCount];

    // TearDown releases the same object again, so Release has to cope with fields that are already
    // null.
    o.Release();
    EXPECT_EQ(o.mesh, nullptr);
    EXPECT_EQ(o.body, nullptr);
    EXPECT_EQ(o.boxCorners, nullptr);
    EXPECT_EQ(o.chrome, nullptr);
    EXPECT_EQ(o.lightMaps, nullptr);
    EXPECT_EQ(o.shadow, nullptr);
    EXPECT_EQ(g_MeshContainer.head, nullptr) << "the last reference went with the object";
    EXPECT_EQ(o.typeCode, GTYPE_BUILDING);
    EXPECT_STREQ(o.modelPath, "Data/Static/Kiosk.obj");
    EXPECT_EQ(g_Game.dynamicsWorld->getNumCollisionObjects(), 0);
}

} // namespace

// The generated sample set, as the game mounts it from the build's game folder.
namespace {

// Stands the sample objects 40 units apart along x and sends a ray straight down on each that has
// a body. They are placed at y = 0, so the height of the hit is the height of the collision solid,
// which is what top holds.
TEST(SampleObjects, LoadFromTheObjectsArchiveAndStandInTheWorld)
{
    ScopedSampleDataOnNullDevice sample;
    ASSERT_EQ(g_Game.InitPhysics(), 1);

    struct Expected {
        float top;
        bool body;
    };
    const std::map<std::string, Expected> expected = {
        {"Data/Static/Buildings/01/Main.obj", {18.6f, true}}, {"Data/Static/Buildings/02/Main.obj", {36.0f, true}},
        {"Data/Static/Props/Bench/Main.obj", {0.9f, true}},   {"Data/Static/Props/Crate/Main.obj", {1.0f, true}},
        {"Data/Static/Props/Barrel/Main.obj", {0.9f, true}},  {"Data/Sky/Main.obj", {0.0f, false}},
    };
    std::deque<CStaticObject> objects;
    float x = 0.0f;
    for (const char* path : sample::kSampleStaticObjects) {
        SCOPED_TRACE(path);
        ASSERT_EQ(expected.count(path), 1u);
        CStaticObject& o = objects.emplace_back();
        const FileHandle file = o.Load(path, 0, -1, 1);
        ASSERT_NE(file, -1);
        ASSERT_NE(o.mesh, nullptr);
        EXPECT_GT(o.mesh->partCount[0], 0);
        char line[kDescriptionLineSize];
        float mass = 0.0f;
        // Load stopped right after the section list, so the next line is the object's own mass,
        // with its value at index 32. Other types keep mass 0, which makes a static body.
        if (o.typeCode == GTYPE_DECORS && ReadDescriptionLine(file, line))
            mass = static_cast<float>(std::atof(GetLineValue(line)));
        g_Files.Close(file);

        x += 40.0f;
        const float position[3] = {x, 0, 0}, target[3] = {x, 0, 100}, up[3] = {0, 1, 0};
        o.CreateBody(mass, position, target, up);
        EXPECT_EQ(o.body != nullptr, expected.at(path).body);
        if (!o.body)
            continue;
        g_Game.dynamicsWorld->addRigidBody(o.body);
        btCollisionWorld::ClosestRayResultCallback ray(btVector3(x, 100, 0), btVector3(x, -100, 0));
        g_Game.dynamicsWorld->rayTest(ray.m_rayFromWorld, ray.m_rayToWorld, ray);
        ASSERT_TRUE(ray.hasHit());
        EXPECT_EQ(ray.m_collisionObject, o.body);
        EXPECT_NEAR(ray.m_hitPointWorld.y(), expected.at(path).top, 0.1f);
    }
    // These indexes follow the order of kSampleStaticObjects, not the sorted order of the map, so
    // reordering that list breaks the checks.
    EXPECT_EQ(objects[0].lightMaps ? objects[0].lightMaps->mapCount : 0, 2);
    EXPECT_NE(objects[1].selfIllum, nullptr);
    EXPECT_NE(objects[3].shadow, nullptr);
    EXPECT_NE(objects[4].chrome, nullptr);
    EXPECT_NE(objects[5].selfIllum, nullptr) << "the sky draws its fog layer through it";

    for (CStaticObject& o : objects)
        o.Release();
    g_Game.ReleasePhysics();
    g_MeshContainer.Release();
}

} // namespace
