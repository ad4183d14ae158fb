// The frame's order of draws and updates, and the world unload's order, as a recorder in place of the game
// root's calls into the components sees them. The clock gives every frame 16 ms.

#include "engine/App.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "interface/GameMenu.h"
#include "platform/timer/Timer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// In the order of GameCall.
const char* const kCallNames[] = {
    "BeginScene", "MenuRender", "SceneRender", "HudRender", "Cursor", "Fade", "DebugInfo", "ShadowMapView",
    "EndScene", "Physics", "PlayerCar", "Camera", "MenuUpdate", "Sky", "Lights", "Landscape", "Nature",
    "SceneObjects", "Vehicles", "Humans", "Particles", "Blood", "SurfaceMarks", "Director", "LandscapeVis",
    "SceneObjectVis", "NatureVis", "VehicleVis", "HumanVis", "CullOccluded", "Present", "Audio",
    "ReleaseSectors", "RemoveFields", "RemoveVehicles", "RemoveHumans", "DeleteSceneObjects", "ClearParticles",
    "ClearBlood", "ClearSurfaceMarks", "ClearDirector", "StopSounds", "ForgetCameraTarget", "DeleteBodies",
};
// The names are looked up by enumerator value, so the table must be as long as the enumeration up
// to DeleteBodies. A new call without a name stops the build here, but two names swapped would
// pass and mislabel the record.
static_assert(sizeof kCallNames / sizeof kCallNames[0] == static_cast<int>(GameCall::DeleteBodies) + 1);

// Overrides the one function through which the root reaches its components, so RunFrame,
// UpdatePeriodic and UnloadWorld run their own logic while each call is merely noted by name.
class RecordingGame : public CGame {
public:
    std::vector<std::string> calls;
    bool sceneBegins = true;

protected:
    int Call(GameCall call) override
    {
        calls.emplace_back(kCallNames[static_cast<int>(call)]);
        // The answer to BeginScene decides whether the frame draws; the other calls report 1.
        return call == GameCall::BeginScene ? sceneBegins : 1;
    }
};

// Carries on from test to test without a reset, which is why SetUp stamps the game timer anew.
std::uint32_t g_Now = 100000;
std::uint32_t FrameClock() { return g_Now; }

using Calls = std::vector<std::string>;

// With the menu up over a paused game, SceneRender and HudRender drop out of this list.
const Calls kPlayingDraws = {"BeginScene", "SceneRender", "MenuRender", "HudRender", "Cursor",
                             "Fade",       "DebugInfo",   "ShadowMapView", "EndScene"};
const Calls kWorldTurn = {"Physics",   "PlayerCar",    "Camera",       "MenuUpdate", "Sky",
                          "Lights",    "Landscape",    "Nature",       "SceneObjects", "Vehicles",
                          "Humans",    "Particles",    "Blood",        "SurfaceMarks", "Director"};
const Calls kVisibility = {"LandscapeVis", "SceneObjectVis", "NatureVis", "VehicleVis", "HumanVis", "CullOccluded"};
const Calls kFrameEnd = {"Present", "Audio"};

