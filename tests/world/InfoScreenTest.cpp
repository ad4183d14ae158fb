/*
 * Exercises the info screens and their global manager on a null Direct3D 9 device, whose call
 * record stands in for real drawing. A test builds owners and screens through the fixture, calls
 * the manager's Render, then looks at the screens' textures, pictures and elapsed times or counts
 * the recorded device calls. Constructing a screen puts it on the manager's list and destroying it
 * takes it off, so the list is state shared between tests and has to be empty at the start of
 * each. The camera, screen size, scales and frame time are globals too, set anew before each test.
 */
#include "world/InfoScreen.h"

#include "engine/D3DRender.h"
#include "engine/MeshContainer.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "tests/SceneTestDevice.h"
#include "world/StaticObject.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Screens of owners standing in front of a camera at the origin, each facing it (B, the front point, nearer).
class InfoScreenTest : public ::testing::Test {
protected:
    SceneTestDevice device{false};
    CWorldCamera camera;
    CWorldCamera* savedCamera = nullptr;
    MeshRecord facing; // point list 0: A behind the screen, B in front (towards -z)
    // The same two points swapped, so B lies farther from the camera than A and the screen shows
    // its back.
    MeshRecord turnedAway;

    void SetUp() override
    {
        // The draws are counted from the null device's record, which it keeps only when asked.
        NullD3D9().recordCalls = true;
        // A fixed seed makes whatever is drawn from std::rand repeat from run to run.
        std::srand(5);
        savedCamera = g_Game.currentCamera;
        camera.SetProjection(1.2f, 4.0f / 3.0f, 0.5f, 1000.0f);
        camera.SetEyeAtUp(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1), D3DXVECTOR3(0, 1, 0));
        g_Game.currentCamera = &camera;
        g_Render.screenWidth = 800.0f;
        g_Render.screenHeight = 600.0f;
        g_Render.scaleX = g_Render.scaleY = 1.0f;
        // With an owner moved to z 50, A lands at z 51 and B at z 49, one unit nearer the camera
        // at the origin.
        facing.points[0] = {{0, 0, 1}, {0, 0, -1}};
        turnedAway.points[0] = {{0, 0, -1}, {0, 0, 1}};
        g_GameTimer.frameTime = 0.05f;
        // A screen left over from another test would be rendered as well and would spoil the
        // counts of draws and list entries.
        ASSERT_EQ(g_InfoScreenManager.screenCount, 0);
    }
    // Screens go before owners because each was built with a raw pointer to its owner.
    void TearDown() override
    {
        NullD3D9().recordCalls = false;
        screens.clear();
        // The mesh records are members of the fixture, so the owners let go of them before their
        // destructors run.
        for (auto& o : owners)
            o->mesh = nullptr;
        owners.clear();
        g_InfoScreenManager.Release();
        g_Game.currentCamera = savedCamera;
    }
    // Makes an owner straight ahead at the given distance and a screen on it; without a mesh it
    // gets the facing one. The returned pointer stays good while the vectors grow, since only the
    // unique_ptrs move. Owner and screen share an index until a test erases one.
    CInfoScreen* Screen(int kind, float distance, bool visible = true, MeshRecord* mesh = nullptr)
    {
        owners.push_back(std::make_unique<CStaticObject>());
        CStaticObject& o = *owners.back();
        D3DXMatrixTranslation(&o.world, 0, 0, distance);
        o.cameraDistance = distance;
        o.visible = visible ? 1 : 0;
        o.mesh = mesh ? mesh : &facing;
        screens.push_back(std::make_unique<CInfoScreen>(kind, &o));
        return screens.back().get();
    }
    // Counts from the last time the record was emptied, so a test clears the calls just before the
    // render it measures.
    static int Clears() { return CountNullCalls("Clear"); }

    // Declared before the screens: members are destroyed in reverse order, which again takes
    // screens first.
    std::vector<std::unique_ptr<CStaticObject>> owners;
    std::vector<std::unique_ptr<CInfoScreen>> screens;
};

TEST_F(InfoScreenTest, KindsGiveTheirTargetSizes)
{
    struct Case {
        int kind, width, height;
    };
    for (const Case& c : {Case{0, 512, 256}, Case{1, 512, 256}, Case{2, 512, 256}, Case{3, 256, 512}}) {
        CInfoScreen* s = Screen(c.kind, 50);
        EXPECT_EQ(s->width, c.width) << c.kind;
        EXPECT_EQ(s->height, c.height) << c.kind;
        EXPECT_EQ(s->texture, nullptr); // made by the first render that needs it
    }
}

