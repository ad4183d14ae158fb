// The scene passes on the GL device with the real renderer and landscape: the water shows the sky mirrored,
// a building's shadow darkens the ground beside it, and the cube map's faces are the right way round. The
// pictures are left in <build>/screenshots.

#include "engine/App.h"
#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/FileManager.h"
#include "engine/PassFlags.h"
#include "game/Game.h"
#include "platform/d3d9/D3D9.h"
#include "tests/TestSupport.h"
#include "tests/gl/GlTestSupport.h"
#include "world/Landscape.h"
#include "world/LandscapeSector.h"
#include "world/Sky.h"
#include "world/StaticObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Renders small made-up scenes through the real passes and judges the pixels read back. SceneGame
// swaps the sky, ground and shadow casters for flat-coloured quads sent through DrawColored, while
// the water and the landscape's shadows still run the base class code. The fixture starts the
// renderer, builds a small landscape, aims the camera, runs a frame and compares averaged blocks
// of pixels. The renderer, landscape, sky and game root are globals shared by the tests, so a
// scene is set up in order: landscape and flags, then camera, then screen positions and frames.
struct ColorVertex {
    float x, y, z;
    D3DCOLOR color;
};

// Flat-coloured world-space triangles; in the shadow pass the caster's texture factor colours them instead.
void DrawColored(const std::vector<ColorVertex>& triangles, bool depth)
{
    // Fog, lighting, blending and depth stay as set here after the draw. Just the cull mode, and
    // outside the shadow pass the colour stage, are put back at the end, so a caller that needs
    // other states must set them itself.
    IDirect3DDevice9* device = g_Render.device;
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    device->SetTransform(D3DTS_WORLD, &identity);
    g_Render.SetFogEnable(0);
    g_Render.SetLighting(0);
    g_Render.SetAlphaBlend(0);
    g_Render.SetZEnable(depth ? 1 : 0);
    g_Render.SetZWrite(depth ? 1 : 0);
    g_Render.BindTexture(-1, 0, 0, 0);
    // The quads are built without regard to winding, so both sides have to be drawn.
    g_Render.SetCullMode(D3DCULL_NONE);
    if (!g_ShadowPass)
        g_Render.SetColorStage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTA_CURRENT, D3DTA_CURRENT);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    // The list needs three vertices for each triangle; a quad from AddQuad brings six, so it
    // counts as two.
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(triangles.size() / 3), triangles.data(),
                            sizeof(ColorVertex));
    if (!g_ShadowPass)
        g_Render.SetColorStage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_CURRENT, D3DTA_CURRENT);
    g_Render.RestoreCullMode();
}

// A quad from its centre and its half axes.
void AddQuad(std::vector<ColorVertex>* out, const D3DXVECTOR3& c, const D3DXVECTOR3& a, const D3DXVECTOR3& b,
             D3DCOLOR color)
{
    // The corners go round the quad, and the index list cuts it along the diagonal from corner 0
    // to corner 2. The half axes reach from the centre to the edges: a half axis of 120 makes a
    // side of 240.
    const D3DXVECTOR3 p[4] = {c - a - b, c + a - b, c + a + b, c - a + b};
    for (int i : {0, 1, 2, 0, 2, 3})
        out->push_back({p[i].x, p[i].y, p[i].z, color});
}

void AddBox(std::vector<ColorVertex>* out, const D3DXVECTOR3& lo, const D3DXVECTOR3& hi, D3DCOLOR color)
{
    // Each face lies one half extent away from the centre and is spanned by the other two axes.
    // Opposite faces use the same axes and so wind the same way, which works because DrawColored
    // turns culling off. A box comes to 6 quads, 36 vertices, 12 triangles.
    const D3DXVECTOR3 c = (lo + hi) * 0.5f, h = (hi - lo) * 0.5f;
    const D3DXVECTOR3 x(h.x, 0, 0), y(0, h.y, 0), z(0, 0, h.z);
    AddQuad(out, c + x, y, z, color);
    AddQuad(out, c - x, y, z, color);
    AddQuad(out, c + y, x, z, color);
    AddQuad(out, c - y, x, z, color);
    AddQuad(out, c + z, x, y, color);
    AddQuad(out, c - z, x, y, color);
}

