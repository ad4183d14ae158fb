// A scripted input file, parsed as the game parses CORVANTA_INPUT.

#include "fuzz/FuzzSupport.h"

#include "platform/win32/InputScript.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const InputScript script = ParseInputScript(std::string(reinterpret_cast<const char*>(data), size));
    volatile std::size_t n = script.messages.size() + script.errors.size();
    (void)n;
    return 0;
}
