// The scene passes on the null device: which component draws in which pass, with which camera and target,
// for each quality setting; the cube faces; the shadow camera; the shadow texture matrix.

#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/FileManager.h"
#include "engine/PassFlags.h"
#include "game/Game.h"
#include "platform/Backend.h"
#include "platform/d3d9/null/NullD3D9.h"
#include "tests/RendererSupport.h"
#include "tests/TestSupport.h"
#include "world/Sky.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// One component draw as the recorder saw it.
struct Draw {
    // For hooks that take a mask the name carries it in hex, so a draw of objects with mask 0x180
    // is recorded as "Objects 180".
    std::string what;
    char pass;      // by the current camera: M main, W water, C cube, S shadow
    char flag;      // by the pass flags, the same letters
    int camera;     // index into the game's cameras, -1 for none
    // Stays 0 when the renderer has no device or no target is bound.
    UINT target;    // width of render target 0
    DWORD factor;   // the device's texture factor
    int distance;   // g_Distance
};

// Stands in for the game's drawing hooks, so that CGame's own pass code runs while each Draw hook
// merely notes the state it was called in. The height and count hooks return fixed values, and the
// expected numbers in the tests are worked out from them.
class RecordingGame : public CGame {
public:
    // In call order across the passes. Nothing in this class empties it; Frame() clears it before
    // it renders.
    std::vector<Draw> draws;
    // Reported by ClosedWaterCount(). Two is the smallest value in these tests that gives the full
    // reflection.
    int closedWater = 2;
    bool hasCar = false;
    D3DXVECTOR3 car{0.0f, 0.0f, 0.0f};

    // Picks one pass out of the mixed recording, by camera letter, and keeps the call order, so a
    // pass can be compared with its expected list as a whole.
    std::vector<std::string> Sequence(char pass) const
    {
        std::vector<std::string> out;
        for (const Draw& d : draws)
            if (d.pass == pass)
                out.push_back(d.what);
        return out;
    }
    // Returns the first match, or null. The pointer goes into draws, so the next Note() or Frame()
    // may invalidate it.
    const Draw* Find(const std::string& what, char pass) const
    {
        for (const Draw& d : draws)
            if (d.what == what && d.pass == pass)
                return &d;
        return nullptr;
    }

protected:
    // Works out the pass twice, from the flags and from the current camera, and stores both, so
    // that a test can catch the two disagreeing. The target and the texture factor are read from
    // the device at the moment of the draw.
    void Note(const std::string& what)
    {
        // At most one flag may be up. With two set, the letter chosen below would depend merely on
        // the order of the tests.
        const int flags = (g_WaterPass ? 1 : 0) + (g_CubeMapPass ? 1 : 0) + (g_ShadowPass ? 1 : 0);
        EXPECT_LE(flags, 1) << what << ": more than one pass flag is set";
        // The initialisers follow the field order of Draw. The pass stays '?' and the camera -1 if
        // the current camera is none of the four, which makes such a draw drop out of the per-pass
        // sequences.
        Draw d{what, '?', g_WaterPass ? 'W' : g_CubeMapPass ? 'C' : g_ShadowPass ? 'S' : 'M', -1, 0, 0, g_Distance};
        for (int c = 0; c < 4; ++c)
            if (currentCamera == &cameras[c]) {
                d.camera = c;
                // The string is indexed by camera number, so its letters must stay in the order of
                // the game's cameras.
                d.pass = "MWCS"[c];
            }
        // GetRenderTarget adds a reference to the surface, so it is released once its width is
        // read; otherwise every recorded draw would leave one behind.
        IDirect3DSurface9* target = nullptr;
        if (g_Render.device && SUCCEEDED(g_Render.device->GetRenderTarget(0, &target)) && target) {
            D3DSURFACE_DESC desc{};
            target->GetDesc(&desc);
            d.target = desc.Width;
            target->Release();
        }
        if (g_Render.device)
            d.factor = GetNullDeviceState(g_Render.device)->renderStates[D3DRS_TEXTUREFACTOR];
        draws.push_back(d);
    }
    // Three upper-case hex digits with leading zeros: 0x600 becomes "600". The expected lists
    // below depend on this exact form.
    static std::string Masked(const char* what, int mask)
    {
        char text[64];
        std::snprintf(text, sizeof text, "%s %03X", what, mask);
        return text;
    }

