/*
 * Builds an object description as a list of text lines, each a label padded to a fixed width
 * followed by its value. The chained calls append to lines_ in call order, and Text joins them at
 * the end. Effect blocks are opened through Section, which puts a separator before each one unless
 * the block before it ended with a marker line that takes the separator's place; pairStarted_
 * carries that from one call to the next.
 */
#include "tools/datagen/DescriptionFileWriter.h"

#include <algorithm>
#include <cstdio>

namespace datagen {

namespace {

// Clamping keeps a channel to three digits, so a colour is always 11 characters and fits the
// buffer in ColorLine.
int Channel(int v) { return std::clamp(v, 0, 255); }

} // namespace

// The value starts at the same column on every line. A longer label is cut, and one that fills the
// width gets no space before the value.
std::string DescriptionLine(std::string_view label, std::string_view value)
{
    std::string line(label.substr(0, kDescriptionLabelWidth));
    line.resize(kDescriptionLabelWidth, ' ');
    line += value;
    return line;
}

std::string ColorLine(std::string_view label, RgbColor colour)
{
    char value[16];
    std::snprintf(value, sizeof(value), "%03d,%03d,%03d", Channel(colour.r), Channel(colour.g), Channel(colour.b));
    return DescriptionLine(label, value);
}

// Drops trailing zeros after rounding to four decimals: 2.5000 becomes 2.5. Stripping stops at the
// point, so 100.0000 becomes 100, and -0.00001 ends as 0 rather than -0.
std::string FormatDescriptionNumber(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.4f", static_cast<double>(value));
    std::string s = text;
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s == "-0" ? "0" : s;
}

DescriptionFileWriter& DescriptionFileWriter::Head(std::string_view title, std::string_view className,
                                                   std::string_view typeName)
{
    RawLine("// Corvanta object description");
    Line("// Object:", title);
    RawLine("//");
    Line("Class:", className);
    Line("Type:", typeName);
    RawLine("//");
    return *this;
}

DescriptionFileWriter& DescriptionFileWriter::CarName(std::string_view name)
{
    Line("Name:", name);
    return RawLine("//");
}

DescriptionFileWriter& DescriptionFileWriter::Mesh(std::string_view path) { return Line("Mesh:", path); }

DescriptionFileWriter& DescriptionFileWriter::Texture(std::string_view name) { return Line("Texture:", name); }

DescriptionFileWriter& DescriptionFileWriter::Section(std::string_view effectName)
{
    PairStart();
    return Line("Effect:", effectName);
}

// The flag is used up here, so it suppresses one separator at most.
void DescriptionFileWriter::PairStart()
{
    if (!pairStarted_)
        RawLine("//");
    pairStarted_ = false;
}

DescriptionFileWriter& DescriptionFileWriter::Chrome(std::string_view texture)
{
    Section("GEFFECT_CHROME");
    return Line("Texture:", texture);
}

DescriptionFileWriter& DescriptionFileWriter::Glass(std::string_view texture)
{
    Section("GEFFECT_RGLASS");
    return Line("Texture:", texture);
}

DescriptionFileWriter& DescriptionFileWriter::LightMaps(int count, std::string_view name, RgbColor colour)
{
    Section("GEFFECT_LIGHTMAPS");
    Line("Count:", std::to_string(count));
    Line("Texture:", name);
    // ColorLine already includes the padded label, so its result is stored directly instead of
    // passing through Line.
    lines_.push_back(ColorLine("Color:", colour));
    return *this;
}

DescriptionFileWriter& DescriptionFileWriter::SelfIllum(std::string_view texture)
{
    Section("GEFFECT_SELFILLUM");
    return Line("Texture:", texture);
}

DescriptionFileWriter& DescriptionFileWriter::Lights(float size, RgbColor colour)
{
    Section("GEFFECT_LIGHTS");
    Line("Size:", FormatDescriptionNumber(size));
    lines_.push_back(ColorLine("Color:", colour));
    RawLine(">>>> no point light");
    // Must be set after Section, which clears it; the next Section or End then writes no separator
    // after the marker line.
    pairStarted_ = true;
    return *this;
}

DescriptionFileWriter& DescriptionFileWriter::Lights(float size, RgbColor colour, float range, float attenuation1,
                                                     float attenuation2)
{
    Section("GEFFECT_LIGHTS");
    Line("Size:", FormatDescriptionNumber(size));
    lines_.push_back(ColorLine("Color:", colour));
    Line("Range:", FormatDescriptionNumber(range));
    Line("Attenuation1:", FormatDescriptionNumber(attenuation1));
    return Line("Attenuation2:", FormatDescriptionNumber(attenuation2));
}

DescriptionFileWriter& DescriptionFileWriter::DirectLights(const RgbColor (&colours)[3], const float (&sizes)[3])
{
    Section("GEFFECT_DIRECTLIGHTS");
    for (int i = 0; i < 3; ++i) {
        lines_.push_back(ColorLine("Color:", colours[i]));
        Line("Size:", FormatDescriptionNumber(sizes[i]));
    }
    return *this;
}

DescriptionFileWriter& DescriptionFileWriter::Spots(RgbColor colour)
{
    Section("GEFFECT_SPOTS");
    lines_.push_back(ColorLine("Color:", colour));
    return *this;
}

// Goes through PairStart as well, so the closing line follows either a separator or the marker of
// a light without range.
DescriptionFileWriter& DescriptionFileWriter::End()
{
    PairStart();
    return RawLine("//--");
}

DescriptionFileWriter& DescriptionFileWriter::Line(std::string_view label, std::string_view value)
{
    lines_.push_back(DescriptionLine(label, value));
    return *this;
}

DescriptionFileWriter& DescriptionFileWriter::RawLine(std::string_view text)
{
    lines_.emplace_back(text);
    return *this;
}

// The last line gets lineEnd too, and an empty list gives an empty string.
std::string DescriptionFileWriter::Text(std::string_view lineEnd) const
{
    std::string text;
    for (const std::string& line : lines_) {
        text += line;
        text += lineEnd;
    }
    return text;
}

} // namespace datagen