// The directions of the cube faces with the screen's right and up on each, as Direct3D lays them out.
struct FaceAxes {
    // A point of a face's picture, with sr to the right and su up, both from -1 to 1, looks along
    // forward + sr * right + su * up. The markers and the unfolded cross both rely on this rule.
    D3DXVECTOR3 forward, right, up;
    D3DCOLOR color;
};
// The index is the cube face number in Direct3D's order: +X, -X, +Y, -Y, +Z, -Z. The six colours
// all differ, so a face drawn in another's place shows at once.
const FaceAxes kFaces[6] = {
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}, 0xFFFF0000u},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}, 0xFF00FF00u},
    {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}, 0xFF0000FFu},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}, 0xFFFFFF00u},
    {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, 0xFF00FFFFu},   {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}, 0xFFFF00FFu},
};
// White and grey are not among the face colours. A mirrored or turned face would move its markers
// away from the places the test probes.
constexpr D3DCOLOR kUpMarker = 0xFFFFFFFFu, kRightMarker = 0xFF808080u;

// The game with its landscape and sky stood in by simple coloured geometry where a test needs it.
class SceneGame : public CGame {
public:
    // The ceiling's height and the highest terrain are both worked out from the water level, and
    // the ground quad and ExactAltitude share groundHeight, so changing one value here moves
    // everything that depends on it.
    float waterLevel = 8.0f;
    float groundHeight = 20.0f;
    // All parts are off at first; a test switches on what it needs and fills in the box corners
    // before the first frame that draws them.
    bool ground = false, building = false, cubeMarkers = false, car = false;
    D3DXVECTOR3 buildingLo, buildingHi, carLo, carHi;
    // Not owned: the test that sets it keeps the object alive while frames are drawn and clears it
    // before releasing the object.
    CStaticObject* receiver = nullptr; // a stone drawn with the stones, or a bridge with the bridges

protected:
    // Black, with a ceiling above the water: red far (z > -30), green near.
    void DrawSky() override
    {
        g_Render.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        // The cube faces must show just the markers on black, so the ceiling is left out.
        if (cubeMarkers)
            return;
        std::vector<ColorVertex> ceiling;
        const float y = waterLevel + 100.0f;
        // The red quad runs from z = 1000 - 1030 = -30 to 2030, the green one from -2030 to -30,
        // so they meet at z = -30 without a gap. With the water at 8 both hang at 108.
        AddQuad(&ceiling, {0, y, 1000}, {2000, 0, 0}, {0, 0, 1030}, 0xFFFF0000u);
        AddQuad(&ceiling, {0, y, -1030}, {2000, 0, 0}, {0, 0, 1000}, 0xFF00FF00u);
        DrawColored(ceiling, false);
    }
    void DrawSunGlare() override {}
    void EnableSpotLight() override {}
    void DisableSpotLight() override {}
    void DrawLandscape() override
    {
        // The ground belongs to the main view alone; in the water or cube pass it would cover what
        // those tests look for.
        if (!ground || g_WaterPass || g_CubeMapPass)
            return;
        std::vector<ColorVertex> quad;
        AddQuad(&quad, {0, groundHeight, 0}, {120, 0, 0}, {0, 0, 120}, 0xFFE0E0E0u);
        DrawColored(quad, true);
    }
    void DrawObjectShadowCasters(int mask) override
    {
        // Acting on one mask value draws the box once even if casters are asked for under several
        // masks.
        if (!building || mask != 0x100)
            return;
        std::vector<ColorVertex> box;
        AddBox(&box, buildingLo, buildingHi, 0xFFFFFFFFu);
        DrawColored(box, true);
    }
    // Counted as the real casters count their triangles.
    void DrawVehicleShadowCasters() override
    {
        if (!car)
            return;
        std::vector<ColorVertex> box;
        AddBox(&box, carLo, carHi, 0xFFFFFFFFu);
        DrawColored(box, true);
        // The box adds 36 / 3 = 12 triangles.
        g_Render.AddTriangleCount(static_cast<int>(box.size() / 3));
    }
    void DrawStones() override
    {
        // The receiver's type code decides which override draws it, so the same rock can go
        // through the stones' or the bridges' path by changing that one field.
        if (receiver && receiver->typeCode == GTYPE_STONE && !g_WaterPass && !g_CubeMapPass)
            DrawReceiver();
    }
    void DrawObjects(int mask) override
    {
        if (receiver && receiver->typeCode == GTYPE_BRIDGE && mask == 0x180 && !g_WaterPass && !g_CubeMapPass)
            DrawReceiver();
        if (!cubeMarkers || !g_CubeMapPass || mask != 0x580)
            return;
        std::vector<ColorVertex> markers;
        // Seen from the origin a face quad covers slopes up to 5 / 10 = 0.5, half of the 1.0 at
        // which a 90 degree face ends, so black is left around it.
        for (const FaceAxes& f : kFaces)
            AddQuad(&markers, 10.0f * f.forward, 5.0f * f.right, 5.0f * f.up, f.color);
        for (const FaceAxes& f : kFaces) {
            // The markers sit at slope 3.6 / 9 = 0.4 and reach 1.2 / 9, about 0.13, to each side,
            // which keeps them between the middle of the face and about 0.53.
            AddQuad(&markers, 9.0f * f.forward + 3.6f * f.up, 1.2f * f.right, 1.2f * f.up, kUpMarker);
            AddQuad(&markers, 9.0f * f.forward + 3.6f * f.right, 1.2f * f.right, 1.2f * f.up, kRightMarker);
        }
        // Without a depth test the later triangles win, which is why the markers are added after
        // the face quads they lie on.
        DrawColored(markers, false);
    }
    // Lit by an even grey ambient light alone, so only the shadow tells two frames apart.
    void DrawReceiver()
    {
        ShareWithGameRoot();
        // The fog begins far beyond the rock, which stands about 35 from the eye, so distance does
        // not tint it.
        g_Render.SetFogRange(2000.0f, 3000.0f);
        g_Render.device->SetRenderState(D3DRS_AMBIENT, 0xFFB0B0B0u);
        // A default light set takes the place of whatever lights the object held before.
        receiver->lightSet = LightSet();
        receiver->Draw(0);
    }
    // The landscape's own draws read the game root's cameras and shadow focus: hand them this game's.
    void ShareWithGameRoot()
    {
        // The current camera is shared by pointer, but the shadow camera's matrices and the focus
        // are copied by value. The copy therefore has to be repeated before each base class draw,
        // or the draw would use those of an earlier pass.
        g_Game.currentCamera = currentCamera;
        g_Game.cameras[kShadowCamera].view = cameras[kShadowCamera].view;
        g_Game.cameras[kShadowCamera].projection = cameras[kShadowCamera].projection;
        std::copy(std::begin(shadowFocus), std::end(shadowFocus), std::begin(g_Game.shadowFocus));
    }
    void DrawLandscapeShadowMap() override
    {
        ShareWithGameRoot();
        CGame::DrawLandscapeShadowMap();
    }
    void DrawLandscapeShadows() override
    {
        ShareWithGameRoot();
        CGame::DrawLandscapeShadows();
    }
    void DrawWater() override
    {
        ShareWithGameRoot();
        CGame::DrawWater();
    }
    int ClosedWaterCount() override { return 2; }
    // 8 / 0.08 = 100, the same figure MakeLandscape gives the grid as its greatest height; the two
    // must agree.
    float MaxTerrainHeight() override { return waterLevel / 0.08f; }
    float ExactAltitude(float, float) override { return groundHeight; }
    // The car is put at the origin, the point around which the cube markers are laid out.
    bool PlayerCarPosition(D3DXVECTOR3* out) override
    {
        *out = D3DXVECTOR3(0, 0, 0);
        return true;
    }
};

