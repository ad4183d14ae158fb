// Visibility, occlusion behind large buildings, the fade rules of the body draw, and the ray picks.

#include "tests/world/SceneFixture.h"

#include "actors/VehicleManager.h"
#include "tools/writers/ImageWriter.h"

#include "engine/MathHelpers.h"
#include "engine/PassFlags.h"
#include "world/Landscape.h"
#include "world/LandscapeSector.h"
#include "world/Occluder.h"
#include "world/PickResult.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Shared base for the view tests. They all follow one order: register meshes, descriptions and
// textures first, then call Mount, and only then create objects by name. The camera comes from
// LookFrom, and a test may overwrite an object's cameraDistance or visible by hand to exercise one
// rule apart from the others.
class StaticObjectViewTest : public SceneFixture {
protected:
    // The pass flags are globals that the fade test switches on, so they are cleared here before
    // the base class tears the scene down. Otherwise a test that ended early would leave the next
    // one drawing in the wrong pass.
    void TearDown() override
    {
        g_CubeMapPass = g_WaterPass = 0;
        SceneFixture::TearDown();
    }
    // A one-metre box of the given kind (body and group 2) with a grey texture of its own.
    void AddKind(const std::string& name, const char* type)
    {
        datagen::MeshFile mesh;
        // Groups 0 and 2 get the same box, so a test can draw either group of one object and
        // compare only the render states, not the geometry.
        for (int group : {0, 2})
            datagen::SetGroupPart(&mesh, group, Box(-0.5f, 0, -0.5f, 0.5f, 1, 0.5f));
        AddMesh(name + ".msh", mesh);
        datagen::DescriptionFileWriter d;
        d.Head(name, std::string(type) == "GTYPE_WHEEL" ? "GCLASS_VEHICLE" : "GCLASS_STATIC", type)
            .Mesh(name + ".msh")
            .Texture(name + ".dds")
            .End();
        d.RawLine("// parts").RawLine("// end");
        AddObject(name + ".obj", d.Text());
        const datagen::Picture grey(4, 4, 0xFF808080u);
        // A failing ASSERT marks the test as failed but returns from this helper alone, and the
        // calling test carries on without the texture. The macro also requires the function to
        // return void.
        ASSERT_TRUE(data.Add(datagen::Archive::Textures, name + ".dds",
                             datagen::WriteDds({grey}, datagen::DdsFormat::A8R8G8B8, 0)));
    }
    // Whether the body draw submitted triangles.
    static int Drawn(CSceneObject* o)
    {
        // The counters add up across draws, so they are zeroed first and the sum afterwards
        // belongs to this one call. Any count the test wanted to keep from an earlier draw is
        // lost.
        for (int& n : g_Render.triangleCount)
            n = 0;
        o->Draw(0);
        int total = 0;
        for (int n : g_Render.triangleCount)
            total += n;
        return total;
    }
};

