// The effect sections' draws on the null device: which pass draws which section, and the sprite, ground
// patch, beam and cone vertices they hand the light batches.

#include "tests/world/SceneFixture.h"

#include "actors/Vehicle.h"
#include "engine/PassFlags.h"
#include "game/GameTimer.h"
#include "world/EffectSections.h"
#include "world/Landscape.h"
#include "world/Sky.h"

#include <cmath>
#include <cstring>
#include <functional>

namespace {

// As a vertex colour this is 0xFFDCA0, the value the sprite test expects at full night.
const datagen::RgbColor kLampColour{255, 220, 160};

// Brings the renderer up on the null device at full night over flat ground, and offers two test
// objects and a way to count what a draw call hands over. The tests set distance, visibility and
// fade by hand, so each drawing rule can be tried alone.
class EffectSectionDrawTest : public SceneFixture {
protected:
    void SetUp() override
    {
        // The base fixture goes first because the renderer only borrows its device.
        SceneFixture::SetUp();
        g_Render.InitMembers();
        g_Render.device = device.get();
        g_Render.CreateBaseResources();
        g_Render.SetDefaultStates();
        g_Sky.nightFactor = 1.0f;
        // Several tests set their own cell size, and the world size is changed below, so both are
        // kept for TearDown.
        savedCellSize_ = g_Landscape.cellSize;
        savedWorldSize_ = g_Landscape.worldSize;
        g_Landscape.worldSize = 0.0f; // flat ground at 0 under the patches
    }
    void TearDown() override
    {
        // A test may end with a pass flag still set, as the shadow caster test does, and a
        // leftover flag would change the draws of the next test.
        g_WaterPass = g_CubeMapPass = g_ShadowPass = 0;
        g_Sky.nightFactor = 0.0f;
        g_Landscape.cellSize = savedCellSize_;
        g_Landscape.worldSize = savedWorldSize_;
        // A failed assertion can leave a test between BeginBatches and EndBatches, so the batches
        // are closed before the resources are released.
        g_Render.EndBatches();
        g_Render.ReleaseBaseResources();
        g_Render.ReleaseAllTextures();
        // The base goes last, since it holds the device the calls above still use.
        SceneFixture::TearDown();
    }

    // A building with every section kind: two lamps ahead (list 1), two behind (list 2), one cone from 9 m
    // down to the ground (list 3).
    void AddShowcase()
    {
        datagen::MeshFile mesh;
        datagen::SetGroupPart(&mesh, 0, Box(-5, 0, -5, 5, 10, 5));
        // The section groups get a box a tenth of a metre larger than the body's.
        for (int group : {2, 3, 4, 5, 11, 12})
            datagen::SetGroupPart(&mesh, group, Box(-5.1f, 0, -5.1f, 5.1f, 10, 5.1f));
        mesh.points[1] = {{-1, 1, 5.2f}, {1, 1, 5.2f}};
        mesh.points[2] = {{-1, 1, -5.2f}, {1, 1, -5.2f}};
        mesh.points[3] = {{0, 9, 5.5f}, {0, 0, 5.5f}};
        AddMesh("Showcase.msh", mesh);
        datagen::DescriptionFileWriter d;
        d.Head("showcase", "GCLASS_STATIC", "GTYPE_BUILDING").Mesh("Showcase.msh").Texture("None.dds");
        d.Chrome("C.dds").Glass("G.dds").LightMaps(1, "L.dds", {255, 200, 100}).SelfIllum("S.dds");
        // The second colour and the second size belong to the brake lamps: red 200 and half size
        // 0.3, the figures the brake test starts from.
        d.DirectLights({{255, 255, 255}, {200, 0, 0}, {255, 128, 0}}, {0.5f, 0.3f, 0.2f});
        // A black spot colour makes the cone take the light map's colour, (255, 200, 100).
        d.Spots({0, 0, 0}).Section("GEFFECT_SHADOW").End();
        d.RawLine("// parts").RawLine("// end");
        AddObject("Showcase.obj", d.Text());
    }
    // A lamp post with one lamp 5 m up and 1 m out; with a mass it can be pushed over.
    void AddLamp(const char* mass = "0")
    {
        // The lamp point is in list 1 for the sprite and in list 3 as well.
        datagen::MeshFile mesh;
        datagen::SetGroupPart(&mesh, 0, Box(-0.1f, 0, -0.1f, 0.1f, 5, 0.1f));
        datagen::SetGroupPart(&mesh, 12, Box(-0.1f, 0, -0.1f, 0.1f, 5, 0.1f));
        datagen::SetGroupPart(&mesh, 15, Box(-0.1f, 0, -0.1f, 0.1f, 5, 0.1f));
        mesh.points[1] = {{0, 5, 1}};
        mesh.points[3] = {{0, 5, 1}};
        AddMesh("Lamp.msh", mesh);
        datagen::DescriptionFileWriter d;
        d.Head("lamp", "GCLASS_STATIC", "GTYPE_LAMPPOST").Mesh("Lamp.msh").Texture("None.dds");
        d.Lights(0.6f, kLampColour).End();
        d.Line("Mass:", mass).RawLine("// parts").Line("Parts:", "0").RawLine("// end");
        AddObject("Lamp.obj", d.Text());
    }
    // The distance is whatever the test wants the drawing rules to see and need not match the
    // position: the showcase stands 30 m away but is given 20.
    CSceneObject* Place(const char* name, float x, float z, float distance)
    {
        CSceneObject* o = Create(name, x, z);
        if (o) {
            o->cameraDistance = distance;
            o->visible = 1;
            o->material.Diffuse.a = 1.0f;
        }
        return o;
    }