// Owns the game and the sectors, while the renderer, landscape and sky it sets up are globals.
// Whatever a global points at inside the fixture has to be unhooked in TearDown, before the
// members go.
class ScenePassesGl : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests name their assets by paths that begin with Data/, which resolve through this
        // link. The call throws if something called Data is already there.
        std::filesystem::create_directory_symlink(std::string(CORVANTA_BUILD_DIR) + "/game/Data", "Data");
        // Read first, so that the settings assigned below win over those in the file.
        LoadConfig("Game.ini");
        g_Water = 2;
        g_Reflect = 1;
        g_Shadows = 3;
        g_Glow = g_Blur = 0;
        g_Distance = 400;
        g_EditorMode = 0;
        g_FileManager = 1;
        g_Files.Init();
        ASSERT_EQ(StartTestRenderer(&g_Render, "ScenePassesTest", &window_), 1);
        // The renderer decides the size of the picture; the pixel arithmetic in the tests uses
        // these values, not the defaults of the members.
        width_ = g_Render.ModeWidth();
        height_ = g_Render.ModeHeight();
        ASSERT_NE(g_Render.reflectionTarget, nullptr);

        // Unit length, as 0.36 + 0.64 = 1, and pointing towards the light. Something h above the
        // ground throws its shadow h * 0.6 / 0.8 = 0.75 h towards -x.
        g_Sky.lightDirection = D3DXVECTOR3(0.6f, 0.8f, 0.0f);
        g_Sky.lightIntensity = 1.0f;
        g_Sky.sunColor = D3DXCOLOR(1, 1, 1, 1);
        g_Sky.sunFactor = 0.0f;
        game.InitCameras();
    }
    void TearDown() override
    {
        // The active list holds plain pointers into sectors_, so it is emptied before the sectors
        // are destroyed. The device goes last of the graphics objects, after the terrain buffers
        // made on it.
        g_Landscape.activeCount = 0;
        sectors_.clear();
        g_Landscape.ReleaseTerrainBuffers();
        g_Landscape.Reset();
        // ShareWithGameRoot left this pointing at the fixture's own game, which is about to be
        // destroyed.
        g_Game.currentCamera = nullptr;
        g_Render.FreeD3DRender();
        g_Files.Shutdown();
    }

    // A 240 m landscape of 2 x 2 sectors, all at one height, every sector active, near and visible.
    void MakeLandscape(float height)
    {
        g_Landscape.Reset();
        LandscapeGrid grid;
        // 60 cells of 4 m make 240 m, the size of the ground quad, and 2 sectors of 30 cells fill
        // a side. These numbers have to be changed together.
        grid.cellsPerSide = 60;
        grid.sectorsPerSide = 2;
        grid.cellsPerSector = 30;
        grid.cellSize = 4.0f;
        grid.maxHeight = game.waterLevel / 0.08f;
        ASSERT_EQ(g_Landscape.SetGrid(grid), 1);
        for (int i = 0; i < kLandscapeGridCells; ++i)
            g_Landscape.altitude[i] = height;
        g_Landscape.BuildTerrainMesh();
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 2; ++column) {
                sectors_.push_back(std::make_unique<CLandscapeSector>());
                CLandscapeSector* s = sectors_.back().get();
                s->column = column;
                s->row = row;
                // A row of 60 cells has 61 vertices. The sector at row 1, column 1 starts at (61 +
                // 1) * 30 = 1860, which is vertex row 30, column 30.
                s->firstVertex = (row * 61 + column) * 30;
                s->ComputeBounds();
                s->visible = 1;
                s->distance = 0.0f;
                s->BuildWaterIndexList();
                g_Landscape.activeSectors[g_Landscape.activeCount++] = s;
            }
    }
    void LookFrom(const D3DXVECTOR3& eye, const D3DXVECTOR3& at)
    {
        CWorldCamera& main = game.cameras[CGame::kMainCamera];
        // Up is fixed to +y, so the eye may not be straight above or below the target. ScreenOf
        // reads this camera, so the view has to be set before screen positions are asked for.
        main.SetEyeAtUp(eye, at, D3DXVECTOR3(0, 1, 0));
        main.ApplyView();
    }
    void Frame()
    {
        // A failed ASSERT leaves just the function it stands in, so the test goes on after a frame
        // that could not begin.
        ASSERT_TRUE(g_Render.BeginScene());
        game.RenderScene();
        g_Render.EndScene();
    }
    std::vector<Rgb> ReadBack() const { return ReadBackBuffer(g_Render.device).pixels; }
    // Mean over a 9 x 9 block.
    Rgb At(const std::vector<Rgb>& pixels, int x, int y) const
    {
        Rgb m;
        int n = 0;
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx) {
                // At the border the nearest edge pixel is counted again in place of those outside,
                // so 81 samples are averaged wherever the block lies. The picture must not be
                // empty.
                const int px = std::clamp(x + dx, 0, width_ - 1), py = std::clamp(y + dy, 0, height_ - 1);
                const Rgb& p = pixels[static_cast<size_t>(py) * width_ + px];
                m.r += p.r;
                m.g += p.g;
                m.b += p.b;
                ++n;
            }
        return {m.r / n, m.g / n, m.b / n};
    }
    // Where a world point lands on the screen of the main camera.
    void ScreenOf(const D3DXVECTOR3& p, int* x, int* y) const
    {
        const CWorldCamera& main = game.cameras[CGame::kMainCamera];
        D3DXVECTOR4 clip;
        const D3DXMATRIX vp = main.view * main.projection;
        // Dividing by w gives -1 to 1 across the screen, and y is turned over because pixel rows
        // count downwards: a point in the middle of an 800 x 600 picture lands at 400, 300. The
        // point has to be in front of the eye, since w is not checked.
        D3DXVec3Transform(&clip, &p, &vp);
        *x = static_cast<int>((clip.x / clip.w * 0.5f + 0.5f) * static_cast<float>(width_));
        *y = static_cast<int>((0.5f - clip.y / clip.w * 0.5f) * static_cast<float>(height_));
    }
    void Save(const std::vector<Rgb>& pixels, const std::string& name) const
    {
        SaveScreenshot({width_, height_, pixels}, name);
    }

    ScopedTempDir dir_;
    int width_ = 800, height_ = 600;
    HWND window_ = nullptr;
    SceneGame game;
    // Held by pointer so that a sector keeps its address when the vector grows; the landscape's
    // active list refers to those addresses.
    std::vector<std::unique_ptr<CLandscapeSector>> sectors_;
};