// Each case places an object and hands it a camera distance, then expects both the visible field
// and IsVisible to agree with the table.
TEST_F(StaticObjectViewTest, VisibleByViewDistanceAndFrustum)
{
    AddBuilding("House", 5, 10, false);
    AddProp("Crate", 0.5f, 0.0f);
    Mount();
    LookFrom({0, 5, 0}, {0, 5, 100});
    struct Case {
        const char* what;
        const char* name;
        float x, z, distance;
        int visible;
    };
    // The distance column is independent of the position: the house at z = 50 is culled at 401
    // although it stands in front of the camera. The crate at exactly 400 is still visible, so the
    // limit itself counts as inside.
    const Case cases[] = {
        {"building ahead", "House", 0, 50, 40, 1},     {"building behind", "House", 0, -50, 40, 0},
        {"building too far", "House", 0, 50, 401, 0},  {"building's corner in view", "House", 54, 50, 40, 1},
        {"prop ahead", "Crate", 0, 20, 15, 1},         {"prop behind", "Crate", 0, -20, 15, 0},
        {"prop at the view distance", "Crate", 0, 20, 400, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSceneObject* o = Create(c.name, c.x, c.z);
        ASSERT_NE(o, nullptr);
        o->cameraDistance = c.distance;
        o->UpdateVisibility();
        EXPECT_EQ(o->visible, c.visible);
        EXPECT_EQ(o->IsVisible(), c.visible);
    }
}

// The tower's front face stands at z = 40 and reaches 10 to each side, so seen from x = 0 its
// shadow is z / 4 wide on each side: 25 at z = 100 and 30 at z = 120. The crate at x = 40 and the
// house at x = -40 fall outside it, and the crate at z = 20 is nearer than the tower.
TEST_F(StaticObjectViewTest, ObjectsBehindAnOccluderAreCulled)
{
    AddBuilding("Tower", 10, 40, true);
    AddProp("Crate", 0.5f, 0.0f);
    AddBuilding("House", 3, 6, false);
    Mount();
    LookFrom({0, 5, 0}, {0, 5, 100});
    CSceneObject* tower = Create("Tower", 0, 50);
    CSceneObject* behind = Create("Crate", 0, 100);
    CSceneObject* beside = Create("Crate", 40, 100);
    CSceneObject* before = Create("Crate", 0, 20);
    CSceneObject* houseBehind = Create("House", 2, 120);
    CSceneObject* houseBeside = Create("House", -40, 120);
    for (CSceneObject* o : {tower, behind, beside, before, houseBehind, houseBeside})
        ASSERT_NE(o, nullptr);
    // Listed in this order, the tower before what it hides.
    CSceneObjectManager& m = g_SceneObjectManager;
    m.UpdateVisibility();
    // Every object must start out visible, or a 0 after the culling pass could come from the
    // frustum or the distance and prove nothing about occlusion.
    for (std::uint32_t i = 0; i < m.count; ++i)
        ASSERT_EQ(m.objects[i]->visible, 1) << i;
    m.CullOccluded();
    EXPECT_EQ(tower->visible, 1);
    EXPECT_EQ(behind->visible, 0);
    EXPECT_EQ(beside->visible, 1);
    EXPECT_EQ(before->visible, 1);
    EXPECT_EQ(houseBehind->visible, 0);
    EXPECT_EQ(houseBeside->visible, 1);

    // The same planes for boxes of the landscape.
    ASSERT_EQ(tower->BuildOccluderPlanes(), 1);
    EXPECT_EQ(g_Occluder.planeCount, 5) << "four silhouette edges of the front face and the far plane";
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // Boxes are given by their low corner and size. At z = 150 the shadow reaches 37.5 to each
    // side and, from an eye at height 5 over a roof at 40, up to about 136. So the box from -2 to
    // 2 is hidden, while the one reaching x = 58 and the one 400 high stick out.
    const struct {
        D3DXVECTOR3 lo, size;
        int occluded;
    } boxes[] = {
        {{-2, 0, 150}, {4, 4, 4}, 1},
        {{60, 0, 150}, {4, 4, 4}, 0},
        {{-2, 0, 150}, {60, 4, 4}, 0}, // its first corner is hidden, its far side is not
        {{-2, 0, 150}, {4, 400, 4}, 0},
    };
    for (const auto& box : boxes) {
        D3DXVECTOR3 corners[8];
        TransformBoxCorners(corners, &box.lo, &box.size, &identity);
        EXPECT_EQ(IsBoxOccluded(corners), box.occluded) << box.lo.x << " size " << box.size.x << ", " << box.size.y;
    }
    // With no corners given, the answer is that nothing is hidden.
    EXPECT_EQ(IsBoxOccluded(nullptr), 0);
}

// The pass takes each distance once and the plane half alone; what it hides must be what asking every later
// object's IsOccluded after each occluder hides, over a street of turned towers, houses and crates.
TEST_F(StaticObjectViewTest, CullingAStreetHidesWhatEachObjectsOwnTestHides)
{
    AddBuilding("Tower", 6, 40, true);
    AddBuilding("House", 3, 6, false);
    AddProp("Crate", 0.5f, 0.0f);
    Mount();
    // A fixed seed repeats the same street on each run with the same C library. Another library's
    // rand may lay out a different street, so the test compares two methods instead of listing
    // fixed results.
    std::srand(7);
    const char* names[] = {"Tower", "House", "Crate"};
    for (int k = 0; k < 90; ++k) {
        // Positions run from -80 to 80 in x and from 15 to 314 in z. The turn runs from 0 to 6.27
        // radians, just short of a full circle, and becomes a point 100 away for the object to
        // face.
        const float x = static_cast<float>(std::rand() % 161 - 80), z = static_cast<float>(std::rand() % 300 + 15);
        const float turn = static_cast<float>(std::rand() % 628) * 0.01f;
        const float p[3] = {x, 0, z}, t[3] = {x + std::sin(turn) * 100, 0, z + std::cos(turn) * 100}, up[3] = {0, 1, 0};
        ASSERT_NE(g_SceneObjectManager.CreateObject((std::string(names[k % 3]) + ".obj").c_str(), p, t, up, -1),
                  nullptr);
    }
    CSceneObjectManager& m = g_SceneObjectManager;
    for (const D3DXVECTOR3& eye : {D3DXVECTOR3(0, 5, 0), D3DXVECTOR3(30, 12, -20), D3DXVECTOR3(-50, 2, 120)}) {
        SCOPED_TRACE(eye.x);
        // The camera looks along +z and slightly down: from a height of 12 the target lies 6 lower
        // at 100 ahead.
        LookFrom(eye, eye + D3DXVECTOR3(0, -eye.y * 0.5f, 100));
        m.UpdateVisibility();
        std::vector<CSceneObject*> seen;
        for (std::uint32_t i = 0; i < m.count; ++i)
            if (m.objects[i]->visible)
                seen.push_back(m.objects[i]);
        // The plain reference method, quadratic in the objects seen. An occluder already hidden by
        // an earlier one is skipped and hides nothing itself. Houses are buildings too, but they
        // have no occluder group, so BuildOccluderPlanes returns 0 and they drop out here.
        for (std::size_t i = 0; i < seen.size(); ++i) {
            if (!seen[i]->visible || seen[i]->typeCode != GTYPE_BUILDING || !seen[i]->BuildOccluderPlanes())
                continue;
            // Only objects later in the list are tested against this occluder, so one listed
            // earlier stays visible even when it stands behind. The culling pass has to keep the
            // same rule for the results to match.
            for (std::size_t j = i + 1; j < seen.size(); ++j)
                if (seen[j]->visible && seen[j]->IsOccluded())
                    seen[j]->visible = 0;
        }
        // Results are stored by list index, so the comparison below relies on the manager keeping
        // its objects in the same order through the second run.
        std::vector<int> expected;
        for (std::uint32_t i = 0; i < m.count; ++i)
            expected.push_back(m.objects[i]->visible);
        const auto hidden = static_cast<std::size_t>(
            std::count_if(seen.begin(), seen.end(), [](const CSceneObject* o) { return !o->visible; }));
        // The reference loop wrote zeros into the visible fields. This call sets them afresh, so
        // the culling pass starts from the same state the reference did.
        m.UpdateVisibility();
        m.CullOccluded();
        for (std::uint32_t i = 0; i < m.count; ++i)
            EXPECT_EQ(m.objects[i]->visible, expected[i]) << i;
        // If no object were hidden, both methods would agree trivially, so each viewpoint must
        // hide at least one.
        EXPECT_GT(hidden, 0u) << "the street hides something";
    }
}

TEST_F(StaticObjectViewTest, OccluderEdgeCases)
{
    AddBuilding("Tower", 10, 40, true);
    AddBuilding("House", 5, 10, false);
    Mount();
    CSceneObject* tower = Create("Tower", 0, 50);
    CSceneObject* house = Create("House", 30, 50);
    ASSERT_NE(tower, nullptr);
    ASSERT_NE(house, nullptr);

    // The eye stands within the tower's walls, between z = 40 and z = 60. A failed build must also
    // leave the plane count at 0, so planes of an earlier occluder cannot go on hiding things.
    LookFrom({0, 20, 50}, {0, 20, 100}); // inside: every face turns away
    EXPECT_EQ(tower->BuildOccluderPlanes(), 0);
    EXPECT_EQ(g_Occluder.planeCount, 0);
    EXPECT_EQ(house->BuildOccluderPlanes(), 0) << "no group 10";

    LookFrom({0, 5, 0}, {0, 5, 100});
    ASSERT_EQ(tower->BuildOccluderPlanes(), 1);
    // A bare object with only a centre and radius is enough, because IsOccluded tests that sphere
    // against the planes the tower's build has just left in g_Occluder. Moving the camera or
    // building another occluder in between would change the answers.
    CSceneObject sphere;
    sphere.boundRadius = 1.0f;
    sphere.centre[2] = 100.0f;
    sphere.centre[1] = 5.0f;
    EXPECT_EQ(sphere.IsOccluded(), 1);
    // The side plane leans by 1 in 4, so a sphere 2 short of it in x is about 1.94 away, more than
    // its radius of 1, and fully hidden. At 24.5 the gap is about 0.49, so part of the sphere
    // reaches past the plane and it counts as seen.
    sphere.centre[0] = 23.0f; // the side plane runs through x = 25 there
    EXPECT_EQ(sphere.IsOccluded(), 1);
    sphere.centre[0] = 24.5f; // touches it
    EXPECT_EQ(sphere.IsOccluded(), 0);
    sphere.centre[0] = 0.0f;
    sphere.centre[2] = 30.0f; // nearer than the occluder's centre
    EXPECT_EQ(sphere.IsOccluded(), 0);

    // Eye and centre share x and z, so the horizontal direction between them has no length. The
    // target is moved by 0.01 to keep the view itself off the exact vertical.
    LookFrom({0, 100, 50.0f}, {0, 0, 50.01f}); // straight above the centre: no horizontal far plane
    EXPECT_EQ(tower->BuildOccluderPlanes(), 1);
    for (int p = 0; p < g_Occluder.planeCount; ++p) {
        const D3DXPLANE& plane = g_Occluder.planes[p];
        // Comparisons with NaN are false, so a plane holding one would silently push later
        // occlusion tests to one fixed answer.
        EXPECT_FALSE(std::isnan(plane.a) || std::isnan(plane.b) || std::isnan(plane.c) || std::isnan(plane.d));
    }
}

TEST_F(StaticObjectViewTest, FadeByDistance)
{
    AddBuilding("Tower", 10, 40, false);
    AddBuilding("House", 5, 30, false);
    AddProp("Crate", 0.5f, 0.0f);
    Mount();
    LookFrom({0, 5, 0}, {0, 5, 100});
    CSceneObject* tower = Create("Tower", 0, 50);
    CSceneObject* house = Create("House", 0, 50);
    CSceneObject* crate = Create("Crate", 0, 20);
    struct Case {
        CSceneObject* object;
        float distance;
        float fade; // 0: not drawn
    };
    // The tower, 40 high, fades over 50 metres: (325 - 300) / 50 = 0.5. The crate fades over 16:
    // (80 - 72) / 16 = 0.5. The house, 30 high, is still solid at 390, so the early fade belongs
    // to the taller building.
    const Case cases[] = {
        {tower, 275, 1.0f},  {tower, 300, 0.5f}, {tower, 325, 0.0f}, {tower, 326, 0.0f},
        {house, 390, 1.0f},  {crate, 64, 1.0f},  {crate, 72, 0.5f},  {crate, 80, 0.0f},
        {crate, 81, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.object->modelPath << " at " << c.distance);
        c.object->cameraDistance = c.distance;
        c.object->visible = 1;
        // The draw must come before the alpha is read, since drawing is what writes the fade into
        // the object's material.
        const int triangles = Drawn(c.object);
        EXPECT_NEAR(c.object->material.Diffuse.a, c.fade, 1e-5f);
        EXPECT_EQ(triangles > 0, c.fade > 0.0f);
    }

    // The cube-map pass draws near objects only, and tall buildings there without fading.
    g_CubeMapPass = 1;
    tower->cameraDistance = 61.0f;
    EXPECT_EQ(Drawn(tower), 0);
    tower->cameraDistance = 59.0f;
    EXPECT_GT(Drawn(tower), 0);
    // The table's last tower case left its alpha at 0, so a value of 1 here shows that this pass
    // writes full opacity and does not merely skip the fade.
    EXPECT_EQ(tower->material.Diffuse.a, 1.0f);
    g_CubeMapPass = 0;

    // Props reflect in the water only close by.
    g_WaterPass = 1;
    crate->cameraDistance = 21.0f;
    EXPECT_EQ(Drawn(crate), 0);
    crate->cameraDistance = 19.0f;
    EXPECT_GT(Drawn(crate), 0);
    g_WaterPass = 0;

    // At 10 the crate is well inside every distance limit, so a missing draw can only be due to
    // the cleared visible or enabled field.
    crate->cameraDistance = 10.0f;
    crate->visible = 0;
    EXPECT_EQ(Drawn(crate), 0);
    crate->visible = 1;
    crate->enabled = 0;
    EXPECT_EQ(Drawn(crate), 0);
}

// The recorder keeps each value as a 32-bit DWORD, so on a 64-bit build a texture pointer can be
// compared by its low half only. A null pointer gives 0, which is how an unbound texture appears
// in the record.
DWORD LowBits(const void* p) { return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(p)); }

