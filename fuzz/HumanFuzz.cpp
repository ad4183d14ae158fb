// A pedestrian: its description file with the textures, speeds, action table and part table, and its
// figure (the mesh with one part per animation frame). The first byte says which of the two the input
// replaces; the other stays the sample male model's. The pedestrian is then walked through every action,
// drawn standing, knocked down and drawn part by part from its ragdoll.

#include "fuzz/FuzzSupport.h"

#include "actors/Human.h"
#include "engine/MeshContainer.h"
#include "game/GameTimer.h"
#include "tools/writers/HumanModelWriter.h"

namespace {

constexpr const char* kDescription = "Data/Humans/Male/Main.obj";

struct Model {
    std::string description;
    std::string meshPath;
    std::vector<std::uint8_t> mesh;
};

const Model& SampleModel()
{
    static Model model = [] {
        Model m;
        const datagen::HumanModel figure = datagen::BuildHumanModel(0);
        const datagen::HumanFiles files = datagen::SampleHumanFiles(0);
        m.description = datagen::HumanDescription(files, figure).Text();
        m.meshPath = files.mesh;
        std::string error;
        datagen::WriteMesh(figure.mesh, &m.mesh, &error);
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
    // The sample figure (a megabyte) is written and loaded once and kept while only descriptions come.
    static bool sampleFigure = false;
    if (data[0] & 1) {
        fuzz::WriteFile(kDescription, reinterpret_cast<const std::uint8_t*>(model.description.data()),
                        model.description.size());
        fuzz::WriteFile(model.meshPath, data + 1, size - 1);
        sampleFigure = false;
        g_MeshContainer.Release();
    } else {
        if (!sampleFigure) {
            fuzz::WriteFile(model.meshPath, model.mesh.data(), model.mesh.size());
            sampleFigure = true;
            g_MeshContainer.Release();
        }
        fuzz::WriteFile(kDescription, data + 1, size - 1);
    }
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
    return 0;
}