TEST_F(ScenePassesGl, WaterShowsTheSkyMirrored)
{
    // Deep water everywhere; the eye 20 above it looks down at 45 degrees towards +z. A ray reflected at
    // the water reaches the ceiling (100 above) six times as far on as the water lies ahead of the eye:
    // beyond z = -30 the ceiling is red, nearer green.
    MakeLandscape(-20.0f);
    LookFrom({0, 28, -100}, {0, 8, -80});
    // Both water settings get the same view and the same checks, so the two ways of drawing have
    // to agree on which part of the ceiling shows where.
    for (int water : {2, 1}) {
        g_Water = water;
        Frame();
        const std::vector<Rgb> pixels = ReadBack();
        ASSERT_FALSE(pixels.empty());
        Save(pixels, water == 2 ? "water_reflection_effect.bmp" : "water_reflection_fixed.bmp");
        // The water ahead (about 17 m on: the ceiling at z -1) and below the eye (about 1.5 m on: z -91).
        const Rgb far = At(pixels, width_ / 2, height_ * 55 / 100);
        const Rgb near = At(pixels, width_ / 2, height_ * 93 / 100);
        EXPECT_GT(far.r, far.g + 20) << "Water " << water << ": far water shows the red of the far ceiling";
        EXPECT_GT(near.g, near.r + 20) << "Water " << water << ": near water shows the green above it";
    }
}