    void DrawSky() override { Note("Sky"); }
    void DrawSunGlare() override { Note("SunGlare"); }
    void DrawLandscape() override { Note("Landscape"); }
    void DrawLandscapeShadows() override { Note("LandscapeShadows"); }
    void DrawLandscapeShadowMap() override { Note("LandscapeShadowMap"); }
    void DrawWater() override { Note("Water"); }
    int ClosedWaterCount() override { return closedWater; }
    // The water level in these tests follows from this height: 100 x 0.08 = 8.
    float MaxTerrainHeight() override { return 100.0f; }
    // Flat ground at height 10 everywhere, which puts the shadow focus at 10 + 2 = 12.
    float ExactAltitude(float, float) override { return 10.0f; }
    void DrawObjects(int mask) override { Note(Masked("Objects", mask)); }
    void DrawReflections(int mask) override { Note(Masked("Reflections", mask)); }
    void DrawSections(int mask) override { Note(Masked("Sections", mask)); }
    void DrawObjectShadowCasters(int mask) override { Note(Masked("ObjectCasters", mask)); }
    void DrawBlood() override { Note("Blood"); }
    void DrawSkidMarks() override { Note("SkidMarks"); }
    void DrawWaterCircles() override { Note("WaterCircles"); }
    void DrawStones() override { Note("Stones"); }
    void DrawTrees() override { Note("Trees"); }
    void DrawGrass() override { Note("Grass"); }
    void DrawFoliage() override { Note("Foliage"); }
    void DrawFoliageShadowMap() override { Note("FoliageCasters"); }
    void DrawVehicleBodies() override { Note("VehicleBodies"); }
    void DrawVehicleGlass() override { Note("VehicleGlass"); }
    void DrawVehicleLights() override { Note("VehicleLights"); }
    void DrawVehicleShadowCasters() override { Note("VehicleCasters"); }
    void DrawHumans() override { Note("Humans"); }
    void DrawHumanShadowCasters() override { Note("HumanCasters"); }
    void EnableSpotLight() override { Note("SpotOn"); }
    void DisableSpotLight() override { Note("SpotOff"); }
    void DrawParticles() override { Note("Particles"); }
    void BeginBatches() override { Note("BeginBatches"); }
    void EndBatches() override { Note("EndBatches"); }
    void DrawGroundLights() override { Note("GroundLights"); }
    void DrawLightSprites() override { Note("LightSprites"); }
    void DrawGlow() override { Note("Glow"); }
    void DrawMotionBlur() override { Note("MotionBlur"); }
    // Leaves out untouched when there is no car, so the caller has to go by the return value.
    bool PlayerCarPosition(D3DXVECTOR3* out) override
    {
        if (hasCar)
            *out = car;
        return hasCar;
    }
};

// The spotlight is on just for the two 600 sets, between SpotOn and SpotOff. The sections are
// drawn once with 0x780, which is 0x180 and 0x600 together, after the light is off again. Ground
// lights and light sprites come after EndBatches.
const std::vector<std::string> kMainPass = {
    "BeginBatches", "Sky", "Objects 180", "Reflections 180", "Landscape", "Blood", "SkidMarks",
    "LandscapeShadows", "Stones", "Trees", "VehicleBodies", "VehicleGlass", "Humans", "SpotOn", "Objects 600",
    "Reflections 600", "SpotOff", "Grass", "Foliage", "Sections 780", "VehicleLights", "SunGlare", "Water",
    "WaterCircles", "EndBatches", "GroundLights", "LightSprites", "Particles", "Glow", "MotionBlur"};
// The landscape comes before the objects here, unlike in the main pass. The clip plane can differ
// between the two groups, so their order matters.
const std::vector<std::string> kFullReflection = {
    "BeginBatches", "Sky",      "Landscape", "Objects 180", "Reflections 180", "Sections 180",
    "Foliage",      "SunGlare", "EndBatches", "LightSprites"};
// The full list without landscape, objects, sections and foliage; the batches are still opened and
// closed around the sky.
const std::vector<std::string> kSkyOnlyReflection = {"BeginBatches", "Sky", "SunGlare", "EndBatches",
                                                     "LightSprites"};
