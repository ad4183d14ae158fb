#pragma once
// The parts of the sample data set; each adds its files to the data directory. Main runs them in the order
// of kSampleContent.

#include "tools/writers/DataDirectoryWriter.h"
#include "tools/writers/ImageWriter.h"

#include <string>

namespace sample {

using ContentBuilder = bool (*)(datagen::DataDirectoryWriter& out);

// stem.bmp and its JPEG twin stem.jpg in the Textures archive: the texture manager reads ".bmp" names as
// ".jpg" with "BMP to JPG" on, so both are written.
bool AddBmpAndJpg(datagen::DataDirectoryWriter& out, const std::string& stem, const datagen::Picture& picture);

struct SampleContent {
    const char* what;
    ContentBuilder build;
};

// Game.ini for running from the build tree.
bool AddSettings(datagen::DataDirectoryWriter& out);
// The render technique files of the four shader levels, from data/Misc.
bool AddTechniques(datagen::DataDirectoryWriter& out);
// The sky dome, the cloud layer and the sky's textures.
bool AddSky(datagen::DataDirectoryWriter& out);

// The sample city's terrain, place, route and colour grids and its top-view map.
bool AddLandscape(datagen::DataDirectoryWriter& out);
// Every sector's road, marking and sidewalk meshes and collision mesh.
bool AddLandscapeSectors(datagen::DataDirectoryWriter& out);
// The terrain's colour map and surface textures and the water frames.
bool AddLandscapeTextures(datagen::DataDirectoryWriter& out);

// The first buildings and props: description files and their meshes (the sky dome comes with the sky).
bool AddStaticObjects(datagen::DataDirectoryWriter& out);
inline constexpr const char* kSampleStaticObjects[] = {
    "Data/Static/Buildings/01/Main.obj", "Data/Static/Buildings/02/Main.obj", "Data/Static/Props/Bench/Main.obj",
    "Data/Static/Props/Crate/Main.obj",  "Data/Static/Props/Barrel/Main.obj", "Data/Sky/Main.obj",
};
// The parks' trees and stones (meshes, descriptions, textures) and the grass and branch atlases.
bool AddNature(datagen::DataDirectoryWriter& out);
// The light map, black and white textures (BMP with JPEG twins) and the static environment cube.
bool AddMiscTextures(datagen::DataDirectoryWriter& out);
// The font folders of the overlay, the menu and the HUD.
bool AddFonts(datagen::DataDirectoryWriter& out);
// A few props in the mesh format: a crate, a barrel, a ball and a kiosk.
bool AddMeshes(datagen::DataDirectoryWriter& out);

// Every texture the object descriptions added so far name that no step has written yet, painted by
// material; runs after every step that adds descriptions.
bool AddObjectTextures(datagen::DataDirectoryWriter& out);

// The HUD's pictures, the cursor, the racers' name table and the direction arrow.
bool AddHudPictures(datagen::DataDirectoryWriter& out);

// The menu's backgrounds, hider, title and logos, and the start-up splash.
bool AddMenuPictures(datagen::DataDirectoryWriter& out);

// The cars: eight models and two police versions, each with its wheels and deformation file.
bool AddVehicles(datagen::DataDirectoryWriter& out);
inline constexpr const char* kSampleVehicles[] = {
    "Data/Vehicles/01/Main.obj", "Data/Vehicles/02/Main.obj",   "Data/Vehicles/03/Main.obj",
    "Data/Vehicles/04/Main.obj", "Data/Vehicles/05/Main.obj",   "Data/Vehicles/06/Main.obj",
    "Data/Vehicles/07/Main.obj", "Data/Vehicles/08/Main.obj",   "Data/Vehicles/01/Police.obj",
    "Data/Vehicles/03/Police.obj",
};

// The pedestrians' two models with their textures, and the blood splash texture.
bool AddHumans(datagen::DataDirectoryWriter& out);
// The textures of sparks, dust, flames and water ripples.
bool AddEffects(datagen::DataDirectoryWriter& out);
// The pictures of the advert screens and race boards.
bool AddInfoScreenPictures(datagen::DataDirectoryWriter& out);
// Every sound the game plays: the pools, voices and interface sounds in the SD archive, the music and
// ambient tracks loose, and the ambient track list.
bool AddSounds(datagen::DataDirectoryWriter& out);

inline constexpr SampleContent kSampleContent[] = {
    {"settings", &AddSettings},
    {"render techniques", &AddTechniques},
    {"static objects", &AddStaticObjects},
    {"landscape", &AddLandscape},
    {"landscape sectors", &AddLandscapeSectors},
    {"landscape textures", &AddLandscapeTextures},
    {"misc textures", &AddMiscTextures},
    {"fonts", &AddFonts},
    {"meshes", &AddMeshes},
    {"sky", &AddSky},
    {"vehicles", &AddVehicles},
    {"nature", &AddNature},
    {"effects", &AddEffects},
    {"info screen pictures", &AddInfoScreenPictures},
    {"interface", &AddHudPictures},
    {"pedestrians", &AddHumans},
    {"menu pictures", &AddMenuPictures},
    {"object textures", &AddObjectTextures},
    {"sounds", &AddSounds},
};

} // namespace sample
