// Car loading swept with damaged versions of a valid car: its description file's car lines and its
// deformation file (MainExtra.dat). The loader returns on every input; a car it accepts is whole.

#include "actors/Vehicle.h"
#include "actors/VehicleManager.h"

#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/FileManager.h"
#include "engine/MeshContainer.h"
#include "game/Game.h"
#include "tests/CorruptionSweep.h"
#include "tests/TestDevice.h"
#include "tests/TestSupport.h"
#include "tools/writers/ArchiveWriter.h"
#include "tools/writers/DataDirectoryWriter.h"
#include "tools/writers/DeformFileWriter.h"
#include "tools/writers/VehicleModelWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr const char* kCar = "Data/Vehicles/02/Main.obj";
constexpr const char* kExtra = "Data/Vehicles/02/MainExtra.dat";

class VehicleCorruptionTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_Render.device = device.get();
        ASSERT_EQ(g_Game.InitPhysics(), 1);
        spec.folder = "Data/Vehicles/02/";
        spec.name = "Meridian";
        spec.skins = {"Skin1.dds", "Skin2.dds"};
        ASSERT_TRUE(datagen::AddVehicleModel(data, spec)) << data.Error();
        ASSERT_TRUE(data.Finish()) << data.Error();
        g_FileManager = 0; // the loose tree: each damaged copy is written over its file
        g_Files.Init();
    }
    void TearDown() override
    {
        g_Game.ReleasePhysics();
        g_Files.Shutdown();
        g_Render.device = nullptr;
    }
    void LoadAndRelease(const char* file, const std::vector<std::uint8_t>& bytes, const std::string& what)
    {
        std::string error;
        ASSERT_TRUE(datagen::WriteFileBytes(file, bytes, &error)) << error;
        CVehicle car;
        if (car.Load(kCar) == 1) {
            EXPECT_NE(car.mesh, nullptr) << what;
        } else {
            EXPECT_FALSE(car.HasDeformMesh()) << what;
        }
        car.Release();
        g_MeshContainer.Release();
    }

    ScopedTempDir dir;
    datagen::DataDirectoryWriter data{dir.path()};
    ScopedNullDevice device;
    datagen::VehicleModelSpec spec;
};

TEST_F(VehicleCorruptionTest, DamagedDeformationFiles)
{
    const std::vector<std::uint8_t> valid = datagen::WriteDeformFile(datagen::BuildVehicleDeformFile(spec));
    // V and T, then each of the four group tables at its first and last group.
    std::vector<std::size_t> fields = {0, 4};
    for (std::size_t table = 0; table < 4; ++table)
        for (std::size_t group : {std::size_t{0}, std::size_t{datagen::kDamageGroups - 1}})
            fields.push_back(8 + 4 * (table * datagen::kDamageGroups + group));
    CorruptionSweep(valid).Binary(fields, [&](const std::vector<std::uint8_t>& bytes, const std::string& what) {
        LoadAndRelease(kExtra, bytes, "extra " + what);
    }, 40, 20);
    LoadAndRelease(kExtra, valid, "the fixture");
}

// The spawner keeps what a car loaded and shares a model's deformable body: neither may let a damaged file
// through once a good one was read. Without a prototype every spawn reads the files and is refused each time.
TEST_F(VehicleCorruptionTest, DamagedFilesFailEverySpawnAfterAGoodOne)
{
    const std::vector<std::uint8_t> description = datagen::BytesOf(datagen::BuildVehicleDescription(spec));
    const std::vector<std::uint8_t> extra = datagen::WriteDeformFile(datagen::BuildVehicleDeformFile(spec));
    std::vector<std::uint8_t> cutDescription(description.begin(), description.begin() + description.size() / 2);
    std::vector<std::uint8_t> badExtra = extra;
    badExtra[0] = 0xff; // a vertex count past the table
    badExtra[1] = 0xff;
    struct Case {
        const char* what;
        const char* file;
        const std::vector<std::uint8_t>* damaged;
        const std::vector<std::uint8_t>* valid;
    };
    const Case cases[] = {{"description cut short", kCar, &cutDescription, &description},
                          {"deformation file damaged", kExtra, &badExtra, &extra}};
    std::string error;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CVehicle* good = g_VehicleManager.AddCar(kCar);
        ASSERT_NE(good, nullptr);
        g_VehicleManager.DeleteCar(good);
        ASSERT_TRUE(datagen::WriteFileBytes(c.file, *c.damaged, &error)) << error;
        for (int spawn = 0; spawn < 2; ++spawn) {
            testing::internal::CaptureStderr();
            EXPECT_EQ(g_VehicleManager.AddCar(kCar), nullptr) << "spawn " << spawn;
            EXPECT_NE(testing::internal::GetCapturedStderr(), "") << "each refusal is reported";
        }
        EXPECT_EQ(g_VehicleManager.carCount, 0);
        ASSERT_TRUE(datagen::WriteFileBytes(c.file, *c.valid, &error)) << error;
    }
    g_VehicleManager.Release();
}

TEST_F(VehicleCorruptionTest, DamagedCarLines)
{
    const CorruptionSweep sweep(datagen::BytesOf(datagen::BuildVehicleDescription(spec)));
    const CorruptionSweep::Visit load = [&](const std::vector<std::uint8_t>& bytes, const std::string& what) {
        LoadAndRelease(kCar, bytes, "car " + what);
    };
    sweep.Truncations(load, 40);
    sweep.ByteChanges(load, 15);
    sweep.TextNumbers(load, 10);
    sweep.TextLines(load, 12);
}

} // namespace