    // The showcase 30 m and the lamp 20 m ahead of a camera 5 m up, both shown.
    void StandShowcaseAndLamp(CSceneObject** showcase, CSceneObject** lamp)
    {
        AddShowcase();
        AddLamp();
        Mount();
        LookFrom({0, 5, 0}, {0, 5, 100});
        *showcase = Place("Showcase", 0, 30, 20);
        *lamp = Place("Lamp", 3, 20, 15);
        // A failed assertion leaves only this helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_NE(*showcase, nullptr);
        ASSERT_NE(*lamp, nullptr);
    }

    // Sprites and patches are vertex counts: one lamp gives 4 and one ground patch 49.
    struct Drawn {
        int triangles, sprites, patches;
    };
    // Runs one draw between fresh batches and reports what it produced. The counters are cleared
    // first, so nothing drawn earlier is included.
    static Drawn Measure(const std::function<void()>& draw)
    {
        for (int& n : g_Render.triangleCount)
            n = 0;
        g_Render.BeginBatches();
        draw();
        // All the counts are taken before EndBatches, so triangles submitted while the batches
        // close cannot enter the sum.
        Drawn d{0, g_Render.lightSpriteBatch.vertexCount, g_Render.groundLightBatch.vertexCount};
        for (int n : g_Render.triangleCount)
            d.triangles += n;
        g_Render.EndBatches();
        return d;
    }
    // The pointer is the batch's locked memory, so it is to be read only between BeginBatches and
    // EndBatches.
    static const LightVertex* Sprites() { return static_cast<const LightVertex*>(g_Render.lightSpriteBatch.lockedVertices); }

