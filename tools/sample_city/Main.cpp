// make_sample_data <outdir>: writes the game's sample data directory (Data/ and Game.ini) into outdir and
// packs the four archives.

#include "tools/sample_city/SampleContent.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2 || !argv[1][0]) {
        std::fprintf(stderr, "usage: make_sample_data <outdir>\n");
        return 2;
    }
    datagen::DataDirectoryWriter out(argv[1]);
    for (const sample::SampleContent& content : sample::kSampleContent)
        if (!content.build(out)) {
            std::fprintf(stderr, "make_sample_data: %s: %s\n", content.what, out.Error().c_str());
            return 1;
        }
    if (!out.Finish()) {
        std::fprintf(stderr, "make_sample_data: %s\n", out.Error().c_str());
        return 1;
    }
    return 0;
}
