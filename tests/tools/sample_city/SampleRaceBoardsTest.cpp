// The sample race boards' screens animate for a player anywhere in front of them, straight on or from either
// side, and not for one behind them.

#include "engine/MeshContainer.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "tests/SampleData.h"
#include "world/EffectSections.h"
#include "world/InfoScreen.h"
#include "world/StaticObject.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Loads each board with its screen, places it at the origin and renders the info screens from six
// eye positions. Whether a picture gets chosen during Render tells if the screen was drawn. The
// camera, screen size and frame time are set up front through the globals, and the boards share
// them.
TEST(SampleRaceBoards, AnimateSeenFromInFrontAtAnyAngleAndNotFromBehind)
{
    ScopedSampleDataOnNullDevice data;
    CWorldCamera camera;
    camera.SetProjection(1.2f, 4.0f / 3.0f, 0.5f, 1000.0f);
    CWorldCamera* const savedCamera = g_Game.currentCamera;
    g_Game.currentCamera = &camera;
    g_Render.screenWidth = 800.0f;
    g_Render.screenHeight = 600.0f;
    g_Render.scaleX = g_Render.scaleY = 1.0f;
    g_GameTimer.frameTime = 0.05f;
    std::srand(3);

    // Each board at the origin, its screen facing the road at -z.
    for (const char* path : {"Data/Static/InfoScreen/01/Main1.obj", "Data/Static/InfoScreen/01/Main2.obj"}) {
        SCOPED_TRACE(path);
        CStaticObject board;
        ASSERT_NE(board.Load(path, 1, 1, 1), -1);
        ASSERT_NE(board.selfIllum, nullptr);
        CInfoScreen* screen = board.selfIllum->screen;
        ASSERT_NE(screen, nullptr);
        D3DXMatrixIdentity(&board.world);
        board.visible = 1;
        board.cameraDistance = 10.0f;
        struct Case {
            const char* where;
            D3DXVECTOR3 eye;
            bool animates;
        } const cases[] = {
            {"straight in front", {0, 2, -10}, true},     {"front left", {-8, 2, -6}, true},
            {"front right", {8, 2, -6}, true},           {"far off to the left", {-20, 2, -2}, true},
            {"behind", {0, 2, 10}, false},               {"behind on the left", {-8, 2, 6}, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.where);
            // The eye looks at the board in each case, so the ones behind it aren't merely turned
            // away.
            camera.SetEyeAtUp(c.eye, D3DXVECTOR3(0, 3, 0), D3DXVECTOR3(0, 1, 0));
            // Puts back the "no picture" mark, or a choice made in an earlier case would count as
            // drawing in this one.
            screen->picture[0] = -1;
            screen->elapsed[0] = 0.0f;
            g_InfoScreenManager.Render();
            EXPECT_EQ(screen->picture[0] != -1, c.animates) << "a picture is chosen only when the screen is drawn";
        }
        board.Release();
    }
    g_InfoScreenManager.Release();
    g_MeshContainer.Release();
    // The test's camera dies with this scope, so the global must stop pointing at it.
    g_Game.currentCamera = savedCamera;
}

} // namespace
