#include "tools/make_sample_data/SampleContent.h"

namespace sample {

// A desktop-sized window, archives on, straight into play; everything else keeps the game's defaults.
constexpr const char* kGameIni = "[Video]\n"
                                 "Mode=100\n"
                                 "Windowed=1\n"
                                 "[Audio]\n"
                                 "Audio=1\n"
                                 "[Misc]\n"
                                 "File manager=1\n"
                                 "Game menu=0\n"
                                 "Debug out=0\n";

bool AddSettings(datagen::DataDirectoryWriter& out) { return out.WriteLooseText("Game.ini", kGameIni); }

} // namespace sample
