#pragma once
// The developer's line log "debug.txt" and the one way failures are shown to the player.

#include "platform/win32/Win32.h"

#include <cstdint>

// format null truncates the log. With a, the format is expanded with *a (and *b); without, copied as is.
void WriteDebugLog(const char* format, const std::int32_t* a = nullptr, const std::int32_t* b = nullptr);
// With text, the format is expanded with the text and the number; without, copied as is.
void WriteDebugLogText(const char* format, const char* text = nullptr, std::int32_t number = 0);
// Why something the player relies on failed (a save, a profile, the settings): into the log when it is on
// and can be written, else to standard error, so a folder where nothing can be written still tells why.
// With text, the format is expanded with it.
void WriteFailureLog(const char* format, const char* text = nullptr);
// The system's words for an errno value ("Read-only file system"); 0 has a text of its own.
const char* SystemErrorText(int error);
// Logs the text verbatim, then shows it in a box owned by the game window.
int ShowMessageBox(const char* text, const char* caption, UINT type);

// printf-style expansion into a bounded buffer, taking its arguments by type: a conversion without an
// argument of its kind prints as if given 0 or an empty text. Lines are cut at size - 1 bytes.
struct LogArg {
    enum Kind { Int, Text } kind;
    std::int32_t number;
    const char* text;
};
void FormatLogLine(char* out, std::size_t size, const char* format, const LogArg* args, int argCount);

constexpr std::size_t kDebugLineSize = 2048;
