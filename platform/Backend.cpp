/*
 * Reads the driver choices and script settings from the environment once, into one shared object
 * behind the getters. The frame step and the memory log count only while an input script is set;
 * without one their getters give 0 and an empty string.
 */
#include "platform/Backend.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr unsigned kDefaultFrameStep = 16;
constexpr unsigned kMaxFrameStep = 1000;

} // namespace

unsigned ParseFrameStep(const char* v)
{
    if (!v || !*v)
        return kDefaultFrameStep;
    char* end = nullptr;
    const unsigned long ms = std::strtoul(v, &end, 10);
    // *end catches trailing text such as "16ms". The sign is tested because strtoul accepts "-5"
    // and wraps it to a huge number.
    if (*end || v[0] == '-' || ms < 1 || ms > kMaxFrameStep) {
        std::fprintf(stderr, "CORVANTA_FRAME_MS \"%s\" is not a step of 1 to %u ms; %u ms it is\n", v, kMaxFrameStep,
                     kDefaultFrameStep);
        return kDefaultFrameStep;
    }
    return static_cast<unsigned>(ms);
}

namespace {

struct Backends {
    VideoBackend video = VideoBackend::Gl;
    AudioBackend audio = AudioBackend::OpenAl;
    std::string inputScript;
    std::string memoryLog;
    unsigned frameStep = kDefaultFrameStep;

    Backends()
    {
        if (const char* v = std::getenv("CORVANTA_VIDEO"); v && std::strcmp(v, "null") == 0)
            video = VideoBackend::Null;
        if (const char* a = std::getenv("CORVANTA_AUDIO"); a && std::strcmp(a, "null") == 0)
            audio = AudioBackend::Null;
        if (const char* s = std::getenv("CORVANTA_INPUT"))
            inputScript = s;
        frameStep = ParseFrameStep(std::getenv("CORVANTA_FRAME_MS"));
        if (const char* m = std::getenv("CORVANTA_MEMORY_LOG"))
            memoryLog = m;
    }
};

// Built on the first call, so later changes to the environment have no effect.
Backends& State()
{
    static Backends backends;
    return backends;
}

} // namespace

VideoBackend GetVideoBackend() { return State().video; }
AudioBackend GetAudioBackend() { return State().audio; }
// The pointer holds only until SetInputScriptPathForTesting changes the string.
const char* GetInputScriptPath() { return State().inputScript.c_str(); }
const char* GetMemoryLogPath() { return State().inputScript.empty() ? "" : State().memoryLog.c_str(); }
unsigned GetScriptedFrameStep() { return State().inputScript.empty() ? 0 : State().frameStep; }
void SetVideoBackendForTesting(VideoBackend backend) { State().video = backend; }
void SetAudioBackendForTesting(AudioBackend backend) { State().audio = backend; }
void SetInputScriptPathForTesting(const char* path) { State().inputScript = path ? path : ""; }