TEST_F(ScenePassesGl, ABuildingsShadowDarkensTheGroundBesideIt)
{
    // Dry ground at 20; the light from +x and above, so the shadow falls on the -x side of the building.
    MakeLandscape(20.0f);
    game.ground = true;
    game.building = true;
    game.buildingLo = D3DXVECTOR3(-5, 20, -33);
    game.buildingHi = D3DXVECTOR3(5, 40, -23);
    LookFrom({0, 50, -60}, {0, 20, -20});
    int sx, sy, lx, ly;
    // The building is 20 high, so its shadow reaches 0.75 * 20 = 15 past its side at x = -5, down
    // to x = -20. The point at -9 lies within it; the one at 12 is on the lit side, 7 clear of the
    // wall.
    ScreenOf({-9, 20, -28}, &sx, &sy);
    ScreenOf({12, 20, -28}, &lx, &ly);

    const struct {
        int shadows;
        bool darker;
    } cases[] = {{2, true}, {1, false}};
    for (const auto& c : cases) {
        g_Shadows = c.shadows;
        Frame();
        const std::vector<Rgb> pixels = ReadBack();
        ASSERT_FALSE(pixels.empty());
        const Rgb shade = At(pixels, sx, sy), lit = At(pixels, lx, ly);
        if (c.darker) {
            Save(pixels, "building_shadow.bmp");
            // The sums add three channels, so the limits are three times a per-channel value: 24
            // allows 8 a channel, and 3 * 150 asks for an average of 150.
            EXPECT_LT(shade.Sum(), lit.Sum() * 8 / 10) << "the shadow side is darker";
            EXPECT_GT(shade.Sum(), 0) << "but not black";
        } else {
            EXPECT_NEAR(shade.Sum(), lit.Sum(), 24) << "Shadows 1: buildings cast nothing";
        }
        EXPECT_GT(lit.Sum(), 3 * 150) << "Shadows " << c.shadows << ": the lit ground stays bright";
    }
}

