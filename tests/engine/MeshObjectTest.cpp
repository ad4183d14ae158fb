// Mesh objects: attaching through the cache, drawing one part of a group, texture slots and the
// world-to-object transform.

#include "engine/MeshObject.h"

#include "engine/MathHelpers.h"
#include "platform/d3d9/DeviceBase.h"
#include "tests/engine/MeshFixture.h"
#include "tools/writers/ImageWriter.h"

#include <cstring>

using datagen::MeshFile;

namespace {

class MeshObjectTest : public MeshFixture {
protected:
    void SetUp() override
    {
        MeshFixture::SetUp();
        NullD3D9().recordCalls = true;
        MeshFile file;
        datagen::AddGroupPart(&file, 0, Quad());
        datagen::AddGroupPart(&file, 0, Quad(5.0f));
        datagen::SetGroupPart(&file, 3, Box(0, 0, 0, 1, 1, 1));
        Write("frames.obj", file);
        g_Render.triangleCount[0] = 0;
    }
    const DeviceBase& Device() const { return *dynamic_cast<const DeviceBase*>(device.get()); }
    static IDirect3DVertexBuffer9* VertexBufferOf(ID3DXMesh* mesh)
    {
        IDirect3DVertexBuffer9* vb = nullptr;
        mesh->GetVertexBuffer(&vb);
        vb->Release(); // the mesh keeps it alive
        return vb;
    }
};

TEST_F(MeshObjectTest, AttachTakesTheBoundsAndAWhiteMaterial)
{
    CMeshObject object;
    object.material.Diffuse.a = 0.25f;
    object.AttachMesh("frames.obj", 0, D3DXMESH_MANAGED, 0);
    ASSERT_NE(object.mesh, nullptr);
    EXPECT_FLOAT_EQ(object.boundCentre[0], 0.5f);
    EXPECT_FLOAT_EQ(object.boundRadius, object.mesh->boundRadius);
    EXPECT_EQ(object.material.Diffuse.a, 1.0f);
    EXPECT_EQ(object.material.Ambient.r, 1.0f);
    EXPECT_EQ(object.material.Specular.r, 0.0f);

    CMeshObject second;
    second.AttachMesh("frames.obj", 0, D3DXMESH_MANAGED, 0);
    EXPECT_EQ(second.mesh, object.mesh);
    EXPECT_EQ(object.mesh->references, 2);
    second.DetachMesh();
    EXPECT_EQ(second.mesh, nullptr);
    EXPECT_EQ(object.mesh->references, 1);

    CMeshObject missing;
    testing::internal::CaptureStderr();
    missing.AttachMesh("absent.obj", 0, D3DXMESH_MANAGED, 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(missing.mesh, nullptr);
    EXPECT_EQ(missing.boundRadius, 0.0f);
    missing.DrawGroup(0);
    EXPECT_EQ(CountNullCalls("DrawIndexedPrimitive"), 0);
}

TEST_F(MeshObjectTest, DrawGroupDrawsTheSelectedPart)
{
    CMeshObject object;
    object.AttachMesh("frames.obj", 0, D3DXMESH_MANAGED, 0);
    ASSERT_NE(object.mesh, nullptr);
    D3DXMatrixTranslation(&object.world, 3, 4, 5);
    object.material.Specular = {0.5f, 0, 0, 1};
    object.part = 1;
    object.DrawGroup(0);
    EXPECT_EQ(CountNullCalls("DrawIndexedPrimitive"), 1);
    EXPECT_EQ(Device().Stream().buffer, VertexBufferOf(object.mesh->meshes[0][1]));
    EXPECT_EQ(Device().Stream().stride, 32u);
    EXPECT_EQ(device.State().fvf, 0x112u);
    EXPECT_EQ(device.State().world._42, 4.0f);
    EXPECT_EQ(device.State().material.Specular.r, 0.5f);
    EXPECT_EQ(device.State().renderStates[D3DRS_SPECULARENABLE], 1u);
    EXPECT_EQ(g_Render.triangleCount[0], 2);
}

TEST_F(MeshObjectTest, NothingIsSetForAGroupOrPartThatIsNotThere)
{
    CMeshObject object;
    object.AttachMesh("frames.obj", 0, D3DXMESH_MANAGED, 0);
    ASSERT_NE(object.mesh, nullptr);
    const DeviceState before = device.State();
    struct Case {
        int group, part;
    };
    for (const Case c : {Case{1, 0}, Case{3, 1}, Case{0, 2}, Case{0, -1}, Case{16, 0}, Case{-1, 0}}) {
        object.part = c.part;
        object.DrawGroup(c.group);
        EXPECT_EQ(CountNullCalls("DrawIndexedPrimitive"), 0) << c.group << "/" << c.part;
    }
    EXPECT_EQ(std::memcmp(&before, &device.State(), sizeof before), 0) << "no state was touched";
    EXPECT_EQ(Device().Stream().buffer, nullptr);
    EXPECT_EQ(g_Render.triangleCount[0], 0);
}

TEST_F(MeshObjectTest, TextureSlotsIgnoreEmptyNamesAndFailedLoads)
{
    CMeshObject object;
    EXPECT_EQ(object.LoadTexture(0, nullptr, 0), -1);
    EXPECT_EQ(object.LoadTexture(1, "", 0), -1);
    EXPECT_EQ(object.LoadTexture(8, "Data/Misc/White.bmp", 0), -1) << "no slot 8";
    EXPECT_EQ(object.LoadTexture(2, "Data/Nothing/here.bmp", 0), -1);
    EXPECT_EQ(object.textureCount, 0);
    EXPECT_STREQ(object.textureNames[2], "");
    object.ReleaseTextures();
    for (int id : object.textureIds)
        EXPECT_EQ(id, -1);
}

TEST_F(MeshObjectTest, TextureSlotsCountOnlyWhatLoaded)
{
    g_BmpToJpg = 0;
    WriteBytes("a.bmp", datagen::WriteBmp(datagen::Picture(8, 8, 0xFFFF0000u)));
    WriteBytes("b.bmp", datagen::WriteBmp(datagen::Picture(8, 8, 0xFF0000FFu)));
    CMeshObject object;
    const int a = object.LoadTexture(0, "a.bmp", 1);
    EXPECT_EQ(object.LoadTexture(1, "missing.bmp", 1), -1);
    const int b = object.LoadTexture(2, "b.bmp", 1);
    ASSERT_NE(a, -1);
    ASSERT_NE(b, -1);
    EXPECT_EQ(object.textureCount, 2);
    EXPECT_EQ(object.textureIds[0], a);
    EXPECT_EQ(object.textureIds[1], -1);
    EXPECT_EQ(object.textureIds[2], b);
    EXPECT_STREQ(object.textureNames[2], "b.bmp");
    object.ReleaseTextures();
    EXPECT_EQ(object.textureCount, 0);
    EXPECT_EQ(g_Render.GetTexture(a), nullptr) << "released with its last holder";
    EXPECT_EQ(g_Render.GetTexture(b), nullptr);
    g_BmpToJpg = 1;
}

TEST_F(MeshObjectTest, WorldToLocal)
{
    CMeshObject object;
    D3DXMatrixTranslation(&object.world, 10, 20, 30);
    D3DXVECTOR3 local;
    const D3DXVECTOR3 position(10, 20, 30), point(11, 18, 35);
    object.WorldToLocal(&local, &position);
    EXPECT_EQ(local, D3DXVECTOR3(0, 0, 0));
    object.WorldToLocal(&local, &point);
    EXPECT_EQ(local, D3DXVECTOR3(1, -2, 5));

    // Placed and turned: the local point maps back onto the world point.
    const D3DXVECTOR3 at(4, 1, 2), target(8, 1, -1), up(0, 1, 0);
    object.SetMatrix(&at, &target, &up);
    object.WorldToLocal(&local, &point);
    D3DXVECTOR3 back;
    D3DXVec3TransformCoord(&back, &local, &object.world);
    EXPECT_NEAR(back.x, point.x, 1e-4f);
    EXPECT_NEAR(back.y, point.y, 1e-4f);
    EXPECT_NEAR(back.z, point.z, 1e-4f);
    object.WorldToLocal(&local, &target);
    EXPECT_NEAR(local.x, 0.0f, 1e-4f);
    EXPECT_NEAR(local.z, 5.0f, 1e-4f) << "the target lies ahead on the object's z axis";
}

} // namespace
