// The effect sections and the nature fields on the GL device with the real renderer and the sample data: the
// showroom's chrome and glass show the environment cube (a red cube reflects red, a blue one blue), a lamp post
// lights the ground under it at night and not by day, and the parks of the start view show trees and grass.
// The pictures are left in <build>/screenshots.

#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/FileManager.h"
#include "engine/MeshContainer.h"
#include "engine/PassFlags.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "tests/gl/GlTestSupport.h"
#include "tools/sample_city/CityObjects.h"
#include "tools/sample_city/SampleCity.h"
#include "world/EffectSections.h"
#include "world/InfoScreen.h"
#include "world/Landscape.h"
#include "world/LandscapeSector.h"
#include "world/NatureManager.h"
#include "world/SceneObject.h"
#include "world/SceneObjectManager.h"
#include "world/Sky.h"
#include "world/StaticObject.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

namespace {

// Brings up the real renderer with the sample data and keeps one static object and one cube
// texture for the tests. A test loads the object, aims the camera with LookFrom and hands Frame a
// callback that draws the section under test, then judges the returned pixels. The renderer,
// landscape, sky and game are globals shared with other tests, so TearDown releases them and puts
// back the cell size, the night factor and the environment cube.
class EffectSectionsGl : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The asset paths in the tests are relative to the working directory, so a link to the
        // build's data makes them resolve. A Data entry that exists already is left as it is.
        if (!std::filesystem::exists("Data"))
            std::filesystem::create_directory_symlink(std::string(CORVANTA_BUILD_DIR) + "/game/Data", "Data");
        LoadConfig("Game.ini");
        // Set after LoadConfig, so that these values stand whatever the file gave.
        g_Glow = g_Blur = 0;
        g_Reflect = 0;
        g_Distance = 400;
        g_EditorMode = 0;
        g_FileManager = 1;
        g_Files.Init();
        ASSERT_EQ(StartTestRenderer(&g_Render, "EffectSectionsGlTest", &window_), 1);
        // Kept before it is overwritten, because the landscape is a global that outlives this
        // test.
        savedCellSize_ = g_Landscape.cellSize;
        g_Landscape.cellSize = 4.0f;
        g_Sky.nightFactor = 0.0f;
    }
    void TearDown() override
    {
        // The object goes first, while the renderer is still up; the mesh container follows, and
        // the renderer is freed after both.
        object_.Release();
        // savedCube_ holds a real value only once FillCube has made the cube. The renderer gets
        // its own texture back before ours is released, so it is not left pointing at a freed one.
        if (cube_) {
            g_Render.envCubeTexture = savedCube_;
            cube_->Release();
        }
        g_Landscape.cellSize = savedCellSize_;
        g_Sky.nightFactor = 0.0f;
        // LookFrom left this pointing into g_Game.cameras; the next test must set its own camera.
        g_Game.currentCamera = nullptr;
        g_MeshContainer.Release();
        g_Render.FreeD3DRender();
        g_Files.Shutdown();
    }

    bool Load(const char* path)
    {
        if (object_.Load(path, 1, 1, 1) == -1)
            return false;
        // The object is not created through the scene object manager here, so its placement and
        // flags are filled in by hand: at the origin, unrotated, switched on and opaque.
        D3DXMatrixIdentity(&object_.world);
        object_.enabled = 1;
        object_.visible = 1;
        object_.material.Diffuse.a = 1.0f;
        // The centre is the bounding centre taken through the world matrix. With the identity
        // above the two are equal, but the transform keeps them in step if the placement is
        // changed.
        const D3DXVECTOR3 local(object_.boundCentre);
        D3DXVECTOR3 c;
        D3DXVec3TransformCoord(&c, &local, &object_.world);
        object_.centre[0] = c.x, object_.centre[1] = c.y, object_.centre[2] = c.z;
        return true;
    }
    void LookFrom(const D3DXVECTOR3& eye, const D3DXVECTOR3& at)
    {
        // Uses the main camera's slot, applies its view and makes it the current camera, so this
        // must run before the drawing.
        CWorldCamera& camera = g_Game.cameras[CGame::kMainCamera];
        camera.Init(&eye, &at, 1.0f, static_cast<float>(g_Render.ModeWidth()) / g_Render.ModeHeight(), 0.5f,
                    1000.0f, 0);
        camera.ApplyView();
        g_Game.currentCamera = &camera;
        // The distance from the eye to the origin, which holds because Load puts the object there.
        // An eye at (0, 5, 26) gives the square root of 701, about 26.5.
        object_.cameraDistance = D3DXVec3Length(&eye);
    }
    // The environment cube, every face one colour.
    void FillCube(D3DCOLOR colour)
    {
        // The first call makes the cube and installs it in the renderer; later calls refill the
        // same texture, so a section that uses the renderer's cube sees the new colour without
        // being loaded again.
        if (!cube_) {
            ASSERT_EQ(g_Render.device->CreateCubeTexture(8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube_, nullptr),
                      D3D_OK);
            // The old texture must be noted before the next line replaces it, or TearDown could
            // not put it back.
            savedCube_ = g_Render.envCubeTexture;
            g_Render.envCubeTexture = cube_;
        }
        for (int face = 0; face < 6; ++face) {
            D3DLOCKED_RECT r{};
            ASSERT_EQ(cube_->LockRect(static_cast<D3DCUBEMAP_FACES>(face), 0, &r, nullptr, 0), D3D_OK);
            // Rows are stepped by Pitch, which counts bytes and may be more than the 32 that eight
            // texels take.
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    reinterpret_cast<D3DCOLOR*>(static_cast<unsigned char*>(r.pBits) + y * r.Pitch)[x] = colour;
            cube_->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), 0);
        }
    }
    BackBufferPixels Frame(const std::function<void()>& draw)
    {
        // An EXPECT and not an ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(g_Render.BeginScene());
        // The black background matters to the tests: a pixel that nothing was drawn on sums to 0.
        g_Render.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        g_Render.SetFogEnable(0);
        // Full ambient light is set before the callback runs, so a callback may replace it with a
        // dimmer one.
        g_Render.device->SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFFu);
        draw();
        g_Render.EndScene();
        return ReadBackBuffer(g_Render.device);
    }
    // Pixels that the red cube made redder and the blue one bluer.
    static int Reflecting(const BackBufferPixels& red, const BackBufferPixels& blue)
    {
        int n = 0;
        // The two cubes differ by 255 - 32 = 223 in red and in blue, so a pixel passes when the
        // cube makes up more than about 27 percent of it (60 / 223). A pixel that ignores the cube
        // differs by 0. The loop stops at the shorter picture, so an empty one counts nothing.
        for (std::size_t i = 0; i < red.pixels.size() && i < blue.pixels.size(); ++i)
            n += red.pixels[i].r - blue.pixels[i].r > 60 && blue.pixels[i].b - red.pixels[i].b > 60;
        return n;
    }

    HWND window_ = nullptr;
    CStaticObject object_;
    IDirect3DCubeTexture9* cube_ = nullptr;
    // Meaningful only while cube_ is set.
    IDirect3DCubeTexture9* savedCube_ = nullptr;
    float savedCellSize_ = 0.0f;
};

