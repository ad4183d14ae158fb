// The HUD's files: the rival names of "Data/Misc/RacersName.obj", read as the HUD's start reads them, and
// the message history block of a profile. The first byte says which the rest is.

#include "fuzz/FuzzSupport.h"

#include "interface/HUD.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Setup();
    if (size < 1)
        return 0;
    static std::unique_ptr<CHUD> hud = std::make_unique<CHUD>();
    if (data[0] & 1) {
        hud->TakeHistory(data + 1, size - 1);
        return 0;
    }
    fuzz::WriteFile("Data/Misc/RacersName.obj", data + 1, size - 1);
    hud->Init();
    hud->Release();
    return 0;
}
