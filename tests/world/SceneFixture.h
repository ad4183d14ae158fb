#pragma once
// Box-shaped buildings and props in a private Objects archive, a null device, the physics world and a
// camera, for the scene-object tests.

#include "engine/D3DRender.h"
#include "engine/MeshContainer.h"
#include "game/Game.h"
#include "tests/TestDevice.h"
#include "tests/world/DescriptionFixture.h"
#include "tools/writers/MeshWriter.h"
#include "world/SceneObjectManager.h"

#include <array>
#include <string>
#include <vector>

class SceneFixture : public DescriptionFixture {
protected:
    ScopedNullDevice device;

    void SetUp() override
    {
        g_Render.device = device.get();
        ASSERT_EQ(g_Game.InitPhysics(), 1);
        g_SceneObjectManager.Init();
        g_Distance = 400;
        g_EditorMode = 0;
    }
    void TearDown() override
    {
        g_SceneObjectManager.DeleteAll();
        g_Game.currentCamera = nullptr;
        g_Game.ReleasePhysics();
        g_MeshContainer.Release();
        g_Render.device = nullptr;
        DescriptionFixture::TearDown();
    }

    static datagen::MeshPart Box(float x0, float y0, float z0, float x1, float y1, float z1)
    {
        datagen::MeshPart part;
        const float lo[3] = {x0, y0, z0}, hi[3] = {x1, y1, z1};
        part.AddBox(lo, hi);
        return part;
    }
    void AddMesh(const std::string& name, const datagen::MeshFile& mesh)
    {
        std::vector<std::uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(datagen::WriteMesh(mesh, &bytes, &error)) << error;
        ASSERT_TRUE(data.Add(datagen::Archive::World, name, bytes)) << data.Error();
    }
    // A building of half width w and height h standing on its origin, with an occluder and a collision box
    // of the same size, and the given shop points in list 9.
    void AddBuilding(const std::string& name, float w, float h, bool occluder,
                     const std::vector<std::array<float, 3>>& shopPoints = {})
    {
        datagen::MeshFile mesh;
        datagen::SetGroupPart(&mesh, 0, Box(-w, 0, -w, w, h, w));
        if (occluder)
            datagen::SetGroupPart(&mesh, 10, datagen::OccluderPart(Box(-w, 0, -w, w, h, w)));
        datagen::SetGroupPart(&mesh, 12, Box(-w, 0, -w, w, h, w));
        mesh.points[9] = shopPoints;
        AddMesh(name + ".msh", mesh);
        datagen::DescriptionFileWriter d;
        d.Head(name, "GCLASS_STATIC", "GTYPE_BUILDING").Mesh(name + ".msh").Texture("None.dds").End();
        d.RawLine("// parts").RawLine("// end");
        AddObject(name + ".obj", d.Text());
    }
    // A prop of half size s, with loose parts given as "mass" and mesh path.
    void AddProp(const std::string& name, float s, float mass, const std::vector<std::string>& partLines = {})
    {
        datagen::MeshFile mesh;
        datagen::SetGroupPart(&mesh, 0, Box(-s, 0, -s, s, 2 * s, s));
        datagen::SetGroupPart(&mesh, 12, Box(-s, 0, -s, s, 2 * s, s));
        datagen::SetGroupPart(&mesh, 15, Box(-s, 0, -s, s, 2 * s, s));
        AddMesh(name + ".msh", mesh);
        datagen::DescriptionFileWriter d;
        d.Head(name, "GCLASS_STATIC", "GTYPE_DECORS").Mesh(name + ".msh").Texture("None.dds").End();
        d.Line("Mass:", datagen::FormatDescriptionNumber(mass)).RawLine("// parts");
        d.Line("Parts:", std::to_string(partLines.size()));
        for (const std::string& line : partLines)
            d.RawLine(std::string(32, ' ') + line);
        d.RawLine("// end");
        AddObject(name + ".obj", d.Text());
    }
    CSceneObject* Create(const std::string& name, float x, float z)
    {
        const float p[3] = {x, 0, z}, t[3] = {x, 0, z + 100}, up[3] = {0, 1, 0};
        return g_SceneObjectManager.CreateObject((name + ".obj").c_str(), p, t, up, -1);
    }
    // The main camera at eye looking at at, the current camera.
    static void LookFrom(const D3DXVECTOR3& eye, const D3DXVECTOR3& at)
    {
        CWorldCamera& camera = g_Game.cameras[CGame::kMainCamera];
        camera.Init(&eye, &at, 1.5707963f, 4.0f / 3.0f, 1.0f, 1000.0f, 0);
        g_Game.currentCamera = &camera;
    }
};