// Draws one section at a time, twice, with nothing changed between the two pictures but the cube's
// colour. What differs is therefore the reflection.
TEST_F(EffectSectionsGl, ChromeAndGlassReflectTheCube)
{
    ASSERT_TRUE(Load(datagen::kCityTrader.path));
    // The callbacks below go through these pointers, so a missing section must stop the test here.
    ASSERT_NE(object_.chrome, nullptr);
    ASSERT_NE(object_.glass, nullptr);
    // In front of the showroom's windows, looking at them.
    LookFrom({0.0f, 5.0f, 26.0f}, {0.0f, 4.5f, 0.0f});
    struct Case {
        const char* what;
        std::function<void()> draw;
        int least; // pixels
    } const cases[] = {
        {"glass", [&] { object_.glass->Draw(); }, 2000},
        {"chrome", [&] { object_.chrome->Draw(); }, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FillCube(0xFFFF2020u);
        const BackBufferPixels red = Frame(c.draw);
        FillCube(0xFF2020FFu);
        const BackBufferPixels blue = Frame(c.draw);
        SaveScreenshot(red, std::string("EffectSections_") + c.what + ".bmp");
        EXPECT_GT(Reflecting(red, blue), c.least);
    }
}

// The warehouse's roof screen shows the advert screen's picture, and the picture moves.
TEST_F(EffectSectionsGl, AdvertScreenShowsOnTheWarehouseRoof)
{
    // A fixed seed makes whatever draws on rand repeat from run to run.
    std::srand(4);
    ASSERT_EQ(g_InfoScreenManager.Init(), 1);
    ASSERT_TRUE(Load(datagen::kCityScreenWarehouse.path));
    ASSERT_NE(object_.selfIllum, nullptr);
    ASSERT_NE(object_.selfIllum->screen, nullptr);
    // In front of the screen, which faces the street (+z) above the roof.
    LookFrom({0.0f, 14.0f, 24.0f}, {0.0f, 14.0f, 0.0f});
    // Renders the advert picture in a scene of its own and then draws the roof screen in a second
    // one through Frame. The first scene must be closed before Frame opens the next.
    const auto shot = [&](float seconds) {
        g_GameTimer.frameTime = seconds;
        EXPECT_TRUE(g_Render.BeginScene());
        g_InfoScreenManager.Render();
        g_Render.EndScene();
        return Frame([&] { object_.selfIllum->Draw(); });
    };
    shot(1.5f); // the layers start faded out
    const BackBufferPixels first = shot(1.0f);
    ASSERT_NE(object_.selfIllum->screen->texture, nullptr);
    // The pictures compared are the second and third shots, with a frame time of 1.5 seconds
    // between them.
    const BackBufferPixels later = shot(1.5f);
    SaveScreenshot(later, "EffectSections_advert_screen_later.bmp");
    SaveScreenshot(first, "EffectSections_advert_screen.bmp");
    // The screen spans the middle of the view: coloured there, and not the same a moment later.
    int coloured = 0, moved = 0, total = 0;
    // Looks at the middle fifth of the width and of the height, 4 percent of the picture.
    // Multiplying before dividing keeps the integer bounds exact: a height of 600 gives rows 240
    // to 359.
    for (int y = first.height * 2 / 5; y < first.height * 3 / 5; ++y)
        for (int x = first.width * 2 / 5; x < first.width * 3 / 5; ++x) {
            const Rgb& a = first.At(x, y);
            const Rgb& b = later.At(x, y);
            ++total;
            // Leaves out near black and near white, so neither a dark nor a blank white screen
            // counts as coloured.
            coloured += a.Sum() > 60 && !(a.r > 240 && a.g > 240 && a.b > 240);
            moved += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 40;
        }
    // Both comparisons are strict, so an empty picture, with a total of 0, fails here.
    EXPECT_GT(coloured, total / 2);
    EXPECT_GT(moved, total / 10);
    // The object's section refers to a screen, so the object goes before the screen manager.
    // TearDown releases the object once more, so its Release has to bear a second call.
    object_.Release();
    g_InfoScreenManager.Release();
}

TEST_F(EffectSectionsGl, LampPostLightsItsPatchAtNight)
{
    ASSERT_TRUE(Load("Data/Static/LampPosts/01/Main.obj"));
    ASSERT_NE(object_.lights, nullptr);
    // From above and in front, the lamp's foot in the middle of the picture.
    LookFrom({0.0f, 14.0f, -10.0f}, {0.0f, 0.0f, 1.6f});
    // The section draws between BeginBatches and EndBatches, and the ground lights are drawn after
    // the batches are closed. Both pictures use this same order, so the night factor is the one
    // difference between them.
    const auto drawPatch = [&] {
        g_Render.BeginBatches();
        object_.lights->Draw();
        g_Render.EndBatches();
        g_Render.DrawGroundLights();
    };
    g_Sky.nightFactor = 1.0f;
    const BackBufferPixels night = Frame(drawPatch);
    g_Sky.nightFactor = 0.0f;
    const BackBufferPixels day = Frame(drawPatch);
    SaveScreenshot(night, "EffectSections_LampPatchAtNight.bmp");
    // The camera aims at (0, 0, 1.6), so the middle pixel shows that point of the ground.
    const int x = night.width / 2, y = night.height / 2;
    ASSERT_GT(night.width, 0);
    EXPECT_GT(night.At(x, y).Sum(), 150) << "the ground under the lamp is lit";
    EXPECT_GT(night.At(x, y).r, night.At(x, y).b) << "in the lamp's warm colour";
    EXPECT_EQ(day.At(x, y).Sum(), 0) << "by day the patch is not drawn";
    EXPECT_LT(night.At(2, 2).Sum(), 30) << "the patch ends around the lamp";
}

// Pushed over at night, the lamp post goes dark for good: the ground under it and the post itself.
TEST_F(EffectSectionsGl, AKnockedLampPostLeavesItsGroundAndItselfDark)
{
    // The physics world comes before the lamp, whose body is asserted below.
    ASSERT_EQ(g_Game.InitPhysics(), 1);
    g_SceneObjectManager.Init();
    const float at[3] = {0, 0, 0}, ahead[3] = {0, 0, 100}, up[3] = {0, 1, 0};
    CSceneObject* lamp = g_SceneObjectManager.CreateObject("Data/Static/LampPosts/01/Main.obj", at, ahead, up, -1);
    ASSERT_NE(lamp, nullptr);
    ASSERT_NE(lamp->lights, nullptr);
    ASSERT_NE(lamp->body, nullptr);
    LookFrom({0.0f, 14.0f, -10.0f}, {0.0f, 0.0f, 1.6f});
    g_Sky.nightFactor = 1.0f;
    // No time passes in the updates, so the test controls the lamp's motion through the velocity
    // alone.
    g_GameTimer.frameTime = 0.0f;
    lamp->Update(); // near the camera: in the physics world
    ASSERT_EQ(lamp->inWorld, 1);
    // Draws the post and then its patch of ground light. The dim ambient replaces the white one
    // that Frame sets, which would hide the post's own glow.
    const auto draw = [&] {
        lamp->visible = 1;
        // A dim night: what the post shows beyond that is its own glow.
        g_Render.device->SetRenderState(D3DRS_AMBIENT, 0xFF202020u);
        lamp->Draw(0);
        g_Render.BeginBatches();
        lamp->lights->Draw();
        g_Render.EndBatches();
        g_Render.DrawGroundLights();
    };
    const BackBufferPixels lit = Frame(draw);
    // Bullet puts resting bodies to sleep, so the body is woken before it is given a speed for
    // Update to notice.
    lamp->body->activate(true);
    lamp->body->setLinearVelocity(btVector3(3, 0, 0));
    lamp->Update();
    ASSERT_EQ(lamp->knocked, 1);
    // The speed is taken away again, so the second picture shows that the lamp stays dark because
    // it was knocked and not because it is moving.
    lamp->body->setLinearVelocity(btVector3(0, 0, 0));
    lamp->hit = 0; // nothing touches it any more
    const BackBufferPixels knocked = Frame(draw);
    SaveScreenshot(lit, "EffectSections_LampStanding.bmp");
    SaveScreenshot(knocked, "EffectSections_LampKnocked.bmp");
    ASSERT_GT(lit.width, 0);

    // The ground beside the foot, and the post's own pixels: brighter standing than knocked over.
    const int x = lit.width / 2, y = lit.height / 2;
    // An eighth of the width to the right of the middle, which is off the post: column 500 in a
    // picture 800 wide.
    const int gx = x + lit.width / 8;
    EXPECT_GT(lit.At(gx, y).Sum(), 150) << "standing, the ground beside it is lit";
    EXPECT_LT(knocked.At(gx, y).Sum(), 30) << "knocked over, it is dark";
    int post = 0, glowing = 0;
    for (int py = 0; py < lit.height; ++py)
        for (int px = 0; px < lit.width; ++px) {
            const Rgb& a = lit.At(px, py);
            const Rgb& b = knocked.At(px, py);
            // In the knocked picture the patch is dark and the background black, so a pixel with
            // some colour near the middle column belongs to the post. Its brightness is then
            // compared at the same place in the first picture.
            if (knocked.At(px, py).Sum() > 0 && std::abs(px - x) < lit.width / 10) {
                ++post;
                glowing += a.Sum() > b.Sum() + 30;
            }
        }
    EXPECT_GT(post, 20) << "the post is drawn";
    EXPECT_GT(glowing, post / 2) << "and glows only while it stands";
    // The lamp and its body are deleted before the physics world they live in.
    g_SceneObjectManager.DeleteAll();
    g_Game.ReleasePhysics();
}

} // namespace

