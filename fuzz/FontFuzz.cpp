// A font folder: its character list and its mask, loaded and drawn with.

#include "fuzz/FuzzSupport.h"

#include "engine/Font.h"

// Cuts the input into a character list, sized by a four-byte length in front, and a mask taking
// the rest. Load's result is not checked, so the drawing and measuring calls also run after a
// failed load.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Setup();
    const std::vector<fuzz::Bytes> parts = fuzz::Split(data, size, 2);
    fuzz::WriteFile("Fonts/Fuzz/Main.dat", parts[0].data(), parts[0].size());
    fuzz::WriteFile("Fonts/Fuzz/Mask.dat", parts[1].data(), parts[1].size());
    CFont font;
    font.Load("Fonts/Fuzz");
    font.PrintText(10, 10, "The quick brown fox 0123456789 \xE9\xFF", 0xFFFFFFFFu, 1.0f, 0);
    font.PrintGlowText(10, 40, "glow", 0xFFFFFFFFu, 0xFF000000u, 1.5f);
    font.GetTextWidth("width of this", 1.0f, 1);
    font.Release();
    return 0;
}
