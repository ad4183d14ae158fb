// The vehicle manager: the car list under its operations, the prototypes, the traffic spawner with a seeded
// random source, the density map's cells, the car queries and the police bookkeeping.

#include "actors/VehicleManager.h"

#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/MeshContainer.h"
#include "game/PlayerStats.h"
#include "tests/SampleData.h"
#include "tests/actors/VehicleFixture.h"
#include "tests/world/RouteFixture.h"
#include "world/EffectSections.h"
#include "world/Landscape.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// The vertex bytes of a car's deformable body as drawn.
std::vector<std::uint8_t> BodyBytes(const CVehicle* car)
{
    // A car without a buffer and a lock that fails both end in an empty vector, so two unreadable
    // bodies compare equal; equality alone does not prove that anything was read.
    void* bytes = nullptr;
    if (!car->deformVertexBuffer || FAILED(car->deformVertexBuffer->Lock(0, 0, &bytes, D3DLOCK_READONLY)))
        return {};
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    // The copy is made before Unlock because the pointer holds only while the buffer is locked.
    // The result can then be compared after the car has been dented again or deleted.
    std::vector<std::uint8_t> out(p, p + std::size_t(car->deformVertexCount) * kDeformVertexSize);
    car->deformVertexBuffer->Unlock();
    return out;
}

// ---- the list -------------------------------------------------------------------------------------------

// Bare cars named by letter: P the player's, T traffic, C police, D an auto trader's display car.
class CarList {
public:
    // Pointers stay here after their car is deleted, for comparing only. A letter used twice keeps
    // the later car: in "PCKTCU" the second C replaces the first, which is then reached only
    // through the manager's list.
    std::map<char, CVehicle*> cars;

    // Letters other than P, C and K make traffic cars, so D and U differ from T in name only. The
    // new car is not in the manager's list until the caller appends it.
    CVehicle* Make(char name)
    {
        auto* car = new CVehicle();
        car->role = name == 'P' ? ROLE_PLAYER : name == 'C' || name == 'K' ? ROLE_POLICE : ROLE_TRAFFIC;
        cars[name] = car;
        return car;
    }
    std::string Names() const
    {
        std::string s;
        for (int i = 0; i < g_VehicleManager.carCount; ++i)
            s += NameOf(g_VehicleManager.cars[i]);
        return s;
    }
    char NameOf(const CVehicle* car) const
    {
        // Addresses are compared without reading through them, so entries of deleted cars can stay
        // in the map. The answer is '-' for null and '?' for a car the map does not hold.
        for (const auto& [name, c] : cars)
            if (c == car)
                return name;
        return car ? '?' : '-';
    }
};

struct ListCase {
    const char* what;
    const char* start; // appended in order; P becomes the player's car
    const char* ops;   // a letter after each operation: d delete, r remove (unlink), s swap P with it;
                       // "X" removes the police, "A" removes all
    const char* list;  // the list afterwards
    int policeCount;
    char player; // g_PlayerCar afterwards, '-' for none
};
// GoogleTest finds this overload by the argument's type and shows the case's sentence in a failure
// instead of the struct's raw bytes.
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.what; }

// Cars in the list belong to the manager and unlinked ones to the test. deleted_ notes the letters
// the manager has already freed, so that no car is freed twice.
class VehicleListTest : public testing::TestWithParam<ListCase> {
protected:
    // Unlinked cars go first, then RemoveAll frees those still listed. After "rD" on "PTDU", D has
    // no index and no entry in deleted_, so the loop frees it, while P, T and U are left to
    // RemoveAll.
    void TearDown() override
    {
        // Display cars unlinked by the case are the test's to free.
        for (auto& [name, car] : list_.cars)
            if (g_VehicleManager.IndexOf(car) < 0 && !deleted_.count(name)) {
                car->Release();
                delete car;
            }
        g_VehicleManager.RemoveAll();
    }
    CarList list_;
    std::map<char, bool> deleted_;
};

TEST_P(VehicleListTest, KeepsThePlayerFirstAndCountsRight)
{
    const ListCase& c = GetParam();
    for (const char* p = c.start; *p; ++p) {
        CVehicle* car = list_.Make(*p);
        g_VehicleManager.AppendCar(car);
        if (*p == 'P')
            g_PlayerCar = car;
    }
    // The count is set from the letters, whatever appending left there, so each case starts from a
    // known number: "PCTK" starts with 2.
    g_VehicleManager.policeCount = static_cast<int>(std::count_if(c.start, c.start + std::strlen(c.start),
                                                                   [](char n) { return n == 'C' || n == 'K'; }));
    for (const char* p = c.ops; *p; ++p) {
        if (*p == 'X') {
            g_VehicleManager.RemovePoliceCars();
            // The manager has freed these cars, so their letters are noted before TearDown looks
            // for cars to free.
            for (const char* q = c.start; *q; ++q)
                if (*q == 'C' || *q == 'K')
                    deleted_[*q] = true;
            continue;
        }
        if (*p == 'A') {
            g_VehicleManager.RemoveAll();
            for (const char* q = c.start; *q; ++q)
                deleted_[*q] = true;
            continue;
        }
        // Other operations take two characters. In "rTrT" the step reads r, moves on to T, and the
        // loop's own increment then reaches the second r, which finds T already out of the list.
        const char op = *p++;
        CVehicle* car = list_.cars[*p];
        if (op == 'd') {
            g_VehicleManager.DeleteCar(car);
            deleted_[*p] = true;
        } else if (op == 'r') {
            g_VehicleManager.RemoveCar(car);
        } else if (op == 's') {
            // SwapCars takes the addresses of two local pointers, so the player's car is set by
            // hand afterwards. For "sD" on "PTD" the expected list is "DTP", with car still D and
            // now the player's.
            CVehicle* player = g_PlayerCar;
            g_VehicleManager.SwapCars(&car, &player);
            g_PlayerCar = car;
        }
    }
    EXPECT_EQ(list_.Names(), c.list);
    EXPECT_EQ(g_VehicleManager.carCount, static_cast<int>(std::strlen(c.list)));
    // Deleting moves the later cars down, so the slots they leave must be cleared. After "dT" on
    // "PTCU" the list is three long and slot 3, where U stood, must be null.
    for (int i = g_VehicleManager.carCount; i < kMaxCars; ++i)
        ASSERT_EQ(g_VehicleManager.cars[i], nullptr) << "a stale entry past the end at " << i;
    EXPECT_EQ(g_VehicleManager.policeCount, c.policeCount);
    EXPECT_EQ(list_.NameOf(g_PlayerCar), c.player);
}