// Mask 0x580 is the near 0x180 set with just the 0x400 bit of 0x600 added. There is no sun glare
// in this pass, but the ground lights are drawn.
const std::vector<std::string> kCubePass = {"BeginBatches", "Sky",          "Landscape",    "Objects 580",
                                            "Reflections 580", "Sections 580", "Foliage",   "EndBatches",
                                            "GroundLights", "LightSprites"};

// Gives each test a fresh null device with the passes switched on and cameras initialised. A test
// that changes a setting which decides the render targets must call StartRenderer() again before
// it draws.
class RenderScene : public ::testing::Test {
protected:
    // The settings are put in place before StartRenderer(), because the targets are created from
    // them.
    void SetUp() override
    {
        ResetNullD3D9();
        SetAllRenderPassesOn();
        // The baseline for the distance checks: the cube pass must lower it to 100 and put 400
        // back.
        g_Distance = 400;
        g_EditorMode = 0;
        MountShippedTechniques();
        StartRenderer();
        g_Sky.lightDirection = D3DXVECTOR3(0.3f, 0.8f, 0.2f);
        g_Sky.lightIntensity = 1.0f;
    }
    // These are globals that outlive the fixture, so they are put back here for the next test in
    // the same process.
    void TearDown() override
    {
        g_Render.FreeD3DRender();
        g_Files.Shutdown();
        g_FileManager = 1;
    }
    // The renderer with the targets of the current settings.
    void StartRenderer()
    {
        // Frees the previous device first, which lets a test call this again halfway through. A
        // failed ASSERT here leaves this function alone; the calling test goes on.
        g_Render.FreeD3DRender();
        g_Render.InitMembers();
        ASSERT_EQ(g_Render.CreateD3D(1), 0);
        ASSERT_EQ(g_Render.CreateDevice(nullptr, 1), 0);
        game.InitCameras();
    }
    void Frame()
    {
        // Without this the draws of earlier frames would be counted into the sequences of the new
        // one.
        game.draws.clear();
        game.RenderScene();
    }

    // Declared before game, so the null backend is chosen before the game object is built and is
    // still in place when that object is destroyed.
    ScopedVideoBackend video{VideoBackend::Null};
    ScopedTempDir dir;
    RecordingGame game;
};

TEST_F(RenderScene, EveryPassOnDrawsEachComponentInItsPassAndOrder)
{
    // A pass without its target is skipped, so the targets are checked first; a missing one is
    // then reported as such and not as an empty sequence.
    ASSERT_NE(g_Render.reflectionTarget, nullptr);
    ASSERT_NE(g_Render.cubeTarget, nullptr);
    ASSERT_NE(g_Render.shadowTargets[0], nullptr);
    Frame();
    EXPECT_EQ(game.Sequence('W'), kFullReflection);
    EXPECT_EQ(game.Sequence('C'), kCubePass);
    EXPECT_EQ(game.Sequence('S'), (std::vector<std::string>{"LandscapeShadowMap", "ObjectCasters 100",
                                                             "ObjectCasters 600", "FoliageCasters",
                                                             "VehicleCasters", "HumanCasters"}));
    EXPECT_EQ(game.Sequence('M'), kMainPass);

    // The passes run water, cube, shadow, then main; each in its camera and target.
    std::string order;
    // Runs of equal letters are folded into one. A pass that was left and entered again would show
    // up as a repeated letter, such as "WCWSM".
    for (const Draw& d : game.draws)
        if (order.empty() || order.back() != d.pass)
            order += d.pass;
    EXPECT_EQ(order, "WCSM");
    // The targets have different widths here, so the width is enough to tell which one was bound.
    const struct {
        char pass;
        int camera;
        UINT target;
    } where[] = {{'W', CGame::kWaterCamera, 512}, {'C', CGame::kCubeCamera, 256},
                 {'S', CGame::kShadowCamera, 1024}, {'M', CGame::kMainCamera, g_Render.presentParams.BackBufferWidth}};
    for (const auto& w : where)
        for (const Draw& d : game.draws) {
            if (d.pass == w.pass) {
                EXPECT_EQ(d.target, w.target) << d.what << " in pass " << w.pass;
            }
        }
    // The flag is up for every draw of its pass; the reflection's batches open just before it goes up.
    for (size_t i = 0; i < game.draws.size(); ++i) {
        const Draw& d = game.draws[i];
        // For this one draw the water camera is already current while the flag is still down,
        // hence the expected 'M'.
        const bool beforeFlag = d.pass == 'W' && d.what == "BeginBatches";
        EXPECT_EQ(d.flag, beforeFlag ? 'M' : d.pass) << d.what << " in pass " << d.pass;
    }
    for (const Draw& d : game.draws)
        EXPECT_EQ(d.distance, d.pass == 'C' ? 100 : 400) << d.what << " in pass " << d.pass;
    EXPECT_EQ(g_Distance, 400);
}

