#include "tools/sample_city/SampleContent.h"

#include <fstream>
#include <iterator>
#include <string>

namespace sample {

// The technique files are authored in data/Misc; the renderer opens them from the World archive.
bool AddTechniques(datagen::DataDirectoryWriter& out)
{
    for (const char* level : {"00", "11", "14", "20"}) {
        const std::string name = std::string("Data/Misc/RenderTechniques_") + level + ".dat";
        std::ifstream in(std::string(CORVANTA_DATA_SOURCE_DIR) + "/Misc/RenderTechniques_" + level + ".dat",
                         std::ios::binary);
        if (!in)
            return false;
        std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (bytes.empty() || !out.Add(datagen::Archive::World, name, std::move(bytes)))
            return false;
    }
    return true;
}

} // namespace sample