// Police stand next to each other in two cases because a loop that deletes a car and still steps
// forward would miss the one that moved into its place: in "PCKTCU", removing C at index 1 brings
// K to index 1.
const ListCase kListCases[] = {
    {"deleting a middle car moves the later ones down", "PTCU", "dT", "PCU", 1, 'P'},
    {"deleting a police car lowers the police count", "PCTK", "dC", "PTK", 1, 'P'},
    {"unlinking keeps the car and the count", "PTDU", "rD", "PTU", 0, 'P'},
    {"unlinking a car not listed changes nothing", "PT", "rT" "rT", "P", 0, 'P'},
    {"swapping the player with a display car puts the new one first", "PTD", "sD", "DTP", 0, 'D'},
    {"swapping twice gives the list back", "PTD", "sD" "sP", "PTD", 0, 'P'},
    {"removing the police skips none and keeps the player", "PCKTCU", "X", "PTU", 0, 'P'},
    {"removing the police next to each other at the end", "PTCK", "X", "PT", 0, 'P'},
    {"removing all clears the player", "PTCU", "A", "", 0, '-'},
    {"deleting the last car clears the player", "P", "dP", "", 0, '-'},
};
INSTANTIATE_TEST_SUITE_P(Operations, VehicleListTest, testing::ValuesIn(kListCases));

TEST(VehicleList, FullListRefusesMore)
{
    // The cars are bare and need no sample data. The full list must turn down both ways in:
    // AppendCar leaves the count as it was, and AddCar gives null.
    std::vector<CVehicle*> made;
    for (int i = 0; i < kMaxCars; ++i) {
        made.push_back(new CVehicle());
        g_VehicleManager.AppendCar(made.back());
    }
    auto* extra = new CVehicle();
    g_VehicleManager.AppendCar(extra);
    EXPECT_EQ(g_VehicleManager.carCount, kMaxCars);
    EXPECT_EQ(g_VehicleManager.IndexOf(extra), -1);
    EXPECT_EQ(g_VehicleManager.AddCar("Data/Vehicles/01/Main.obj"), nullptr);
    g_VehicleManager.AppendCar(made[3]); // already listed: not twice
    EXPECT_EQ(g_VehicleManager.carCount, kMaxCars);
    // The manager did not take this car, so it stays with the test, which releases and deletes it.
    // The listed ones are freed by RemoveAll.
    extra->Release();
    delete extra;
    g_VehicleManager.RemoveAll();
    EXPECT_EQ(g_VehicleManager.carCount, 0);
}

// ---- the sample data: prototypes, spawner, queries ------------------------------------------------------

// Two road lanes of 400 m crossing by the origin, east-west along z -2 and north-south along x 2: room for the
// spawner's routes around the camera and the player.
std::vector<std::string> CrossingLanes()
{
    // The fixture places this text at offsets 240 and 250. Row 240 + 60 and column 250 + 50 are
    // both 300, and with 4 m cells in a 2400 m world the cell centre is x = 300 x 4 - 1200 + 2 = 2
    // and z = 1200 - 300 x 4 - 2 = -2.
    std::vector<std::string> rows(111, std::string(101, '.'));
    for (std::string& row : rows)
        row[50] = 'L';
    rows[60] = std::string(101, 'L');
    return rows;
}

