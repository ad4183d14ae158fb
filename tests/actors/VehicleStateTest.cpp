// The car's working values from its levels and wear, its price and repair cost, and the saved car block:
// written and read back unchanged, and refused whole when it is short or does not fit the model.

#include "actors/Vehicle.h"
#include "engine/FileManager.h"
#include "tests/TestSupport.h"
#include "tests/actors/SampleCarFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Car 02: engine force 3000, acceleration 1, steering speed 1.5, grips 1.6 and 1.5, rear drive.
struct PerformanceCase {
    const char* name;
    // The levels are for engine, transmission, chassis and tyres, in that order. In wheelDamage
    // the front wheels come first, then the rear ones.
    std::int32_t levels[4];
    float engineDamage;
    float wheelDamage[4];
    // With 0 the working values follow from the levels alone, even if the car is worn out.
    std::int32_t applyDamage;
    float maxEngineForce, power, acceleration, steeringSpeed, frontGrip, rearGrip, lowering;
};
std::ostream& operator<<(std::ostream& out, const PerformanceCase& c) { return out << c.name; }

// The car comes from the fixture, so each case starts with a fresh one and no wear carries over.
class PerformanceTest : public SampleCarTest, public testing::WithParamInterface<PerformanceCase> {};

TEST_P(PerformanceTest, WorkingValuesFromLevelsAndWear)
{
    const PerformanceCase& c = GetParam();
    // The fields are written directly, which recomputes nothing; the working values change when
    // UpdatePerformance runs.
    std::memcpy(car->upgradeLevels, c.levels, sizeof c.levels);
    car->engineDamage = c.engineDamage;
    std::memcpy(car->wheelDamage, c.wheelDamage, sizeof c.wheelDamage);
    car->UpdatePerformance(c.applyDamage);
    EXPECT_NEAR(car->maxEngineForce, c.maxEngineForce, 1e-2f);
    EXPECT_NEAR(car->power, c.power, 1e-3f);
    EXPECT_NEAR(car->acceleration, c.acceleration, 1e-5f);
    EXPECT_NEAR(car->steeringSpeed, c.steeringSpeed, 1e-5f);
    EXPECT_NEAR(car->frontGrip, c.frontGrip, 1e-5f);
    EXPECT_NEAR(car->rearGrip, c.rearGrip, 1e-5f);
    EXPECT_NEAR(car->lowering, c.lowering, 1e-6f);
}

// Power is the engine force x 0.06, so 3400 gives 204. Two tyre levels add 0.4 to each grip and
// 0.2 to the steering: 1.6 to 2.0, 1.5 to 1.9 and 1.5 to 1.7. A dead engine halves the force and
// takes 0.3 off the acceleration; a broken rear axle halves the rear grip, 1.5 to 0.75.
INSTANTIATE_TEST_SUITE_P(
    LevelsAndWear, PerformanceTest,
    testing::Values(
        PerformanceCase{"new_car_has_its_file_values", {0, 0, 0, 0}, 0, {0, 0, 0, 0}, 1, 3000, 180, 1.0f, 1.5f, 1.6f, 1.5f, 0},
        PerformanceCase{"each_engine_level_adds_200", {2, 0, 0, 0}, 0, {0, 0, 0, 0}, 1, 3400, 204, 1.0f, 1.5f, 1.6f, 1.5f, 0},
        PerformanceCase{"each_transmission_level_adds_0_2", {0, 3, 0, 0}, 0, {0, 0, 0, 0}, 1, 3000, 180, 1.6f, 1.5f, 1.6f, 1.5f, 0},
        PerformanceCase{"a_chassis_level_steers_and_lowers", {0, 0, 1, 0}, 0, {0, 0, 0, 0}, 1, 3000, 180, 1.0f, 1.6f, 1.6f, 1.5f, 0.25f},
        PerformanceCase{"tyre_levels_grip_and_steer", {0, 0, 0, 2}, 0, {0, 0, 0, 0}, 1, 3000, 180, 1.0f, 1.7f, 2.0f, 1.9f, 0},
        PerformanceCase{"a_dead_engine_halves_the_force", {0, 0, 0, 0}, 1, {0, 0, 0, 0}, 1, 1500, 90, 0.7f, 1.5f, 1.6f, 1.5f, 0},
        PerformanceCase{"a_broken_driven_axle", {0, 0, 0, 0}, 0, {0, 0, 1, 1}, 1, 3000, 180, 0.8f, 1.5f, 1.6f, 0.75f, 0},
        PerformanceCase{"broken_front_wheels_steer_and_grip_less", {0, 0, 0, 0}, 0, {1, 1, 0, 0}, 1, 3000, 180, 1.0f, 0.75f, 0.8f, 1.5f, 0},
        PerformanceCase{"wear_left_out", {1, 0, 0, 0}, 1, {1, 1, 1, 1}, 0, 3200, 192, 1.0f, 1.5f, 1.6f, 1.5f, 0}),
    [](const testing::TestParamInfo<PerformanceCase>& info) { return std::string(info.param.name); });