// Appends the parts in the order given, so an expected frame reads as its phases one after
// another.
Calls Join(std::initializer_list<Calls> parts)
{
    Calls out;
    for (const Calls& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct FrameCase {
    const char* name;
    int appActive;
    int inGame;
    int menuShown;
    bool sceneBegins;
    float periodicTimer; // seconds of real time since the last visibility step
    Calls expected;
};

class GameFrame : public ::testing::Test {
protected:
    RecordingGame game;

    void SetUp() override
    {
        SetTimeSourceForTesting(&FrameClock);
        // Without this the first frame would measure from an older stamp instead of 16 ms.
        g_GameTimer.stamp = g_Now;
    }
    // The clock and these flags are globals that outlive the fixture, so they are put back for
    // whichever test runs next.
    void TearDown() override
    {
        SetTimeSourceForTesting(nullptr);
        g_AppActive = 1;
        g_InGame = 0;
        g_Menu.shown = 0;
    }
    void Frame()
    {
        // The clock moves before the frame runs, so the frame itself sees the 16 ms as elapsed.
        g_Now += 16;
        game.RunFrame();
    }
};

TEST_F(GameFrame, DrawsFirstThenSimulatesInItsOrder)
{
    // The frame's own 16 ms counts towards the period: 0.05 becomes 0.066 s and is not due, 0.09
    // becomes 0.106 s and is. With inGame 0 the step stays out even at 0.5.
    const FrameCase cases[] = {
        {"playing, the first frame runs the visibility step", 1, 1, 0, true, 0.5f,
         Join({kPlayingDraws, kWorldTurn, kVisibility, kFrameEnd})},
        {"playing, the visibility step not due", 1, 1, 0, true, 0.05f, Join({kPlayingDraws, kWorldTurn, kFrameEnd})},
        {"playing, due once 0.1 s of real time is past", 1, 1, 0, true, 0.09f,
         Join({kPlayingDraws, kWorldTurn, kVisibility, kFrameEnd})},
        {"the menu over a paused game", 1, 0, 1, true, 0.5f,
         Join({{"BeginScene", "MenuRender", "Cursor", "Fade", "DebugInfo", "ShadowMapView", "EndScene"},
               {"Camera", "MenuUpdate", "Director"},
               kFrameEnd})},
        {"the exit sequence with the menu still hidden", 1, 0, 0, true, 0.5f,
         Join({kPlayingDraws, {"Camera", "MenuUpdate", "Director"}, kFrameEnd})},
        {"a refused BeginScene draws nothing but simulates and presents", 1, 1, 0, false, 0.5f,
         Join({{"BeginScene"}, kWorldTurn, kVisibility, kFrameEnd})},
        {"an inactive window does nothing", 0, 1, 0, true, 0.5f, {}},
    };
    // One game object serves all cases, so each sets every input afresh and clears the record
    // before its frame.
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        g_AppActive = c.appActive;
        g_InGame = c.inGame;
        g_Menu.shown = c.menuShown;
        game.sceneBegins = c.sceneBegins;
        game.periodicTimer = c.periodicTimer;
        game.calls.clear();
        Frame();
        EXPECT_EQ(game.calls, c.expected);
    }
}

// Both the frame and a forced step (the look-back key, the stunt's camera) count the one 0.1 s period.
TEST_F(GameFrame, AForcedVisibilityStepRestartsThePeriod)
{
    g_AppActive = 1;
    g_InGame = 1;
    game.periodicTimer = 0.0f;
    // Stays short of the 0.1 s period, so the timer holds 0.08 s when the step is forced.
    for (int i = 0; i < 5; ++i) // 80 ms
        Frame();
    game.calls.clear();
    game.UpdatePeriodic(1);
    EXPECT_EQ(game.calls, kVisibility);

    const Calls quiet = Join({kPlayingDraws, kWorldTurn, kFrameEnd});
    // Had the forced step left the timer at 0.08 s, the second of these frames would reach 0.112 s
    // and run the step again.
    for (int i = 1; i <= 6; ++i) { // up to 96 ms after the forced step
        game.calls.clear();
        Frame();
        EXPECT_EQ(game.calls, quiet) << "frame " << i << " after the forced step";
    }
    game.calls.clear();
    Frame(); // 112 ms
    EXPECT_EQ(game.calls, Join({kPlayingDraws, kWorldTurn, kVisibility, kFrameEnd}));
}

TEST_F(GameFrame, UnloadEmptiesTheWorldThenTheDirectorThenTheSounds)
{
    // The fixture is new for this test, so the record starts empty and the whole list is compared:
    // a missing, extra or swapped call fails.
    game.UnloadWorld();
    const Calls expected = {"ReleaseSectors", "RemoveFields",      "RemoveVehicles", "RemoveHumans",
                            "DeleteSceneObjects", "ClearParticles", "ClearBlood",     "ClearSurfaceMarks",
                            "ClearDirector",  "StopSounds",        "ForgetCameraTarget", "DeleteBodies"};
    EXPECT_EQ(game.calls, expected);
}

} // namespace