// Each test gets a manager with its prototypes loaded, a physics world, a camera and a fixed 0.1 s
// frame. Most of this lives in globals, so TearDown has to put back what SetUp changed or the next
// test would start from it.
class VehicleManagerSample : public testing::Test {
protected:
    // Init comes last, after the physics world, the landscape size and the camera are in place. A
    // failed ASSERT here skips the test's body, but GoogleTest still runs TearDown.
    void SetUp() override
    {
        ASSERT_TRUE(lanes_.loaded());
        ASSERT_EQ(g_Game.InitPhysics(), 1);
        // The density map has 200 cells a side, so this world size makes each of them 12 m wide;
        // the expected rows and columns in the density test depend on it.
        g_Landscape.worldSize = 2400.0f;
        g_Landscape.cellSize = 4.0f;
        const D3DXVECTOR3 eye(0.0f, 30.0f, -30.0f), at(0.0f, 0.0f, 0.0f);
        camera_.Init(&eye, &at, 1.5f, 1.3f, 1.0f, 500.0f, 0);
        g_Game.currentCamera = &camera_;
        g_EditorMode = 0;
        g_Traffic = 1;
        g_PlayerStats = PlayerStats{};
        g_GameTimer.frameTime = g_GameTimer.realFrameTime = 0.1f;
        ASSERT_EQ(g_VehicleManager.Init(), 1);
    }
    // The manager goes first, while the physics world its cars' bodies belong to and the meshes
    // they point at still exist. The global camera pointer is cleared because camera_ is destroyed
    // with the fixture.
    void TearDown() override
    {
        g_VehicleManager.Release();
        camera_.ReleaseFont();
        g_Game.currentCamera = nullptr;
        g_Landscape.worldSize = 0.0f;
        g_Game.ReleasePhysics();
        g_MeshContainer.Release();
    }
    // Spawner ticks of 0.1 s; cars that leave are taken away by hand so the spawner keeps working.
    void Spawn(int ticks, bool clearTraffic)
    {
        for (int i = 0; i < ticks; ++i) {
            g_VehicleManager.UpdateTraffic();
            if (clearTraffic)
                for (int k = g_VehicleManager.carCount - 1; k >= 0; --k)
                    if (g_VehicleManager.cars[k]->role == ROLE_TRAFFIC)
                        g_VehicleManager.DeleteCar(g_VehicleManager.cars[k]);
            // The start stays free for the next one.
            for (int k = 0; k < g_VehicleManager.carCount; ++k) {
                // Only the centre is written, not the physics body. The cars end up 10 m apart in
                // list order: index 0 at z 100, index 3 at z 130, the player's car included.
                CVehicle* car = g_VehicleManager.cars[k];
                car->centre[2] = 100.0f + 10.0f * static_cast<float>(k);
            }
            // The police are counted anew from the roles each tick, so a spawn or a deletion that
            // forgets policeCount shows up in the very tick where it happens.
            int police = 0;
            for (int k = 0; k < g_VehicleManager.carCount; ++k)
                police += g_VehicleManager.cars[k]->role == ROLE_POLICE;
            ASSERT_EQ(g_VehicleManager.policeCount, police) << "the count is the live police cars";
            ASSERT_LE(police, kMaxPolice);
        }
    }
    ScopedTextRouteGrid lanes_{CrossingLanes(), 240, 250}; // before the sample data, which reads its own folder
    // Members are built in the order they are declared and before SetUp runs, so the lanes and the
    // sample data are ready when SetUp checks and uses them. They are destroyed in reverse.
    ScopedSampleDataOnNullDevice data_;
    CWorldCamera camera_;
};

TEST_F(VehicleManagerSample, PrototypesLoadOnceEach)
{
    // Each slot is looked up by its own path and compared with the earlier slots, which covers
    // every pair once: a model loaded into two slots under one pointer would fail.
    for (int slot = 0; slot < kPrototypeCount; ++slot) {
        ASSERT_NE(g_VehicleManager.prototypes[slot], nullptr) << GetVehicleModelPath(slot);
        EXPECT_STREQ(g_VehicleManager.prototypes[slot]->modelPath, GetVehicleModelPath(slot));
        EXPECT_EQ(g_VehicleManager.GetPrototype(GetVehicleModelPath(slot)), g_VehicleManager.prototypes[slot]);
        for (int other = 0; other < slot; ++other)
            EXPECT_NE(g_VehicleManager.prototypes[slot], g_VehicleManager.prototypes[other]);
    }
    EXPECT_EQ(g_VehicleManager.GetPrototype("data/vehicles/01/main.obj"), nullptr) << "case matters";
    EXPECT_EQ(g_VehicleManager.carCount, 0) << "prototypes are never listed";

    // A live car takes the prototype's deformable body; its dents are its own, not its model's or another
    // car's of the model.
    CVehicle* car = g_VehicleManager.AddCar(GetVehicleModelPath(2));
    // Two cars of one model are needed to tell the two kinds of sharing apart: a dent could leak
    // into the prototype or into the other car.
    CVehicle* other = g_VehicleManager.AddCar(GetVehicleModelPath(2));
    ASSERT_NE(car, nullptr);
    ASSERT_NE(other, nullptr);
    const CVehicle* proto = g_VehicleManager.prototypes[2];
    ASSERT_TRUE(car->HasDeformMesh());
    EXPECT_EQ(car->deformVertexCount, proto->deformVertexCount);
    EXPECT_EQ(std::memcmp(car->deformRecords.get(), proto->deformRecords.get(), car->deformVertexCount * sizeof(DeformVertex)), 0);
    ASSERT_NE(car->deformVertexBuffer, nullptr);
    // Taken before any damage, these bytes are the reference for the undamaged body. The dented
    // car must differ from them, while the model and the other car must still match.
    const std::vector<std::uint8_t> body = BodyBytes(proto);
    EXPECT_EQ(BodyBytes(car), body);
    car->AddRandomDamage(3, 1.0f);
    EXPECT_GT(car->GetDeformation(), 0.0f);
    EXPECT_NE(BodyBytes(car), body);
    EXPECT_EQ(proto->GetDeformation(), 0.0f) << "a dent in one car is not in its model";
    EXPECT_EQ(other->GetDeformation(), 0.0f) << "nor in another car of the model";
    EXPECT_EQ(BodyBytes(proto), body);
    EXPECT_EQ(BodyBytes(other), body);
    // Repairing must write to the car's own body only, which is why the other car is compared once
    // more.
    car->Repair(1.0f);
    EXPECT_EQ(car->GetDeformation(), 0.0f);
    EXPECT_EQ(BodyBytes(other), body);
}