TEST_F(SampleCarTest, PricesFollowTheLevelsAndTheWearOnly)
{
    EXPECT_NEAR(car->GetPrice(0), 11790, 1); // (3.1 / 4 + 1.5 + 1) x 180 x 20
    // One engine level lifts the power from 180 to 192, so the price is 3.275 x 192 x 20 = 12576.
    // The level is written directly, so GetPrice has to bring the working values up to date
    // itself.
    car->upgradeLevels[0] = 1;
    EXPECT_NEAR(car->GetPrice(0), 12576, 1);
    car->upgradeLevels[0] = 0;
    EXPECT_EQ(car->GetRepairCost(), 0) << "an undamaged car";

    car->AddRandomDamage(20, 1.0f);
    // Random damage may also reach the engine and the wheels. Both are cleared so that only the
    // dents are left to affect the cost.
    car->engineDamage = 0.0f;
    for (float& w : car->wheelDamage)
        w = 0.0f;
    ASSERT_GT(car->GetDeformation(), 0.0f);
    EXPECT_EQ(car->GetRepairCost(), 0) << "dents alone do not enter the price";

    // Half engine damage gives power 135 and acceleration 0.85, so the worn price is (0.775 + 1.5
    // + 0.85) x 135 x 20 = 8437.5.
    car->engineDamage = 0.5f;
    EXPECT_NEAR(car->GetRepairCost(), 670, 1); // (11790 - 8437) x 0.2
    // The repair cost needs the price with and without wear, and the price sets the working values
    // on its way. The worn ones must be back at the end, or asking for a quote would make the car
    // faster.
    EXPECT_NEAR(car->power, 135.0f, 1e-3f) << "the working values are left with the damage";
    EXPECT_LT(car->GetPrice(1), car->GetPrice(0));
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path)
{
    // Binary mode and the buffer iterator take each byte as it is, whitespace included. A file
    // that cannot be opened gives an empty vector.
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class SavedCarTest : public SampleCarTest {
protected:
    ScopedTempDir scratch; // leaves the current folder where it was
    // Declared after scratch because it is built from its path.
    std::filesystem::path folder = std::filesystem::path(scratch.path());

    void SetUp() override
    {
        // This must come before the base SetUp, which loads the car from the archives.
        std::filesystem::current_path(CORVANTA_BUILD_DIR "/game"); // the archives are found from here
        SampleCarTest::SetUp();
    }

    std::vector<std::uint8_t> Save(CVehicle* c, const char* name = "car.bin")
    {
        const std::string path = (folder / name).string();
        const FileHandle file = g_Files.OpenForWrite(path.c_str(), 1);
        EXPECT_NE(file, -1);
        c->WriteState(file);
        // The file is closed before it is read back, so that buffered bytes have reached the disk.
        g_Files.Close(file);
        return ReadBytes(path);
    }
    int Load(CVehicle* c, const std::vector<std::uint8_t>& bytes)
    {
        {
            // The inner block ends the stream's life, which flushes and closes the file before the
            // game's own file code opens it.
            std::ofstream out(folder / "load.bin", std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        const auto here = std::filesystem::current_path();
        // The folder is changed for the Open call only and put back at once, because the archives
        // are found relative to the other folder.
        std::filesystem::current_path(folder); // loose files are read by relative names
        const FileHandle file = g_Files.Open("load.bin", kFileKindBinary);
        std::filesystem::current_path(here);
        EXPECT_NE(file, -1);
        const int taken = c->ReadState(file);
        g_Files.Close(file);
        return taken;
    }
    void Damage(CVehicle* c)
    {
        // The random hits come first, and the engine and one wheel are then set to fixed values,
        // so the tests can work out the power while the dents stay random.
        c->AddRandomDamage(20, 1.0f);
        c->engineDamage = 0.5f;
        c->wheelDamage[1] = 0.25f;
        const std::int32_t levels[4] = {1, 2, 0, 3};
        std::memcpy(c->upgradeLevels, levels, sizeof levels);
        c->paintColour1[0] = 0.75f;
        c->paintFinish = 96;
        c->info.ownedTime = 1234.5f;
    }
};

TEST_F(SavedCarTest, WrittenThenReadIsTheSameBlock)
{
    Damage(car);
    const std::vector<std::uint8_t> saved = Save(car);
    // The block has 156 bytes of fixed fields and 40 bytes for each damage record: 10 records
    // would make 556.
    ASSERT_EQ(saved.size(), 156u + 40u * car->GetDamageRecordCount());
    ASSERT_EQ(car->GetDamageRecordCount(), car->deformVertexCount) << "the groups cover every deformable vertex";

    CVehicle* loaded = SpawnOther(ROLE_PLAYER);
    ASSERT_EQ(Load(loaded, saved), 1);
    // Writing the loaded car again compares every saved field at once: one that is skipped or
    // changed while reading gives different bytes.
    EXPECT_EQ(Save(loaded, "again.bin"), saved);
    EXPECT_NEAR(loaded->GetDamage(), car->GetDamage(), 1e-6f);
    // Level 1 gives 3200 x 0.06 = 192, and half engine damage takes a quarter off: 192 x 0.75 =
    // 144.
    EXPECT_NEAR(loaded->power, 144.0f, 1e-3f) << "the saved wear drives the car (192 new at engine level 1)";
    EXPECT_NEAR(loaded->lowering, 0.0f, 1e-6f);

    // The dents are rebuilt: damaged vertices stand away from their rest places.
    void* bytes = nullptr;
    ASSERT_TRUE(SUCCEEDED(loaded->deformVertexBuffer->Lock(0, 0, &bytes, 0)));
    int moved = 0;
    for (std::uint32_t i = 0; i < loaded->GetDamageRecordCount(); ++i) {
        // The position is the first 12 bytes of a vertex, three floats, copied out because the
        // buffer is plain bytes. Only x is compared, so a vertex pushed along y or z alone is not
        // counted; one moved vertex is enough.
        float p[3];
        std::memcpy(p, static_cast<const std::uint8_t*>(bytes) + i * kDeformVertexSize, 12);
        if (loaded->deformRecords[i].damage > 0.0f && p[0] != loaded->deformRecords[i].rest[0])
            ++moved;
    }
    loaded->deformVertexBuffer->Unlock();
    EXPECT_GT(moved, 0);

    // The load's full repair leaves a car that looks and drives undamaged.
    loaded->Repair(1.0f);
    EXPECT_EQ(loaded->GetDamage(), 0.0f);
    // A repair removes the wear but not the upgrades, so the engine keeps its level 1 force of
    // 3200.
    EXPECT_NEAR(loaded->power, 3200.0f * 0.06f, 1e-3f);
}

TEST_F(SavedCarTest, ACarWithoutDeformableBodySavesOnlyItsFixedFields)
{
    CVehicle* bare = SpawnOther(ROLE_PLAYER);
    // Without records the count is 0, and the block ends after the fixed fields.
    bare->deformRecords.reset();
    bare->engineDamage = 0.25f;
    const std::vector<std::uint8_t> saved = Save(bare);
    ASSERT_EQ(saved.size(), 156u);
    // The value is cleared first, so finding 0.25 afterwards proves it came from the block.
    bare->engineDamage = 0.0f;
    EXPECT_EQ(Load(bare, saved), 1);
    EXPECT_EQ(bare->engineDamage, 0.25f);
}

// Each case changes a valid block in one way. The model's vertex count is passed in because
// several faults sit right at that limit.
struct Corruption {
    const char* name;
    std::function<void(std::vector<std::uint8_t>*, std::uint32_t vertexCount)> apply;
};
std::ostream& operator<<(std::ostream& out, const Corruption& c) { return out << c.name; }

// The bytes are written in the machine's own order. The four bytes at the offset must already
// exist, since the vector is not made longer.
void PutU32(std::vector<std::uint8_t>* b, std::size_t at, std::uint32_t v) { std::memcpy(b->data() + at, &v, 4); }
void PutFloat(std::vector<std::uint8_t>* b, std::size_t at, float v) { std::memcpy(b->data() + at, &v, 4); }
// The record count is the last fixed field, at 152, and the records follow it directly, so
// Record(5) is 156 + 200 = 356.
constexpr std::size_t kRecords = 156;
std::size_t Record(std::size_t i) { return kRecords + 40 * i; }

class SavedCarCorruptionTest : public SavedCarTest, public testing::WithParamInterface<Corruption> {};

TEST_P(SavedCarCorruptionTest, IsRefusedAndTheCarStaysUndamaged)
{
    Damage(car);
    // The block is valid and carries visible damage, levels and paint before it is spoiled, so
    // anything taken from it by mistake shows on the fresh car.
    std::vector<std::uint8_t> bytes = Save(car);
    GetParam().apply(&bytes, car->deformVertexCount);
    CVehicle* loaded = SpawnOther(ROLE_PLAYER);
    // The name is copied before loading, since a read that took it would overwrite the original in
    // place.
    const std::string name = loaded->info.name;
    EXPECT_EQ(Load(loaded, bytes), 0);
    EXPECT_EQ(loaded->GetDamage(), 0.0f);
    // The saved block holds levels 1 and 3 in these two places, so zeros show that they were not
    // taken.
    EXPECT_EQ(loaded->upgradeLevels[0], 0);
    EXPECT_EQ(loaded->upgradeLevels[3], 0);
    EXPECT_EQ(loaded->paintFinish == 96 && loaded->paintColour1[0] == 0.75f, false) << "no field was taken";
    EXPECT_EQ(std::string(loaded->info.name), name);
    for (std::uint32_t i = 0; i < loaded->deformVertexCount; ++i) {
        ASSERT_EQ(loaded->deformRecords[i].damage, 0.0f) << i;
        ASSERT_LE(loaded->deformRecords[i].linkCount, 4) << i;
    }
}

// A NaN is false in every ordered comparison, so a check written as "below 0 or above 1" would let
// it through; the reader has to turn it away as well as infinity.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInfinity = std::numeric_limits<float>::infinity();

// The cases with one record fewer or more change the count and the length together, so only the
// model's own count can refuse them. A count of 0xFFFFFFF0 times 40 does not fit in 32 bits. In a
// record the four 16-bit links start at 28 and their count follows at 36; index n is the first one
// past the vertices.
INSTANTIATE_TEST_SUITE_P(
    Blocks, SavedCarCorruptionTest,
    testing::Values(
        Corruption{"cut_inside_the_fixed_fields", [](auto* b, auto) { b->resize(100); }},
        Corruption{"cut_inside_the_records", [](auto* b, auto) { b->resize(Record(3) + 10); }},
        Corruption{"one_record_fewer_than_the_model",
                   [](auto* b, auto n) { PutU32(b, 152, n - 1); b->resize(Record(n - 1)); }},
        Corruption{"one_record_more_than_the_model",
                   [](auto* b, auto n) { PutU32(b, 152, n + 1); b->resize(Record(n + 1)); }},
        Corruption{"a_count_past_any_model", [](auto* b, auto) { PutU32(b, 152, 0xFFFFFFF0u); }},
        Corruption{"a_link_past_the_vertices",
                   [](auto* b, auto n) { (*b)[Record(5) + 36] = 1; std::memcpy(b->data() + Record(5) + 28, &n, 2); }},
        Corruption{"five_links", [](auto* b, auto) { (*b)[Record(5) + 36] = 5; }},
        Corruption{"a_rest_position_not_a_number", [](auto* b, auto) { PutFloat(b, Record(2) + 4, kNaN); }},
        Corruption{"a_vertex_damage_above_one", [](auto* b, auto) { PutFloat(b, Record(7) + 24, 1.5f); }},
        Corruption{"a_paint_channel_not_a_number", [](auto* b, auto) { PutFloat(b, 84, kNaN); }},
        Corruption{"an_infinite_engine_damage", [](auto* b, auto) { PutFloat(b, 132, kInfinity); }},
        Corruption{"a_negative_wheel_damage", [](auto* b, auto) { PutFloat(b, 140, -0.5f); }},
        Corruption{"an_owned_time_not_a_number", [](auto* b, auto) { PutFloat(b, 72, kNaN); }},
        Corruption{"a_name_without_its_end", [](auto* b, auto) { std::memset(b->data(), 'A', 64); }},
        Corruption{"an_upgrade_level_the_shop_does_not_sell", [](auto* b, auto) { PutU32(b, 120, 9); }},
        Corruption{"a_negative_upgrade_level", [](auto* b, auto) { PutU32(b, 116, 0xFFFFFFFFu); }}),
    [](const testing::TestParamInfo<Corruption>& info) { return std::string(info.param.name); });

} // namespace
