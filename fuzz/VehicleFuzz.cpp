// A car: its description file with the car lines and its deformation file, loaded over a valid sample car
// model (the mesh and wheels stay good; the first byte says which of the two files the input replaces).

#include "fuzz/FuzzSupport.h"

#include "actors/Vehicle.h"
#include "engine/MeshContainer.h"
#include "tools/writers/DataDirectoryWriter.h"
#include "tools/writers/DeformFileWriter.h"
#include "tools/writers/VehicleModelWriter.h"

namespace {

constexpr const char* kCar = "Data/Vehicles/02/Main.obj";
constexpr const char* kExtra = "Data/Vehicles/02/MainExtra.dat";

struct Model {
    datagen::VehicleModelSpec spec;
    std::string description;
    std::vector<std::uint8_t> extra;
};

const Model& SampleModel()
{
    static Model model = [] {
        Model m;
        m.spec.folder = "Data/Vehicles/02/";
        m.spec.name = "Meridian";
        m.spec.skins = {"Skin1.dds", "Skin2.dds"};
        datagen::DataDirectoryWriter data{std::filesystem::current_path().string()};
        datagen::AddVehicleModel(data, m.spec);
        data.Finish();
        m.description = datagen::BuildVehicleDescription(m.spec);
        m.extra = datagen::WriteDeformFile(datagen::BuildVehicleDeformFile(m.spec));
        return m;
    }();
    return model;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Setup();
    const Model& model = SampleModel();
    if (size < 1)
        return 0;
    const bool description = data[0] & 1;
    if (description) {
        fuzz::WriteFile(kCar, data + 1, size - 1);
        fuzz::WriteFile(kExtra, model.extra.data(), model.extra.size());
    } else {
        fuzz::WriteFile(kCar, reinterpret_cast<const std::uint8_t*>(model.description.data()),
                        model.description.size());
        fuzz::WriteFile(kExtra, data + 1, size - 1);
    }
    CVehicle car;
    car.Load(kCar);
    car.Release();
    g_MeshContainer.Release();
    return 0;
}
