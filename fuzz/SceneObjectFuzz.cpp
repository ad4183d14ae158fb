// A scene object's description as the object manager loads it: the description head with its effect
// sections, then the object's own lines (a prop's mass and its parts, each part a mass and a mesh). The
// meshes and textures it names are the sample data's (its loose tree, read only). An object that loads is
// placed, enabled, put into the physics world, updated, drawn and taken out again.

#include "fuzz/FuzzSupport.h"

#include "engine/MeshContainer.h"
#include "engine/WorldCamera.h"
#include "world/SceneObject.h"

namespace {

constexpr const char* kDescription = "Fuzz/Main.obj";

void SetupOnce()
{
    fuzz::Setup();
    static const bool done = [] {
        std::error_code ec;
        std::filesystem::create_directory_symlink(std::filesystem::path(CORVANTA_BUILD_DIR) / "game" / "Data", "Data",
                                                  ec);
        const D3DXVECTOR3 eye(0.0f, 3.0f, -12.0f), at(0.0f, 1.0f, 0.0f);
        CWorldCamera& camera = g_Game.cameras[CGame::kMainCamera];
        camera.Init(&eye, &at, 1.5707963f, 4.0f / 3.0f, 0.5f, 1000.0f, 0);
        g_Game.currentCamera = &camera;
        return true;
    }();
    (void)done;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    SetupOnce();
    fuzz::WriteFile(kDescription, data, size);
    const fuzz::MeshCacheMark cache;
    CSceneObject object;
    if (object.Load(kDescription, 0) == 1) {
        const float position[3] = {0, 0, 0}, target[3] = {0, 0, 1}, up[3] = {0, 1, 0};
        object.Place(position, target, up);
        object.Enable(1);
        object.SetPhysics(1);
        for (int frame = 0; frame < 3; ++frame) {
            object.Update();
            object.visible = 1;
            for (int group = 0; group < kMeshGroupCount; ++group)
                object.Draw(group);
            object.DrawShadowCaster();
        }
        object.ResetParts();
        object.SetPhysics(0);
        object.Enable(0);
    }
    object.Release();
    return 0;
}