// First dents take the model's spare bodies, then a copy made on the spot; each dented car has a body of its
// own, and a removed car's body comes back as the model's, whatever dents it took away.
TEST_F(VehicleManagerSample, FirstDentsTakeBodiesOfTheirOwnAndRemovedOnesComeBackClean)
{
    const CVehicle* proto = g_VehicleManager.prototypes[2];
    ASSERT_NE(proto, nullptr);
    ASSERT_TRUE(proto->HasDeformMesh());
    const std::vector<std::uint8_t> body = BodyBytes(proto);
    ASSERT_FALSE(body.empty());
    // Copies of the records and vertex bytes are kept apart from the prototype, so a dent written
    // into the prototype itself cannot change the values it is compared with.
    const std::size_t recordBytes = proto->deformVertexCount * sizeof(DeformVertex);
    const std::vector<DeformVertex> records(proto->deformRecords.get(), proto->deformRecords.get() + proto->deformVertexCount);

    // One car more than the model has spares.
    std::vector<CVehicle*> cars;
    for (int k = 0; k < 3; ++k) {
        cars.push_back(g_VehicleManager.AddCar(GetVehicleModelPath(2)));
        ASSERT_NE(cars.back(), nullptr);
    }
    std::vector<std::vector<std::uint8_t>> dented;
    // Each body is read straight after its own dents and before the next car's. If two cars shared
    // a buffer, the later dents would change the earlier car's bytes, and the comparison in the
    // next loop would fail.
    for (CVehicle* car : cars) {
        car->AddRandomDamage(3, 1.0f);
        ASSERT_GT(car->GetDeformation(), 0.0f);
        dented.push_back(BodyBytes(car));
        EXPECT_NE(dented.back(), body);
    }
    for (std::size_t k = 0; k < cars.size(); ++k) {
        EXPECT_EQ(BodyBytes(cars[k]), dented[k]) << "car " << k << " took a later car's dents";
        for (std::size_t other = 0; other < k; ++other) {
            // The vertex buffer and the records are separate objects, so both must differ for each
            // pair: a car could own one and still share the other.
            EXPECT_NE(cars[k]->deformVertexBuffer, cars[other]->deformVertexBuffer) << k << " and " << other;
            EXPECT_NE(cars[k]->deformRecords, cars[other]->deformRecords) << k << " and " << other;
        }
    }
    EXPECT_EQ(BodyBytes(proto), body);
    EXPECT_EQ(std::memcmp(proto->deformRecords.get(), records.data(), recordBytes), 0);

    // Removed dented, their bodies serve the next cars' first dents, as the model's.
    for (int k = 0; k < 2; ++k)
        g_VehicleManager.DeleteCar(cars[k]);
    // Two bodies came back and three cars ask for one, so this round covers returned bodies as
    // well as a new one. cars[0] and cars[1] now dangle; only cars[2] may still be read.
    for (int k = 0; k < 3; ++k) {
        CVehicle* car = g_VehicleManager.AddCar(GetVehicleModelPath(2));
        ASSERT_NE(car, nullptr);
        // The car takes a body of its own here without being dented, so its contents can be
        // compared with the model's. Old dents left in a returned body would show in the bytes,
        // the records or the deformation.
        car->OwnDeformMesh();
        EXPECT_NE(car->deformVertexBuffer, proto->deformVertexBuffer) << k;
        EXPECT_EQ(BodyBytes(car), body) << k;
        EXPECT_EQ(std::memcmp(car->deformRecords.get(), records.data(), recordBytes), 0) << k;
        EXPECT_EQ(car->GetDeformation(), 0.0f) << k;
    }
    // The third car was not removed, so its body must not have been handed to one of the new cars
    // or reset with the returned ones.
    EXPECT_EQ(BodyBytes(cars[2]), dented[2]);
}

// The bytes of a car's deformable body's indices.
std::vector<std::uint8_t> IndexBytes(const CVehicle* car)
{
    void* bytes = nullptr;
    if (!car->deformIndexBuffer || FAILED(car->deformIndexBuffer->Lock(0, 0, &bytes, D3DLOCK_READONLY)))
        return {};
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    // A triangle has three 16-bit indices, 6 bytes: 100 triangles give 600 bytes.
    std::vector<std::uint8_t> out(p, p + std::size_t(car->deformTriangleCount) * 6);
    car->deformIndexBuffer->Unlock();
    return out;
}

// A negative id means no texture and must not be used as an index. Comparing names instead of ids
// lets two cars match when the same texture sits under different ids.
std::string TextureName(std::int32_t id) { return id >= 0 ? g_Render.textures.names[id] : ""; }

