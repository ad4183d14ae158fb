// A pedestrian: its description file with the textures, speeds, action table and part table, and its
// figure (the mesh with one part per animation frame). The first byte says which of the two the input
// replaces; the other stays the sample male model's. The pedestrian is then walked through every action,
// drawn standing, knocked down and drawn part by part from its ragdoll.

#include "fuzz/FuzzSupport.h"

#include "actors/Human.h"
#include "engine/MeshContainer.h"
#include "engine/ResourceHold.h"
#include "game/GameTimer.h"
#include "tools/writers/HumanModelWriter.h"

namespace {

constexpr const char* kDescription = "Data/Humans/Male/Main.obj";
constexpr const char* kInputFigure = "Data/Humans/Male/Fuzz.msh";

// The sample male model: its figure written and held in the mesh cache for the whole run, as the
// pedestrian manager's start holds the figures in the game, and its description naming instead the
// figure an input gives.
struct Model {
    std::string description;
    CResourceHold figure;
};

const Model& SampleModel()
{
    static Model model;
    static const bool made = [] {
        const datagen::HumanModel figure = datagen::BuildHumanModel(0);
        datagen::HumanFiles files = datagen::SampleHumanFiles(0);
        std::vector<std::uint8_t> mesh;
        std::string error;
        datagen::WriteMesh(figure.mesh, &mesh, &error);
        fuzz::WriteFile(files.mesh, mesh.data(), mesh.size());
        model.figure.LoadMesh(files.mesh.c_str(), 0);
        files.mesh = kInputFigure;
        model.description = datagen::HumanDescription(files, figure).Text();
        return true;
    }();
    (void)made;
    return model;
}

void Write(const char* path, const std::string& text)
{
    fuzz::WriteFile(path, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Setup();
    const Model& model = SampleModel();
    if (size < 1)
        return 0;
    if (data[0] & 1) {
        Write(kDescription, model.description);
        fuzz::WriteFile(kInputFigure, data + 1, size - 1);
    } else {
        fuzz::WriteFile(kDescription, data + 1, size - 1);
    }
    const fuzz::MeshCacheMark cache;
    g_GameTimer.frameTime = g_GameTimer.realFrameTime = 0.25f;
    CHuman human;
    human.Load(kDescription, 0); // the crowd keeps a pedestrian whose file was refused, so it is run either way
    {
        const D3DXVECTOR3 at(0, 0, 0), ahead(0, 0, 1);
        human.PlaceAt(&at, &ahead);
        human.visible = 1;
        for (int action = 0; action < kHumanActionCount - 1; ++action) {
            human.SetAction(action);
            human.action = action; // waiting for a car without the route grid's kerb to wait at
            for (int frame = 0; frame < 12; ++frame) {
                human.Update();
                human.Draw();
            }
        }
        human.DrawShadowCaster();
        human.SetRagDoll(1);
        human.Update();
        human.Draw();
        human.DrawShadowCaster();
        human.SetRagDoll(0);
    }
    human.Release();
    // A description from the input must not find the figure an earlier input left.
    std::error_code ec;
    std::filesystem::remove(kInputFigure, ec);
    return 0;
}
