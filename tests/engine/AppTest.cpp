// The window procedure: message sequences and the flags they leave.

#include "audio/AudioManager.h"
#include "engine/App.h"
#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "game/GameTimer.h"
#include "interface/GameMenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One window message without its window, so that a test case can hold a whole sequence as data.
struct Msg {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// The window procedure keeps its state in globals that outlive a test, so every case starts by
// setting them back. The keys in g_KeyBindings are not restored here; a test that changes one must
// put it back itself.
void ResetState()
{
    // A tap left waiting by the previous case is settled first, or its release would fall into the
    // first frame of the next case.
    ReleaseTappedKeys();
    g_AppActive = 1;
    g_Quit = 0;
    g_DebugOut = 0;
    g_TextEntryState = TEXT_ENTRY_NONE;
    g_TypedChar = ' ';
    g_Menu.shown = 0;
    g_DrawStaticObjects = 1;
    for (KeyBinding& b : g_KeyBindings)
        *b.action = 0;
    g_KeyEscape = g_KeyEnter = g_KeyUp = g_KeyCtrl = g_KeySpace = g_KeyTab = 0;
    // With a scale of 1, mouse positions pass through unchanged until a test sets its own scale.
    g_Render.scaleX = 1.0f;
    g_Render.scaleY = 1.0f;
    // Deactivation pauses both the sound and the timer, so both are set back.
    g_AudioManager.paused = 0;
    g_GameTimer.Init();
}

// The messages go straight to the procedure, one after another and without a queue. No frame
// passes between them; a test marks the end of a frame by calling ReleaseTappedKeys().
void Send(const std::vector<Msg>& messages)
{
    for (const Msg& m : messages)
        MainWindowProc(nullptr, m.message, m.wParam, m.lParam);
}

} // namespace