TEST_F(RenderScene, TheReflectionHoldsOnlyTheSkyWithoutWaterSettingOrEnoughNearWater)
{
    // The full reflection needs both a nonzero water setting and at least two closed waters: {0,
    // 5} fails the first condition, {2, 1} the second.
    const struct {
        int water;
        int closed;
        const std::vector<std::string>* expected;
    } cases[] = {{2, 2, &kFullReflection}, {1, 2, &kFullReflection}, {0, 5, &kSkyOnlyReflection},
                 {2, 1, &kSkyOnlyReflection}, {1, 0, &kSkyOnlyReflection}};
    for (const auto& c : cases) {
        g_Water = c.water;
        game.closedWater = c.closed;
        Frame();
        EXPECT_EQ(game.Sequence('W'), *c.expected) << "Water " << c.water << ", closed water " << c.closed;
    }
}

TEST_F(RenderScene, ClipPlaneFollowsTheWaterSetting)
{
    // The water level is 8. Setting 2 clips terrain and objects there; setting 1 clips the terrain
    // one unit higher, at 9, and the objects one unit lower, at 7.
    const struct {
        int water;
        float landscape, objects; // plane heights for the terrain and for the objects
    } cases[] = {{2, 8.0f, 8.0f}, {1, 9.0f, 7.0f}};
    for (const auto& c : cases) {
        g_Water = c.water;
        // Samples the device from inside the draw hooks, because the plane is changed during the
        // pass and switched off at its end. These overrides replace the recording ones, so the two
        // draws do not appear in draws.
        struct ClipGame : RecordingGame {
            std::vector<float> heights;
            std::vector<DWORD> enabled;
            void Sample()
            {
                const DeviceState* s = GetNullDeviceState(g_Render.device);
                // A horizontal plane satisfies b*y + d = 0, so its height is -d/b. For (0, 1, 0,
                // -8) that is 8, and the mirrored form (0, -1, 0, 8) gives 8 as well, so the check
                // does not depend on which side is kept.
                heights.push_back(-s->clipPlanes[0][3] / s->clipPlanes[0][1]);
                enabled.push_back(s->renderStates[D3DRS_CLIPPLANEENABLE]);
            }
            void DrawLandscape() override
            {
                if (g_WaterPass)
                    Sample();
            }
            void DrawFoliage() override
            {
                if (g_WaterPass)
                    Sample();
            }
        } clip;
        // This is a game object of its own with its own cameras; the device and the settings are
        // the shared globals.
        clip.InitCameras();
        clip.RenderWaterReflection();
        // The landscape is sampled first and the foliage second, so index 0 is the terrain plane
        // and index 1 the objects' plane.
        ASSERT_EQ(clip.heights.size(), 2u);
        EXPECT_FLOAT_EQ(clip.heights[0], c.landscape) << "Water " << c.water;
        EXPECT_FLOAT_EQ(clip.heights[1], c.objects) << "Water " << c.water;
        EXPECT_EQ(clip.enabled[0], D3DCLIPPLANE0);
        // Clipping must be off after the pass, or the plane would cut into whatever is drawn next.
        EXPECT_EQ(GetNullDeviceState(g_Render.device)->renderStates[D3DRS_CLIPPLANEENABLE], 0u);
    }
}