    float savedCellSize_ = 0.0f, savedWorldSize_ = 0.0f;
};

TEST_F(EffectSectionDrawTest, EachPassDrawsTheSectionsItShould)
{
    CSceneObject *showcase = nullptr, *lamp = nullptr;
    ASSERT_NO_FATAL_FAILURE(StandShowcaseAndLamp(&showcase, &lamp));
    // The draws below go through these pointers unchecked, so a section that did not load has to
    // stop the test here.
    ASSERT_TRUE(showcase->chrome && showcase->glass && showcase->lightMaps && showcase->selfIllum &&
                showcase->directLights && showcase->spots && showcase->shadow && lamp->lights);
    // The focus is put at the showcase, within reach of the shadow caster's distance rule, so only
    // the pass decides whether it draws.
    g_Game.shadowFocus[0] = 0, g_Game.shadowFocus[1] = 0, g_Game.shadowFocus[2] = 30;

    // Tells which counter a case looks at. The lamp's lights draw both sprites and a patch in one
    // call, under different pass rules, so they appear in two cases.
    enum What { Triangles, Sprites, Patches };
    struct Case {
        const char* section;
        std::function<void()> draw;
        What what;
        int drawn[4]; // main, water reflection, cube map, shadow map
    } const cases[] = {
        {"chrome", [&] { showcase->chrome->Draw(); }, Triangles, {1, 1, 1, 1}},
        {"glass", [&] { showcase->glass->Draw(); }, Triangles, {1, 1, 1, 1}},
        {"self-illumination", [&] { showcase->selfIllum->Draw(); }, Triangles, {1, 1, 1, 1}},
        {"light map", [&] { showcase->lightMaps->Draw(); }, Triangles, {1, 1, 1, 1}},
        {"shadow caster", [&] { showcase->shadow->Draw(); }, Triangles, {1, 1, 1, 1}},
        {"lamp sprites", [&] { lamp->lights->Draw(); }, Sprites, {1, 1, 1, 1}},
        {"ground patch", [&] { lamp->lights->Draw(); }, Patches, {1, 0, 0, 1}},
        {"direct lights", [&] { showcase->directLights->Draw(); }, Sprites, {1, 0, 0, 0}},
        {"night beams", [&] { showcase->directLights->DrawBeams(); }, Sprites, {1, 0, 0, 1}},
        {"light cones", [&] { showcase->spots->Draw(); }, Sprites, {1, 1, 1, 1}},
    };
    // The main pass is the state with no flag set, hence the null entry.
    std::int32_t* const flags[4] = {nullptr, &g_WaterPass, &g_CubeMapPass, &g_ShadowPass};
    const char* const passes[4] = {"main", "water", "cube", "shadow"};
    for (const Case& c : cases)
        for (int pass = 0; pass < 4; ++pass) {
            SCOPED_TRACE(std::string(c.section) + " in the " + passes[pass] + " pass");
            if (flags[pass])
                *flags[pass] = 1;
            const Drawn d = Measure(c.draw);
            // The flag is dropped right after the draw, so no round sees two passes at once.
            if (flags[pass])
                *flags[pass] = 0;
            const int amount = c.what == Triangles ? d.triangles : c.what == Sprites ? d.sprites : d.patches;
            // Only whether something was drawn counts here; the exact vertices are checked in the
            // tests with known inputs.
            EXPECT_EQ(amount > 0, c.drawn[pass] == 1) << amount;
        }
}

TEST_F(EffectSectionDrawTest, DayNightDistanceAndFadeRules)
{
    CSceneObject *showcase = nullptr, *lamp = nullptr;
    ASSERT_NO_FATAL_FAILURE(StandShowcaseAndLamp(&showcase, &lamp));
    // The sprite and patch columns are about the lamp, the cone and chrome columns about the
    // showcase. They differ on purpose: a distance of 90 loses only the patch, fading out spares
    // the chrome, and an invisible object keeps its patch and cone.
    struct Case {
        const char* what;
        float night, distance, fade;
        int visible;
        int sprites, patch, cones, chrome;
    } const cases[] = {
        {"night, near", 1.0f, 15, 1, 1, 1, 1, 1, 1},
        {"day: no lamp sprites, no patch", 0.0f, 15, 1, 1, 0, 0, 1, 1},
        {"dusk: both fade in", 0.3f, 15, 1, 1, 1, 1, 1, 1},
        {"beyond the patch's 80", 1.0f, 90, 1, 1, 1, 0, 1, 1},
        {"beyond 400", 1.0f, 401, 1, 1, 0, 0, 0, 0},
        {"faded out", 1.0f, 15, 0, 1, 0, 0, 0, 1},
        {"not visible", 1.0f, 15, 1, 0, 0, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_Sky.nightFactor = c.night;
        // Every case sets all three values on both objects, so nothing carries over from the case
        // before.
        for (CSceneObject* o : {showcase, lamp}) {
            o->cameraDistance = c.distance;
            o->material.Diffuse.a = c.fade;
            o->visible = c.visible;
        }
        const Drawn lampDrawn = Measure([&] { lamp->lights->Draw(); });
        EXPECT_EQ(lampDrawn.sprites > 0, c.sprites == 1);
        EXPECT_EQ(lampDrawn.patches > 0, c.patch == 1);
        EXPECT_EQ(Measure([&] { showcase->spots->Draw(); }).sprites > 0, c.cones == 1);
        EXPECT_EQ(Measure([&] { showcase->chrome->Draw(); }).triangles > 0, c.chrome == 1);
    }
}

TEST_F(EffectSectionDrawTest, LampSpritesAndGroundPatchFromKnownInputs)
{
    AddLamp();
    Mount();
    LookFrom({0, 5, 0}, {0, 5, 100});
    // With cells of 4 m, the patch's six cells each way span 24 m, 12 to either side of the post.
    g_Landscape.cellSize = 4.0f;
    CSceneObject* lamp = Place("Lamp", 10, 30, 5);
    ASSERT_NE(lamp, nullptr);

    g_Render.BeginBatches();
    lamp->lights->Draw();
    ASSERT_EQ(g_Render.lightSpriteBatch.vertexCount, 4);
    const LightVertex* v = Sprites();
    D3DXVECTOR3 centre;
    // This is the lamp point of the mesh; the object's world matrix takes it to the centre each
    // vertex should carry.
    const D3DXVECTOR3 local(0, 5, 1);
    D3DXVec3TransformCoord(&centre, &local, &lamp->world);
    const float signs[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        // Position holds the corner's offset and centre the lamp's place. At distance 5 the sprite
        // has not begun to grow, so the offset is the plain size of 0.6.
        EXPECT_FLOAT_EQ(v[c].position[0], signs[c][0] * 0.6f);
        EXPECT_FLOAT_EQ(v[c].position[1], signs[c][1] * 0.6f);
        EXPECT_FLOAT_EQ(v[c].position[2], 0.15f);
        EXPECT_EQ(v[c].diffuse, 0xFFFFDCA0u);
        EXPECT_FLOAT_EQ(v[c].uv[0], kLightsRegion[2 * c]);
        EXPECT_FLOAT_EQ(v[c].uv[1], kLightsRegion[2 * c + 1]);
        EXPECT_NEAR(v[c].centre[0], centre.x, 1e-4f);
        EXPECT_NEAR(v[c].centre[1], centre.y, 1e-4f);
        EXPECT_NEAR(v[c].centre[2], centre.z, 1e-4f);
        EXPECT_EQ(v[c].axis[1], 1.0f);
    }

    // The 7 x 7 patch of cells around the post, on the ground, 0.75 of the lamp's colour at night.
    ASSERT_EQ(g_Render.groundLightBatch.vertexCount, 49);
    // Six by six cells with two triangles each: 36 x 6 = 216 indices.
    ASSERT_EQ(g_Render.groundLightBatch.indexCount, 216);
    const auto* g = static_cast<const GroundVertex*>(g_Render.groundLightBatch.lockedVertices);
    // The first vertex has the lowest x and the highest z, (-2, 42), and the last is the opposite
    // corner, (22, 18). The patch is centred on the post itself, though 10 and 30 are not
    // multiples of the cell size.
    EXPECT_FLOAT_EQ(g[0].position[0], 10.0f - 12.0f);
    EXPECT_FLOAT_EQ(g[0].position[2], 30.0f + 12.0f);
    EXPECT_FLOAT_EQ(g[0].position[1], 0.025f);
    EXPECT_FLOAT_EQ(g[48].position[0], 10.0f + 12.0f);
    EXPECT_FLOAT_EQ(g[48].position[2], 30.0f - 12.0f);
    EXPECT_FLOAT_EQ(g[8].uv[0], 1.0f / 24.0f);
    EXPECT_FLOAT_EQ(g[8].uv[1], 1.0f / 24.0f);
    // 0.75 x 255 = 191.25, 0.75 x 220 = 165 and 0.75 x 160 = 120, to the nearest whole level.
    EXPECT_EQ(g[0].diffuse, D3DCOLOR_ARGB(255, 191, 165, 120));
    // Vertices run seven to a row, so 7 lies one row on from 0 and 8 is its neighbour; the cell is
    // split along the edge from 1 to 7.
    const std::uint16_t firstCell[6] = {0, 7, 1, 1, 7, 8};
    EXPECT_EQ(std::memcmp(g_Render.groundLightBatch.lockedIndices, firstCell, sizeof firstCell), 0);
    g_Render.EndBatches();

    // Farther off the sprite grows (1 at 8, 6 at 80); at half night it is half as bright.
    lamp->cameraDistance = 44.0f;
    g_Sky.nightFactor = 0.5f;
    g_Render.BeginBatches();
    lamp->lights->Draw();
    ASSERT_EQ(g_Render.lightSpriteBatch.vertexCount, 4);
    // 44 is halfway between 8 and 80, so the factor is halfway between 1 and 6.
    EXPECT_FLOAT_EQ(Sprites()[0].position[0], 0.6f * 3.5f);
    // Half of (255, 220, 160), with 127.5 rounded up to 128.
    EXPECT_EQ(Sprites()[0].diffuse, D3DCOLOR_ARGB(255, 128, 110, 80));
    g_Render.EndBatches();
}

// Pushed over, a lamp post's lights list loses its owner: no sprites, no lit ground, no glow on the post,
// also once nothing touches it any more; enabled again with its sector, it is lit as before.
TEST_F(EffectSectionDrawTest, AKnockedLampPostStaysDarkUntilItIsEnabledAgain)
{
    // The post needs a mass here to get a body that can be pushed.
    AddLamp("60");
    Mount();
    LookFrom({0, 5, 0}, {0, 5, 100});
    CSceneObject* lamp = Place("Lamp", 0, 12, 10);
    ASSERT_NE(lamp, nullptr);
    ASSERT_NE(lamp->body, nullptr);
    // With no frame time the updates do not move on in time; what changes is what the test sets by
    // hand.
    g_GameTimer.frameTime = 0.0f;
    // Visibility is set again each time because an Update may have come in between. Draw runs as
    // well since it sets the material whose glow is read next, so glow is only meaningful after a
    // call to this.
    const auto drawn = [&] {
        lamp->visible = 1;
        const Drawn d = Measure([&] { lamp->lights->Draw(); });
        lamp->Draw(0);
        return d;
    };
    const auto glow = [&] { return lamp->material.Emissive; };

    lamp->Update();
    ASSERT_EQ(lamp->inWorld, 1) << "near the camera the post takes part in physics";
    Drawn lit = drawn();
    EXPECT_EQ(lit.sprites, 4);
    EXPECT_EQ(lit.patches, 49);
    // A quarter of the lamp's colour (255, 220, 160) at full night.
    EXPECT_NEAR(glow().r, 0.25f, 1e-4f);
    // 0.25 x 220 / 255 is 0.21569, and the blue follows in the same way from 160.
    EXPECT_NEAR(glow().g, 0.21569f, 1e-4f);
    EXPECT_NEAR(glow().b, 0.15686f, 1e-4f);

    // Bullet does not move a sleeping body, so it is woken before it gets its speed.
    lamp->body->activate(true);
    lamp->body->setLinearVelocity(btVector3(3, 0, 0));
    lamp->Update();
    ASSERT_EQ(lamp->knocked, 1);
    // The push is taken away again, so the darkness below has to come from the knocked state and
    // not from motion.
    lamp->body->setLinearVelocity(btVector3(0, 0, 0));
    for (int hit : {1, 0}) {
        SCOPED_TRACE(hit ? "while hit" : "left alone");
        lamp->hit = hit;
        const Drawn dark = drawn();
        EXPECT_EQ(dark.sprites, 0);
        EXPECT_EQ(dark.patches, 0) << "the ground under it is dark";
        EXPECT_EQ(glow().r + glow().g + glow().b, 0.0f);
    }

    // Switching off and on stands for the sector leaving and coming back; this is what gives the
    // lights their owner again.
    lamp->Enable(0);
    lamp->Enable(1);
    lamp->cameraDistance = 10.0f;
    lit = drawn();
    EXPECT_EQ(lit.sprites, 4);
    EXPECT_EQ(lit.patches, 49);
    EXPECT_NEAR(glow().r, 0.25f, 1e-4f);
}

TEST_F(EffectSectionDrawTest, BeamSlicesAndConeFromKnownInputs)
{
    AddShowcase();
    Mount();
    LookFrom({0, 5, 0}, {0, 5, 100});
    g_Landscape.cellSize = 4.0f;
    CSceneObject* showcase = Place("Showcase", 0, 30, 20);
    ASSERT_NE(showcase, nullptr);

    g_Render.BeginBatches();
    showcase->directLights->DrawBeams();
    ASSERT_EQ(g_Render.lightSpriteBatch.vertexCount, 2 * 40) << "ten slices for each of the two lamps";
    const LightVertex* v = Sprites();
    // The half widths grow slowly at first, by 0.04, 0.08 and 0.12, then by a steady 0.16 for each
    // slice.
    const float half[10] = {0.2f, 0.24f, 0.32f, 0.44f, 0.6f, 0.76f, 0.92f, 1.08f, 1.24f, 1.4f};
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(v[4 * i].position[0], half[i], 1e-5f);
        EXPECT_NEAR(v[4 * i + 3].position[1], -half[i], 1e-5f);
        // White lamps at full night: half strength, a tenth less each slice.
        const int level = static_cast<int>(std::lround(0.5f * (1.0f - 0.1f * i) * 255.0f));
        EXPECT_EQ(v[4 * i].diffuse, D3DCOLOR_ARGB(255, level, level, level));
    }
    // The lamps at (-1, 1, 35.2) and (1, 1, 35.2) shine along (0, -0.1, 1) over 8 m: the first slice a
    // fortieth of the way out, each later one i of its own, longer steps on; the last 3.719 m out.
    struct Slice {
        int lamp, slice;
        float x, y, z;
    } const slices[] = {
        {0, 0, -1, 0.98010f, 35.39901f}, {0, 1, -1, 0.97224f, 35.47762f}, {0, 5, -1, 0.86318f, 36.56818f},
        {0, 8, -1, 0.69990f, 38.20103f}, {0, 9, -1, 0.62995f, 38.90054f}, {1, 9, 1, 0.62995f, 38.90054f},
    };
    // For the first slice, a fortieth of 8 m is 0.2 m. The direction (0, -0.1, 1) is about 1.005
    // long, so z grows by 0.199 to 35.399 and y drops by 0.0199 to 0.9801.
    for (const Slice& c : slices) {
        SCOPED_TRACE(testing::Message() << "lamp " << c.lamp << ", slice " << c.slice);
        // All four corners carry the same centre; only their offsets differ.
        for (int corner = 0; corner < 4; ++corner) {
            const LightVertex& vertex = v[40 * c.lamp + 4 * c.slice + corner];
            EXPECT_NEAR(vertex.centre[0], c.x, 1e-4f);
            EXPECT_NEAR(vertex.centre[1], c.y, 1e-4f);
            EXPECT_NEAR(vertex.centre[2], c.z, 1e-4f);
        }
    }
    g_Render.EndBatches();

    // The cone: apex at the lamp, the far end a third of the cone's length wide each way at the ground.
    g_Render.BeginBatches();
    showcase->spots->Draw();
    ASSERT_EQ(g_Render.lightSpriteBatch.vertexCount, 3);
    v = Sprites();
    // The cone runs from 9 m down to the ground, so its length is 9 and its far end reaches 3 to
    // each side. It is a single triangle with the apex as its middle vertex.
    EXPECT_NEAR(v[0].position[0], 3.0f, 1e-3f);
    EXPECT_EQ(v[1].position[0], 0.0f);
    EXPECT_NEAR(v[2].position[0], -3.0f, 1e-3f);
    EXPECT_NEAR(v[1].centre[1], 9.0f, 1e-4f);
    EXPECT_NEAR(v[0].centre[1], 0.0f, 1e-4f);
    EXPECT_FLOAT_EQ(v[1].uv[0], 0.255f);
    EXPECT_FLOAT_EQ(v[1].uv[1], 0.999f);
    // Black in the file: the light map's colour (255, 200, 100); a building's upright cone turns about y.
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(v[c].diffuse, D3DCOLOR_ARGB(255, 255, 200, 100)) << c;
    EXPECT_EQ(v[0].axis[1], 1.0f);
    g_Render.EndBatches();
}

// The beams' view test looks at a sphere of one beam length around a point one beam length ahead of the
// object's centre: here its lamps and body stand 40 m ahead of its origin.
TEST_F(EffectSectionDrawTest, BeamsAreDrawnWhileTheSphereAheadOfTheCentreIsInView)
{
    datagen::MeshFile mesh;
    // The body spans z 38 to 42, which puts the centre near 40 while the object's origin stays at
    // 0.
    datagen::SetGroupPart(&mesh, 0, Box(-2, 0, 38, 2, 2, 42));
    mesh.points[1] = {{-1, 1, 42.2f}, {1, 1, 42.2f}};
    AddMesh("Lamps.msh", mesh);
    datagen::DescriptionFileWriter d;
    d.Head("lamps", "GCLASS_STATIC", "GTYPE_DECORS").Mesh("Lamps.msh").Texture("None.dds");
    d.DirectLights({{255, 255, 255}, {200, 0, 0}, {255, 128, 0}}, {0.5f, 0.3f, 0.2f}).End();
    d.Line("Mass:", "0").RawLine("// parts").Line("Parts:", "0").RawLine("// end");
    AddObject("Lamps.obj", d.Text());
    Mount();
    g_Landscape.cellSize = 4.0f;
    CSceneObject* lamps = Place("Lamps", 0, 0, 20);
    ASSERT_NE(lamps, nullptr);
    // The cases mean nothing unless the centre really lies this far from the origin, so that is
    // confirmed first.
    ASSERT_NEAR(lamps->centre[2], 40.0f, 0.5f);
    // With a beam of 8 m the sphere lies around z = 48. The first camera, at 30, looks towards it.
    // The second, at 20, looks the other way with the origin in view, so a test made around the
    // origin would give the wrong answer in both cases.
    struct Case {
        const char* what;
        D3DXVECTOR3 eye, at;
        int drawn;
    } const cases[] = {
        {"looking on past the lamps, the origin behind", {0, 2, 30}, {0, 2, 100}, 1},
        {"looking back at the origin, the lamps behind", {0, 2, 20}, {0, 2, -100}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LookFrom(c.eye, c.at);
        EXPECT_EQ(Measure([&] { lamps->directLights->DrawBeams(); }).sprites > 0, c.drawn == 1);
    }
}

TEST_F(EffectSectionDrawTest, FullBrakeDoublesTheBrakeLampsAndSaturatesTheirRed)
{
    AddShowcase();
    Mount();
    LookFrom({0, 5, 0}, {0, 5, 100});
    CVehicle car;
    // The qualified call runs the static object's load alone, so a vehicle object can take the
    // building's description.
    ASSERT_NE(car.CStaticObject::Load("Showcase.obj", 1, 1, 1), -1);
    // The codes are set after loading, which read a building's; they make the lights section treat
    // its owner as a vehicle.
    car.classCode = GCLASS_VEHICLE;
    car.typeCode = GTYPE_VEHICLE;
    D3DXMatrixTranslation(&car.world, 0, 0, 30);
    car.cameraDistance = 5; // near enough for sprites at their own size
    car.visible = 1;
    car.material.Diffuse.a = 1.0f;
    ASSERT_NE(car.directLights, nullptr);
    g_Sky.nightFactor = 0.5f; // dusk: the brake and other lamps at full colour, no night lamps or glare yet
    // Half brake changes nothing, while full brake doubles the half size to 0.6 and drives red
    // from 200 to its limit of 255. The last case follows full brake to show that the effect does
    // not stick.
    struct Case {
        float brake;
        float halfSize;
        int red;
    } const cases[] = {{0, 0.3f, 200}, {50, 0.3f, 200}, {100, 0.6f, 255}, {20, 0.3f, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.brake);
        car.brake = c.brake;
        g_Render.BeginBatches();
        car.directLights->Draw();
        // Two brake lamps, then the other lamps (list 3: the cone's two points).
        ASSERT_EQ(g_Render.lightSpriteBatch.vertexCount, 16);
        // The brake lamps are drawn first, so vertex 0 belongs to one of them. The 16 vertices are
        // two brake lamps and two other lamps at four each.
        const LightVertex* v = Sprites();
        EXPECT_NEAR(v[0].position[0], c.halfSize, 1e-5f);
        EXPECT_EQ((v[0].diffuse >> 16) & 0xFF, static_cast<std::uint32_t>(c.red));
        EXPECT_EQ(v[0].diffuse & 0xFFFF, 0u) << "green and blue stay as the file gives them";
        g_Render.EndBatches();
    }
    // The car is a local object that did not come from Create, so the test releases it itself.
    car.Release();
}

TEST_F(EffectSectionDrawTest, SectionsAskingForMoreThanTheMeshHoldsDrawNothing)
{
    CSceneObject *showcase = nullptr, *lamp = nullptr;
    ASSERT_NO_FATAL_FAILURE(StandShowcaseAndLamp(&showcase, &lamp));
    // Counts beyond what the record's tables hold, as a damaged record would have them.
    MeshRecord* lampMesh = lamp->mesh;
    MeshRecord* showcaseMesh = showcase->mesh;
    lampMesh->pointCount[1] = 5;
    showcaseMesh->pointCount[3] = 6;
    showcaseMesh->partCount[4] = 3;
    // The check has to run after the counts were changed, as it is what turns the affected
    // sections off.
    CheckSections(lamp);
    CheckSections(showcase);
    EXPECT_EQ(Measure([&] { lamp->lights->Draw(); }).sprites, 0);
    EXPECT_EQ(Measure([&] { showcase->spots->Draw(); }).sprites, 0);
    EXPECT_EQ(Measure([&] { showcase->chrome->Draw(); }).triangles, 0);
    EXPECT_GT(Measure([&] { showcase->glass->Draw(); }).triangles, 0) << "the sound sections still draw";
    // The true counts are put back before the fixture releases the mesh records, so the release
    // does not meet counts larger than the tables.
    lampMesh->pointCount[1] = 1;
    showcaseMesh->pointCount[3] = 2;
    showcaseMesh->partCount[4] = 1;
}

// The reflections walk: chrome and glass on show draw, and after the walk the lights switched on are the
// last object's, whether that object drew or not.
TEST_F(EffectSectionDrawTest, ReflectionsLeaveTheLastObjectsLightsOn)
{
    AddShowcase();
    AddLamp();
    Mount();
    LookFrom({0, 5, 0}, {0, 5, 100});
    ASSERT_EQ(g_LightManager.Init(), 1);
    const float colour[4] = {1, 1, 1, 1};
    // Only the address of this variable matters; it marks who the lights belong to.
    int owner = 0;
    const D3DXVECTOR3 atShowcase(0, 5, 30), atLamp(3, 5, 20);
    g_LightManager.AddPointLight(&atShowcase, colour, 4.0f, &owner);
    g_LightManager.AddPointLight(&atLamp, colour, 4.0f, &owner);
    // The light numbers are taken in the order the lights were added, to look up later which of
    // them is switched on.
    const int showcaseLight = g_LightManager.pointLights[0], lampLight = g_LightManager.pointLights[1];

    struct Case {
        const char* what;
        bool showcaseFirst, showcaseShown;
    };
    for (const Case& c : {Case{"shown, then the lamp", true, true}, Case{"hidden, then the lamp", true, false},
                          Case{"the lamp, then shown", false, true}, Case{"the lamp, then hidden", false, false}}) {
        SCOPED_TRACE(c.what);
        CSceneObject *showcase = nullptr, *lamp = nullptr;
        // The order of creation is the order of the walk, so it decides which object comes last.
        if (c.showcaseFirst) {
            showcase = Place("Showcase", 0, 30, 20);
            lamp = Place("Lamp", 3, 20, 15);
        } else {
            lamp = Place("Lamp", 3, 20, 15);
            showcase = Place("Showcase", 0, 30, 20);
        }
        ASSERT_NE(showcase, nullptr);
        ASSERT_NE(lamp, nullptr);
        // The two lights are over 10 m apart with a range of 4, so a search radius of 1 finds just
        // the object's own light.
        g_LightManager.GetNearbyLights(&atShowcase, 1.0f, &showcase->lightSet);
        g_LightManager.GetNearbyLights(&atLamp, 1.0f, &lamp->lightSet);
        ASSERT_EQ(showcase->lightSet.pointCount, 1);
        ASSERT_EQ(lamp->lightSet.pointCount, 1);
        showcase->visible = c.showcaseShown;

        const Drawn drawn = Measure([] { g_SceneObjectManager.DrawReflections(GTYPE_BUILDING | GTYPE_LAMPPOST); });
        // The lamp has neither chrome nor glass, so any triangles come from the showcase.
        EXPECT_EQ(drawn.triangles > 0, c.showcaseShown);
        const bool showcaseLast = !c.showcaseFirst;
        // The last object's light must be on and the other off even when the last object is the
        // lamp, which draws nothing in this walk, or the hidden showcase.
        EXPECT_EQ(g_LightManager.lights[showcaseLight].enabled, showcaseLast ? 1 : 0);
        EXPECT_EQ(g_LightManager.lights[lampLight].enabled, showcaseLast ? 0 : 1);
        // Each round builds its own order, so the objects of this one are removed first.
        g_SceneObjectManager.DeleteAll();
    }
    g_LightManager.Release();
}

// A hidden object's sections draw nothing but what has a view test of its own: the lamp's ground patch and
// the cones.
TEST_F(EffectSectionDrawTest, HiddenObjectsDrawOnlyTheirGroundPatchesAndCones)
{
    CSceneObject *showcase = nullptr, *lamp = nullptr;
    ASSERT_NO_FATAL_FAILURE(StandShowcaseAndLamp(&showcase, &lamp));
    // Measured alone, the cone's vertices give the exact number that must remain once the showcase
    // is hidden.
    const int cones = Measure([&] { showcase->spots->Draw(); }).sprites;
    ASSERT_GT(cones, 0);

    showcase->visible = 1;
    const Drawn shown = Measure([&] { showcase->DrawSections(); });
    EXPECT_GT(shown.triangles, 0) << "self-illumination and light maps";
    EXPECT_GT(shown.sprites, cones) << "the direct lights too";
    showcase->visible = 0;
    const Drawn hidden = Measure([&] { showcase->DrawSections(); });
    EXPECT_EQ(hidden.triangles, 0);
    // Equality, and not merely fewer, shows that the direct lights have gone and the cone is
    // whole.
    EXPECT_EQ(hidden.sprites, cones);

    lamp->visible = 1;
    const Drawn lit = Measure([&] { lamp->DrawSections(); });
    EXPECT_GT(lit.sprites, 0);
    EXPECT_GT(lit.patches, 0);
    lamp->visible = 0;
    const Drawn dark = Measure([&] { lamp->DrawSections(); });
    EXPECT_EQ(dark.sprites, 0);
    EXPECT_EQ(dark.patches, lit.patches) << "the patch on the ground is in view though the post is not";
}

// The shadow section casts within the shadow map's reach of its focus, counted from the object's bounds.
TEST_F(EffectSectionDrawTest, ShadowCastersReachAHundredMetresFromTheFocus)
{
    AddShowcase();
    Mount();
    LookFrom({0, 5, 0}, {0, 5, 100});
    CSceneObject* showcase = Place("Showcase", 0, 30, 20);
    ASSERT_NE(showcase, nullptr);
    // The reach is counted from the object's edge, so the radius is added to the distances below.
    // Cases at 99 and 101 beyond it pin the limit of 100 to within a metre either way.
    const float radius = showcase->boundRadius;
    struct Case {
        const char* what;
        float focusZ;
        int enabled;
        bool casts;
    } const cases[] = {
        {"at the focus", 30.0f, 1, true},
        {"just inside the reach", 30.0f + 99.0f + radius, 1, true},
        {"just beyond the reach", 30.0f + 101.0f + radius, 1, false},
        {"disabled", 30.0f, 0, false},
    };
    // The flag stays set for all the cases; TearDown clears it.
    g_ShadowPass = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_Game.shadowFocus[0] = 0, g_Game.shadowFocus[1] = 0, g_Game.shadowFocus[2] = c.focusZ;
        // A disabled object casts nothing even when it stands right at the focus.
        showcase->enabled = c.enabled;
        EXPECT_EQ(Measure([&] { showcase->DrawShadowCaster(); }).triangles > 0, c.casts);
    }
    showcase->enabled = 1;
}

} // namespace