TEST_F(ScenePassesGl, StonesAndBridgesInAShadowAreDarkerThanInTheSun)
{
    // The ground and the light as above; a rock on the ground where the building's shadow falls, seen
    // close up. No bridge stands in the sample city: the rock drawn by the bridges' rules stands in.
    MakeLandscape(20.0f);
    game.ground = true;
    game.buildingLo = D3DXVECTOR3(-5, 20, -33);
    game.buildingHi = D3DXVECTOR3(5, 40, -23);
    // A slab up in the air casts a car's shadow there: only the image with the moving casters has it.
    game.carLo = D3DXVECTOR3(-10, 26, -31);
    game.carHi = D3DXVECTOR3(-4, 26.5f, -25);
    CStaticObject rock;
    ASSERT_NE(rock.Load("Data/Static/Nature/Stones/Main01S3.obj", 1, 1, 1), -1);
    ASSERT_NE(rock.mesh, nullptr);
    const D3DXVECTOR3 place(-9, 20, -28);
    D3DXMatrixScaling(&rock.world, 2.0f, 2.0f, 2.0f);
    // Scaling leaves the translation row at zero, so the place can be written straight into it.
    rock.world._41 = place.x, rock.world._42 = place.y, rock.world._43 = place.z;
    const D3DXVECTOR3 local(rock.boundCentre);
    D3DXVECTOR3 middle;
    D3DXVec3TransformCoord(&middle, &local, &rock.world);
    // The object is used without a scene manager, so its world centre, visibility, opacity and
    // camera distance are filled in by hand.
    rock.centre[0] = middle.x, rock.centre[1] = middle.y, rock.centre[2] = middle.z;
    rock.enabled = rock.visible = 1;
    rock.material.Diffuse.a = 1.0f;
    game.receiver = &rock;
    CWorldCamera& main = game.cameras[CGame::kMainCamera];
    const CWorldCamera savedMain = main;
    // The narrow angle makes the rock large enough for the 9 x 9 block to fall on it. This has to
    // come before ScreenOf, which uses the new projection.
    main.SetProjection(0.25f, main.aspect, 1.0f, 1000.0f);
    LookFrom(middle + D3DXVECTOR3(0, 24, -26), middle);
    // The length of the eye's offset (0, 24, -26) is about 35.4.
    rock.cameraDistance = 35.0f;
    int x, y;
    ScreenOf(middle, &x, &y);
    g_Shadows = 3;

    struct Case {
        const char* what;
        int type;
        bool building, car, darker;
        const char* picture;
    } const cases[] = {
        {"a stone in a building's shadow", GTYPE_STONE, true, false, true, "stone_in_shadow.bmp"},
        {"a stone under a car: stones take the static casters only", GTYPE_STONE, false, true, false, nullptr},
        {"a bridge in a building's shadow", GTYPE_BRIDGE, true, false, true, nullptr},
        {"a bridge under a car", GTYPE_BRIDGE, false, true, true, "bridge_under_car.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rock.typeCode = c.type;
        // The sunlit frame is drawn anew for each case, since the type code changes how the rock
        // is drawn. Between the two frames only the casters differ.
        game.building = game.car = false;
        Frame();
        const std::vector<Rgb> sun = ReadBack();
        game.building = c.building;
        game.car = c.car;
        Frame();
        const std::vector<Rgb> shade = ReadBack();
        ASSERT_FALSE(sun.empty());
        if (c.picture) {
            Save(shade, c.picture);
            Save(sun, std::string("sun_") + c.picture);
        }
        const Rgb lit = At(sun, x, y), dark = At(shade, x, y);
        EXPECT_GT(lit.Sum(), 3 * 60) << "the rock is there, lit";
        if (c.darker) {
            EXPECT_LT(dark.Sum(), lit.Sum() * 8 / 10) << "darker in the shadow";
            EXPECT_GT(dark.Sum(), 0) << "but not black";
        } else {
            EXPECT_NEAR(dark.Sum(), lit.Sum(), 12);
        }
    }
    // The game is told to forget the rock before its resources are released.
    game.receiver = nullptr;
    rock.Release();
    main = savedMain;
}

TEST_F(ScenePassesGl, TheDebugViewShowsTheStaticCastersImageOrWithShiftTheWholeOne)
{
    // Shadow texture 1 (the static casters smoothed) is drawn every frame, whether the debug view shows it or
    // not; texture 2 holds the same with the moving casters.
    MakeLandscape(20.0f);
    game.ground = true;
    game.building = true;
    game.buildingLo = D3DXVECTOR3(-5, 20, -33);
    game.buildingHi = D3DXVECTOR3(5, 40, -23);
    game.carLo = D3DXVECTOR3(-1, 20, -12);
    game.carHi = D3DXVECTOR3(1, 21.5f, -8);
    LookFrom({0, 50, -60}, {0, 20, -20});
    g_Shadows = 3;
    // The view needs Tab and Ctrl held as well as the debug setting; Shift only chooses the
    // picture. They stay held until the end, so the last check depends on the setting alone.
    g_KeyTab = g_KeyCtrl = 1;
    g_KeyShift = 0;
    const auto read = [&](int i) {
        IDirect3DSurface9* level = nullptr;
        // GetSurfaceLevel adds a reference, which is given back once the pixels are copied. A
        // failure yields an empty picture, which the size checks below turn into a stop.
        EXPECT_EQ(g_Render.shadowTargets[i]->GetSurfaceLevel(0, &level), D3D_OK);
        BackBufferPixels out = level ? ReadTargetSurface(g_Render.device, level) : BackBufferPixels{};
        if (level)
            level->Release();
        return out;
    };
    // The view alone on a black screen, with Shift or without.
    const auto view = [&](int shift, int debugOut = 1) {
        g_DebugOut = debugOut;
        g_KeyShift = shift;
        EXPECT_TRUE(g_Render.BeginScene());
        g_Render.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        g_Render.SetAlphaBlend(0);
        g_Render.SetZEnable(0);
        game.DrawShadowMapView();
        g_Render.EndScene();
        // Shift is let go again so that the next full frame runs without it.
        g_KeyShift = 0;
        return ReadBack();
    };
    // On an 800 x 600 screen the view begins at column 580 and ends at row 170; other sizes scale
    // in proportion.
    const int left = width_ * 580 / 800, bottom = height_ * 170 / 600;
    // The car is there in the first round and gone in the second, so anything of it left behind in
    // texture 2 would show up as differing texels.
    for (bool withCar : {true, false}) {
        game.car = withCar;
        // The full frame is drawn with the view off; the textures are then read before the view is
        // drawn by itself.
        g_DebugOut = 0;
        Frame();
        const BackBufferPixels still = read(1), moving = read(2);
        ASSERT_EQ(still.pixels.size(), 1024u * 1024u);
        ASSERT_EQ(moving.pixels.size(), still.pixels.size());
        int differing = 0, brightest = 0, buildingTexels = 0;
        for (std::size_t i = 0; i < still.pixels.size(); ++i) {
            const Rgb &a = still.pixels[i], &b = moving.pixels[i];
            differing += a.r != b.r || a.g != b.g || a.b != b.b;
            // The largest amount by which a texel with the moving casters is brighter than the
            // same texel without them.
            brightest = std::max(brightest, b.Sum() - a.Sum());
            buildingTexels += a.Sum() > 3 * 60;
        }
        EXPECT_GT(buildingTexels, 100) << "the building is in both images";
        if (withCar) {
            EXPECT_GT(differing, 100) << "the car is in the moving casters' image";
            EXPECT_GT(brightest, 3 * 100) << "in its own grey";
        } else {
            EXPECT_EQ(differing, 0) << "nothing moving: both images are the same";
        }

        const std::vector<Rgb> plain = view(0), shifted = view(1);
        ASSERT_EQ(plain.size(), static_cast<std::size_t>(width_) * height_);
        ASSERT_EQ(shifted.size(), plain.size());
        int shown = 0, outside = 0, apart = 0;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * width_ + x;
                // A band of about two pixels along the view's left and bottom edges counts neither
                // as inside nor as outside, so rounding of the edge cannot upset the result. The
                // comparison with Shift still covers every pixel.
                const bool inView = x >= left + 2 && y < bottom - 2;
                if (inView)
                    shown += plain[i].Sum() > 3 * 60;
                else if (x < left - 2 || y > bottom + 2)
                    outside += plain[i].Sum() > 0 || shifted[i].Sum() > 0;
                apart += plain[i].r != shifted[i].r || plain[i].g != shifted[i].g || plain[i].b != shifted[i].b;
            }
        EXPECT_GT(shown, 20) << "the building's grey shows in the top right corner";
        EXPECT_EQ(outside, 0) << "and nothing else is drawn";
        if (withCar)
            EXPECT_GT(apart, 0) << "with Shift the car shows too";
        else
            EXPECT_EQ(apart, 0);
    }
    // Tab and Ctrl are still down here, so the black picture comes from the setting and not from
    // the keys.
    const std::vector<Rgb> off = view(0, 0);
    EXPECT_TRUE(std::all_of(off.begin(), off.end(), [](const Rgb& p) { return p.Sum() == 0; }))
        << "without \"Debug out\" the view is not drawn";
    // The keys are globals and would otherwise still be held in the next test.
    g_KeyTab = g_KeyCtrl = 0;
}

