/*
 * Turns the text of an input script into window messages, each with the frame it is due at.
 * LoadInputScript reads the whole file and hands its text to ParseInputScript, which splits each
 * line into fields and passes them to the small parsers above it. Those try names first and plain
 * numbers last, and return false for a token they cannot read. A bad line adds an error with its
 * number and parsing goes on, so one pass reports every bad line. The result holds messages or
 * errors, never both; an empty script has neither.
 */
#include "platform/win32/InputScript.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

struct NamedValue {
    const char* name;
    unsigned value;
};

// Messages not named here can still be given by number, as ParseMessage falls back to ParseNumber.
constexpr NamedValue kMessages[] = {
    {"WM_KEYDOWN", WM_KEYDOWN},         {"WM_KEYUP", WM_KEYUP},         {"WM_CHAR", WM_CHAR},
    {"WM_MOUSEMOVE", WM_MOUSEMOVE},     {"WM_LBUTTONDOWN", WM_LBUTTONDOWN}, {"WM_LBUTTONUP", WM_LBUTTONUP},
    {"WM_RBUTTONDOWN", WM_RBUTTONDOWN}, {"WM_RBUTTONUP", WM_RBUTTONUP}, {"WM_ACTIVATE", WM_ACTIVATE},
    {"WM_SETFOCUS", WM_SETFOCUS},       {"WM_KILLFOCUS", WM_KILLFOCUS}, {"WM_CLOSE", WM_CLOSE},
};

constexpr NamedValue kKeys[] = {
    {"VK_UP", VK_UP},         {"VK_DOWN", VK_DOWN},       {"VK_LEFT", VK_LEFT},     {"VK_RIGHT", VK_RIGHT},
    {"VK_RETURN", VK_RETURN}, {"VK_ESCAPE", VK_ESCAPE},   {"VK_SPACE", VK_SPACE},   {"VK_TAB", VK_TAB},
    {"VK_BACK", VK_BACK},     {"VK_SHIFT", VK_SHIFT},     {"VK_CONTROL", VK_CONTROL}, {"VK_PRIOR", VK_PRIOR},
    {"VK_NEXT", VK_NEXT},     {"VK_INSERT", VK_INSERT},   {"VK_DELETE", VK_DELETE}, {"VK_PAUSE", VK_PAUSE},
};

// A frame: decimal digits only (no sign, no octal or hex prefix), at most 32 bits.
bool ParseFrame(const std::string& token, unsigned long long& out)
{
    // Ten digits are enough for 4294967295 and too few to overflow the 64-bit out, so the range
    // can be tested once at the end.
    if (token.empty() || token.size() > 10)
        return false;
    out = 0;
    for (char c : token) {
        if (c < '0' || c > '9')
            return false;
        out = out * 10 + static_cast<unsigned>(c - '0');
    }
    // Refuses ten-digit values that are too large, such as 4294967296.
    return out <= 0xFFFFFFFFull;
}

// A parameter: decimal or 0x hex, with at most one leading minus.
bool ParseNumber(const std::string& token, unsigned long long& out)
{
    if (token.empty())
        return false;
    char* end = nullptr;
    const bool negative = token[0] == '-';
    const char* digits = token.c_str() + (negative ? 1 : 0);
    // strtoull would itself skip blanks and take a sign; asking for a digit here refuses "--5" and
    // "+5".
    if (!std::isdigit(static_cast<unsigned char>(*digits)))
        return false;
    // The base is chosen by hand so that a leading zero does not mean octal: "010" is ten.
    const bool hex = digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    const unsigned long long v = std::strtoull(digits, &end, hex ? 16 : 10);
    // The whole token must be used up: "12ab" fails, and so does a bare "0x", where the parse
    // stops at the x.
    if (*end != '\0')
        return false;
    // "-1" becomes a value with all 64 bits set, which the callers cut down to the width they
    // need.
    out = negative ? static_cast<unsigned long long>(-static_cast<long long>(v)) : v;
    return true;
}

bool ParseMessage(const std::string& token, UINT& out)
{
    for (const auto& m : kMessages)
        if (token == m.name) {
            out = m.value;
            return true;
        }
    unsigned long long v = 0;
    if (!ParseNumber(token, v))
        return false;
    out = static_cast<UINT>(v);
    return true;
}

