/*
 * Builds an object description line by line and, in the other direction, finds the texture names
 * in such a text. The writer's methods append to lines_ in call order, so the caller's order is
 * the order in the file, and Text joins the lines at the end. Sections open through PairStart,
 * which uses pairStarted_ to see whether their first line is already there.
 * DescriptionTextureNames splits lines at the same label width that DescriptionLine pads to, so
 * the two have to change together.
 */
#include "tools/writers/DescriptionFileWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace datagen {

namespace {

// Keeps each channel at three digits, as ColorLine's format and buffer expect: -5 becomes 000 and
// 300 becomes 255.
int Channel(int v) { return std::clamp(v, 0, 255); }

std::string_view Trimmed(std::string_view s)
{
    // The carriage return is left over because lines are split at the LF alone; the blanks are
    // mostly label padding.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The first integer conversion of a light-map name filled with number; the name as it is without one.
std::string NumberedName(std::string_view name, int number)
{
    const std::size_t mark = name.find('%');
    if (mark == std::string_view::npos)
        return std::string(name);
    std::size_t end = mark + 1;
    // Skips flags and width only. A precision or length modifier stops the scan, and the name then
    // comes back unchanged.
    while (end < name.size() && std::string_view("0123456789-+ ").find(name[end]) != std::string_view::npos)
        ++end;
    if (end >= name.size() || (name[end] != 'd' && name[end] != 'i' && name[end] != 'u'))
        return std::string(name);
    // The conversion is rebuilt with "d" whatever letter it had, because the argument is an int.
    // "Lamp%02d.dds" with 3 gives the format "%02d", the digits "03" and the name "Lamp03.dds".
    const std::string format = std::string(name.substr(mark, end - mark)) + "d";
    char digits[48];
    std::snprintf(digits, sizeof digits, format.c_str(), number);
    return std::string(name.substr(0, mark)) + digits + std::string(name.substr(end + 1));
}

// "%n" with n in 1..9 stands for the two digits "01".."0n".
std::vector<std::string> Variants(std::string_view name)
{
    // Only the first "%" counts; without a digit from 1 to 9 behind it the name is taken
    // literally.
    const std::size_t mark = name.find('%');
    if (mark == std::string_view::npos || mark + 1 >= name.size() || name[mark + 1] < '1' || name[mark + 1] > '9')
        return {std::string(name)};
    std::vector<std::string> names;
    for (char d = '1'; d <= name[mark + 1]; ++d)
        names.push_back(std::string(name.substr(0, mark)) + '0' + d + std::string(name.substr(mark + 2)));
    return names;
}

} // namespace

std::string DescriptionLine(std::string_view label, std::string_view value)
{
    std::string line(label.substr(0, kDescriptionLabelWidth));
    // "Mesh:" gets 27 blanks. A label of 32 characters or more leaves no blank before the value.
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

std::string FormatDescriptionNumber(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.4f", static_cast<double>(value));
    std::string s = text;
    // The zeros stop at the decimal point, so 100.0000 becomes "100." and then "100", not "1". A
    // tiny negative number prints as -0.0000, is cut to "-0" and comes out as "0".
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

// Writes the free line that opens a pair, unless Lights has already written one in its place. The
// flag is used up either way, so it holds for one pair only.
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
    // Takes the place of the next pair's "//". The next call should therefore open a pair, through
    // Section or End: Line and RawLine leave the flag set, and a later section would then lack its
    // free line.
    RawLine(">>>> no point light");
    pairStarted_ = true;
    return *this;
}

// With a point light the section ends in ordinary lines, so pairStarted_ stays false and the next
// pair writes its own "//".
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
    // Colour and size alternate, one pair per lamp kind, in the order of the arrays.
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

DescriptionFileWriter& DescriptionFileWriter::End()
{
    // After lamps without a point light only "//--" is added, since their last line already serves
    // as the pair's first.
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
    // Nothing is checked here, so the caller must not pass an empty text if the file is to have no
    // empty line.
    lines_.emplace_back(text);
    return *this;
}

std::string DescriptionFileWriter::Text(std::string_view lineEnd) const
{
    std::string text;
    for (const std::string& line : lines_) {
        text += line;
        text += lineEnd;
    }
    return text;
}

std::vector<std::string> DescriptionTextureNames(std::string_view text)
{
    std::vector<std::string> names;
    const auto add = [&](const std::string& name) {
        // The linear search keeps the order of first appearance, and a line without a value adds
        // nothing.
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    };
    int lightMapCount = 0; // from the "Count:" line just before
    while (!text.empty()) {
        // Without a final LF, find returns npos and the minimum takes the rest of the text as the
        // last line.
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = Trimmed(text.substr(0, end));
        // The limit keeps the removal within the text when the last line has no LF.
        text.remove_prefix(std::min(end + 1, text.size()));
        const std::string_view label = Trimmed(line.substr(0, std::min(line.size(), kDescriptionLabelWidth)));
        // The line is trimmed already, so a label with nothing but padding behind it is shorter
        // than 32 characters and gives an empty value.
        const std::string_view value =
            line.size() > kDescriptionLabelWidth ? line.substr(kDescriptionLabelWidth) : std::string_view();
        // The count holds for the very next line only, matching LightMaps, which writes "Count:"
        // directly before "Texture:". It is copied out before being reset, so a "Texture:" two
        // lines further on sees 0. Text that is no number also gives 0.
        const int count = lightMapCount;
        lightMapCount = label == "Count:" ? std::atoi(std::string(value).c_str()) : 0;
        if (label == "Skin:") {
            add(std::string(value));
        } else if (label == "Texture:" && count > 1) {
            // A name without a usable conversion comes back the same each time, and add keeps it
            // once.
            for (int i = 1; i <= count; ++i)
                add(NumberedName(value, i));
        } else if (label == "Texture:" && value.substr(0, 10) == "INFOSCREEN") {
            // An advert screen: the game draws a render target there, no file.
        } else if (label == "Texture:") {
            for (const std::string& name : Variants(value))
                add(name);
        }
    }
    return names;
}

} // namespace datagen