TEST_F(RenderScene, ShadowCasterSetsGrowWithTheShadowSetting)
{
    // Each step keeps the casters of the one before: setting 2 adds the 100 objects, setting 3 the
    // 600 objects and the humans.
    const struct {
        int shadows;
        std::vector<std::string> casters;
    } cases[] = {
        {0, {}},
        {1, {"LandscapeShadowMap", "FoliageCasters", "VehicleCasters"}},
        {2, {"LandscapeShadowMap", "ObjectCasters 100", "FoliageCasters", "VehicleCasters"}},
        {3,
         {"LandscapeShadowMap", "ObjectCasters 100", "ObjectCasters 600", "FoliageCasters", "VehicleCasters",
          "HumanCasters"}},
    };
    for (const auto& c : cases) {
        g_Shadows = c.shadows;
        // The shadow targets belong to the setting, so the renderer is rebuilt for each case.
        StartRenderer();
        Frame();
        EXPECT_EQ(game.Sequence('S'), c.casters) << "Shadows " << c.shadows;
    }
    // Each caster set in its own grey.
    const struct {
        const char* what;
        DWORD factor;
    } greys[] = {{"LandscapeShadowMap", 0xFF000000}, {"ObjectCasters 100", 0xFF9F9F9F},
                 {"ObjectCasters 600", 0xFFDFDFDF}, {"FoliageCasters", 0xFFBFBFBF},
                 {"VehicleCasters", 0xFFFFFFFF},     {"HumanCasters", 0xFFDFDFDF}};
    // Reads the recording left by the last case, setting 3, the one in which all six caster sets
    // are drawn. That case has to stay last.
    for (const auto& g : greys) {
        const Draw* d = game.Find(g.what, 'S');
        ASSERT_NE(d, nullptr) << g.what;
        EXPECT_EQ(d->factor, g.factor) << g.what;
    }
}