TEST_F(ScenePassesGl, CubeFacesAreTheRightWayRound)
{
    game.cubeMarkers = true;
    // One call for each face; after the sixth the face counter has to be back at 0.
    for (int face = 0; face < 6; ++face) {
        ASSERT_TRUE(g_Render.BeginScene());
        game.RenderCubeMap();
        g_Render.EndScene();
    }
    EXPECT_EQ(game.cubeFace, 0);

    // The cube unfolded as a cross, each face looked up through its directions (camera-space normals of
    // quads in clip space): right grows to the right, up goes up.
    IDirect3DDevice9* device = g_Render.device;
    ASSERT_TRUE(g_Render.BeginScene());
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF202020u, 1.0f, 0);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    device->SetTransform(D3DTS_WORLD, &identity);
    // With world and view both identity the normals reach the texture lookup unchanged, so a
    // vertex normal is directly a direction into the cube.
    device->SetTransform(D3DTS_VIEW, &identity);
    device->SetTransform(D3DTS_PROJECTION, &identity);
    g_Render.SetLighting(0);
    g_Render.SetZEnable(0);
    g_Render.SetAlphaBlend(0);
    g_Render.SetFogEnable(0);
    g_Render.SetCullMode(D3DCULL_NONE);
    device->SetTexture(0, g_Render.cubeTarget);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL);
    g_Render.SetColorStage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_CURRENT, D3DTA_CURRENT);
    struct NormalVertex {
        float x, y, z, nx, ny, nz;
    };
    const int cell = 128;
    // Four columns by three rows of 128 pixels need 512 x 384, which fits an 800 x 600 screen. +Z
    // is in the middle, with its neighbours around it and -Z at the far right.
    const int cross[6][2] = {{2, 1}, {0, 1}, {1, 0}, {1, 2}, {1, 1}, {3, 1}}; // column, row of each face
    device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
    for (int f = 0; f < 6; ++f) {
        const FaceAxes& a = kFaces[f];
        const float x0 = static_cast<float>(cross[f][0] * cell), y0 = static_cast<float>(cross[f][1] * cell);
        const auto vertex = [&](float px, float py, float sr, float su) {
            // The normal is not brought to unit length: a cube lookup depends on direction alone.
            // Interpolated over the quad it spreads the face evenly, so slope 0.4 lands at 0.4 of
            // the half cell.
            const D3DXVECTOR3 n = a.forward + sr * a.right + su * a.up;
            return NormalVertex{px / static_cast<float>(width_) * 2.0f - 1.0f,
                                1.0f - py / static_cast<float>(height_) * 2.0f, 0.5f, n.x, n.y, n.z};
        };
        // In strip order: top left, top right, bottom left, bottom right.
        const NormalVertex quad[4] = {vertex(x0, y0, -1, 1), vertex(x0 + cell, y0, 1, 1),
                                      vertex(x0, y0 + cell, -1, -1), vertex(x0 + cell, y0 + cell, 1, -1)};
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(NormalVertex));
    }
    // The generated coordinates and the cube texture are undone here, since later draws on the
    // same device would otherwise inherit them.
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTexture(0, nullptr);
    g_Render.SetColorStage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_CURRENT, D3DTA_CURRENT);
    g_Render.RestoreCullMode();
    g_Render.EndScene();
    const std::vector<Rgb> pixels = ReadBack();
    ASSERT_FALSE(pixels.empty());
    Save(pixels, "cube_faces.bmp");

    const auto expect = [&](int x, int y, D3DCOLOR colour, const char* what, int f) {
        const Rgb p = At(pixels, x, y);
        EXPECT_NEAR(p.r, static_cast<int>(colour >> 16 & 0xFF), 24) << what << " of face " << f;
        EXPECT_NEAR(p.g, static_cast<int>(colour >> 8 & 0xFF), 24) << what << " of face " << f;
        EXPECT_NEAR(p.b, static_cast<int>(colour & 0xFF), 24) << what << " of face " << f;
    };
    for (int f = 0; f < 6; ++f) {
        const int cx = cross[f][0] * cell + cell / 2, cy = cross[f][1] * cell + cell / 2;
        // 0.4 * 128 / 2 = 25.6, cut to 25. The 9 x 9 block then covers 21 to 29 pixels from the
        // centre, inside the marker, which spans about 17 to 34.
        const int offset = static_cast<int>(0.4f * cell / 2);
        expect(cx, cy, kFaces[f].color, "centre", f);
        expect(cx, cy - offset, kUpMarker, "up marker", f);
        expect(cx + offset, cy, kRightMarker, "right marker", f);
        // This corner has no marker, so it must still show the face's own colour. The block ends
        // 29 pixels out, inside the face quad's edge at 32.
        expect(cx - offset, cy + offset, kFaces[f].color, "lower left", f);
    }
}

} // namespace
