/*
 * Parses the line-based text format of effects into parameters, techniques, passes and program
 * sources. ParseTechniqueFile first splits the bytes into lines, then walks them with a small
 * state machine that goes from top level into a technique, a pass and a program's text, and back
 * out through the matching end words. The first error stops it with a message that starts with the
 * line number. The two lookup functions serve the parser's duplicate checks and the effect's
 * access by name, and the indices they return are what samplers and stored values are tied to.
 */
#include "platform/d3dx9/TechniqueFile.h"

#include <cctype>
#include <sstream>

namespace {

constexpr const char* kMagic = "corvanta-techniques";

// Splits at any whitespace, so indentation doesn't matter and a blank line gives an empty list.
std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string w;
    while (in >> w)
        words.push_back(w);
    return words;
}

// Brackets can't occur in a name, which is what lets the effect read "name[i]" as an element
// index. The casts are needed because the ctype functions are undefined for negative char values.
bool IsIdentifier(const std::string& s)
{
    if (s.empty() || s.size() > 63 || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_'))
        return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            return false;
    return true;
}

// At most three digits, so the sum can't overflow; signs are refused. On failure *out keeps its
// value.
bool ParseInt(const std::string& s, int lo, int hi, int* out)
{
    if (s.empty() || s.size() > 3)
        return false;
    int v = 0;
    for (char c : s) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
        v = v * 10 + (c - '0');
    }
    if (v < lo || v > hi)
        return false;
    *out = v;
    return true;
}

} // namespace

// Exact, case-sensitive match; -1 when absent.
int FindEffectParameter(const TechniqueFile& file, const std::string& name)
{
    for (std::size_t i = 0; i < file.parameters.size(); ++i)
        if (file.parameters[i].name == name)
            return static_cast<int>(i);
    return -1;
}

int FindEffectTechnique(const TechniqueFile& file, const std::string& name)
{
    for (std::size_t i = 0; i < file.techniques.size(); ++i)
        if (file.techniques[i].name == name)
            return static_cast<int>(i);
    return -1;
}