// What a player could tell apart and what the driving model reads.
void ExpectSameCar(const CVehicle& a, const CVehicle& b)
{
    // Floats are compared exactly here, since both cars come from the same files and the same
    // random draws, and a small difference would mean another path was taken.
    EXPECT_STREQ(a.info.name, b.info.name);
    for (const auto& [x, y] : {std::pair{a.chassisMass, b.chassisMass}, {a.maxEngineForce, b.maxEngineForce},
                               {a.acceleration, b.acceleration}, {a.steeringSpeed, b.steeringSpeed},
                               {a.frontGrip, b.frontGrip}, {a.rearGrip, b.rearGrip}, {a.rollFront, b.rollFront},
                               {a.rollRear, b.rollRear}, {a.suspensionStiffness, b.suspensionStiffness},
                               {a.suspensionDamping, b.suspensionDamping}, {a.power, b.power},
                               {a.wheelRadius, b.wheelRadius}, {a.wheelWidth, b.wheelWidth}, {a.mass, b.mass}})
        EXPECT_EQ(x, y);
    EXPECT_EQ(a.frontDrive, b.frontDrive);
    EXPECT_EQ(a.rearDrive, b.rearDrive);
    EXPECT_EQ(a.engineSoundKind, b.engineSoundKind);
    EXPECT_EQ(a.paintFinish, b.paintFinish);
    EXPECT_EQ(std::memcmp(a.paintColour1, b.paintColour1, sizeof a.paintColour1), 0);
    EXPECT_EQ(std::memcmp(a.paintColour2, b.paintColour2, sizeof a.paintColour2), 0);
    // The count must match before the loop, which uses a's count to index b's names as well.
    ASSERT_EQ(a.skinCount, b.skinCount);
    for (int s = 0; s < a.skinCount; ++s)
        EXPECT_STREQ(a.skinNames[s], b.skinNames[s]);
    EXPECT_EQ(TextureName(a.skinTexture), TextureName(b.skinTexture));
    EXPECT_NE(TextureName(a.skinTexture), "");
    // Meshes are compared by pointer: both cars must have got the very same mesh object, not an
    // equal copy.
    EXPECT_EQ(a.mesh, b.mesh);
    EXPECT_EQ(TextureName(a.textureIds[0]), TextureName(b.textureIds[0]));
    for (int w = 0; w < 2; ++w) {
        ASSERT_NE(a.wheelModels[w], nullptr);
        ASSERT_NE(b.wheelModels[w], nullptr);
        EXPECT_EQ(a.wheelModels[w]->mesh, b.wheelModels[w]->mesh);
        EXPECT_EQ(TextureName(a.wheelModels[w]->textureIds[0]), TextureName(b.wheelModels[w]->textureIds[0]));
    }
    // A section may be absent, so null gets a word of its own. One car with the section and one
    // without it then differ, and two without it agree.
    const auto sectionTexture = [](const CMeshObject* s) { return s ? TextureName(s->textureIds[0]) : "none"; };
    EXPECT_EQ(sectionTexture(a.chrome), sectionTexture(b.chrome));
    EXPECT_EQ(sectionTexture(a.glass), sectionTexture(b.glass));
    EXPECT_EQ(sectionTexture(a.lightMaps), sectionTexture(b.lightMaps));
    EXPECT_EQ(a.shadow != nullptr, b.shadow != nullptr);
    // This one is an ASSERT because the block below reads b's lights after testing only a's
    // pointer.
    ASSERT_EQ(a.directLights != nullptr, b.directLights != nullptr);
    if (a.directLights) {
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(D3DCOLOR(a.directLights->colours[k]), D3DCOLOR(b.directLights->colours[k]));
    }
    // The comparison of the records takes its size from a, so a shorter b would be read past its
    // end if the counts differed.
    ASSERT_EQ(a.deformVertexCount, b.deformVertexCount);
    EXPECT_EQ(a.deformTriangleCount, b.deformTriangleCount);
    EXPECT_EQ(std::memcmp(a.groupVertexStart, b.groupVertexStart, sizeof a.groupVertexStart), 0);
    EXPECT_EQ(std::memcmp(a.groupTriangleCount, b.groupTriangleCount, sizeof a.groupTriangleCount), 0);
    EXPECT_EQ(std::memcmp(a.deformRecords.get(), b.deformRecords.get(), a.deformVertexCount * sizeof(DeformVertex)), 0);
    EXPECT_EQ(BodyBytes(&a), BodyBytes(&b));
    EXPECT_EQ(IndexBytes(&a), IndexBytes(&b));
    // BodyBytes gives an empty vector when it cannot lock, and two empty vectors would pass the
    // comparison above. This line makes sure there was a body to compare.
    EXPECT_FALSE(BodyBytes(&a).empty());
}

