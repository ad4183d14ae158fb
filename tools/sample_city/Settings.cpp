#include "tools/sample_city/SampleContent.h"

namespace sample {

// A desktop-sized window, archives on, the menu first; everything else keeps the game's defaults. An existing
// Game.ini holds the player's settings and is kept.
constexpr const char* kGameIni = "[Video]\n"
                                 "Mode=100\n"
                                 "Windowed=1\n"
                                 "[Audio]\n"
                                 "Audio=1\n"
                                 "[Misc]\n"
                                 "File manager=1\n"
                                 "Game menu=1\n"
                                 "Debug out=0\n";

bool AddSettings(datagen::DataDirectoryWriter& out) { return out.WriteLooseTextIfMissing("Game.ini", kGameIni); }

} // namespace sample
