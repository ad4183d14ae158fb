#pragma once
// A whole car model for the data directory: the body mesh (body, low detail, glass, chrome, shadow and
// collision groups; lamp, engine and wheel point lists), the two wheel models, the car's description file
// with its tuning lines and skins, and its deformation file.

#include "tools/writers/DataDirectoryWriter.h"
#include "tools/writers/DeformFileWriter.h"

#include <string>
#include <vector>

namespace datagen {

struct VehicleModelSpec {
    std::string folder;          // "Data/Vehicles/01/", with the slash
    std::string file = "Main";   // description file "<folder><file>.obj", mesh "<file>.msh", "<file>Extra.dat"
    std::string name = "Car";
    float length = 4.4f, width = 1.8f, height = 1.4f; // body box
    float wheelRadius = 0.35f, wheelWidth = 0.25f;
    float wheelBase = 2.65f;
    // The shape seen from the side, as shares of the half length from the centre (+ ahead): where the
    // cabin's glass starts and ends at the belt line; the boot deck's height as a share of the belt line
    // height above the sills (1: level with the bonnet; 0.35: a pickup's open bed).
    float cabinFront = 0.28f, cabinRear = -0.55f, bootHeight = 1.0f;
    float bonnetDrop = 0.08f; // the bonnet lies this much lower than the belt line
    bool lightBar = false;       // police: a roof bar and its two lamps (points 1 and 2 of list 4)
    bool mudFlaps = false;       // the wheel models' group 2: a flap behind each tyre, fixed to the body
    float mass = 1200.0f, maxEngineForce = 3000.0f, acceleration = 1.0f, steeringSpeed = 1.5f;
    int frontDrive = 0, rearDrive = 1;
    float frontGrip = 1.6f, rearGrip = 1.5f, rollFront = 0.1f, rollRear = 0.1f;
    float suspensionStiffness = 40.0f, suspensionDamping = 3.0f;
    int paintFinish = 64, colourRange1 = 255, colourRange2 = 255, engineSound = 0;
    std::vector<std::string> skins;  // texture names
    bool writeDeformFile = true;
};

// The car's body mesh and deformable groups as the writer builds them (origin at mid-height).
MeshFile BuildVehicleMesh(const VehicleModelSpec& spec);
DeformFile BuildVehicleDeformFile(const VehicleModelSpec& spec);
std::string BuildVehicleDescription(const VehicleModelSpec& spec);

// False with the writer's error when a file cannot be added.
bool AddVehicleModel(DataDirectoryWriter& out, const VehicleModelSpec& spec);

} // namespace datagen
