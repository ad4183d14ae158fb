// A generated mesh file loaded through the mesh cache, drawn by a mesh object with the world camera's view
// on the GL device, and read back: the box lands where the camera puts it, and the writer's winding is
// the one the game's cull mode (clockwise removed) keeps.

#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/FileManager.h"
#include "engine/MeshObject.h"
#include "engine/WorldCamera.h"
#include "tests/TestSupport.h"
#include "tests/gl/GlTestSupport.h"
#include "tools/writers/ArchiveWriter.h"
#include "tools/writers/MeshWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

class MeshDrawGl : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directory_symlink(std::string(CORVANTA_BUILD_DIR) + "/game/Data", "Data");
        LoadConfig("Game.ini");
        g_FileManager = 0; // loose files: the mesh below and the sample data beside it
        g_Files.Init();
        ASSERT_EQ(StartTestRenderer(&g_Render, "MeshDrawTest", &window_), 1);
        width_ = g_Render.ModeWidth();
        height_ = g_Render.ModeHeight();

        datagen::MeshFile file;
        datagen::MeshPart box;
        const float lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
        box.AddBox(lo, hi);
        datagen::SetGroupPart(&file, 0, box);
        std::vector<std::uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(datagen::WriteMesh(file, &bytes, &error)) << error;
        ASSERT_TRUE(datagen::WriteFileBytes("Box.msh", bytes, &error)) << error;
    }
    void TearDown() override
    {
        g_Render.FreeD3DRender(); // also empties the mesh cache
        g_Files.Shutdown();
    }

    // A box two units wide, four in front of the eye, lit head-on by one white directional light over a dim
    // ambient.
    std::vector<Rgb> DrawBox(D3DCULL cull)
    {
        CWorldCamera camera;
        const D3DXVECTOR3 eye(0, 0, -5), at(0, 0, 0);
        camera.Init(&eye, &at, 1.5707963f, static_cast<float>(width_) / static_cast<float>(height_), 0.2f, 100.0f,
                    0);
        CMeshObject object;
        object.AttachMesh("Box.msh", 0, D3DXMESH_MANAGED, 1);
        EXPECT_NE(object.mesh, nullptr);

        IDirect3DDevice9* device = g_Render.device;
        EXPECT_TRUE(g_Render.BeginScene());
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        camera.ApplyView();
        D3DLIGHT9 light{};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {1, 1, 1, 1};
        light.Direction = {0, 0, 1};
        device->SetLight(0, &light);
        device->LightEnable(0, TRUE);
        device->SetRenderState(D3DRS_AMBIENT, 0xFF404040); // faces turned away still show, dimly
        g_Render.SetLighting(1);
        g_Render.SetZEnable(1);
        g_Render.SetAlphaBlend(0);
        g_Render.SetFogEnable(0);
        g_Render.SetCullMode(cull);
        device->SetTexture(0, nullptr);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        object.DrawGroup(0);
        g_Render.EndScene();
        g_Render.SetCullMode(D3DCULL_CCW);

        std::vector<Rgb> pixels = ReadBack();
        object.DetachMesh();
        camera.ReleaseFont();
        return pixels;
    }

    std::vector<Rgb> ReadBack() const { return ReadBackBuffer(g_Render.device).pixels; }
    // A pixel at fractions of the back buffer's width and height.
    Rgb At(const std::vector<Rgb>& pixels, float fx, float fy) const
    {
        const int x = static_cast<int>(fx * static_cast<float>(width_));
        const int y = static_cast<int>(fy * static_cast<float>(height_));
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)];
    }

    ScopedTempDir dir_;
    HWND window_ = nullptr;
    int width_ = 0, height_ = 0;
};

TEST_F(MeshDrawGl, BoxLandsWhereTheCameraPutsIt)
{
    const std::vector<Rgb> pixels = DrawBox(D3DCULL_CW);
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
    // The front face, 4 ahead with a 90-degree view, covers the middle eighth either side of the centre
    // vertically, and 1/(4 aspect) of the half-width horizontally.
    const float aspect = static_cast<float>(width_) / static_cast<float>(height_);
    const float halfWidth = 0.5f / (4.0f * aspect), halfHeight = 0.5f / 4.0f;
    const Rgb centre = At(pixels, 0.5f, 0.5f);
    EXPECT_GT(centre.r, 240) << "the front face, lit head-on";
    EXPECT_GT(centre.g, 240);
    for (const auto& inside : {std::pair{0.5f - halfWidth * 0.9f, 0.5f}, std::pair{0.5f + halfWidth * 0.9f, 0.5f},
                               std::pair{0.5f, 0.5f - halfHeight * 0.9f}, std::pair{0.5f, 0.5f + halfHeight * 0.9f}})
        EXPECT_GT(At(pixels, inside.first, inside.second).r, 240) << inside.first << "," << inside.second;
    for (const auto& outside : {std::pair{0.5f - halfWidth * 1.1f, 0.5f}, std::pair{0.5f + halfWidth * 1.1f, 0.5f},
                                std::pair{0.5f, 0.5f - halfHeight * 1.1f}, std::pair{0.5f, 0.5f + halfHeight * 1.1f},
                                std::pair{0.1f, 0.1f}})
        EXPECT_LT(At(pixels, outside.first, outside.second).r, 8) << outside.first << "," << outside.second;
    EXPECT_EQ(g_Render.triangleCount[0], 12);
}

TEST_F(MeshDrawGl, ReversedCullShowsOnlyTheFacesLookingAway)
{
    const std::vector<Rgb> pixels = DrawBox(D3DCULL_CCW);
    ASSERT_FALSE(pixels.empty());
    // With the outside faces culled the far face shows through, turned away from the light: ambient only.
    EXPECT_NEAR(At(pixels, 0.5f, 0.5f).r, 0x40, 3);
    EXPECT_LT(At(pixels, 0.1f, 0.1f).r, 8);
}

} // namespace