// The textures bound on a stage by the recorded calls, in order.
std::vector<DWORD> TexturesBound(DWORD stage)
{
    std::vector<DWORD> out;
    for (const NullStateCall& c : NullD3D9().stateCalls)
        if (c.kind == NullStateCall::Texture && c.index == stage)
            out.push_back(c.value);
    return out;
}

// Despite its name this sets nothing: it tells whether the recorded calls include exactly this
// state and value, at any point. That catches states which are switched on during a draw and back
// off before it ends.
bool SetStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    for (const NullStateCall& c : NullD3D9().stateCalls)
        if (c.kind == NullStateCall::TextureStageState && c.index == stage && c.type == static_cast<DWORD>(type) &&
            c.value == value)
            return true;
    return false;
}

TEST_F(StaticObjectViewTest, StonesAndBridgesReceiveTheShadowMapAndLeaveStageOneAsTheyFoundIt)
{
    AddKind("Stone", "GTYPE_STONE");
    AddKind("Bridge", "GTYPE_BRIDGE");
    AddKind("Tree", "GTYPE_TREE");
    AddKind("House", "GTYPE_BUILDING");
    Mount();
    LookFrom({0, 5, 0}, {0, 5, 100});
    // The renderer's three shadow targets, given back however the test ends.
    struct Targets {
        IDirect3DTexture9* t[3] = {};
        int shadows = g_Shadows;
        ~Targets()
        {
            g_Shadows = shadows;
            for (int i = 0; i < 3; ++i) {
                // The renderer's pointer is cleared before the texture is released, so it never
                // refers to a freed target. This runs as the test body ends, before TearDown, and
                // a slot whose creation failed stays null and is not released.
                g_Render.shadowTargets[i] = nullptr;
                if (t[i])
                    t[i]->Release();
            }
        }
    } made;
    IDirect3DTexture9* const* targets = made.t;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(device.get()->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_R5G6B5, D3DPOOL_DEFAULT,
                                              &made.t[i], nullptr),
                  D3D_OK);
        g_Render.shadowTargets[i] = made.t[i];
    }

    struct Case {
        const char* name;
        int shadows;
        int target; // the shadow target bound on stage 1; -1 none
    } const cases[] = {
        {"Stone", 3, 1}, {"Bridge", 3, 2}, {"Tree", 3, -1}, {"House", 3, -1}, {"Stone", 0, -1}, {"Bridge", 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " with Shadows " << c.shadows);
        g_Shadows = c.shadows;
        CSceneObject* o = Create(c.name, 0, 20);
        ASSERT_NE(o, nullptr);
        o->cameraDistance = 15.0f;
        o->visible = 1;
        // Recording is switched on only around the draw, and the list is emptied first, so calls
        // made while creating the object or by the previous case are not counted.
        NullD3D9().stateCalls.clear();
        NullD3D9().recordStates = true;
        EXPECT_GT(Drawn(o), 0);
        NullD3D9().recordStates = false;

        const std::vector<DWORD> bound = TexturesBound(1);
        if (c.target >= 0) {
            ASSERT_EQ(bound.size(), 2u) << "the shadow, then none again";
            EXPECT_EQ(bound[0], LowBits(targets[c.target]));
            EXPECT_EQ(bound[1], 0u);
            EXPECT_TRUE(SetStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE));
            EXPECT_TRUE(SetStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT));
            // The complement reads the map as 1 - texel and the modulate multiplies it into the
            // colour so far. A black texel therefore leaves the colour unchanged, and a white one
            // turns it black.
            EXPECT_TRUE(SetStageState(1, D3DTSS_COLORARG2, D3DTA_TEXTURE | D3DTA_COMPLEMENT));
            // The coordinates are generated from the camera-space position instead of the mesh,
            // and the stage's texture transform then carries them into the shadow map.
            EXPECT_TRUE(SetStageState(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION | 1));
            EXPECT_TRUE(SetStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3));
            EXPECT_EQ(CountNullStateCalls(NullStateCall::SamplerState, D3DSAMP_ADDRESSU), 2) << "border, then wrap";
        } else {
            EXPECT_TRUE(bound.empty());
            EXPECT_FALSE(SetStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE));
        }
        // Whatever drew, stage 1 is off again for the next draw.
        const DeviceState* state = GetNullDeviceState(device.get());
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->textureStages[1][D3DTSS_COLOROP], static_cast<DWORD>(D3DTOP_DISABLE));
        EXPECT_EQ(state->textureStages[1][D3DTSS_ALPHAOP], static_cast<DWORD>(D3DTOP_DISABLE));
        EXPECT_EQ(state->textureStages[1][D3DTSS_TEXTURETRANSFORMFLAGS], static_cast<DWORD>(D3DTTFF_DISABLE));
        EXPECT_EQ(state->samplers[1][D3DSAMP_ADDRESSU], static_cast<DWORD>(D3DTADDRESS_WRAP));
        EXPECT_EQ(state->samplers[1][D3DSAMP_ADDRESSV], static_cast<DWORD>(D3DTADDRESS_WRAP));
        EXPECT_EQ(state->textures[1], nullptr);
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                EXPECT_EQ(state->textureTransforms[1].m[row][column], row == column ? 1.0f : 0.0f);
        // Checked only after a shadow draw, which sets the index back to 0. Direct3D starts stage
        // 1 with index 1, so an untouched stage need not hold 0.
        if (c.target >= 0) {
            EXPECT_EQ(state->textureStages[1][D3DTSS_TEXCOORDINDEX], 0u);
        }
    }
}

