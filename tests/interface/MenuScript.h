#pragma once
// A player's keys and mouse at the game's menu as an input script for the whole-program tests: a key tapped at a frame
// goes down then and up on the next frame (16 ms a frame), and the steps that several plays share.

#include <sstream>
#include <string>

class MenuScript {
public:
    MenuScript& Tap(unsigned frame, const char* key)
    {
        text_ << frame << " WM_KEYDOWN " << key << "\n" << frame + 1 << " WM_KEYUP " << key << "\n";
        return *this;
    }
    // A left click at a point of the window's client area (pixels): pressed at the frame, let go on the next.
    MenuScript& Click(unsigned frame, int x, int y)
    {
        const std::string at = " 0 " + std::to_string(x) + "," + std::to_string(y) + "\n";
        text_ << frame << " WM_MOUSEMOVE" << at << frame << " WM_LBUTTONDOWN" << at << frame + 1 << " WM_LBUTTONUP"
              << at;
        return *this;
    }
    MenuScript& Line(const std::string& line)
    {
        text_ << line << "\n";
        return *this;
    }
    // Two presses: the first jumps from the picture to the logo, the second ends the splash.
    MenuScript& SkipSplash(const char* key = "VK_ESCAPE") { return Tap(1, key).Tap(3, key); }
    // START NEW GAME (focused) at the frame, then Up to YES and Enter; the game starts two seconds later.
    MenuScript& StartNewGame(unsigned frame)
    {
        return Tap(frame, "VK_RETURN").Tap(frame + 30, "VK_UP").Tap(frame + 40, "VK_RETURN");
    }
    // The new-game intro drives itself for about forty seconds; the player closes each conversation box (and
    // the controls help after it) with Enter as soon as it shows, and keeps at it a while in case the drive
    // takes longer.
    MenuScript& CloseTheIntroBoxes()
    {
        for (unsigned f = 300; f <= 4600; f += 20)
            Tap(f, "VK_RETURN");
        return *this;
    }
    // Esc, Up twice to SAVE AND EXIT and Enter; the exit fades for a second.
    MenuScript& SaveAndExit(unsigned frame)
    {
        return Tap(frame, "VK_ESCAPE").Tap(frame + 40, "VK_UP").Tap(frame + 45, "VK_UP").Tap(frame + 60, "VK_RETURN");
    }
    std::string Text() const { return text_.str(); }

private:
    std::ostringstream text_;
};
