#pragma once
// Pedestrian models: a jointed figure about 1.8 m tall (1.71 m for the female model) standing on its feet
// at the origin and facing +z, with one mesh part per animation frame. Frame 0 is the rest pose the
// ragdoll is built around; the eleven body pieces are separate vertex and triangle ranges in the order of
// the ragdoll's bodies, and every frame keeps them in the figure's own space (feet at the origin).
//
// Texture layout: one atlas in five horizontal bands (skin, hair, shirt, trousers, boots). The base texture
// paints skin and hair opaque and leaves the clothing bands black and transparent; each clothing texture
// paints only its own band, to be tinted and added.

#include "tools/writers/DescriptionFileWriter.h"
#include "tools/writers/ImageWriter.h"
#include "tools/writers/MeshWriter.h"

#include <string>

namespace datagen {

inline constexpr int kHumanParts = 11;

struct HumanRange {
    int first = 0;
    int count = 0;
};

// Animation frames of the sample models.
struct HumanAction {
    const char* key;
    float speed;
    int first, last;
};
inline constexpr HumanAction kHumanActions[] = {
    {"ACTION_WALK", 0.8f, 2, 9},      {"ACTION_RUN", 1.5f, 10, 17},    {"ACTION_APPLAUD1", 1.0f, 18, 21},
    {"ACTION_APPLAUD2", 0.8f, 22, 25}, {"ACTION_WAITCAR", 0.6f, 26, 29}, {"ACTION_DEAD", 0.0f, 0, 0},
};
inline constexpr int kHumanFrameCount = 30;

struct HumanModel {
    MeshFile mesh;
    HumanRange vertices[kHumanParts];
    HumanRange triangles[kHumanParts];
};

// sex 0 male, 1 female.
HumanModel BuildHumanModel(int sex);

// The description file of a model: the object head naming mesh and detail texture, then the pedestrian's
// own lines (base and clothing textures with their variant marks, mass, speeds, actions, parts).
struct HumanFiles {
    std::string mesh, detailTexture, baseTexture, shirt, pants, boots;
    float mass = 70.0f, walkSpeed = 1.4f, runSpeed = 3.6f;
};
HumanFiles SampleHumanFiles(int sex); // under "Data/Humans/Male/" or "Data/Humans/Female/"
DescriptionFileWriter HumanDescription(const HumanFiles& files, const HumanModel& model);

// Pictures of the atlas: the base texture of skin tone `tone` 0..2, a clothing layer (0 shirt, 1 trousers,
// 2 boots) in pattern 0 or 1, and the detail texture.
Picture HumanBaseTexture(int sex, int tone);
Picture HumanLayerTexture(int layer, int pattern);
Picture HumanDetailTexture();

} // namespace datagen
