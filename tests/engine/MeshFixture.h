#pragma once
// Mesh files written with the mesh writer into a private directory, read back by the game's loader in
// loose-file mode on a null device that stands in as the renderer's device.

#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/FileManager.h"
#include "engine/MeshContainer.h"
#include "tests/TestDevice.h"
#include "tests/TestSupport.h"
#include "tools/writers/ArchiveWriter.h"
#include "tools/writers/MeshWriter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

class MeshFixture : public testing::Test {
protected:
    void SetUp() override
    {
        savedDevice_ = g_Render.device;
        g_Render.device = device.get();
        g_FileManager = 0;
        g_DebugLog = 1;
        g_Files.Init();
    }
    void TearDown() override
    {
        g_MeshContainer.Release();
        g_Files.Shutdown();
        g_Render.device = savedDevice_;
        g_DebugLog = 0;
    }

    static std::vector<std::uint8_t> Bytes(const datagen::MeshFile& mesh)
    {
        std::vector<std::uint8_t> bytes;
        std::string error;
        EXPECT_TRUE(datagen::WriteMesh(mesh, &bytes, &error)) << error;
        return bytes;
    }
    static void WriteBytes(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        std::string error;
        ASSERT_TRUE(datagen::WriteFileBytes(name, bytes, &error)) << error;
    }
    static void Write(const std::string& name, const datagen::MeshFile& mesh) { WriteBytes(name, Bytes(mesh)); }

    static datagen::MeshPart Box(float x0, float y0, float z0, float x1, float y1, float z1)
    {
        const float lo[3] = {x0, y0, z0}, hi[3] = {x1, y1, z1};
        datagen::MeshPart part;
        part.AddBox(lo, hi);
        return part;
    }
    // A unit quad in the z = 0 plane: 4 vertices, 2 triangles.
    static datagen::MeshPart Quad(float dx = 0.0f)
    {
        datagen::MeshPart part;
        part.vertices = {{{dx + 0, 0, 0}, {0, 0, -1}, {0, 1}},
                         {{dx + 0, 1, 0}, {0, 0, -1}, {0, 0}},
                         {{dx + 1, 1, 0}, {0, 0, -1}, {1, 0}},
                         {{dx + 1, 0, 0}, {0, 0, -1}, {1, 1}}};
        part.indices = {0, 1, 2, 0, 2, 3};
        return part;
    }

    static std::string ReadLog()
    {
        std::ifstream in("debug.txt", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    ScopedTempDir dir;
    ScopedNullDevice device;
    // The cache numbers this test's meshes from 0, whatever the tests before it loaded; the count goes on after.
    ScopedValue<std::int32_t> meshIds{g_MeshContainer.nextId, 0};

private:
    IDirect3DDevice9* savedDevice_ = nullptr;
};
