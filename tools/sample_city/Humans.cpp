/*
 * Writes the files for a male and a female human, then one blood texture shared by both. For each
 * sex the model is built once and feeds both the mesh file and the text description, while a
 * single set of file names serves the mesh, the description and the detail texture, so these
 * agree. Body, clothing and detail textures follow. The first step that fails ends the work with
 * false.
 */
#include "tools/sample_city/SampleContent.h"

#include "tools/writers/HumanModelWriter.h"

#include <cmath>
#include <string>

namespace sample {

namespace {

bool AddDds(datagen::DataDirectoryWriter& out, const std::string& name, const datagen::Picture& picture)
{
    return out.Add(datagen::Archive::Textures, name, datagen::WriteDds({picture}, datagen::DdsFormat::A8R8G8B8, 0));
}

// A quarter of the atlas each: four round drops of slightly different spread, soft at the rim.
datagen::Picture BloodPicture()
{
    constexpr std::uint32_t kSize = 64, kHalf = kSize / 2;
    datagen::Picture p(kSize, kSize, 0x00000000u);
    for (std::uint32_t y = 0; y < kSize; ++y)
        for (std::uint32_t x = 0; x < kSize; ++x) {
            // Quarters are numbered 0 and 1 in the upper row, 2 and 3 in the lower. The number
            // sets both the lobes and the size of the drop.
            const int quarter = static_cast<int>((y / kHalf) * 2 + x / kHalf);
            const float cx = static_cast<float>(x % kHalf) - 15.5f, cy = static_cast<float>(y % kHalf) - 15.5f;
            const float angle = std::atan2(cy, cx);
            // Quarter 0 has three lobes with a rim between 8 and 14 texels, quarter 3 has six
            // between 11 and 17.
            const float rim = 11.0f + 3.0f * std::sin(angle * static_cast<float>(3 + quarter)) +
                              static_cast<float>(quarter);
            const float d = std::sqrt(cx * cx + cy * cy);
            // Alpha rises over the last 3 texels: with a rim of 11, a distance of 9.5 gives 0.5
            // and 8 gives full cover.
            const float a = std::fmin(std::fmax((rim - d) / 3.0f, 0.0f), 1.0f);
            const auto alpha = static_cast<std::uint32_t>(a * 255.0f);
            p.At(x, y) = (alpha << 24) | (150u << 16) | (10u << 8) | 10u;
        }
    return p;
}

} // namespace

bool AddHumans(datagen::DataDirectoryWriter& out)
{
    for (int sex = 0; sex < 2; ++sex) {
        const std::string folder = sex == 1 ? "Data/Humans/Female/" : "Data/Humans/Male/";
        const datagen::HumanModel model = datagen::BuildHumanModel(sex);
        const datagen::HumanFiles files = datagen::SampleHumanFiles(sex);
        std::vector<std::uint8_t> bytes;
        std::string error;
        if (!datagen::WriteMesh(model.mesh, &bytes, &error) ||
            !out.Add(datagen::Archive::World, files.mesh, std::move(bytes)))
            return false;
        if (!out.AddText(datagen::Archive::Objects, folder + "Main.obj",
                         datagen::HumanDescription(files, model).Text()))
            return false;
        // Tones count from 0 but file names from 1, so tone 0 becomes Body01.dds; the clothing
        // patterns below follow the same rule.
        for (int tone = 0; tone < 3; ++tone)
            if (!AddDds(out, folder + "Body0" + std::to_string(tone + 1) + ".dds",
                        datagen::HumanBaseTexture(sex, tone)))
                return false;
        static const char* const kLayers[3] = {"Shirt", "Pants", "Boots"};
        for (int layer = 0; layer < 3; ++layer)
            for (int pattern = 0; pattern < 2; ++pattern)
                if (!AddDds(out, folder + kLayers[layer] + "0" + std::to_string(pattern + 1) + ".dds",
                            datagen::HumanLayerTexture(layer, pattern)))
                    return false;
        if (!AddDds(out, files.detailTexture, datagen::HumanDetailTexture()))
            return false;
    }
    return AddDds(out, "Data/Effects/Bloods/Blood.dds", BloodPicture());
}

} // namespace sample