TEST_F(InfoScreenTest, TargetsExistOnlyWithinTwoHundred)
{
    CInfoScreen* near = Screen(2, 150);
    CInfoScreen* edge = Screen(2, 200);
    CInfoScreen* far = Screen(2, 250);
    g_InfoScreenManager.Render();
    EXPECT_NE(near->texture, nullptr);
    EXPECT_NE(edge->texture, nullptr); // exactly 200 keeps its target
    EXPECT_EQ(far->texture, nullptr);

    // Only the stored distance changes, not the world matrix, so it is cameraDistance that decides
    // whether the target is kept.
    owners[0]->cameraDistance = 201.0f;
    g_InfoScreenManager.Render();
    EXPECT_EQ(near->texture, nullptr);
    owners[0]->cameraDistance = 150.0f;
    g_InfoScreenManager.Render();
    EXPECT_NE(near->texture, nullptr);
}

TEST_F(InfoScreenTest, HiddenOrTurnedAwayScreensKeepTheirLastPicture)
{
    CInfoScreen* hidden = Screen(2, 50, false);
    CInfoScreen* away = Screen(3, 50, true, &turnedAway);
    NullD3D9().recordCalls = true; // the null device records only when asked
    NullD3D9().calls.clear();
    g_InfoScreenManager.Render();
    EXPECT_EQ(hidden->texture, nullptr); // never needed yet
    EXPECT_NE(away->texture, nullptr);   // made, but not drawn into
    EXPECT_EQ(Clears(), 0);
    EXPECT_EQ(away->picture[0], -1);

    // Three screens are now listed, but only this one is both visible and facing, hence a single
    // Clear.
    CInfoScreen* shown = Screen(2, 50);
    NullD3D9().recordCalls = true;
    NullD3D9().calls.clear();
    g_InfoScreenManager.Render();
    EXPECT_EQ(Clears(), 1);
    EXPECT_NE(shown->picture[0], -1);
    NullD3D9().recordCalls = false;
}

TEST_F(InfoScreenTest, NoScreenTouchesNoTarget)
{
    NullD3D9().recordCalls = true;
    NullD3D9().calls.clear();
    g_InfoScreenManager.Render();
    EXPECT_TRUE(NullD3D9().calls.empty());
}

TEST_F(InfoScreenTest, RenderLeavesTheScreenAsItFoundIt)
{
    Screen(0, 50);
    // The two scales differ from each other and from 1, so a swapped pair or a plain reset to 1
    // would be noticed.
    g_Render.scaleX = 1.25f;
    g_Render.scaleY = 1.5f;
    g_InfoScreenManager.Render();
    EXPECT_FLOAT_EQ(g_Render.screenWidth, 800.0f);
    EXPECT_FLOAT_EQ(g_Render.screenHeight, 600.0f);
    EXPECT_FLOAT_EQ(g_Render.scaleX, 1.25f);
    EXPECT_FLOAT_EQ(g_Render.scaleY, 1.5f);
}

TEST_F(InfoScreenTest, DeviceResetReleasesAndRemakesEveryTarget)
{
    CInfoScreen* near = Screen(2, 50);
    CInfoScreen* far = Screen(3, 500);
    g_InfoScreenManager.Render();
    ASSERT_NE(near->texture, nullptr);
    g_InfoScreenManager.ReleaseTargets();
    EXPECT_EQ(near->texture, nullptr);
    EXPECT_EQ(far->texture, nullptr);
    g_InfoScreenManager.RestoreTargets();
    EXPECT_NE(near->texture, nullptr);
    EXPECT_NE(far->texture, nullptr); // far ones too; the next render lets them go again
    g_InfoScreenManager.Render();
    EXPECT_EQ(far->texture, nullptr);

    // A target that cannot be made is tried again on the next render.
    g_InfoScreenManager.ReleaseTargets();
    // Fails render targets alone, so both the restore and the following render come away without a
    // texture.
    NullD3D9().failResource = [](D3DRESOURCETYPE, UINT, UINT, DWORD usage) { return usage == D3DUSAGE_RENDERTARGET; };
    g_InfoScreenManager.RestoreTargets();
    g_InfoScreenManager.Render();
    EXPECT_EQ(near->texture, nullptr);
    NullD3D9().failResource = nullptr;
    g_InfoScreenManager.Render();
    EXPECT_NE(near->texture, nullptr);
}