// The order of the forms counts: a bare 5 is the number 5, while '5' in quotes is the character
// code 53.
bool ParseWParam(const std::string& token, WPARAM& out)
{
    for (const auto& k : kKeys)
        if (token == k.name) {
            out = k.value;
            return true;
        }
    // "VK_F5" gives VK_F1 + 4. A number outside 1 to 12 falls through to ParseNumber, which
    // refuses it.
    if (token.size() >= 5 && token.compare(0, 4, "VK_F") == 0) {
        const int n = std::atoi(token.c_str() + 4);
        if (n >= 1 && n <= 12) {
            out = static_cast<WPARAM>(VK_F1 + n - 1);
            return true;
        }
    }
    // The character code as written, the form WM_CHAR needs: 'a' gives 97. Fields are split at
    // blanks, so a space has to be written as 32.
    if (token.size() == 3 && token.front() == '\'' && token.back() == '\'') {
        out = static_cast<unsigned char>(token[1]);
        return true;
    }
    // A bare letter is a key, and the key codes of letters are their capitals: both a and A give
    // 65.
    if (token.size() == 1 && std::isalpha(static_cast<unsigned char>(token[0]))) {
        out = static_cast<WPARAM>(std::toupper(static_cast<unsigned char>(token[0])));
        return true;
    }
    unsigned long long v = 0;
    if (!ParseNumber(token, v))
        return false;
    out = static_cast<WPARAM>(v);
    return true;
}

bool ParseLParam(const std::string& token, LPARAM& out)
{
    // "100,200" is a mouse position, x in the low 16 bits and y in the high ones: 200 * 65536 +
    // 100 = 13107300.
    const auto comma = token.find(',');
    if (comma != std::string::npos) {
        unsigned long long x = 0, y = 0;
        if (!ParseNumber(token.substr(0, comma), x) || !ParseNumber(token.substr(comma + 1), y))
            return false;
        out = MAKELPARAM(static_cast<int>(x), static_cast<int>(y));
        return true;
    }
    unsigned long long v = 0;
    if (!ParseNumber(token, v))
        return false;
    out = static_cast<LPARAM>(v);
    return true;
}

} // namespace

InputScript ParseInputScript(const std::string& text)
{
    InputScript script;
    std::istringstream lines(text);
    std::string line;
    int lineNo = 0;
    while (std::getline(lines, line)) {
        ++lineNo;
        if (const auto hash = line.find('#'); hash != std::string::npos) {
            // A quoted '#' is a character, not a comment.
            const auto quoted = line.find("'#'");
            if (quoted == std::string::npos || quoted + 1 != hash)
                line.erase(hash);
        }
        std::istringstream words(line);
        std::string frame, message, wParam, lParam, extra;
        // Blank lines and lines with only a comment are skipped, but lineNo has counted them, so
        // errors match the file.
        if (!(words >> frame))
            continue;
        // Fields that are not there stay empty, and their parameters keep the default 0; extra
        // exists only to notice a fifth field.
        words >> message >> wParam >> lParam >> extra;
        ScriptedMessage m;
        unsigned long long frameValue = 0;
        const auto fail = [&](const char* what) {
            script.errors.push_back("line " + std::to_string(lineNo) + ": " + what);
        };
        if (!ParseFrame(frame, frameValue)) {
            fail("the frame is not a decimal number");
            continue;
        }
        m.frame = static_cast<unsigned>(frameValue);
        // Equal frames are allowed and keep their file order. The comparison is with the last
        // accepted line, so a refused one does not count.
        if (!script.messages.empty() && m.frame < script.messages.back().frame) {
            fail(("frame " + std::to_string(m.frame) + " comes after frame " +
                  std::to_string(script.messages.back().frame) + ": frames must not go back")
                     .c_str());
            continue;
        }
        if (message.empty() || !ParseMessage(message, m.message)) {
            fail("unknown message");
            continue;
        }
        if (!wParam.empty() && !ParseWParam(wParam, m.wParam)) {
            fail("bad wParam");
            continue;
        }
        if (!lParam.empty() && !ParseLParam(lParam, m.lParam)) {
            fail("bad lParam");
            continue;
        }
        if (!extra.empty()) {
            fail("too many fields");
            continue;
        }
        script.messages.push_back(m);
    }
    // A script with a bad line would play something else than was written: none of it is played.
    if (!script.errors.empty())
        script.messages.clear();
    return script;
}

InputScript LoadInputScript(const char* path)
{
    // Opened as binary, so carriage returns stay in the text; they count as blanks when the fields
    // are split.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        InputScript script;
        script.errors.push_back(std::string("cannot open ") + path);
        return script;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return ParseInputScript(text.str());
}
