/*
 * Expands printf-style lines into fixed-size buffers and appends them to the log file, which is
 * opened and closed again for each line, so no file stays open between calls. The write functions
 * pack their values into LogArg arrays, let FormatLogLine build the text and hand it to
 * AppendLine; without values the format goes out unexpanded. g_DebugLog decides whether the file
 * is touched at all. Failure messages fall back to standard error when the log is off or cannot be
 * written.
 */
#include "engine/DebugLog.h"

#include "engine/App.h"
#include "engine/Config.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kLogFile = "debug.txt";

// Takes the first argument of the kind not used yet.
const LogArg* NextArg(const LogArg* args, int count, bool* used, LogArg::Kind kind)
{
    // Arguments are matched by kind, not position: an Int and a Text may stand in either order for
    // "%s %d", but two Ints are used up in array order.
    for (int i = 0; i < count; ++i)
        if (!used[i] && args[i].kind == kind) {
            used[i] = true;
            return &args[i];
        }
    return nullptr;
}

} // namespace

void FormatLogLine(char* out, std::size_t size, const char* format, const LogArg* args, int argCount)
{
    if (!out || size == 0)
        return;
    out[0] = '\0';
    if (!format)
        return;
    // One flag per argument. The count is clamped to the size of this array, so arguments after
    // the eighth are ignored.
    bool used[8] = {};
    if (argCount > 8)
        argCount = 8;
    std::size_t len = 0;
    const auto append = [&](const char* s, std::size_t n) {
        // len never exceeds size - 1, so this cannot wrap. With size 8 and len 5 the room is 2: a
        // piece of 4 bytes is cut to 2 and the terminator lands in out[7].
        const std::size_t room = size - 1 - len;
        if (n > room)
            n = room;
        std::memcpy(out + len, s, n);
        len += n;
        out[len] = '\0';
    };
    for (const char* p = format; *p && len + 1 < size;) {
        if (*p != '%') {
            const char* next = std::strchr(p, '%');
            const std::size_t n = next ? static_cast<std::size_t>(next - p) : std::strlen(p);
            append(p, n);
            p += n;
            continue;
        }
        if (p[1] == '%') {
            append("%", 1);
            p += 2;
            continue;
        }
        // One conversion: flags, width, precision, length, type; '*' widths are not supported.
        char spec[32];
        // The limits 20, 24 and 28 below leave room in spec for the type letter and the terminator
        // however long the conversion is.
        std::size_t s = 0;
        spec[s++] = *p++;
        // strchr also finds the terminator of its list, so *p has to be tested for zero first,
        // here and for the length letters.
        while (*p && std::strchr("-+ #0", *p) && s < 20)
            spec[s++] = *p++;
        while (*p >= '0' && *p <= '9' && s < 24)
            spec[s++] = *p++;
        if (*p == '.') {
            spec[s++] = *p++;
            while (*p >= '0' && *p <= '9' && s < 28)
                spec[s++] = *p++;
        }
        // Dropping the length letters turns "%ld" into "%d", which matches the int handed to
        // snprintf; a kept letter would make it read an argument of another size.
        while (*p && std::strchr("hlLqjzt", *p))
            ++p; // the value is always 32 bits
        const char type = *p;
        // A format that ends inside a conversion loses that conversion: "50%" gives "50".
        if (!type)
            break;
        ++p;
        char piece[kDebugLineSize];
        piece[0] = '\0';
        if (std::strchr("diouxXc", type)) {
            spec[s++] = type;
            spec[s] = '\0';
            const LogArg* a = NextArg(args, argCount, used, LogArg::Int);
            const std::int32_t v = a ? a->number : 0;
            if (type == 'd' || type == 'i' || type == 'c')
                std::snprintf(piece, sizeof piece, spec, static_cast<int>(v));
            else
                std::snprintf(piece, sizeof piece, spec, static_cast<unsigned>(v));
        } else if (std::strchr("feEgGaA", type)) {
            spec[s++] = type;
            spec[s] = '\0';
            // A float stored in a 32-bit slot: print the value its bits hold.
            const LogArg* a = NextArg(args, argCount, used, LogArg::Int);
            // The bits are copied, not converted: the integer 1065353216 (0x3F800000) prints as
            // 1.000000 under "%f".
            float f = 0.0f;
            if (a)
                std::memcpy(&f, &a->number, sizeof f);
            std::snprintf(piece, sizeof piece, spec, static_cast<double>(f));
        } else if (type == 's') {
            spec[s++] = 's';
            spec[s] = '\0';
            const LogArg* a = NextArg(args, argCount, used, LogArg::Text);
            std::snprintf(piece, sizeof piece, spec, a && a->text ? a->text : "");
        } else {
            // Unknown conversion: keep it as written.
            spec[s++] = type;
            spec[s] = '\0';
            // Printed through "%s" so the conversion is not interpreted, and no argument is used
            // up.
            std::snprintf(piece, sizeof piece, "%s", spec);
        }
        // Measured with strlen because snprintf returns the untruncated length, which can be
        // larger than piece.
        append(piece, std::strlen(piece));
    }
}

