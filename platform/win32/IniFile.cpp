// INI files as the private-profile calls read and write them: sections and keys match without regard to case,
// blanks around keys and values are ignored, a UTF-8 byte-order mark is skipped (and kept), and a write
// changes one line and keeps every other. A write goes through a symbolic link to the file it names and
// leaves a file that may not be written as it is.

#include "platform/win32/Win32.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <filesystem>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// The casts matter: isspace is undefined for negative char values, which bytes above 0x7F can be.
// A string of blanks gives an empty one.
std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

bool EqualNoCase(const std::string& a, const char* b)
{
    const size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// What WriteIni needs to put the file back in its old form. The defaults describe a new file: no
// mark, plain line feeds, a line end after the last line.
struct IniFile {
    std::vector<std::string> lines; // without line ends
    bool byteOrderMark = false;
    bool crlf = false;
    bool finalNewline = true;
};

bool ReadIni(const char* fileName, IniFile& ini)
{
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    ini.byteOrderMark = text.compare(0, 3, kByteOrderMark) == 0;
    if (ini.byteOrderMark)
        text.erase(0, 3);
    // One CRLF anywhere sets the line end for the whole file when it is written.
    ini.crlf = text.find("\r\n") != std::string::npos;
    ini.finalNewline = text.empty() || text.back() == '\n';
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a line feed runs to the end of the text, and the step past it ends
        // the loop: in "a\nb" the starts are 0, 2 and 4.
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        ini.lines.push_back(line);
        start = end + 1;
    }
    return true;
}

// "[name]" → name; anything else → not a section line.
bool SectionName(const std::string& line, std::string& name)
{
    const std::string t = Trim(line);
    if (t.size() < 2 || t.front() != '[')
        return false;
    // The first ']' closes the name and the rest of the line is ignored, so "[Video] x" gives
    // "Video".
    const size_t close = t.find(']');
    if (close == std::string::npos)
        return false;
    name = Trim(t.substr(1, close - 1));
    return true;
}

// The first '=' splits the line, so "a=b=c" has the key "a" and the value "b=c". Blank lines, ';'
// comments and lines without '=' are refused, and key and value are then left untouched.
bool KeyLine(const std::string& line, std::string& key, std::string& value)
{
    const std::string t = Trim(line);
    if (t.empty() || t[0] == ';')
        return false;
    const size_t eq = t.find('=');
    if (eq == std::string::npos)
        return false;
    key = Trim(t.substr(0, eq));
    value = Trim(t.substr(eq + 1));
    return true;
}

// Index range [begin, end) of the section's body, or begin = -1 when absent.
void FindSection(const IniFile& ini, const char* section, long& header, size_t& end)
{
    header = -1;
    end = ini.lines.size();
    for (size_t i = 0; i < ini.lines.size(); ++i) {
        std::string name;
        if (!SectionName(ini.lines[i], name))
            continue;
        // The next section line of whatever name ends the body, so a second section of the same
        // name is not searched. For lines [A], x=1, [B] and section A, header is 0 and end is 2.
        if (header >= 0) {
            end = i;
            return;
        }
        if (EqualNoCase(name, section))
            header = static_cast<long>(i);
    }
}

