// A settings file read and written through the INI calls the configuration uses.

#include "fuzz/FuzzSupport.h"

#include "engine/Config.h"
#include "platform/win32/Win32.h"

// Writes the input as Game.ini, looks up a grid of sections and keys, loads the configuration from
// it, then writes two keys and reads one back.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Setup();
    fuzz::WriteFile("Game.ini", data, size);
    const char* file = "./Game.ini";
    char out[64];
    // The empty names are looked up as well, and a size of 1 leaves room for the terminating zero
    // alone.
    for (const char* section : {"Video", "Audio", "Misc", "Controls", ""})
        for (const char* key : {"Mode", "Distance", "Game menu", "Up", ""})
            for (DWORD n : {1u, 8u, 64u})
                GetPrivateProfileStringA(section, key, "", out, n, file);
    LoadConfig(file);
    WritePrivateProfileStringA("Video", "Mode", "3", file);
    WritePrivateProfileStringA("New", "Key", "value", file);
    GetPrivateProfileStringA("Video", "Mode", "", out, sizeof out, file);
    return 0;
}
