#pragma once
// Scripted input: window messages posted at given frames of the main loop (CORVANTA_INPUT).
// One message a line: <frame> <message> [wParam] [lParam]; '#' starts a comment. Frames are decimal and never
// go back. A script with any bad line is refused whole: its errors name the lines, and no message is played.

#include "platform/win32/Win32.h"

#include <string>
#include <vector>

struct ScriptedMessage {
    unsigned frame = 0;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

struct InputScript {
    std::vector<ScriptedMessage> messages; // in file order; none when there are errors
    std::vector<std::string> errors;       // "line N: ..." for lines that could not be read
};

InputScript ParseInputScript(const std::string& text);
// Reads the file; a missing file gives one error and no messages.
InputScript LoadInputScript(const char* path);
