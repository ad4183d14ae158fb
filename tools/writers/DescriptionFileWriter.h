#pragma once
// Object description files: the text every world object is loaded from. A line is a 32-character label
// followed by its value; the head names the class and type, the mesh and the texture, then GEFFECT pairs
// (a free line and the section name) with their own lines, up to the "//--" pair; owner lines follow.
// No line is ever empty: the game's line reader absorbs an empty line after a lone LF.

#include <string>
#include <string_view>
#include <vector>

namespace datagen {

inline constexpr std::size_t kDescriptionLabelWidth = 32;

struct RgbColor {
    int r = 0, g = 0, b = 0; // 0..255
};

// The label padded with blanks (or cut) to 32 characters, then the value.
std::string DescriptionLine(std::string_view label, std::string_view value);
// The label, then r,g,b as three-digit numbers: "255,128,064".
std::string ColorLine(std::string_view label, RgbColor colour);

class DescriptionFileWriter {
public:
    // Lines 1 to 6: three comment lines, the class and type names, a free line.
    DescriptionFileWriter& Head(std::string_view title, std::string_view className, std::string_view typeName);
    // Lines 7 and 8 of a car file (GCLASS_VEHICLE with GTYPE_VEHICLE).
    DescriptionFileWriter& CarName(std::string_view name);
    DescriptionFileWriter& Mesh(std::string_view path);
    // May carry a variant mark: "Wall%3.dds" names Wall01.dds to Wall03.dds.
    DescriptionFileWriter& Texture(std::string_view name);

    // A GEFFECT pair alone, for kinds with no lines (GEFFECT_SHADOW, GEFFECT_FLAME) or unknown names.
    DescriptionFileWriter& Section(std::string_view effectName);
    DescriptionFileWriter& Chrome(std::string_view texture);
    DescriptionFileWriter& Glass(std::string_view texture);
    // count 1: the name as it is; more: a name with one integer conversion, filled with 1..count.
    DescriptionFileWriter& LightMaps(int count, std::string_view name, RgbColor colour);
    DescriptionFileWriter& SelfIllum(std::string_view texture);
    // Lamp sprites without a point light: the section ends with the next pair's first line.
    DescriptionFileWriter& Lights(float size, RgbColor colour);
    DescriptionFileWriter& Lights(float size, RgbColor colour, float range, float attenuation1,
                                  float attenuation2);
    // Night lamps, brake lamps and other lamps: a colour and a sprite size each.
    DescriptionFileWriter& DirectLights(const RgbColor (&colours)[3], const float (&sizes)[3]);
    DescriptionFileWriter& Spots(RgbColor colour);
    // The "//--" pair.
    DescriptionFileWriter& End();

    // Any further line (the owners' own lines).
    DescriptionFileWriter& Line(std::string_view label, std::string_view value);
    DescriptionFileWriter& RawLine(std::string_view text);

    // The lines joined by lineEnd, the last one ended too.
    std::string Text(std::string_view lineEnd = "\r\n") const;
    const std::vector<std::string>& Lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
    bool pairStarted_ = false; // the last line written is already the next pair's first line

    void PairStart();
};

// A float as the files write it: up to four decimals, trailing zeros dropped.
std::string FormatDescriptionNumber(float value);

// Every texture file a description's text can make the game load, each once, in order of appearance: the
// values of its "Texture:" and "Skin:" lines, a variant mark ("Wall%3.dds") giving every variant and a
// light-map name after a "Count:" line of n > 1 giving its n numbered names. An advert screen's name
// ("INFOSCREEN0" to "INFOSCREEN3") is no file and is left out.
std::vector<std::string> DescriptionTextureNames(std::string_view text);

} // namespace datagen
