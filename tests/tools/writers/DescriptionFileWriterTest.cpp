// The texture names read back from description text: what the generator paints and the sample data test
// loads, so every way a description names a texture must come out.

#include "tools/writers/DescriptionFileWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using datagen::DescriptionFileWriter;

// Names are compared as whole vectors, so their order and the absence of repeats count as much as
// the names themselves.
TEST(DescriptionTextureNames, EveryKindOfTextureLine)
{
    struct Case {
        const char* what;
        DescriptionFileWriter file;
        std::vector<std::string> names;
    };
    std::vector<Case> cases;
    {
        DescriptionFileWriter w;
        w.Head("plain", "GCLASS_STATIC", "GTYPE_DECORS").Mesh("A/Main.msh").Texture("A/Wood.dds").End();
        cases.push_back({"body texture", w, {"A/Wood.dds"}});
    }
    {
        DescriptionFileWriter w;
        // The number after the percent sign is a count of variants: "%3" stands for 01, 02 and 03,
        // always two digits.
        w.Head("flats", "GCLASS_STATIC", "GTYPE_BUILDING").Mesh("B/Main.msh").Texture("B/Wall%3.dds");
        // Here the count is an argument of its own and "%02d" is filled with 1 up to it, while the
        // glass name carries its count like the body texture.
        w.LightMaps(2, "B/Windows%02d.dds", {255, 200, 100}).Glass("B/Pane%2.dds").End();
        cases.push_back({"variants and numbered light maps",
                         w,
                         {"B/Wall01.dds", "B/Wall02.dds", "B/Wall03.dds", "B/Windows01.dds", "B/Windows02.dds",
                          "B/Pane01.dds", "B/Pane02.dds"}});
    }
    {
        DescriptionFileWriter w;
        // Body and chrome share one texture, which is expected once, at the place of its first
        // use.
        w.Head("tower", "GCLASS_STATIC", "GTYPE_BUILDING").Mesh("C/Main.msh").Texture("C/Glass.dds");
        w.LightMaps(1, "C/Night.dds", {255, 255, 255}).SelfIllum("C/Neon.dds").Chrome("C/Glass.dds").End();
        cases.push_back({"one light map as named, sections, a repeat once", w,
                         {"C/Glass.dds", "C/Night.dds", "C/Neon.dds"}});
    }
    {
        DescriptionFileWriter w;
        w.Head("car", "GCLASS_VEHICLE", "GTYPE_VEHICLE").CarName("Car").Mesh("D/Main.msh").Texture("D/Body.dds");
        // The skin lines follow the End of the last section, so names have to be found outside the
        // sections as well.
        w.Section("GEFFECT_SHADOW").End().Line("Skin:", "D/Skin1.dds").Line("Skin:", "D/Skin2.dds").RawLine("//--");
        cases.push_back({"skins", w, {"D/Body.dds", "D/Skin1.dds", "D/Skin2.dds"}});
    }
    {
        DescriptionFileWriter w;
        w.Head("sky", "GCLASS_STATIC", "GTYPE_STATIC").Mesh("E/Main.msh").Texture("E/Dome.bmp").End();
        w.Line("Mass:", "0");
        cases.push_back({"no texture in other lines", w, {"E/Dome.bmp"}});
    }
    for (const Case& c : cases) {
        EXPECT_EQ(datagen::DescriptionTextureNames(c.file.Text()), c.names) << c.what;
        // The second pass writes the same description with bare line feeds; neither form may leave
        // a line end character stuck to a name.
        EXPECT_EQ(datagen::DescriptionTextureNames(c.file.Text("\n")), c.names) << c.what << ", LF line ends";
    }
}

} // namespace