namespace {

bool AppendLine(const char* line)
{
    std::FILE* f = std::fopen(kLogFile, "a");
    if (!f)
        return false;
    // Buffered output may fail only at fclose, so its result counts too. It is called before
    // written is looked at, which closes the file even after a failed write.
    const bool written = std::fputs(line, f) >= 0 && std::fputc('\n', f) != EOF;
    return std::fclose(f) == 0 && written;
}

void TruncateLog()
{
    if (std::FILE* f = std::fopen(kLogFile, "w"))
        std::fclose(f);
}

} // namespace

void WriteDebugLog(const char* format, const std::int32_t* a, const std::int32_t* b)
{
    if (!g_DebugLog)
        return;
    if (!format) {
        TruncateLog();
        return;
    }
    // Copied without expansion, so a '%' in a plain message survives; b is ignored here.
    if (!a) {
        AppendLine(format);
        return;
    }
    char line[kDebugLineSize];
    // The count passed below leaves the second argument out when b is null.
    LogArg args[2] = {{LogArg::Int, *a, nullptr}, {LogArg::Int, b ? *b : 0, nullptr}};
    FormatLogLine(line, sizeof line, format, args, b ? 2 : 1);
    AppendLine(line);
}

void WriteDebugLogText(const char* format, const char* text, std::int32_t number)
{
    if (!g_DebugLog)
        return;
    if (!format) {
        TruncateLog();
        return;
    }
    if (!text) {
        AppendLine(format);
        return;
    }
    char line[kDebugLineSize];
    const LogArg args[2] = {{LogArg::Text, 0, text}, {LogArg::Int, number, nullptr}};
    FormatLogLine(line, sizeof line, format, args, 2);
    AppendLine(line);
}

// strerror may reuse its buffer, so use the text before the next call.
const char* SystemErrorText(int error) { return error ? std::strerror(error) : "the system gave no reason"; }

void WriteFailureLog(const char* format, const char* text)
{
    if (!format)
        return;
    char line[kDebugLineSize];
    const LogArg args[1] = {{LogArg::Text, 0, text}};
    if (text)
        FormatLogLine(line, sizeof line, format, args, 1);
    else
        std::snprintf(line, sizeof line, "%s", format);
    // With the log off, the short circuit keeps the file from being created.
    if (g_DebugLog && AppendLine(line))
        return;
    std::fprintf(stderr, "%s\n", line);
    std::fflush(stderr);
}

int ShowMessageBox(const char* text, const char* caption, UINT type)
{
    // Logged first, because MessageBoxA does not return until the box is closed.
    WriteDebugLog(text);
    return MessageBoxA(g_MainWindow, text, caption, type);
}