// The fade rises over the first 0.4 of a layer's life, holds at 1 until 0.6 and falls to 0 at the
// end: at 0.8 it is (1 - 0.8) / 0.4 = 0.5.
TEST_F(InfoScreenTest, LayersFadeInHoldAndFadeOut)
{
    struct Case {
        float t, fade;
    };
    for (const Case& c : {Case{0.0f, 0.0f}, Case{0.2f, 0.5f}, Case{0.4f, 1.0f}, Case{0.5f, 1.0f}, Case{0.6f, 1.0f},
                          Case{0.8f, 0.5f}, Case{1.0f, 0.0f}})
        EXPECT_NEAR(CInfoScreen::LayerFade(c.t), c.fade, 1e-5f) << c.t;
}

TEST_F(InfoScreenTest, NewPicturesAlwaysCoverTheWholeTarget)
{
    // One wide and one tall target, so width and height cannot be mixed up unnoticed.
    for (int kind : {0, 3}) {
        CInfoScreen* s = Screen(kind, 50);
        for (int n = 0; n < 200; ++n) {
            s->NewPicture(n % 3);
            const int i = n % 3;
            EXPECT_GE(s->picture[i], 0);
            EXPECT_LT(s->picture[i], 8);
            EXPECT_GE(s->duration[i], 3.0f);
            EXPECT_LE(s->duration[i], 10.0f);
            for (const float* size : {s->startSize[i], s->endSize[i]}) {
                EXPECT_GE(size[0], static_cast<float>(s->width));
                EXPECT_LE(size[0], 4.0f * static_cast<float>(s->width));
            }
            // Pointers to the start and end pairs let one loop check both. A 1024 wide picture on
            // a 512 wide target may have an x offset from 0 down to -513, the last unit being the
            // allowed slack.
            const float(*sizes[2])[2] = {&s->startSize[i], &s->endSize[i]};
            const float(*offsets[2])[2] = {&s->startOffset[i], &s->endOffset[i]};
            for (int k = 0; k < 2; ++k) {
                EXPECT_LE((*offsets[k])[0], 0.0f);
                EXPECT_GE((*offsets[k])[0] + (*sizes[k])[0], static_cast<float>(s->width) - 1.0f);
                EXPECT_GE((*offsets[k])[1] + (*sizes[k])[1], static_cast<float>(s->height) - 1.0f);
            }
        }
    }
}

TEST_F(InfoScreenTest, LayerTimeRunsOnlyWhileDrawnAndAdvertsHaveNoTitleLayer)
{
    CInfoScreen* board = Screen(1, 50);
    CInfoScreen* advert = Screen(2, 50);
    g_InfoScreenManager.Render();
    // The second render adds nothing, so elapsed stays at the 0.05 of the first.
    g_GameTimer.frameTime = 0.0f; // paused
    g_InfoScreenManager.Render();
    EXPECT_FLOAT_EQ(board->elapsed[0], 0.05f);
    EXPECT_NE(board->picture[2], -1);
    EXPECT_EQ(advert->picture[2], -1);

    // A layer shown to its full duration is not yet over; past it, a new picture is chosen at the next draw.
    g_GameTimer.frameTime = advert->duration[0] - advert->elapsed[0] - 1e-4f;
    g_InfoScreenManager.Render();
    EXPECT_NE(advert->picture[0], -1);
    // Carries the layer about 0.0099 past its duration; the picture becomes -1, the mark for none
    // chosen.
    g_GameTimer.frameTime = 0.01f;
    g_InfoScreenManager.Render();
    EXPECT_EQ(advert->picture[0], -1);
}

TEST_F(InfoScreenTest, TheListHoldsAtMostItsCapacityAndForgetsDestroyedScreens)
{
    for (int i = 0; i < CInfoScreenManager::kMaxScreens + 3; ++i)
        Screen(2, 50);
    EXPECT_EQ(g_InfoScreenManager.screenCount, CInfoScreenManager::kMaxScreens);
    // The screens made first fill the list, so this one is listed; the three that found no room do
    // not move into the freed place.
    screens.erase(screens.begin() + 5); // a screen in the middle goes
    EXPECT_EQ(g_InfoScreenManager.screenCount, CInfoScreenManager::kMaxScreens - 1);
    for (int i = 0; i < g_InfoScreenManager.screenCount; ++i)
        EXPECT_NE(g_InfoScreenManager.screens[i], nullptr);
    g_InfoScreenManager.Render(); // the unlisted ones draw nothing and nothing breaks
    // Destroying the unlisted screens must not lower the count, or it would end below zero.
    screens.clear();
    EXPECT_EQ(g_InfoScreenManager.screenCount, 0);
}

} // namespace