TEST(MainWindowProc, KeyFlagsAndBindings)
{
    // Two kinds of flag are compared. State keys such as g_KeyUp follow the keyboard even with the
    // menu up, while actions such as g_ActGas also depend on play going on. With the menu shown,
    // Up therefore gives keyUp 1 and actGas 0.
    struct Case {
        const char* name;
        int debugOut;
        int menuShown;
        std::vector<Msg> messages;
        int keyEscape, quit, actGas, keyUp, actHandBrake, keySpace;
    };
    const Case cases[] = {
        {"up pressed", 0, 0, {{WM_KEYDOWN, VK_UP, 0}}, 0, 0, 1, 1, 0, 0},
        {"up tapped before a frame: the frame still sees it", 0, 0, {{WM_KEYDOWN, VK_UP, 0}, {WM_KEYUP, VK_UP, 0}},
         0, 0, 1, 1, 0, 0},
        {"space is a bound key and a state key", 0, 0, {{WM_KEYDOWN, VK_SPACE, 0}}, 0, 0, 0, 0, 1, 1},
        {"esc without debug out never quits", 0, 0, {{WM_KEYDOWN, VK_ESCAPE, 0}}, 1, 0, 0, 0, 0, 0},
        {"esc with debug out quits", 1, 0, {{WM_KEYDOWN, VK_ESCAPE, 0}}, 1, 1, 0, 0, 0, 0},
        {"esc tapped before a frame keeps its flag for it", 0, 0, {{WM_KEYDOWN, VK_ESCAPE, 0}, {WM_KEYUP, VK_ESCAPE, 0}},
         1, 0, 0, 0, 0, 0},
        {"menu shown: state flag but no action", 0, 1, {{WM_KEYDOWN, VK_UP, 0}}, 0, 0, 0, 1, 0, 0},
        {"close quits", 0, 0, {{WM_CLOSE, 0, 0}}, 0, 1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetState();
        // These two are set after ResetState(), which clears both.
        g_DebugOut = c.debugOut;
        g_Menu.shown = c.menuShown;
        Send(c.messages);
        // The flags are read before any ReleaseTappedKeys(), so a key that already came up still
        // reads 1, as the coming frame would see it.
        EXPECT_EQ(g_KeyEscape, c.keyEscape);
        EXPECT_EQ(g_Quit, c.quit);
        EXPECT_EQ(g_ActGas, c.actGas);
        EXPECT_EQ(g_KeyUp, c.keyUp);
        EXPECT_EQ(g_ActHandBrake, c.actHandBrake);
        EXPECT_EQ(g_KeySpace, c.keySpace);
    }
}

// A bound key pressed in play and let go after the menu came up or the window went away: its action goes
// off with it, and stays off once play goes on.
TEST(KeyBindings, EveryActionGoesOffWithItsKeyWhateverTheMenuOrTheWindow)
{
    struct Binding {
        int key;
        int* action;
    };
    // The pairs are written out instead of being taken from g_KeyBindings, so the test also fails
    // when a default key no longer drives its action.
    const Binding bindings[] = {
        {VK_UP, &g_ActGas},           {VK_DOWN, &g_ActBrake},         {VK_LEFT, &g_ActTurnLeft},
        {VK_RIGHT, &g_ActTurnRight},  {VK_SPACE, &g_ActHandBrake},    {'C', &g_ActSwitchView},
        {'B', &g_ActBackView},        {'R', &g_ActReturnToRoad},      {'I', &g_ActDriverInfo},
        {VK_TAB, &g_ActRacersRating},
    };
    struct Between {
        const char* name;
        int debugOut;
        bool menuShown;
        std::vector<Msg> messages;
    };
    // Each entry happens between the press and the release of the key. The freeze needs debugOut
    // at 1, since the Pause key does nothing without it.
    const Between betweens[] = {
        {"the menu shown", 0, true, {}},
        {"the focus lost", 0, false, {{WM_KILLFOCUS, 0, 0}}},
        {"the window deactivated", 0, false, {{WM_ACTIVATE, WA_INACTIVE, 0}}},
        {"the developer freeze", 1, false, {{WM_KEYDOWN, VK_PAUSE, 0}}},
    };
    for (const Between& between : betweens)
        for (const Binding& b : bindings) {
            for (const bool tapped : {false, true}) {
                SCOPED_TRACE(std::string(between.name) + ", key " + std::to_string(b.key) +
                             (tapped ? ", pressed since the last frame" : ", held over a frame"));
                ResetState();
                g_DebugOut = between.debugOut;
                Send({{WM_KEYDOWN, static_cast<WPARAM>(b.key), 0}});
                // The action must really be on first; otherwise the zero expected later would
                // prove nothing.
                ASSERT_EQ(*b.action, 1);
                // Ending a frame while the key is still down turns the press into a held one.
                // Without this call, press and release fall into the same frame and the action
                // goes off only at that frame's end.
                if (!tapped)
                    ReleaseTappedKeys(); // a frame
                g_Menu.shown = between.menuShown;
                Send(between.messages);
                Send({{WM_KEYUP, static_cast<WPARAM>(b.key), 0}});
                ReleaseTappedKeys();
                EXPECT_EQ(*b.action, 0);
                // Play resumes and one more frame ends, to show that the action does not come back
                // once the menu or the pause is gone.
                g_Menu.shown = 0;
                g_AppActive = 1;
                ReleaseTappedKeys();
                EXPECT_EQ(*b.action, 0) << "and play goes on without it";
            }
        }
    g_Menu.shown = 0;
}

// Leaving the window with keys down: the game gets no release for them, so nothing may stay on.
TEST(KeyBindings, LosingTheWindowTurnsEveryActionOff)
{
    const Msg leaves[] = {{WM_KILLFOCUS, 0, 0}, {WM_ACTIVATE, WA_INACTIVE, 0}};
    for (const Msg& leave : leaves) {
        SCOPED_TRACE(leave.message);
        ResetState();
        Send({{WM_KEYDOWN, VK_UP, 0}, {WM_KEYDOWN, VK_LEFT, 0}, {WM_KEYDOWN, VK_SPACE, 0}});
        // The three keys are now held over a frame, while the C sent next is still a tap waiting
        // for its release. Leaving must clear both sorts.
        ReleaseTappedKeys();
        Send({{WM_KEYDOWN, 'C', 0}, {WM_KEYUP, 'C', 0}}); // a tap that waits for its frame
        Send({leave});
        for (const KeyBinding& b : g_KeyBindings)
            EXPECT_EQ(*b.action, 0) << "key " << b.key;
        // The new press is still on after a frame has ended, so the C tapped before leaving has no
        // release left over that could take this one away.
        Send({{WM_SETFOCUS, 0, 0}, {WM_KEYDOWN, 'C', 0}});
        ReleaseTappedKeys();
        EXPECT_EQ(g_ActSwitchView, 1) << "a new press after coming back counts, held";
    }
}

// A key pressed and released between two frames counts for the next frame and is released after it; a key
// held across frames is released when it comes up.
TEST(MainWindowProc, TapsBetweenFramesCountForTheNextFrame)
{
    struct Step {
        std::vector<Msg> messages; // before the frame
        int actSwitchView, keyUp;  // what the frame sees
    };
    struct Case {
        const char* name;
        std::vector<Step> frames;
    };
    const Msg cDown{WM_KEYDOWN, 'C', 0}, cUp{WM_KEYUP, 'C', 0}, upDown{WM_KEYDOWN, VK_UP, 0}, upUp{WM_KEYUP, VK_UP, 0};
    // Each entry gives the messages before a frame, then g_ActSwitchView and g_KeyUp as that frame
    // sees them. In "released, then pressed again and held" the second press cancels the waiting
    // release: down, up, down gives 1, and the next frame still reads 1.
    const Case cases[] = {
        {"tap", {{{cDown, cUp}, 1, 0}, {{}, 0, 0}}},
        {"held over frames", {{{cDown}, 1, 0}, {{}, 1, 0}, {{cUp}, 0, 0}, {{}, 0, 0}}},
        {"tapped twice before one frame", {{{cDown, cUp, cDown, cUp}, 1, 0}, {{}, 0, 0}}},
        {"released, then pressed again and held", {{{cDown, cUp, cDown}, 1, 0}, {{}, 1, 0}}},
        {"a state key tapped", {{{upDown, upUp}, 0, 1}, {{}, 0, 0}}},
        {"a state key held, then released", {{{upDown}, 0, 1}, {{upUp}, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reset runs once for each case, not for each frame, because the steps build on the
        // keys left down by the step before.
        ResetState();
        int frame = 0;
        for (const Step& s : c.frames) {
            Send(s.messages);
            EXPECT_EQ(g_ActSwitchView, s.actSwitchView) << "frame " << frame;
            EXPECT_EQ(g_KeyUp, s.keyUp) << "frame " << frame;
            // This call ends the frame, so it comes after the checks; before them it would wipe
            // out the taps they look for.
            ReleaseTappedKeys();
            ++frame;
        }
    }
}

TEST(MainWindowProc, TextEntry)
{
    ResetState();
    g_TextEntryState = TEXT_ENTRY_TYPING;
    Send({{WM_CHAR, 'q', 0}});
    EXPECT_EQ(g_TypedChar, 'q');

    // Esc and Backspace each move the state away from TEXT_ENTRY_TYPING, to 4 and to 3, so typing
    // is switched on again before the next key is tried.
    Send({{WM_KEYDOWN, VK_ESCAPE, 0}});
    EXPECT_EQ(g_TextEntryState, 4);
    EXPECT_EQ(g_KeyEscape, 0) << "Esc during text entry is the entry's own";

    g_TextEntryState = TEXT_ENTRY_TYPING;
    Send({{WM_KEYDOWN, VK_BACK, 0}});
    EXPECT_EQ(g_TextEntryState, 3);

    g_TextEntryState = TEXT_ENTRY_TYPING;
    Send({{WM_KEYDOWN, VK_RETURN, 0}, {WM_KEYDOWN, VK_UP, 0}});
    EXPECT_EQ(g_KeyEnter, 1) << "other keys behave as usual";
    EXPECT_EQ(g_ActGas, 1);

    // Outside text entry a character changes nothing.
    g_TextEntryState = TEXT_ENTRY_NONE;
    g_TypedChar = ' ';
    Send({{WM_CHAR, 'x', 0}});
    EXPECT_EQ(g_TypedChar, ' ');
}

TEST(MainWindowProc, ActivationPausesAndResumes)
{
    struct Case {
        const char* name;
        std::vector<Msg> messages;
        int appActive;
        bool timerPaused;
    };
    // Windows can report one loss of the window twice, as WM_ACTIVATE and as WM_KILLFOCUS. The
    // pause must be taken only once: if it were counted twice, the single WM_SETFOCUS would leave
    // the sound's count at 1 and the game silent.
    const Case cases[] = {
        {"deactivate", {{WM_ACTIVATE, WA_INACTIVE, 0}}, 0, true},
        {"deactivate then activate", {{WM_ACTIVATE, WA_INACTIVE, 0}, {WM_ACTIVATE, WA_ACTIVE, 0}}, 1, false},
        {"click-activate changes nothing", {{WM_ACTIVATE, WA_CLICKACTIVE, 0}}, 1, false},
        {"activate while active changes nothing", {{WM_ACTIVATE, WA_ACTIVE, 0}}, 1, false},
        {"two deactivations, one focus", {{WM_ACTIVATE, WA_INACTIVE, 0}, {WM_KILLFOCUS, 0, 0}, {WM_SETFOCUS, 0, 0}}, 1,
         false},
        {"focus lost", {{WM_KILLFOCUS, 0, 0}}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetState();
        Send(c.messages);
        EXPECT_EQ(g_AppActive, c.appActive);
        // A paused timer shows as a time scale of 0 and paused sound as a count above 0; the two
        // must agree.
        EXPECT_EQ(g_GameTimer.timeScale == 0.0f, c.timerPaused);
        EXPECT_EQ(g_AudioManager.paused > 0, c.timerPaused);
    }
}

TEST(MainWindowProc, BindingsIgnoredWhileInactive)
{
    ResetState();
    // The focus goes first, so the press reaches a game that is already inactive.
    Send({{WM_KILLFOCUS, 0, 0}, {WM_KEYDOWN, VK_UP, 0}});
    EXPECT_EQ(g_ActGas, 0);
    EXPECT_EQ(g_KeyUp, 1) << "key states are still written";
}

TEST(MainWindowProc, DeveloperKeys)
{
    ResetState();
    Send({{WM_KEYDOWN, VK_PAUSE, 0}});
    EXPECT_EQ(g_AppActive, 1) << "Pause does nothing without Debug out";

    g_DebugOut = 1;
    // Pause is a toggle: the first press sets g_AppActive to 0, the second brings it back to 1.
    Send({{WM_KEYDOWN, VK_PAUSE, 0}});
    EXPECT_EQ(g_AppActive, 0);
    Send({{WM_KEYDOWN, VK_PAUSE, 0}});
    EXPECT_EQ(g_AppActive, 1);

    Send({{WM_KEYDOWN, 'S', 0}});
    EXPECT_EQ(g_DrawStaticObjects, 1) << "S needs Ctrl";
    // Ctrl is remembered from its own key message, so it has to come before S. With it held, S
    // flips the drawing flag from 1 to 0.
    Send({{WM_KEYDOWN, VK_CONTROL, 0}, {WM_KEYDOWN, 'S', 0}});
    EXPECT_EQ(g_DrawStaticObjects, 0);
}

TEST(MainWindowProc, MouseIsScaledToTheVirtualScreen)
{
    ResetState();
    // The factors are 1/800 and 1/600, so both scales come to 1.28 for a 1024 by 768 window.
    // Dividing by them gives 1024 / 1.28 = 800 and 768 / 1.28 = 600. The checks are exact: a
    // result cut to 799 would fail.
    g_Render.scaleX = 1024.0f * 0.00125f;
    g_Render.scaleY = 768.0f * 0.0016666667f;
    Send({{WM_MOUSEMOVE, 0, MAKELPARAM(1024, 768)}});
    EXPECT_EQ(g_MouseX, 800);
    EXPECT_EQ(g_MouseY, 600);
    // A button message carries its own position, so the click moves the mouse as well: 512 / 1.28
    // = 400 and 384 / 1.28 = 300.
    Send({{WM_LBUTTONDOWN, 0, MAKELPARAM(512, 384)}});
    EXPECT_EQ(g_MouseLeftDown, 1);
    EXPECT_EQ(g_MouseX, 400);
    EXPECT_EQ(g_MouseY, 300);
    Send({{WM_LBUTTONUP, 0, 0}});
    EXPECT_EQ(g_MouseLeftDown, 0);
}

TEST(KeyBindings, FirstMatchWins)
{
    ResetState();
    // Entry 1 is the brake, and it comes before the entry that has Tab by default. The search
    // stops at the first match, so Tab brakes and the rating stays off.
    const int saved = g_KeyBindings[1].key;
    g_KeyBindings[1].key = VK_TAB; // Act02 = Tab also binds the racers rating
    Send({{WM_KEYDOWN, VK_TAB, 0}});
    EXPECT_EQ(g_ActBrake, 1);
    EXPECT_EQ(g_ActRacersRating, 0);
    // Left as it is, the changed key would make Tab the brake in later tests too.
    g_KeyBindings[1].key = saved;
}