TEST_F(StaticObjectViewTest, AWheelsGroupTwoTakesTheCarElementsTexture)
{
    AddKind("Wheel", "GTYPE_WHEEL");
    const datagen::Picture light(4, 4, 0xFFD0D0D0u);
    ASSERT_TRUE(data.Add(datagen::Archive::Textures, "Elements.dds",
                         datagen::WriteDds({light}, datagen::DdsFormat::A8R8G8B8, 0)));
    Mount();
    LookFrom({0, 5, 0}, {0, 5, 100});
    CSceneObject* wheel = Create("Wheel", 0, 20);
    ASSERT_NE(wheel, nullptr);
    wheel->cameraDistance = 15.0f;
    wheel->visible = 1;
    wheel->material.Diffuse.a = 1.0f;
    const int elements = g_Render.LoadTexture("Elements.dds", 0, D3DPOOL_MANAGED);
    ASSERT_NE(elements, -1);
    // LoadTexture's id has to be given back with ReleaseTexture. The holder does so even when a
    // later ASSERT leaves the test early.
    const struct Held {
        int id;
        ~Held() { g_Render.ReleaseTexture(id); }
    } held{elements};
    ASSERT_NE(wheel->textureIds[0], -1);
    // Declared after the holder, so it is destroyed first: the vehicle manager gets its old id
    // back before the texture is released.
    ScopedValue<std::int32_t> elementsTexture(g_VehicleManager.elementsTexture, elements);
    // Group 0 is drawn again after group 2 to show that the shared elements texture does not stick
    // to the wheel. The last texture bound on stage 0 is the one that counts.
    for (int group : {0, 2, 0}) {
        SCOPED_TRACE(group);
        NullD3D9().stateCalls.clear();
        NullD3D9().recordStates = true;
        wheel->Draw(group);
        NullD3D9().recordStates = false;
        const std::vector<DWORD> bound = TexturesBound(0);
        ASSERT_FALSE(bound.empty());
        EXPECT_EQ(bound.back(), LowBits(g_Render.GetTexture(group == 2 ? elements : wheel->textureIds[0])));
    }
}

