/*
 * Renders each TrueType face in a fixed table at its pixel height and adds the resulting files to
 * the sample data under the folder the table names. The first failure ends the run with false,
 * leaving earlier folders already added.
 */
#include "tools/sample_city/SampleContent.h"

#include "tools/writers/FontWriter.h"

#include <cstdio>
#include <string>

namespace sample {

namespace {

// fonts-dejavu-core (tools/install-deps.sh).
constexpr const char* kFontDirectory = "/usr/share/fonts/truetype/dejavu/";

// The ttf name is relative to kFontDirectory; folder is the destination in the output.
struct FontFolder {
    const char* folder;
    const char* ttf;
    float pixelHeight;
};

// The developer overlay, the menu and the HUD fonts.
constexpr FontFolder kFonts[] = {
    {"Data/Interface/Fonts/Arial.18", "DejaVuSans.ttf", 18.0f},
    {"Data/Interface/Fonts/Menu 01", "DejaVuSans-Bold.ttf", 40.0f},
    {"Data/Interface/Fonts/Game 01", "DejaVuSansCondensed-Bold.ttf", 32.0f},
};

} // namespace

bool AddFonts(datagen::DataDirectoryWriter& out)
{
    for (const FontFolder& f : kFonts) {
        datagen::FontFolderFiles files;
        std::string error;
        // Reads the font from the machine running the tool, so a missing package surfaces here.
        if (!datagen::RenderFontFolder(std::string(kFontDirectory) + f.ttf, f.pixelHeight,
                                       datagen::DefaultFontCharacters(), &files, &error)) {
            std::fprintf(stderr, "make_sample_data: %s (install fonts-dejavu-core)\n", error.c_str());
            return false;
        }
        if (!datagen::AddFontFolder(out, f.folder, files))
            return false;
    }
    return true;
}

} // namespace sample