// On failure *out may hold the part parsed so far, so callers must go by the result. error must
// not be null.
bool ParseTechniqueFile(const char* data, std::size_t size, TechniqueFile* out, std::string* error)
{
    *out = TechniqueFile{};
    std::vector<std::string> lines;
    {
        std::string current;
        for (std::size_t i = 0; i < size; ++i) {
            const char c = data[i];
            // The line being gathered isn't in the list yet, hence the + 1 for a count from one.
            if (c == '\0') {
                *error = "line " + std::to_string(lines.size() + 1) + ": unexpected zero byte";
                return false;
            }
            if (c == '\n') {
                lines.push_back(current);
                current.clear();
            } else if (c != '\r') {
                // Carriage returns are dropped wherever they stand, so both line-ending styles
                // give the same lines and program text.
                current += c;
            }
        }
        // Keeps a last line that has no newline after it.
        if (!current.empty())
            lines.push_back(current);
    }
    // Takes a line index from zero and reports it from one; returning false lets callers write
    // "return fail(...)".
    const auto fail = [&](std::size_t line, const std::string& what) {
        *error = "line " + std::to_string(line + 1) + ": " + what;
        return false;
    };

    enum class At { Top, Technique, Pass, Source };
    At at = At::Top;
    bool sawMagic = false;
    // source, technique and pass point into vectors that may move when they grow. That holds
    // because a technique is added at top level alone and a pass outside any pass, and each
    // addition sets its pointer anew.
    std::string* source = nullptr;
    std::string sourceEnd;
    EffectTechniqueDecl* technique = nullptr;
    EffectPassDecl* pass = nullptr;

    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        const std::vector<std::string> w = Words(line);
        // Program text comes before the comment and blank-line test, so lines such as "#version"
        // reach the source unchanged.
        if (at == At::Source) {
            // The end word must stand alone on its line, though spaces around it are allowed.
            if (w.size() == 1 && w[0] == sourceEnd) {
                at = At::Pass;
                continue;
            }
            *source += line;
            *source += '\n';
            continue;
        }
        // Words are never empty, so the first character exists whenever the list does.
        if (w.empty() || w[0][0] == '#')
            continue;
        if (!sawMagic) {
            // Comments and blank lines may precede this header, but no other statement may.
            if (w.size() != 2 || w[0] != kMagic || w[1] != "1")
                return fail(n, "not a technique file of version 1");
            sawMagic = true;
            continue;
        }
        const std::string& kw = w[0];
        switch (at) {
        case At::Top:
            if (kw == "parameter") {
                if (w.size() < 3 || w.size() > 4 || !IsIdentifier(w[1]))
                    return fail(n, "parameter <name> <type> [count]");
                if (FindEffectParameter(*out, w[1]) >= 0)
                    return fail(n, "parameter " + w[1] + " declared twice");
                EffectParamDecl p;
                p.name = w[1];
                if (w[2] == "matrix")
                    p.type = EffectParamType::Matrix;
                else if (w[2] == "vector")
                    p.type = EffectParamType::Vector;
                else if (w[2] == "float")
                    p.type = EffectParamType::Float;
                else if (w[2] == "texture")
                    p.type = EffectParamType::Texture;
                else
                    return fail(n, "unknown parameter type " + w[2]);
                // A texture takes no count at all; other types take 1 to kMaxEffectParamCount.
                if (w.size() == 4 && (p.type == EffectParamType::Texture || !ParseInt(w[3], 1, kMaxEffectParamCount, &p.count)))
                    return fail(n, "bad element count for " + p.name);
                out->parameters.push_back(p);
            } else if (kw == "technique") {
                if (w.size() != 2 || !IsIdentifier(w[1]))
                    return fail(n, "technique <name>");
                if (FindEffectTechnique(*out, w[1]) >= 0)
                    return fail(n, "technique " + w[1] + " defined twice");
                out->techniques.push_back({w[1], {}});
                technique = &out->techniques.back();
                at = At::Technique;
            } else {
                return fail(n, "unexpected '" + kw + "'");
            }
            break;
        case At::Technique:
            if (kw == "pass") {
                if (w.size() > 2 || (w.size() == 2 && w[1] != "fixed"))
                    return fail(n, "pass [fixed]");
                technique->passes.emplace_back();
                pass = &technique->passes.back();
                // The check above leaves "fixed" as the one possible second word.
                pass->fixedFunction = w.size() == 2;
                at = At::Pass;
            } else if (kw == "endtechnique" && w.size() == 1) {
                if (technique->passes.empty())
                    return fail(n, "technique " + technique->name + " has no pass");
                at = At::Top;
            } else {
                return fail(n, "unexpected '" + kw + "' in technique " + technique->name);
            }
            break;
        case At::Pass:
            // In a fixed pass, sampler and program lines fail this test and end in the
            // "unexpected" error below.
            if (kw == "sampler" && !pass->fixedFunction) {
                EffectSamplerDecl s;
                if (w.size() != 4 || !ParseInt(w[1], 0, 7, &s.unit) || (w[2] != "2d" && w[2] != "cube") ||
                    !IsIdentifier(w[3]))
                    return fail(n, "sampler <unit 0..7> 2d|cube <name>");
                for (const EffectSamplerDecl& other : pass->samplers)
                    if (other.unit == s.unit || other.name == w[3])
                        return fail(n, "sampler unit or name used twice in a pass");
                s.cube = w[2] == "cube";
                s.name = w[3];
                // Finds parameters declared above this line. With no match the index is -1 and the
                // sampler is still accepted; the effect then leaves its unit alone.
                s.parameter = FindEffectParameter(*out, s.name);
                if (s.parameter >= 0 && out->parameters[static_cast<std::size_t>(s.parameter)].type != EffectParamType::Texture)
                    return fail(n, s.name + " is not a texture parameter");
                pass->samplers.push_back(s);
            } else if ((kw == "vertex" || kw == "fragment") && w.size() == 1 && !pass->fixedFunction) {
                const bool vertex = kw == "vertex";
                source = vertex ? &pass->vertexSource : &pass->fragmentSource;
                if (!source->empty())
                    return fail(n, kw + " program given twice");
                (vertex ? pass->vertexLine : pass->fragmentLine) = static_cast<int>(n + 2);
                sourceEnd = vertex ? "endvertex" : "endfragment";
                at = At::Source;
            } else if (kw == "endpass" && w.size() == 1) {
                // A fixed pass needs no programs; any other needs both.
                if (!pass->fixedFunction && (pass->vertexSource.empty() || pass->fragmentSource.empty()))
                    return fail(n, "pass of " + technique->name + " lacks its vertex or fragment program");
                at = At::Technique;
            } else {
                return fail(n, "unexpected '" + kw + "' in a pass of " + technique->name);
            }
            break;
        // Handled before the switch; listed so that each state has a case.
        case At::Source: break;
        }
    }
    if (!sawMagic)
        return fail(0, "empty technique file");
    // The index one past the last line places the error at the end of the file.
    if (at != At::Top)
        return fail(lines.size(), at == At::Source ? "program not closed with " + sourceEnd : "technique not closed");
    if (out->techniques.empty())
        return fail(lines.size(), "no technique");
    return true;
}
