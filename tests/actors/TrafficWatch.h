#pragma once
// The whole program on the null backends and the sample city, traffic at its highest, with the player standing
// with the hand brake held where a new player stands: at the start, 14 m short of the next crossing north of it,
// and where the new game's intro hands the car over. A test's look runs once as each frame begins; it is told the
// frames it watches, from the press of the hand brake on.

#include "tests/WholeGame.h"
#include "tests/interface/MenuScript.h"

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

namespace traffic_watch {

constexpr unsigned kWatchFrames = 18000;

enum class Place { Start, Crossing, HandOver };

inline const char* Name(Place place)
{
    switch (place) {
    case Place::Start: return "Start";
    case Place::Crossing: return "Crossing";
    case Place::HandOver: return "HandOver";
    }
    return "?";
}

inline void PrintTo(Place place, std::ostream* out) { *out << Name(place); }

// The frame the hand brake goes down, and the script. At the start and the crossing the menu is off and two
// presses of Space skip the splash; to the crossing the car drives up the start street for 7 s. At the hand-over
// the player takes DONE on the name screen, starts a new game and closes its intro's boxes with Enter.
struct StandingScript {
    unsigned brakeFrame = 10;
    std::string misc;
    std::string keys;
};

inline StandingScript MakeScript(Place place, unsigned stepMs)
{
    StandingScript s;
    std::ostringstream keys;
    if (place == Place::HandOver) {
        s.misc = "Game menu=1\n";
        s.brakeFrame = 4700;
        MenuScript menu;
        menu.SkipSplash().Tap(60, "VK_RETURN").StartNewGame(90).CloseTheIntroBoxes();
        keys << menu.Text();
    } else {
        s.misc = "Game menu=0\n";
        keys << "1 WM_KEYDOWN VK_SPACE\n2 WM_KEYUP VK_SPACE\n3 WM_KEYDOWN VK_SPACE\n4 WM_KEYUP VK_SPACE\n";
        if (place == Place::Crossing) {
            keys << s.brakeFrame << " WM_KEYDOWN VK_UP\n";
            s.brakeFrame += 7000 / stepMs;
            keys << s.brakeFrame << " WM_KEYUP VK_UP\n";
        }
    }
    keys << s.brakeFrame << " WM_KEYDOWN VK_SPACE\n" << s.brakeFrame + kWatchFrames << " WM_CLOSE\n";
    s.keys = keys.str();
    return s;
}

// Plays the place at the frame step; look(frame, watched) runs as each frame begins, watched from the press of
// the hand brake to the close. Returns the last frame looked at.
inline unsigned Stand(Place place, unsigned stepMs, void (*look)(unsigned frame, bool watched))
{
    static unsigned s_step, s_brake, s_last;
    static void (*s_look)(unsigned, bool);
    const StandingScript script = MakeScript(place, stepMs);
    WholeGameRun run(script.misc + "Debug out=0\n");
    std::ofstream("keys.txt") << script.keys;
    s_step = stepMs;
    s_brake = script.brakeFrame;
    s_last = ~0u;
    s_look = look;
    run.Play("keys.txt", [] {
        return LookOncePerFrame(
            &s_last, [](unsigned frame) { s_look(frame, frame >= s_brake && frame < s_brake + kWatchFrames); },
            s_step);
    });
    EXPECT_GE(s_last + 1, s_brake + kWatchFrames) << "the run ended early";
    return s_last;
}

} // namespace traffic_watch