// The new text goes to a temporary file that then replaces the target in one rename, so a failed
// write leaves the old contents in place.
bool WriteIni(const char* fileName, const IniFile& ini)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // A link is followed to the file it names, which is replaced; the link stays.
    fs::path target = fileName;
    // Renaming onto the link's own path would replace the link with a plain file.
    if (fs::is_symlink(target, ec)) {
        target = fs::weakly_canonical(target, ec);
        if (ec)
            return false;
    }
    // A file made read-only keeps its contents, also for a user the permissions would let through.
    if (fs::exists(target, ec)) {
        // A rename asks for rights on the directory, not on the file, so without this test a
        // read-only file would be replaced.
        constexpr fs::perms kWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
        if ((fs::status(target, ec).permissions() & kWrite) == fs::perms::none || ::access(target.c_str(), W_OK) != 0)
            return false;
    }
    // Kept beside the target, because rename cannot cross file systems.
    const std::string tmp = target.string() + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        if (ini.byteOrderMark)
            out << kByteOrderMark;
        const char* eol = ini.crlf ? "\r\n" : "\n";
        for (size_t i = 0; i < ini.lines.size(); ++i) {
            out << ini.lines[i];
            if (i + 1 < ini.lines.size() || ini.finalNewline)
                out << eol;
        }
        // Flushing brings out errors such as a full disk before the old file is replaced; the end
        // of the block then closes the stream ahead of the rename.
        if (!out.flush())
            return false;
    }
    if (std::rename(tmp.c_str(), target.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

// Copies what fits and always terminates: "window" into 4 bytes gives "win" and returns 3, the
// terminator not counted. A size of 0 is caught first, as outSize - 1 would wrap.
DWORD CopyOut(const std::string& value, char* out, DWORD outSize)
{
    if (!out || outSize == 0)
        return 0;
    const DWORD n = static_cast<DWORD>(std::min<size_t>(value.size(), outSize - 1));
    std::memcpy(out, value.data(), n);
    out[n] = '\0';
    return n;
}

} // namespace

DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue, char* out,
                               DWORD outSize, const char* fileName)
{
    std::string fallback = defaultValue ? Trim(defaultValue) : std::string();
    IniFile ini;
    // An unreadable file counts as one without the key: the caller gets the default.
    if (!section || !key || !fileName || !ReadIni(fileName, ini))
        return CopyOut(fallback, out, outSize);
    long header = -1;
    size_t end = 0;
    FindSection(ini, section, header, end);
    if (header < 0)
        return CopyOut(fallback, out, outSize);
    for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
        std::string k, v;
        if (KeyLine(ini.lines[i], k, v) && EqualNoCase(k, key)) {
            // One pair of matching quotes is taken off after trimming, so blanks inside the quotes
            // survive. The size test keeps a lone quote from being matched with itself.
            if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
                v = v.substr(1, v.size() - 2);
            return CopyOut(v, out, outSize);
        }
    }
    return CopyOut(fallback, out, outSize);
}

BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* fileName)
{
    if (!section || !key || !fileName)
        return FALSE;
    IniFile ini;
    // On failure ini keeps its defaults, and the section is then added to an empty list of lines.
    ReadIni(fileName, ini); // a missing file is created
    const std::string line = std::string(key) + "=" + (value ? value : "");
    long header = -1;
    size_t end = 0;
    FindSection(ini, section, header, end);
    if (header < 0) {
        // Sets the new section off with one blank line, unless the file is empty or already ends
        // in a blank one.
        if (!ini.lines.empty() && !Trim(ini.lines.back()).empty())
            ini.lines.emplace_back();
        ini.lines.push_back(std::string("[") + section + "]");
        ini.lines.push_back(line);
        ini.finalNewline = true;
        return WriteIni(fileName, ini) ? TRUE : FALSE;
    }
    // Starts at the header, so in a section without keys the new line goes right below it.
    size_t lastKey = static_cast<size_t>(header);
    for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
        std::string k, v;
        if (!KeyLine(ini.lines[i], k, v))
            continue;
        lastKey = i;
        // The first match is replaced, which is also the one a read returns.
        if (EqualNoCase(k, key)) {
            ini.lines[i] = line;
            return WriteIni(fileName, ini) ? TRUE : FALSE;
        }
    }
    // Goes after the last key and not at end, so blank lines before the next section stay there:
    // with keys at 1 and 2, a blank at 3 and a section at 4, the line is inserted at 3.
    ini.lines.insert(ini.lines.begin() + static_cast<long>(lastKey) + 1, line);
    return WriteIni(fileName, ini) ? TRUE : FALSE;
}