// A spawned car takes its model's deformable body and finds its meshes and textures kept by the manager; a
// car read from its files alone must be the same car, from the same random draws, before and after its spawn.
TEST_F(VehicleManagerSample, ACarOfAModelEqualsOneReadFromItsFiles)
{
    for (const int slot : {0, 3, kPoliceSlot}) {
        SCOPED_TRACE(GetVehicleModelPath(slot));
        CVehicle* proto = g_VehicleManager.prototypes[slot];
        ASSERT_NE(proto, nullptr);
        // With the slot empty, Load has to build everything from the files. The pointer is kept in
        // proto and put back before the manager adds a car of this model, since the manager still
        // owns it.
        g_VehicleManager.prototypes[slot] = nullptr; // no model to take the body from
        std::srand(77);
        CVehicle alone;
        ASSERT_EQ(alone.Load(GetVehicleModelPath(slot)), 1);
        // The next random number shows how many draws the load used up: one draw more or fewer on
        // the other path would give another value here, even if the cars looked alike.
        const int aloneNext = std::rand();
        g_VehicleManager.prototypes[slot] = proto;

        // Twice: the second car finds everything the first one loaded, after it has gone.
        for (int round = 0; round < 2; ++round) {
            // The seed is the one used for the car read alone, so choices made by chance, such as
            // the paint or the skin, can be compared directly.
            std::srand(77);
            CVehicle* car = g_VehicleManager.AddCar(GetVehicleModelPath(slot));
            ASSERT_NE(car, nullptr);
            EXPECT_EQ(std::rand(), aloneNext) << "the same draws in the same order";
            ExpectSameCar(*car, alone);

            // The two rounds use z 40 and z 80, with the target 10 m further along z, so both face
            // +z.
            D3DXVECTOR3 p(0.0f, 2.0f, 40.0f * static_cast<float>(round + 1)), t = p + D3DXVECTOR3(0, 0, 10), up(0, 1, 0);
            const VehicleRole role = slot == kPoliceSlot ? ROLE_POLICE : ROLE_TRAFFIC;
            std::srand(78);
            car->Spawn(&p, &t, &up, CONTROL_NONE, role, 1);
            // Loading and spawning are seeded apart, 77 and 78, so a difference in the draws can
            // be traced to one of the two steps.
            const int carNext = std::rand();
            // A fresh car is read each round, because alone has to stay unspawned for the
            // comparison at the start of the next round.
            CVehicle copy; // the one read alone, spawned the same way
            g_VehicleManager.prototypes[slot] = nullptr;
            std::srand(77);
            ASSERT_EQ(copy.Load(GetVehicleModelPath(slot)), 1);
            g_VehicleManager.prototypes[slot] = proto;
            std::srand(78);
            copy.Spawn(&p, &t, &up, CONTROL_NONE, role, 1);
            EXPECT_EQ(std::rand(), carNext);
            ExpectSameCar(*car, copy);
            ASSERT_NE(car->body, nullptr);
            EXPECT_EQ(car->body->getInvMass(), copy.body->getInvMass());
            EXPECT_EQ(car->raycastVehicle->getNumWheels(), copy.raycastVehicle->getNumWheels());
            // This car was never in the manager's list, so RemoveAll would not reach it. It is
            // released by hand while the physics world is still there.
            copy.Release();
            g_VehicleManager.DeleteCar(car);
        }
        alone.Release();
    }
}

TEST_F(VehicleManagerSample, TrafficTargetFollowsDensityAndSetting)
{
    // The numbers fit 4 + density / 255 x (3 + 4 x setting), cut to a whole number. For density
    // 128 and setting 2 that is 4 + 0.502 x 11 = 9.52, so 9; a full map gives 7, 11 and 15.
    struct Case {
        std::uint8_t density;
        int traffic;
        int target;
    } cases[] = {{0, 0, 4}, {0, 2, 4}, {255, 0, 7}, {255, 1, 11}, {255, 2, 15}, {128, 2, 9}};
    for (const Case& c : cases) {
        std::memset(g_VehicleManager.densityMap, c.density, sizeof g_VehicleManager.densityMap);
        g_Traffic = c.traffic;
        g_VehicleManager.UpdateTraffic();
        EXPECT_EQ(g_VehicleManager.trafficTarget, c.target) << int(c.density) << " " << c.traffic;
    }
    // The spawner fills an empty list up to the target and no further, one car a tick.
    g_VehicleManager.RemoveAll();
    // The updates above may have added cars, so the list was emptied. A full map with the lowest
    // setting gives the target of 7 that the counts below rely on.
    std::memset(g_VehicleManager.densityMap, 255, sizeof g_VehicleManager.densityMap);
    g_Traffic = 0;
    std::srand(7);
    Spawn(3, false);
    EXPECT_EQ(g_VehicleManager.carCount, 3);
    // Thirty more ticks leave plenty of chances to go past the target, yet the list must stop at
    // 7. Traffic is kept this time, since clearing it would hide the limit.
    Spawn(30, false);
    EXPECT_EQ(g_VehicleManager.carCount, 7);
    for (int k = 0; k < g_VehicleManager.carCount; ++k) {
        const CVehicle* car = g_VehicleManager.cars[k];
        EXPECT_TRUE(car->aiMode == AI_TRAFFIC) << k;
        EXPECT_EQ(car->controller, CONTROL_NONE);
        EXPECT_GE(car->routeCount, 2u);
        EXPECT_FLOAT_EQ(car->speedKmh, 22.5f);
        EXPECT_FLOAT_EQ(car->engineForce, 375.0f);
    }
}