namespace {

// The park at the end of the start street, seen from its edge, with the streamed landscape and its nature
// fields: trees and grass add to the picture of the terrain.
class NatureGl : public ::testing::Test {
protected:
    // The camera is placed before the landscape is streamed, and the nature fields are updated
    // last, once the sectors around the camera exist.
    void SetUp() override
    {
        if (!std::filesystem::exists("Data"))
            std::filesystem::create_directory_symlink(std::string(CORVANTA_BUILD_DIR) + "/game/Data", "Data");
        LoadConfig("Game.ini");
        g_Glow = g_Blur = 0;
        g_Distance = 400;
        g_EditorMode = 0;
        g_FileManager = 1;
        g_Files.Init();
        ASSERT_EQ(StartTestRenderer(&g_Render, "NatureGlTest", &window_), 1);
        ASSERT_EQ(g_Game.InitPhysics(), 1);
        // The park nearest ahead of the start camera at (225, -740), looked into from 10 m before its edge.
        const datagen::SampleCity city;
        const datagen::CityBlock* park = nullptr;
        float best = 1e9f;
        // Keeps the park with the smallest distance ahead of z = -740, at most 150 to either side
        // of x = 225. A park whose row1 centre is at z = -600 scores 140. On a tie the first one
        // found stays.
        for (const datagen::CityBlock& b : city.blocks) {
            const float x = datagen::SampleCity::CellCentreX((b.cells.col0 + b.cells.col1) / 2);
            const float z = datagen::SampleCity::CellCentreZ(b.cells.row1);
            if (b.use != datagen::BlockUse::Park || z < -740.0f || std::fabs(x - 225.0f) > 150.0f)
                continue;
            if (z + 740.0f < best) {
                best = z + 740.0f;
                park = &b;
            }
        }
        ASSERT_NE(park, nullptr);
        const float x = datagen::SampleCity::CellCentreX((park->cells.col0 + park->cells.col1) / 2);
        const float edge = datagen::SampleCity::CellCentreZ(park->cells.row1) - 2.0f;
        const float middle = datagen::SampleCity::CellCentreZ((park->cells.row0 + park->cells.row1) / 2);
        // The height is sampled where the eye stands, not in the park, so that the eye is 2.5
        // above its own ground on a slope too.
        const float ground = city.GroundHeight(x, edge - 10.0f);
        const D3DXVECTOR3 eye(x, ground + 2.5f, edge - 10.0f), at(x, ground + 1.0f, middle);
        CWorldCamera& camera = g_Game.cameras[CGame::kMainCamera];
        camera.Init(&eye, &at, 1.5707963f, static_cast<float>(g_Render.ModeWidth()) / g_Render.ModeHeight(),
                    g_CameraNear, g_CameraFar, 0);
        camera.ApplyView();
        g_Game.currentCamera = &camera;
        ASSERT_EQ(g_NatureManager.Init(), 1);
        ASSERT_EQ(g_Landscape.Init(), 1);
        g_Landscape.CreateSectors();
        // One whole streaming period is reported as passed, so that streaming is due in the
        // updates below.
        g_GameTimer.realFrameTime = kStreamPeriod;
        g_Landscape.Update();
        g_Landscape.UpdateVisibility();
        // A second round, so that this update runs with the visibility found by the first.
        g_Landscape.Update();
        g_Landscape.UpdateVisibility();
        g_GameTimer.frameTime = 1.0f;
        g_NatureManager.Update();
        g_NatureManager.UpdateVisibility();
        // Time stands still from here, so the pictures a test compares show the same moment.
        g_GameTimer.frameTime = 0.0f;
    }
    void TearDown() override
    {
        // Released in the reverse order of SetUp: landscape, nature manager, physics, and the
        // renderer after them.
        g_Landscape.Release();
        g_NatureManager.Release();
        g_Game.currentCamera = nullptr;
        g_Game.ReleasePhysics();
        g_MeshContainer.Release();
        g_Render.FreeD3DRender();
        g_Files.Shutdown();
    }
    // Draws the terrain in every call and adds the layers asked for. The trees flag also brings
    // the stones and foliage, so their pixels count as trees in the test.
    BackBufferPixels Frame(bool trees, bool grass)
    {
        EXPECT_TRUE(g_Render.BeginScene());
        g_Render.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF406080u, 1.0f, 0);
        g_Render.device->SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFFu);
        // Fog starts at 2000, far behind the park, which begins ten metres from the eye, so it
        // does not tint the comparison.
        g_Render.SetFogRange(2000.0f, 3000.0f);
        g_Landscape.Draw();
        if (trees) {
            g_NatureManager.DrawStones();
            g_NatureManager.DrawTrees();
            g_NatureManager.DrawFoliage();
        }
        if (grass)
            g_NatureManager.DrawGrass();
        g_Render.EndScene();
        return ReadBackBuffer(g_Render.device);
    }
    static int Changed(const BackBufferPixels& a, const BackBufferPixels& b)
    {
        int n = 0;
        // A pixel counts when its three channel differences add up to more than 30, which passes
        // over small rounding differences.
        for (std::size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i)
            n += std::abs(a.pixels[i].r - b.pixels[i].r) + std::abs(a.pixels[i].g - b.pixels[i].g) +
                     std::abs(a.pixels[i].b - b.pixels[i].b) >
                 30;
        return n;
    }

    HWND window_ = nullptr;
};

TEST_F(NatureGl, TreesAndGrassStandInThePark)
{
    ASSERT_GT(g_NatureManager.treeFieldCount[0], 0) << "the active sectors have tree fields";
    ASSERT_GT(g_NatureManager.grassFieldCount[0], 0);
    // Each picture adds one layer to the one before, so bare against wooded isolates the trees and
    // wooded against full the grass.
    const BackBufferPixels bare = Frame(false, false);
    const BackBufferPixels wooded = Frame(true, false);
    const BackBufferPixels full = Frame(true, true);
    SaveScreenshot(full, "NaturePark.bmp");
    // These counts are read after the last frame, the one that drew both layers.
    EXPECT_GT(g_NatureManager.drawnTreeFields, 0);
    EXPECT_GT(g_NatureManager.drawnGrassFields, 0);
    EXPECT_GT(Changed(bare, wooded), 200) << "trees";
    EXPECT_GT(Changed(wooded, full), 200) << "grass";
}

} // namespace