TEST_F(RenderScene, ShadowCastersDrawFlatIntoTheFirstShadowTargetWithTheSmoothingConstants)
{
    // Takes one sample in a static caster hook and one in a moving caster hook, which lie on
    // either side of the smoothing step.
    struct ShadowGame : RecordingGame {
        struct Seen {
            IDirect3DSurface9* target;
            float vs[4][4];
            float ps[4];
            DWORD colorOp, colorArg;
        };
        std::vector<Seen> seen;
        void Sample()
        {
            const DeviceState* st = GetNullDeviceState(g_Render.device);
            Seen s{};
            g_Render.device->GetRenderTarget(0, &s.target);
            // The reference is given back at once; the pointer is kept merely to compare
            // identities.
            s.target->Release();
            // Vertex constants c32 to c35 hold the four sample offsets, pixel constant c0 the
            // weight.
            std::memcpy(s.vs, st->vsConstantsF[32], sizeof s.vs);
            std::memcpy(s.ps, st->psConstantsF[0], sizeof s.ps);
            s.colorOp = st->textureStages[0][D3DTSS_COLOROP];
            s.colorArg = st->textureStages[0][D3DTSS_COLORARG1];
            seen.push_back(s);
        }
        void DrawLandscapeShadowMap() override { Sample(); }
        void DrawVehicleShadowCasters() override { Sample(); }
    } shadow;
    shadow.InitCameras();
    // Half intensity instead of the fixture's 1 shows that the weight really scales with the
    // light: 0.5 x 0.7 x 0.3 = 0.105.
    g_Sky.lightIntensity = 0.5f;
    shadow.RenderShadowMap();
    ASSERT_EQ(shadow.seen.size(), 2u);
    IDirect3DSurface9* first = nullptr;
    g_Render.shadowTargets[0]->GetSurfaceLevel(0, &first);
    first->Release();
    const float k = 0.5f * 0.7f * 0.3f;
    for (size_t i = 0; i < shadow.seen.size(); ++i) {
        const auto& s = shadow.seen[i];
        EXPECT_EQ(s.target, first) << (i ? "moving" : "static") << " casters draw into shadow target 0";
        // SELECTARG1 with the texture factor as its argument passes that colour through unchanged,
        // so neither texture nor lighting affects the grey.
        EXPECT_EQ(s.colorOp, static_cast<DWORD>(D3DTOP_SELECTARG1));
        EXPECT_EQ(s.colorArg, D3DTA_TFACTOR) << "flat texture-factor colour";
    }
    // The static casters see the pass's own offsets and weight; the moving ones come after a smoothing.
    const float offsets[4][4] = {{0, -0.001f, 0, 0}, {-0.001f, 0, 0, 0}, {0.001f, 0, 0, 0}, {0, 0.001f, 0, 0}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(shadow.seen[0].vs[r][c], offsets[r][c]) << "c" << 32 + r;
    const float weight[4] = {k, k, k, 0.0f};
    for (int c = 0; c < 4; ++c) {
        EXPECT_FLOAT_EQ(shadow.seen[0].ps[c], weight[c]);
        EXPECT_FLOAT_EQ(shadow.seen[1].ps[c], weight[c]) << "the smoothing weighs by the same k";
    }
}

TEST_F(RenderScene, ReflectOffLeavesTheCubeAloneAndFacesCycleWhenOn)
{
    g_Reflect = 0;
    StartRenderer();
    // Several frames, so that a face counter which advanced with reflections off would be seen.
    for (int frame = 0; frame < 3; ++frame)
        Frame();
    EXPECT_TRUE(game.Sequence('C').empty());
    EXPECT_EQ(game.cubeFace, 0);

    g_Reflect = 1;
    StartRenderer();
    game.hasCar = true;
    game.car = D3DXVECTOR3(10.0f, 2.0f, -30.0f);
    const D3DXVECTOR3 forward[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    // Eight frames go past the end of the six faces: frames 6 and 7 must show faces 0 and 1 again.
    for (int frame = 0; frame < 8; ++frame) {
        const int face = frame % 6;
        // Checked before the frame, because rendering uses the current face and then moves on to
        // the next.
        EXPECT_EQ(game.cubeFace, face);
        Frame();
        const CWorldCamera& cube = game.cameras[CGame::kCubeCamera];
        EXPECT_FLOAT_EQ(cube.eye.x, 10.0f);
        EXPECT_FLOAT_EQ(cube.eye.z, -30.0f);
        // Compared without normalising, so the look-at point has to lie exactly one unit from the
        // eye.
        const D3DXVECTOR3 look = cube.at - cube.eye;
        EXPECT_NEAR(look.x, forward[face].x, 1e-5f) << "face " << face;
        EXPECT_NEAR(look.y, forward[face].y, 1e-5f) << "face " << face;
        EXPECT_NEAR(look.z, forward[face].z, 1e-5f) << "face " << face;
        D3DXMATRIX expected;
        g_Render.GetCubeFaceView(&expected, face);
        // Just the rotation part is compared; the fourth row depends on where the eye stands.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(cube.view.m[i][j], expected.m[i][j], 1e-5f) << "face " << face;
    }

    // Without a player car the cube stands at the camera.
    game.hasCar = false;
    Frame();
    EXPECT_EQ(game.cameras[CGame::kCubeCamera].eye, game.cameras[CGame::kMainCamera].eye);
}

TEST_F(RenderScene, AfterThePassesTheMainCameraTargetAndScreenAreBack)
{
    const float screenWidth = g_Render.screenWidth, screenHeight = g_Render.screenHeight;
    // Values other than 1, so that a pass which reset the scale instead of restoring it would
    // fail.
    g_Render.scaleX = 1.25f;
    g_Render.scaleY = 0.75f;
    IDirect3DSurface9* back = nullptr;
    // This reference is held across the three passes and released after the comparison.
    g_Render.device->GetRenderTarget(0, &back);
    game.RenderWaterReflection();
    game.RenderCubeMap();
    game.RenderShadowMap();
    const DeviceState* s = GetNullDeviceState(g_Render.device);
    EXPECT_EQ(game.currentCamera, &game.cameras[CGame::kMainCamera]);
    // A bitwise comparison: the device must hold the very matrix of the main camera, not one that
    // is nearly equal.
    EXPECT_EQ(std::memcmp(&s->view, &game.cameras[CGame::kMainCamera].view, sizeof(D3DMATRIX)), 0);
    const UINT width = g_Render.presentParams.BackBufferWidth, height = g_Render.presentParams.BackBufferHeight;
    EXPECT_EQ(s->viewport.Width, width);
    EXPECT_EQ(s->viewport.Height, height);
    IDirect3DSurface9* now = nullptr;
    g_Render.device->GetRenderTarget(0, &now);
    EXPECT_EQ(now, back);
    now->Release();
    back->Release();
    EXPECT_EQ(g_Render.screenWidth, screenWidth);
    EXPECT_EQ(g_Render.screenHeight, screenHeight);
    EXPECT_EQ(g_Render.scaleX, 1.25f);
    EXPECT_EQ(g_Render.scaleY, 0.75f);
    // The sampler state stores the bias as the bits of a float, and 0.0f has the bit pattern 0.
    EXPECT_EQ(s->samplers[0][D3DSAMP_MIPMAPLODBIAS], 0u);
    EXPECT_EQ(s->samplers[1][D3DSAMP_MIPMAPLODBIAS], 0u);
    EXPECT_EQ(s->renderStates[D3DRS_CULLMODE], static_cast<DWORD>(D3DCULL_CW));
    EXPECT_EQ(s->textureStages[0][D3DTSS_COLOROP], static_cast<DWORD>(D3DTOP_MODULATE));
    EXPECT_EQ(g_WaterPass + g_CubeMapPass + g_ShadowPass, 0);
}

TEST_F(RenderScene, MissingTargetsSkipTheirPassesSilently)
{
    // The settings stay on and just the targets go, so it is the missing target that makes the
    // passes skip.
    g_Render.ReleaseRenderTargets();
    Frame();
    EXPECT_EQ(game.Sequence('M'), kMainPass);
    EXPECT_TRUE(game.Sequence('W').empty());
    EXPECT_TRUE(game.Sequence('C').empty());
    EXPECT_TRUE(game.Sequence('S').empty());
    EXPECT_EQ(game.currentCamera, &game.cameras[CGame::kMainCamera]);
}

TEST_F(RenderScene, WaterCameraIsTheMainCameraMirroredAtTheWaterLevel)
{
    CWorldCamera& main = game.cameras[CGame::kMainCamera];
    main.SetEyeAtUp(D3DXVECTOR3(5.0f, 20.0f, 3.0f), D3DXVECTOR3(6.0f, 15.0f, 9.0f), D3DXVECTOR3(0.0f, 1.0f, 0.0f));
    main.ApplyView();
    game.RenderWaterReflection();
    const CWorldCamera& water = game.cameras[CGame::kWaterCamera];
    // Mirroring at level 8 turns y into 16 - y: the eye goes from 20 to -4, and the look-at point
    // from 15 to 1.
    EXPECT_FLOAT_EQ(water.eye.y, 2.0f * 8.0f - 20.0f); // level 100 x 0.08
    EXPECT_FLOAT_EQ(water.at.y, 16.0f - 15.0f);
    EXPECT_FLOAT_EQ(water.up.y, -1.0f);
    // A point above the water seen by the water camera lands where its mirror image lands for the main one.
    const D3DXVECTOR3 p(7.0f, 12.0f, 20.0f), mirrored(7.0f, 4.0f, 20.0f);
    D3DXVECTOR3 a, b;
    // The mirrored point has height 2 x 8 - 12 = 4, with x and z unchanged.
    D3DXVec3TransformCoord(&a, &p, &water.view);
    D3DXVec3TransformCoord(&b, &mirrored, &main.view);
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
    // With equal camera-space positions, an equal projection gives equal screen positions too.
    EXPECT_EQ(std::memcmp(&water.projection, &main.projection, sizeof(D3DXMATRIX)), 0);
}

TEST_F(RenderScene, ShadowCameraLooksAtTheFocusFromTheLightEvenStraightDown)
{
    // The second light is parallel to the y axis and the third almost so. With y as the up vector
    // the cross product for the camera's side axis would be zero or tiny there, so these cases
    // need another up vector or similar care.
    for (const D3DXVECTOR3 light : {D3DXVECTOR3(0.3f, 0.8f, 0.2f), D3DXVECTOR3(0.0f, 1.0f, 0.0f),
                                    D3DXVECTOR3(1e-4f, 1.0f, 0.0f)}) {
        g_Sky.lightDirection = light;
        game.RenderShadowMap();
        const CWorldCamera& shadow = game.cameras[CGame::kShadowCamera];
        // Main camera looks along +z from (225, 20, -740): focus 40 ahead, on the ground + 2.
        EXPECT_FLOAT_EQ(game.shadowFocus[0], 225.0f);
        EXPECT_FLOAT_EQ(game.shadowFocus[1], 12.0f);
        EXPECT_FLOAT_EQ(game.shadowFocus[2], -700.0f);
        // Catches the NaN or infinity that normalising a zero-length axis would bring into the
        // view matrix.
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                ASSERT_TRUE(std::isfinite(shadow.view.m[i][j])) << "light y " << light.y;
        D3DXVECTOR3 focusInView;
        const D3DXVECTOR3 focus(game.shadowFocus[0], game.shadowFocus[1], game.shadowFocus[2]);
        D3DXVec3TransformCoord(&focusInView, &focus, &shadow.view);
        // The focus lies on the view axis, 500 units in front of the shadow camera.
        EXPECT_NEAR(focusInView.x, 0.0f, 1e-3f);
        EXPECT_NEAR(focusInView.y, 0.0f, 1e-3f);
        EXPECT_NEAR(focusInView.z, 500.0f, 1e-2f);
    }
}

TEST_F(RenderScene, ShadowTextureMatrixTakesCameraSpaceToShadowTexels)
{
    // A fixed seed gives the same trials on every run, so a failing trial number can be repeated.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> any(-1.0f, 1.0f);
    game.RenderShadowMap(); // a shadow camera of a real frame
    for (int trial = 0; trial < 20; ++trial) {
        D3DXMATRIX world, view;
        float det = 0.0f;
        // Draws again until the combined matrix is clearly invertible, since near-singular ones
        // magnify rounding errors past the tolerances below. The first three rows lie within 1,
        // the translation row within 50.
        do {
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 3; ++j) {
                    world.m[i][j] = any(random) * (i == 3 ? 50.0f : 1.0f);
                    view.m[i][j] = any(random) * (i == 3 ? 50.0f : 1.0f);
                }
            // The last column is fixed at 0, 0, 0, 1, which keeps both matrices affine.
            world._14 = world._24 = world._34 = view._14 = view._24 = view._34 = 0.0f;
            world._44 = view._44 = 1.0f;
            D3DXMATRIX wv = world * view, inv;
            // D3DXMatrixInverse returns null for a singular matrix; the determinant then counts as
            // 0 and the loop repeats.
            det = D3DXMatrixInverse(&inv, &det, &wv) ? det : 0.0f;
        } while (std::fabs(det) < 0.05f);
        // RenderShadowMap() has made the main camera current again, so the random view goes there
        // and the shadow camera stays as rendered.
        game.currentCamera->view = view;

        D3DXMATRIX out;
        game.GetShadowTextureMatrix(&out, &world);
        const D3DXVECTOR3 local(any(random) * 5.0f, any(random) * 5.0f, any(random) * 5.0f);
        D3DXVECTOR3 worldPoint, cameraPoint;
        D3DXVec3TransformCoord(&worldPoint, &local, &world);
        D3DXVec3TransformCoord(&cameraPoint, &worldPoint, &view);
        D3DXVECTOR4 got;
        // The four-component form keeps w, which is divided out in the comparisons below.
        D3DXVec3Transform(&got, &cameraPoint, &out);

        // The world point through the shadow camera, then clip space to texture space (v down).
        const CWorldCamera& shadow = game.cameras[CGame::kShadowCamera];
        D3DXVECTOR4 clip;
        const D3DXMATRIX lightViewProj = shadow.view * shadow.projection;
        D3DXVec3Transform(&clip, &worldPoint, &lightViewProj);
        // Maps -1..1 to 0..1 with v turned over: x/w = 0.5 gives u = 0.75, and y/w = 0.5 gives v =
        // 0.25.
        const float u = clip.x / clip.w * 0.5f + 0.5f, v = -clip.y / clip.w * 0.5f + 0.5f;
        EXPECT_NEAR(got.x / got.w, u, 2e-3f) << "trial " << trial;
        EXPECT_NEAR(got.y / got.w, v, 2e-3f) << "trial " << trial;
        // Depth is compared as it is, without the halving and shift that u and v get.
        EXPECT_NEAR(got.z / got.w, clip.z / clip.w, 2e-3f) << "trial " << trial;
    }
}

} // namespace
