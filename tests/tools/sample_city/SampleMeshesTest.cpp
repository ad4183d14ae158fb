// The sample props load from the generated World archive with a body, a cheaper body, a collision mesh
// and a compound shape.

#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/FileManager.h"
#include "engine/MeshContainer.h"
#include "platform/coldet/ColDet.h"
#include "tests/TestDevice.h"

#include <btBulletCollisionCommon.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(SampleMeshes, PropsLoadFromTheWorldArchive)
{
    const std::filesystem::path game = std::filesystem::path(CORVANTA_BUILD_DIR) / "game";
    ASSERT_TRUE(std::filesystem::exists(game / "Data/World.hdr"));
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(game);
    ScopedNullDevice device;
    g_Render.device = device.get();
    g_FileManager = 1;
    g_Files.Init();

    for (const char* name : {"Data/Static/Props/Crate.msh", "Data/Static/Props/Barrel.msh",
                             "Data/Static/Props/Ball.msh", "Data/Static/Props/Kiosk.msh"}) {
        MeshRecord* r = g_MeshContainer.LoadMesh(name, 0, D3DXMESH_MANAGED, 1);
        ASSERT_NE(r, nullptr) << name;
        EXPECT_EQ(r->partCount[0], 1) << name;
        EXPECT_EQ(r->partCount[1], 1) << name;
        ASSERT_EQ(r->collisionModels.size(), 1u) << name;
        EXPECT_GT(r->boundRadius, 0.3f) << name;
        // Straight down through the middle the collision mesh is hit on its top.
        const float origin[3] = {0, 10, 0}, down[3] = {0, -1, 0};
        EXPECT_TRUE(r->collisionModels[0]->rayCollision(origin, down, true)) << name;
        r->BuildCompoundShape();
        ASSERT_NE(r->compoundShape, nullptr) << name;
        EXPECT_GE(r->compoundShape->getNumChildShapes(), 1) << name;
        g_MeshContainer.ReleaseMesh(r);
    }
    EXPECT_EQ(g_MeshContainer.head, nullptr);

    g_Files.Shutdown();
    g_Render.device = nullptr;
    std::filesystem::current_path(previous);
}

} // namespace