// Adds a landscape with two sectors, which each test fills by hand, so the order in which a pick
// visits the objects is under its control.
class PickTest : public StaticObjectViewTest {
protected:
    std::unique_ptr<CLandscape> land = std::make_unique<CLandscape>();
    CLandscapeSector sectors[2];

    void SetUp() override
    {
        StaticObjectViewTest::SetUp();
        LandscapeGrid grid;
        // 100 cells of 4 metres make a side of 400 metres, split into 10 sectors of 10 cells. The
        // cell counts have to agree: 10 times 10 is 100.
        grid.cellsPerSide = 100;
        grid.sectorsPerSide = 10;
        grid.cellsPerSector = 10;
        grid.cellSize = 4.0f;
        grid.maxHeight = 10.0f;
        ASSERT_EQ(land->SetGrid(grid), 1);
        // A level ground at height 1 means a terrain hit must return exactly that height.
        for (int i = 0; i < kLandscapeGridCells; ++i)
            land->altitude[i] = 1.0f;
        // The pick record is static and outlives a test, so it is emptied to keep an object of an
        // earlier scene from showing up in this one.
        PickResult::Reset();
    }
};

TEST_F(PickTest, RayFromTheCameraHitsTheNearestBuildingThenTheTerrain)
{
    AddBuilding("Near", 5, 10, false);
    AddBuilding("Far", 5, 10, false);
    Mount();
    CSceneObject* farHouse = Create("Far", 0, 80);
    CSceneObject* nearHouse = Create("Near", 0, 40);
    ASSERT_NE(farHouse, nullptr);
    ASSERT_NE(nearHouse, nullptr);
    // The far house's sector comes first in the active list.
    sectors[0].objects = {farHouse};
    sectors[1].objects = {nearHouse};
    land->activeSectors[0] = &sectors[0];
    land->activeSectors[1] = &sectors[1];
    land->activeCount = 2;

    // The ray runs level at height 5 through both houses. Their front walls stand 5 before their
    // centres, at z = 35 and z = 75.
    const float from[3] = {0, 5, 0}, to[3] = {0, 5, 200};
    float hit[3] = {};
    ASSERT_EQ(land->Pick(from, to, hit, 1), 1);
    EXPECT_NEAR(hit[2], 35.0f, 1e-3f);
    EXPECT_EQ(PickResult::object, nearHouse);
    EXPECT_EQ(PickResult::classCode, GCLASS_STATIC);
    EXPECT_EQ(PickResult::typeCode, GTYPE_BUILDING);

    // Nearest without an out point still compares the hits.
    PickResult::Reset();
    ASSERT_EQ(land->Pick(from, to, nullptr, 1), 1);
    EXPECT_EQ(PickResult::object, nearHouse);

    // Without nearest the first sector's hit ends the pick.
    ASSERT_EQ(land->Pick(from, to, hit, 0), 1);
    EXPECT_EQ(PickResult::object, farHouse);
    EXPECT_NEAR(hit[2], 75.0f, 1e-3f);

    // Over the roofs the segment comes down on the terrain behind; the record keeps the last object.
    const float over[3] = {0, 17, 0}, down[3] = {0, -3, 250};
    ASSERT_EQ(land->Pick(over, down, hit, 1), 1);
    EXPECT_GT(hit[2], 85.0f);
    EXPECT_EQ(hit[1], 1.0f);
    EXPECT_EQ(PickResult::object, farHouse) << "a miss leaves the record as it was";

    // A ray that misses the box is rejected before the triangles.
    const float aside[3] = {20, 5, 0}, asideTo[3] = {20, 5, 200};
    EXPECT_EQ(nearHouse->Pick(aside, asideTo, hit, 1), 0);
    // The same ray hit this house above, so the miss now comes from the cleared pickable field
    // alone.
    nearHouse->pickable = 0;
    EXPECT_EQ(nearHouse->Pick(from, to, hit, 1), 0);
}

TEST_F(PickTest, ExactRayTestStopsAtTheWall)
{
    AddBuilding("House", 5, 10, false);
    Mount();
    CSceneObject* house = Create("House", 0, 40);
    ASSERT_NE(house, nullptr);
    // The wall at z = 35 lies within the segment to 60 but 5 beyond the one that ends at 30, so
    // the end point limits the test and is not merely a direction.
    const float from[3] = {0, 5, 0}, to[3] = {0, 5, 60};
    float hit[3] = {};
    ASSERT_EQ(house->RayTest(from, to, hit, 0), 1);
    EXPECT_NEAR(hit[2], 35.0f, 1e-3f);
    const float shortTo[3] = {0, 5, 30};
    EXPECT_EQ(house->RayTest(from, shortTo, hit, 0), 0);
    EXPECT_EQ(house->RayTest(from, from, hit, 0), 0) << "no direction";
}

} // namespace
