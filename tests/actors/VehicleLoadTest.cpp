// Loading cars: the description file's car lines, the wheel models, the deformation file with its checks,
// paint and skins; and the ten sample cars of the generated data, each driven on flat ground.

#include "actors/Vehicle.h"
#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/FileManager.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "tests/SampleData.h"
#include "tests/TestDevice.h"
#include "tests/TestSupport.h"
#include "tools/sample_city/SampleContent.h"
#include "tools/writers/DataDirectoryWriter.h"
#include "tools/writers/VehicleModelWriter.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>

namespace {

using datagen::DeformFile;
using datagen::VehicleModelSpec;

// Writes small car models into a temporary data folder, loads them through CVehicle and compares
// the car's fields, buffers and log messages with what was written. TestModel gives the valid
// description that each test bends in one respect. The order is fixed: add the files, Mount, Load,
// then Release before TearDown closes the globals for files, physics and rendering. The sample
// tests at the end use the generated game data instead and check the shape, damage mesh and
// settling of whole cars and the contrast of the damage textures.
VehicleModelSpec TestModel()
{
    VehicleModelSpec s;
    s.folder = "Data/Vehicles/02/";
    s.name = "Meridian";
    s.skins = {"Skin1.dds", "Skin2.dds", "Skin3.dds"};
    return s;
}

// Returns the whole log, or an empty string when there is no debug.txt. A test that loads several
// cars removes the file before each load, so that a message found here belongs to that load.
std::string ReadLog()
{
    std::ifstream in("debug.txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test gets its own folder, writer and null device. The writer is built from the folder's
// path, so dir has to stay declared before data.
class VehicleLoadTest : public testing::Test {
protected:
    ScopedTempDir dir;
    datagen::DataDirectoryWriter data{dir.path()};
    ScopedNullDevice device;

    void SetUp() override
    {
        // Loading creates buffers and textures through the global renderer, so it needs the device
        // before the first Load; TearDown clears the pointer again before the device member is
        // destroyed.
        g_Render.device = device.get();
        g_DebugLog = 1; // the message boxes land in debug.txt
        ASSERT_EQ(g_Game.InitPhysics(), 1);
    }
    void TearDown() override
    {
        g_Game.ReleasePhysics();
        g_Files.Shutdown();
        g_Render.device = nullptr;
        g_DebugLog = 0;
    }
    // Finishes the written data and opens it, so every file must be added before this call. With
    // loose set, g_FileManager is 0 and the game reads single files from disk instead of the
    // archives.
    void Mount(int loose = 0)
    {
        ASSERT_TRUE(data.Finish()) << data.Error();
        g_FileManager = loose ? 0 : 1;
        g_Files.Init();
    }
};

TEST_F(VehicleLoadTest, ReadsTheCarLinesWheelsAndDeformableBody)
{
    VehicleModelSpec s = TestModel();
    s.frontDrive = 1;
    s.rearDrive = 7; // any other value than 0 counts as driven
    ASSERT_TRUE(datagen::AddVehicleModel(data, s)) << data.Error();
    Mount();

    CVehicle car;
    ASSERT_EQ(car.Load("Data/Vehicles/02/Main.obj"), 1);
    EXPECT_STREQ(car.info.name, "Meridian");
    EXPECT_EQ(car.classCode, GCLASS_VEHICLE);
    EXPECT_EQ(car.typeCode, GTYPE_VEHICLE);
    ASSERT_NE(car.wheelModels[0], nullptr);
    ASSERT_NE(car.wheelModels[1], nullptr);
    EXPECT_EQ(car.wheelModels[0]->typeCode, GTYPE_WHEEL);
    EXPECT_NEAR(car.wheelRadius, 0.35f, 1e-3f);
    EXPECT_NEAR(car.wheelWidth, 0.25f, 1e-3f);
    EXPECT_FLOAT_EQ(car.chassisMass, 1200.0f);
    EXPECT_FLOAT_EQ(car.maxEngineForceBase, 3000.0f);
    // The description has no separate check value for this: 180 is 3000 * 0.06, the same ratio to
    // the engine force that ApplyCarSpec uses for the fixture's cars.
    EXPECT_FLOAT_EQ(car.power, 180.0f);
    EXPECT_FLOAT_EQ(car.accelerationBase, 1.0f);
    EXPECT_FLOAT_EQ(car.steeringSpeedBase, 1.5f);
    EXPECT_EQ(car.frontDrive, 1);
    EXPECT_EQ(car.rearDrive, 1);
    EXPECT_FLOAT_EQ(car.frontGripBase, 1.6f);
    EXPECT_FLOAT_EQ(car.rearGrip, 1.5f);
    EXPECT_FLOAT_EQ(car.suspensionStiffness, 40.0f);
    EXPECT_FLOAT_EQ(car.suspensionDamping, 3.0f);
    EXPECT_EQ(car.colourRange1, 255);
    // The kind is not fixed by the model, so only its range of 0 to 7 is checked. The paint finish
    // and colours below are treated the same way.
    EXPECT_GE(car.engineSoundKind, 0);
    EXPECT_LT(car.engineSoundKind, 8);
    EXPECT_EQ(car.skinCount, 3);
    EXPECT_STREQ(car.skinNames[2], "Skin3.dds");
    EXPECT_TRUE(car.paintFinish == 48 || car.paintFinish == 80);
    EXPECT_EQ(car.material.Diffuse.a, 0.0f); // fades in once driven
    EXPECT_EQ(car.groupMaterials[0].Diffuse.a, 0.0f);
    EXPECT_EQ(car.groupMaterials[4].Emissive.r, 0.5f);
    for (float c : {car.paintColour1[0], car.paintColour1[1], car.paintColour1[2]}) {
        EXPECT_GE(c, 0.0f);
        // The upper end is open: even with the full range of 255 a channel stays below 1.
        EXPECT_LT(c, 1.0f);
    }
    EXPECT_NE(car.directLights, nullptr);
    EXPECT_NE(car.chrome, nullptr);
    EXPECT_NE(car.glass, nullptr);
    EXPECT_NE(car.shadow, nullptr);

    // From Data/Vehicles/02/MainExtra.dat.
    const DeformFile expected = datagen::BuildVehicleDeformFile(s);
    // The expected file is built again from the same spec, so the counts, group tables and one
    // sample record can be compared without reading the written bytes back.
    ASSERT_TRUE(car.HasDeformMesh());
    EXPECT_EQ(car.deformVertexCount, expected.vertices.size());
    EXPECT_EQ(car.deformTriangleCount, expected.indices.size() / 3);
    EXPECT_EQ(car.groupVertexStart[4], expected.groupVertexStart[4]);
    EXPECT_EQ(car.groupTriangleCount[3], expected.groupTriangleCount[3]);
    EXPECT_EQ(car.deformRecords[5].linkCount, expected.records[5].linkCount);
    EXPECT_FLOAT_EQ(car.deformRecords[5].dented[1], expected.records[5].dented[1]);
    ASSERT_NE(car.deformVertexBuffer, nullptr);
    ASSERT_NE(car.deformIndexBuffer, nullptr);
    void* bytes = nullptr;
    ASSERT_EQ(car.deformVertexBuffer->Lock(0, 0, &bytes, 0), D3D_OK);
    float firstX;
    // A vertex begins with its position, so the first four bytes of the buffer are the x of vertex
    // 0. Finding it there shows that the vertices were copied into the buffer, not just counted.
    std::memcpy(&firstX, bytes, 4);
    car.deformVertexBuffer->Unlock();
    EXPECT_FLOAT_EQ(firstX, expected.vertices[0].position[0]);
    car.Release();
}

TEST_F(VehicleLoadTest, MissingDeformationFileLeavesAPlainCar)
{
    VehicleModelSpec s = TestModel();
    // A missing deformation file is no error: Load still returns 1 and the car has no deformable
    // body. A file that is there but damaged fails the load, as VehicleBadDeformTest checks.
    s.writeDeformFile = false;
    ASSERT_TRUE(datagen::AddVehicleModel(data, s)) << data.Error();
    Mount();
    CVehicle car;
    ASSERT_EQ(car.Load("Data/Vehicles/02/Main.obj"), 1);
    EXPECT_FALSE(car.HasDeformMesh());
    EXPECT_EQ(car.deformVertexBuffer, nullptr);
    car.Release();
}

struct SkinCase {
    std::vector<std::string> skins;
    int colourRange;
};

TEST_F(VehicleLoadTest, SkinsAndPaintRanges)
{
    VehicleModelSpec s = TestModel();
    s.skins = {"Only.dds"};
    s.colourRange1 = 0; // black, not a division by zero
    s.colourRange2 = -20;
    ASSERT_TRUE(datagen::AddVehicleModel(data, s)) << data.Error();
    VehicleModelSpec two = TestModel();
    two.folder = "Data/Vehicles/03/";
    two.skins = {"First.dds", "Second.dds"};
    ASSERT_TRUE(datagen::AddVehicleModel(data, two)) << data.Error();
    VehicleModelSpec none = TestModel();
    none.folder = "Data/Vehicles/04/";
    none.skins.clear();
    ASSERT_TRUE(datagen::AddVehicleModel(data, none)) << data.Error();
    Mount();

    CVehicle one;
    ASSERT_EQ(one.Load("Data/Vehicles/02/Main.obj"), 1);
    EXPECT_EQ(one.skinCount, 1);
    // The negative range of -20 is raised to 0, which gives black just as the range of 0 does for
    // the first colour.
    EXPECT_EQ(one.colourRange2, 0);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(one.paintColour1[c], 0.0f);
        EXPECT_EQ(one.paintColour2[c], 0.0f);
    }
    one.Release();

    // With two skins the player's and racers' rule always takes the second; the texture log shows the pick.
    for (int i = 0; i < 4; ++i) {
        // Four fresh loads, each with an empty log, would show a pick that changes from load to
        // load.
        std::remove("debug.txt");
        CVehicle car;
        ASSERT_EQ(car.Load("Data/Vehicles/03/Main.obj"), 1);
        EXPECT_NE(ReadLog().find("Second.dds"), std::string::npos);
        EXPECT_EQ(ReadLog().find("First.dds"), std::string::npos);
        car.Release();
    }

    CVehicle bare;
    ASSERT_EQ(bare.Load("Data/Vehicles/04/Main.obj"), 1);
    // A car without skins is still valid; -1 marks that it holds no skin texture.
    EXPECT_EQ(bare.skinCount, 0);
    EXPECT_EQ(bare.skinTexture, -1);
    bare.Release();
}

// One way to damage the file. spoil changes the structure before it is written, for values that
// are well formed but wrong; cut changes the finished bytes, for truncation and false counts.
// Either may be null and is then skipped.
struct BadDeformCase {
    const char* what;
    std::function<void(DeformFile&)> spoil;
    std::function<void(std::vector<std::uint8_t>&)> cut; // applied to the written bytes
};
// GoogleTest finds this by the argument's type and prints the case's name instead of the raw bytes
// of the struct.
void PrintTo(const BadDeformCase& c, std::ostream* os) { *os << c.what; }

class VehicleBadDeformTest : public VehicleLoadTest, public testing::WithParamInterface<BadDeformCase> {};

TEST_P(VehicleBadDeformTest, FailsTheLoadWithAMessage)
{
    const BadDeformCase& c = GetParam();
    VehicleModelSpec s = TestModel();
    // The model writer must not add its own valid deformation file, because the spoilt one is
    // added below under the same path.
    s.writeDeformFile = false;
    ASSERT_TRUE(datagen::AddVehicleModel(data, s)) << data.Error();
    DeformFile file = datagen::BuildVehicleDeformFile(s);
    if (c.spoil)
        c.spoil(file);
    std::vector<std::uint8_t> bytes = datagen::WriteDeformFile(file);
    if (c.cut)
        c.cut(bytes);
    ASSERT_TRUE(data.Add(datagen::Archive::World, "Data/Vehicles/02/MainExtra.dat", bytes));
    Mount();

    CVehicle car;
    EXPECT_EQ(car.Load("Data/Vehicles/02/Main.obj"), 0);
    EXPECT_FALSE(car.HasDeformMesh());
    EXPECT_EQ(car.wheelModels[0], nullptr) << "a failed load keeps nothing";
    // The failure comes after other parts of the car may have been loaded, so the mesh and wheels
    // must be given back too. Release afterwards has to cope with such an empty car.
    EXPECT_EQ(car.mesh, nullptr);
    EXPECT_NE(ReadLog().find("Vehicle deformation file is damaged!"), std::string::npos);
    EXPECT_NE(ReadLog().find("Data/Vehicles/02/MainExtra.dat"), std::string::npos);
    car.Release();
}

// Each row breaks one rule of the format. In the overflow row 0xFFFFFFF0 + 0x20 wraps to 0x10 in
// 32 bits, so a check that simply adds start and count would accept it. The index and link rows
// use vertices.size(), the first number that is out of range.
const BadDeformCase kBadDeformCases[] = {
    {"shorter than the header", nullptr, [](std::vector<std::uint8_t>& b) { b.resize(60); }},
    {"cut in the records", nullptr, [](std::vector<std::uint8_t>& b) { b.resize(b.size() - 10); }},
    {"vertex count beyond the file",
     nullptr, [](std::vector<std::uint8_t>& b) { b[1] = 0x10; }},
    {"more vertices than the damage table",
     [](DeformFile& f) {
         // Vertices and records grow together, so their numbers still agree and only the limit on
         // vertices is broken.
         f.vertices.resize(10001, f.vertices[0]);
         f.records.resize(10001, f.records[0]);
     },
     nullptr},
    {"group vertices past the end", [](DeformFile& f) { f.groupVertexCount[4] += 1; }, nullptr},
    {"group start overflow", [](DeformFile& f) { f.groupVertexStart[2] = 0xFFFFFFF0u; f.groupVertexCount[2] = 0x20; }, nullptr},
    {"group triangles past the end", [](DeformFile& f) { f.groupFirstTriangle[3] += 1000; }, nullptr},
    {"triangle index past the vertices",
     [](DeformFile& f) { f.indices[f.groupFirstTriangle[4] * 3] = static_cast<std::uint16_t>(f.vertices.size()); },
     nullptr},
    {"link past the vertices",
     [](DeformFile& f) {
         f.records[3].links[0] = static_cast<std::uint16_t>(f.vertices.size());
         // The count of 1 makes the bad link one that is in use, whatever number of links the
         // record had before.
         f.records[3].linkCount = 1;
     },
     nullptr},
    {"more than four links", [](DeformFile& f) { f.records[0].linkCount = 5; }, nullptr},
    {"a rest position not a number", [](DeformFile& f) { f.records[2].rest[1] = std::nanf(""); }, nullptr},
    {"an infinite dented position", [](DeformFile& f) { f.records[4].dented[0] = HUGE_VALF; }, nullptr},
    {"a damage above one", [](DeformFile& f) { f.records[1].damage = 2.0f; }, nullptr},
};
INSTANTIATE_TEST_SUITE_P(Extra, VehicleBadDeformTest, testing::ValuesIn(kBadDeformCases));

TEST_F(VehicleLoadTest, RefusedFilesAndPaths)
{
    VehicleModelSpec s = TestModel();
    ASSERT_TRUE(datagen::AddVehicleModel(data, s)) << data.Error();
    // A car file that ends inside its car lines.
    std::string text = datagen::BuildVehicleDescription(s);
    // The text ends just before the mass, so the lines ahead of it are intact and the reader runs
    // out in the middle of the car lines.
    text.resize(text.find("Mass:"));
    ASSERT_TRUE(data.AddText(datagen::Archive::Objects, "Data/Vehicles/09/Main.obj", text));
    // Loose files outside the data folder.
    ASSERT_TRUE(data.WriteLooseText("Outside/Main.obj", datagen::BuildVehicleDescription(s)));
    // Loose mode matters here: the file in Outside exists on disk, so its refusal comes from the
    // path check and not from a failed open.
    Mount(1);

    CVehicle cut;
    EXPECT_EQ(cut.Load("Data/Vehicles/09/Main.obj"), 0);
    EXPECT_EQ(cut.wheelModels[0], nullptr);
    EXPECT_NE(ReadLog().find("Vehicle file is incomplete!"), std::string::npos);
    cut.Release();

    // A plain path elsewhere, one that starts with Data/ but climbs out again, and an absolute
    // one. The second would pass a check that looked only at the start of the path.
    for (const char* path : {"Outside/Main.obj", "Data/../Outside/Main.obj", "/etc/passwd"}) {
        std::remove("debug.txt");
        CVehicle car;
        EXPECT_EQ(car.Load(path), 0) << path;
        EXPECT_NE(ReadLog().find("outside the data folder"), std::string::npos) << path;
        car.Release();
    }

    // The model in loose mode still loads.
    CVehicle loose;
    EXPECT_EQ(loose.Load("Data/Vehicles/02/Main.obj"), 1);
    EXPECT_TRUE(loose.HasDeformMesh());
    loose.Release();

    EXPECT_EQ(GetDeformFileName("Data/Vehicles/02/Main.obj"), "Data/Vehicles/02/MainExtra.dat");
    // The ending is cut at the last dot, not at the one in the folder's name. A path without a dot
    // gives an empty name.
    EXPECT_EQ(GetDeformFileName("Data/Vehicles.v2/03/Police.obj"), "Data/Vehicles.v2/03/PoliceExtra.dat");
    EXPECT_EQ(GetDeformFileName("Data/Vehicles/NoDot"), "");
}

// The generated sample set, mounted from the build's game folder: every car loads, spawns and stands on its
// four wheels.
TEST(SampleVehicles, LoadSpawnAndStandOnFlatGround)
{
    ScopedSampleDataOnNullDevice sample;
    ASSERT_EQ(g_Game.InitPhysics(), 1);
    CStaticObject groundOwner;
    groundOwner.typeCode = GTYPE_BUILDING;
    // The plane and its owner live on the stack while the world points to them, so ReleasePhysics
    // at the end must run before they go out of scope.
    btStaticPlaneShape plane(btVector3(0, 1, 0), 0);
    auto* ground = new btRigidBody(0.0f, new btDefaultMotionState(), &plane);
    ground->setUserPointer(&groundOwner);
    g_Game.dynamicsWorld->addRigidBody(ground);

    std::vector<CVehicle*> cars;
    float x = 0.0f;
    for (const char* path : sample::kSampleVehicles) {
        SCOPED_TRACE(path);
        auto* car = new CVehicle();
        cars.push_back(car);
        ASSERT_EQ(car->Load(path), 1);
        EXPECT_TRUE(car->HasDeformMesh());
        EXPECT_GT(car->skinCount, 0);
        EXPECT_GE(car->mesh->pointCount[1], 2);
        EXPECT_GE(car->mesh->pointCount[2], 2);
        EXPECT_GE(car->mesh->pointCount[3], 2);
        const bool police = std::strstr(path, "Police") != nullptr;
        EXPECT_EQ(car->mesh->pointCount[4], police ? 3 : 1) << "the engine, then the bar's blue and red lamps";
        // Shaped as a car from the chase camera: lamps at the ends of the body, glass, wheels showing
        // below the body, a police bar on the roof.
        const MeshRecord& m = *car->mesh;
        for (const MeshPoint& lamp : m.points[1])
            EXPECT_NEAR(lamp[2], m.boundMax[2], 0.15f) << "head lamps at the front";
        for (const MeshPoint& lamp : m.points[2])
            EXPECT_NEAR(lamp[2], m.boundMin[2], 0.15f) << "brake lamps at the rear";
        EXPECT_GE(m.partCount[3], 1) << "the cabin's glass";
        // Point list 8 holds the wheel centres, as in FillCarMesh, so the centre's height less the
        // radius is the lowest point of the wheel.
        const float wheelBottom = m.points[8][0][1] - car->wheelRadius;
        EXPECT_LT(wheelBottom, m.boxes[0][0][1] - 0.15f) << "the wheels reach below the body";
        if (police) {
            // Point 0 of this list is the engine; the lamps of the bar are points 1 and 2.
            for (int k = 1; k < 3; ++k)
                EXPECT_GT(m.points[4][static_cast<std::size_t>(k)][1], m.boundMax[1] - 0.1f) << "the bar on the roof";
        }
        // The damage groups follow one another and cover the whole deformable body, so the saved state
        // holds every vertex.
        std::uint32_t vertex = 0, triangle = 0;
        for (int k = 0; k < kDamageGroupCount; ++k) {
            // The running sums are the expected starts: a group must begin exactly where the one
            // before it ended, with no gap or overlap, and the totals must match the whole mesh.
            EXPECT_EQ(car->groupVertexStart[k], vertex) << "group " << k;
            EXPECT_EQ(car->groupFirstTriangle[k], triangle) << "group " << k;
            EXPECT_GT(car->groupTriangleCount[k], 0u) << "group " << k;
            vertex += car->groupVertexCount[k];
            triangle += car->groupTriangleCount[k];
        }
        EXPECT_EQ(vertex, car->deformVertexCount);
        EXPECT_EQ(triangle, car->deformTriangleCount);
        EXPECT_EQ(car->GetDamageRecordCount(), car->deformVertexCount);
        // A dent moves a vertex's links with it, not their links: every link must be mutual, or a seam opens.
        for (std::uint32_t i = 0; i < car->deformVertexCount; ++i) {
            const DeformVertex& r = car->deformRecords[i];
            for (int k = 0; k < r.linkCount; ++k) {
                const DeformVertex& other = car->deformRecords[r.links[k]];
                // Vertex i must appear among the used links of each vertex that it names. Only
                // linkCount entries are searched, as the rest of the array has no meaning.
                EXPECT_NE(std::find(other.links, other.links + other.linkCount, i), other.links + other.linkCount)
                    << i << " links " << r.links[k] << " alone";
            }
        }
        // The cars start 1.5 above the ground, facing +z, and 10 apart along x so that they do not
        // touch while they settle.
        D3DXVECTOR3 p(x, 1.5f, 0.0f), t(x, 1.5f, 10.0f), up(0, 1, 0);
        car->Spawn(&p, &t, &up, CONTROL_NONE, std::strstr(path, "Police") ? ROLE_POLICE : ROLE_PLAYER, 1);
        EXPECT_NE(car->skinTexture, -1) << "the skin textures are in the sample data";
        EXPECT_NE(car->paintTexture, nullptr);
        x += 10.0f;
    }
    g_GameTimer.frameTime = g_GameTimer.realFrameTime = 1.0f / 60.0f;
    // 120 frames of 1/60 s give two seconds to drop and come to rest. The shared world is stepped
    // once per frame and then every car updates from it, in the same order as
    // VehicleFixture::Frame.
    for (int frame = 0; frame < 120; ++frame) {
        g_Game.StepPhysics();
        for (CVehicle* car : cars)
            car->Update();
    }
    // The eight models differ in size and shape.
    for (std::size_t i = 0; i < 8; ++i)
        for (std::size_t j = 0; j < i; ++j) {
            const MeshRecord& a = *cars[i]->mesh;
            const MeshRecord& b = *cars[j]->mesh;
            // Two models count as the same size only when all three extents agree within 0.01, so
            // a difference along one axis is enough.
            const bool sameSize = std::fabs(a.boundSize[0] - b.boundSize[0]) < 0.01f &&
                                  std::fabs(a.boundSize[1] - b.boundSize[1]) < 0.01f &&
                                  std::fabs(a.boundSize[2] - b.boundSize[2]) < 0.01f;
            EXPECT_FALSE(sameSize) << sample::kSampleVehicles[i] << " and " << sample::kSampleVehicles[j];
            EXPECT_NE(cars[i]->mesh, cars[j]->mesh);
        }
    for (std::size_t i = 0; i < cars.size(); ++i) {
        SCOPED_TRACE(sample::kSampleVehicles[i]);
        EXPECT_EQ(cars[i]->physicsEnabled, 1);
        EXPECT_EQ(cars[i]->wheelsOnGround, 4);
        // _22 is the height of the car's up axis, 1 when level; 0.99 allows a tilt of about 8
        // degrees.
        EXPECT_GT(cars[i]->world._22, 0.99f);
        EXPECT_NEAR(cars[i]->speedKmh, 0.0f, 1.0f);
        // Wheel centres near their radius above the ground.
        EXPECT_NEAR(cars[i]->wheelMatrices[0]._42, cars[i]->wheelRadius, 0.1f);
    }
    for (CVehicle* car : cars) {
        // The cars go before the physics world, since Release still has to take their bodies out
        // of it.
        car->Release();
        delete car;
    }
    g_Game.ReleasePhysics();
}

} // namespace

namespace {

// The driving model divides by the mass, the engine force and the power: a file with none of them, or a
// tiny one, is refused at load instead of handing Bullet a NaN later.
TEST_F(VehicleLoadTest, ZeroOrTinyMassAndEngineForceAreRefused)
{
    // A null message marks the row that must load. Tiny and negative values stand beside zero
    // because a test for exactly 0 would let them through to the divisions.
    struct Case {
        const char* folder;
        float mass, force;
        const char* message;
    } cases[] = {
        {"Data/Vehicles/11/", 0.0f, 3000.0f, "no chassis mass"},
        {"Data/Vehicles/12/", 0.0001f, 3000.0f, "no chassis mass"},
        {"Data/Vehicles/13/", 1200.0f, 0.0f, "no engine force"},
        {"Data/Vehicles/14/", 1200.0f, 1e-7f, "no engine force"},
        {"Data/Vehicles/15/", 1200.0f, -3000.0f, "no engine force"},
        {"Data/Vehicles/16/", 1200.0f, 3000.0f, nullptr},
    };
    // All folders are written first because Mount finishes the data once for the whole table.
    for (const Case& c : cases) {
        VehicleModelSpec s = TestModel();
        s.folder = c.folder;
        s.mass = c.mass;
        s.maxEngineForce = c.force;
        ASSERT_TRUE(datagen::AddVehicleModel(data, s)) << data.Error();
    }
    Mount();
    for (const Case& c : cases) {
        std::remove("debug.txt");
        CVehicle car;
        const std::string path = std::string(c.folder) + "Main.obj";
        EXPECT_EQ(car.Load(path.c_str()), c.message ? 0 : 1) << path;
        if (c.message) {
            EXPECT_NE(ReadLog().find(c.message), std::string::npos) << path;
        }
        car.Release();
    }
}

// The textures the car passes blend in by damage show something: a clear contrast across their texels.
TEST(SampleVehicles, DamageTexturesHaveVisibleContent)
{
    ScopedSampleDataOnNullDevice sample;
    for (const char* name : {"Data/Vehicles/Scratches.bmp", "Data/Vehicles/BrokenGlass.bmp", "Data/Vehicles/Elements.dds"}) {
        SCOPED_TRACE(name);
        const int id = g_Render.LoadTexture(name, 0, D3DPOOL_MANAGED);
        ASSERT_NE(id, -1);
        IDirect3DTexture9* texture = g_Render.GetTexture(id);
        ASSERT_NE(texture, nullptr);
        D3DSURFACE_DESC desc{};
        texture->GetLevelDesc(0, &desc);
        D3DLOCKED_RECT rect{};
        ASSERT_EQ(texture->LockRect(0, &rect, nullptr, D3DLOCK_READONLY), D3D_OK);
        int darkest = 255 * 3, brightest = 0;
        // The sums run from 0 to 765. Starting each bound at the opposite end lets the first texel
        // set both.
        for (UINT y = 0; y < desc.Height; ++y)
            for (UINT x = 0; x < desc.Width; ++x) {
                // Rows are stepped by the pitch, which may be larger than the width times the
                // texel size.
                const auto* row = static_cast<const std::uint8_t*>(rect.pBits) + y * rect.Pitch;
                int sum;
                if (desc.Format == D3DFMT_R5G6B5) { // the game loads ".bmp" names as 16-bit
                    const int t = row[2 * x] | row[2 * x + 1] << 8;
                    // Each channel is stretched to 0..255 so that both formats share one scale: a
                    // 5-bit 31 becomes 255 and 15 becomes 123.
                    sum = ((t >> 11) & 31) * 255 / 31 + ((t >> 5) & 63) * 255 / 63 + (t & 31) * 255 / 31;
                } else {
                    sum = row[4 * x] + row[4 * x + 1] + row[4 * x + 2];
                }
                darkest = std::min(darkest, sum);
                brightest = std::max(brightest, sum);
            }
        texture->UnlockRect(0);
        // An average difference of more than 60 per channel is required; a texture of one flat
        // colour gives 0.
        EXPECT_GT(brightest - darkest, 3 * 60);
        g_Render.ReleaseTexture(id);
    }
}

} // namespace