TEST_F(VehicleManagerSample, PoliceShareModelAndCount)
{
    D3DXVECTOR3 at(0.0f, 0.5f, 200.0f), ahead(0.0f, 0.5f, 210.0f);
    g_VehicleManager.SpawnPlayerCar(&at, &ahead, GetVehicleModelPath(1));
    CVehicle* player = g_PlayerCar;
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(g_VehicleManager.cars[0], player);
    std::memset(g_VehicleManager.densityMap, 255, sizeof g_VehicleManager.densityMap);
    g_Traffic = 2;
    // The two levels stand on either side of the model change, which is strict: exactly 0.8 still
    // gives the first police model, and 0.81 the other.
    for (const float wanted : {0.8f, 0.81f}) {
        g_PlayerStats.wantedLevel = wanted;
        std::srand(11);
        // 400 ticks are 40 s of game time. Clearing the traffic after each tick keeps the list
        // below its target of 15, so the spawner goes on drawing cars until the police are full.
        Spawn(400, true);
        int police = 0;
        for (int k = 0; k < g_VehicleManager.carCount; ++k) {
            const CVehicle* car = g_VehicleManager.cars[k];
            if (car->role != ROLE_POLICE)
                continue;
            ++police;
            EXPECT_STREQ(car->modelPath, wanted > 0.8f ? "Data/Vehicles/03/Police.obj" : "Data/Vehicles/01/Police.obj");
        }
        EXPECT_EQ(police, kMaxPolice) << "the share reaches four and stops there";
        g_VehicleManager.RemovePoliceCars();
        EXPECT_EQ(g_VehicleManager.policeCount, 0);
        EXPECT_EQ(g_VehicleManager.cars[0], player);
    }

    // Police that leave the police (deactivated) are no longer counted: the spawner makes more.
    g_PlayerStats.wantedLevel = 0.5f;
    std::srand(3);
    Spawn(400, true);
    ASSERT_EQ(g_VehicleManager.policeCount, kMaxPolice);
    // The cars change role inside this loop but are still read through the same pointer
    // afterwards, so they are not deleted here and the index can run forward.
    for (int k = 0; k < g_VehicleManager.carCount; ++k) {
        CVehicle* car = g_VehicleManager.cars[k];
        if (car->role != ROLE_POLICE)
            continue;
        std::copy(player->centre, player->centre + 3, car->centre); // near: no path search
        car->SetAIMode(AI_CHASE);
        // A fully damaged engine is what makes DriveChase give up: the car turns into plain
        // traffic without an AI mode, and each one adds 200 to the player's money.
        car->engineDamage = 1.0f;
        car->DriveChase();
        EXPECT_EQ(car->role, ROLE_TRAFFIC);
        EXPECT_EQ(car->aiMode, AI_NONE);
    }
    EXPECT_EQ(g_VehicleManager.policeCount, 0);
    // Four cars at 200 make 800. The police taken away by RemovePoliceCars earlier in this test
    // must have paid nothing, or the sum would be higher.
    EXPECT_EQ(g_PlayerStats.money, 4 * 200);
    // The four former police cars now count as traffic, so the first tick of this Spawn deletes
    // them and the new police start from zero.
    std::srand(5);
    Spawn(400, true);
    EXPECT_EQ(g_VehicleManager.policeCount, kMaxPolice) << "four new police cars";
}

TEST_F(VehicleManagerSample, DensityCellsClampOffTheMap)
{
    // Cells are 2400 / 200 = 12 m wide; the column is (x + 1200) / 12 and the row (1200 - z) / 12.
    // At x -1188.1 that is 11.9 / 12, column 0, and at -1187.9 it is 12.1 / 12, column 1. For x
    // 5000 it would be 516, held to 199.
    struct Case {
        float x, z;
        int row, column;
    } cases[] = {
        {-1200.0f, 1200.0f, 0, 0},        {1199.0f, -1199.0f, 199, 199},    {0.0f, 0.0f, 100, 100},
        {-1e9f, 1e9f, 0, 0},              {1e9f, -1e9f, 199, 199},          {5000.0f, 0.0f, 100, 199},
        {-1188.1f, 1188.1f, 0, 0},        {-1187.9f, 1187.9f, 1, 1},
    };
    for (const Case& c : cases) {
        int row = -1, column = -1;
        g_VehicleManager.GetDensityCell(D3DXVECTOR3(c.x, 0.0f, c.z), &row, &column);
        EXPECT_EQ(row, c.row) << c.x << ", " << c.z;
        EXPECT_EQ(column, c.column) << c.x << ", " << c.z;
    }
    // Only the last corner cell is set, so a density of 1 proves both that the far position is
    // held to that cell and that a byte of 255 reads as full.
    g_VehicleManager.densityMap[199][199] = 255;
    EXPECT_FLOAT_EQ(g_VehicleManager.GetTrafficDensity(D3DXVECTOR3(1e9f, 0.0f, -1e9f)), 1.0f);
}

TEST_F(VehicleManagerSample, CarQueries)
{
    CVehicle* a = g_VehicleManager.AddCar(GetVehicleModelPath(0));
    CVehicle* b = g_VehicleManager.AddCar(GetVehicleModelPath(1));
    CVehicle* c = g_VehicleManager.AddCar(GetVehicleModelPath(2));
    ASSERT_TRUE(a && b && c);
    // Each car faces +z, with its AI target 10 m ahead. Spawning as traffic with no controller
    // keeps the three alike, so only their places matter to the queries.
    const auto place = [](CVehicle* car, float x, float z) {
        D3DXVECTOR3 p(x, 0.5f, z), t(x, 0.5f, z + 10.0f), up(0.0f, 1.0f, 0.0f);
        car->Spawn(&p, &t, &up, CONTROL_NONE, ROLE_TRAFFIC, 1);
        car->aiTarget = t;
    };
    place(a, 0.0f, 0.0f);
    place(b, 0.0f, 8.0f);
    place(c, 30.0f, 0.0f);
    const D3DXVECTOR3 origin(0.0f, 0.5f, 0.0f);
    EXPECT_EQ(g_VehicleManager.FindCarNear(nullptr, origin, 1.0f), a);
    EXPECT_EQ(g_VehicleManager.FindCarNear(a, origin, 1.0f), nullptr) << "b stands too far";
    // b's centre is 8 m away, yet a reach of 6 must find it and a reach of 1 must not, so the
    // reach is not held against the distance between centres alone.
    EXPECT_EQ(g_VehicleManager.FindCarNear(a, origin, 6.0f), b);
    EXPECT_EQ(g_VehicleManager.FindActiveCarNear(nullptr, origin, 40.0f), nullptr) << "none is in the world";
    EXPECT_EQ(g_VehicleManager.FindNearestCar(origin, 50.0f, nullptr, nullptr), a);
    EXPECT_EQ(g_VehicleManager.FindNearestCar(origin, 50.0f, a, nullptr), b);
    // The last argument starts the search behind that car in the list. a and b are nearer but come
    // no later than b, which leaves c at 30 m.
    EXPECT_EQ(g_VehicleManager.FindNearestCar(origin, 50.0f, nullptr, b), c) << "after b only";
    EXPECT_EQ(g_VehicleManager.FindNearestCar(D3DXVECTOR3(100.0f, 0, 0), 10.0f, nullptr, nullptr), nullptr);

    // a looks along +z: b stands in its way, c beside it does not.
    a->speedKmh = 30.0f;
    a->linearVelocity[2] = 30.0f / 3.6f;
    EXPECT_EQ(g_VehicleManager.FindCarAhead(a, nullptr), b);
    EXPECT_EQ(g_VehicleManager.FindCarAhead(a, b), nullptr);
    EXPECT_EQ(a->CheckObstacle(nullptr), a->blocked);
    // With time left on the timer the answer is 1, and it is stored in blocked as well as
    // returned.
    a->obstacleTimer = 0.2f;
    EXPECT_EQ(a->CheckObstacle(nullptr), 1);
    EXPECT_EQ(a->blocked, 1);

    // Chasing police: the mode or the mode before it.
    EXPECT_EQ(g_VehicleManager.FindChasingPolice(origin, 60.0f), nullptr);
    // Going from chase to reverse leaves chase as the mode before. c was spawned as traffic, so
    // the search goes by the modes and not by the role.
    c->SetAIMode(AI_CHASE);
    c->SetAIMode(AI_REVERSE);
    EXPECT_EQ(g_VehicleManager.FindChasingPolice(origin, 60.0f), c) << "just backing out of a chase";
    EXPECT_EQ(g_VehicleManager.FindChasingPolice(origin, 20.0f), nullptr) << "too far";
}

} // namespace

namespace {

// Every car that leaves the traffic centre's reach in one frame is deleted in that frame, however they
// stand next to each other in the list; the player's car is never updated or dropped.
TEST_F(VehicleManagerSample, UpdateDeletesEveryCarThatLeftAndKeepsTheRest)
{
    D3DXVECTOR3 at(0.0f, 0.5f, 0.0f), ahead(0.0f, 0.5f, 10.0f);
    g_VehicleManager.SpawnPlayerCar(&at, &ahead, GetVehicleModelPath(1));
    CVehicle* player = g_PlayerCar;
    ASSERT_NE(player, nullptr);
    // The far cars stand in neighbouring pairs, with one more at the end, because a loop that
    // steps on after a deletion would keep the second of each pair: with 200 gone, 210 takes its
    // index.
    const float xs[] = {200.0f, 210.0f, 5.0f, 220.0f, 230.0f, 8.0f, 240.0f};
    std::vector<CVehicle*> near;
    for (float x : xs) {
        CVehicle* car = g_VehicleManager.AddCar(GetVehicleModelPath(0));
        ASSERT_NE(car, nullptr);
        D3DXVECTOR3 p(x, 0.5f, 20.0f), t(x, 0.5f, 30.0f), up(0.0f, 1.0f, 0.0f);
        car->Spawn(&p, &t, &up, CONTROL_NONE, ROLE_TRAFFIC, 1);
        if (x < 100.0f)
            near.push_back(car);
    }
    g_Traffic = 0; // the spawner stays below its target: the list is only the cars above
    std::memset(g_VehicleManager.densityMap, 0, sizeof g_VehicleManager.densityMap);
    // The list is compared exactly below, so a car spawned during this Update would spoil the
    // result.
    g_VehicleManager.spawnTimer = 100.0f;
    // The centre shares z 20 with the cars, so their distance along the ground is simply x: 5 and
    // 8 stay, 200 and more leave.
    g_VehicleManager.trafficCentre = D3DXVECTOR3(0.0f, 0.0f, 20.0f);
    g_GameTimer.frameTime = g_GameTimer.realFrameTime = 1.0f / 60.0f;
    g_VehicleManager.Update();
    // The player and the two near cars remain, in the order they were added, so deleting closes
    // the gaps without reordering.
    ASSERT_EQ(g_VehicleManager.carCount, 3);
    EXPECT_EQ(g_VehicleManager.cars[0], player);
    EXPECT_EQ(g_VehicleManager.cars[1], near[0]);
    EXPECT_EQ(g_VehicleManager.cars[2], near[1]);
}

} // namespace
