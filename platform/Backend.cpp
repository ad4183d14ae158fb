#include "platform/Backend.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Backends {
    VideoBackend video = VideoBackend::Gl;
    AudioBackend audio = AudioBackend::OpenAl;
    std::string inputScript;

    Backends()
    {
        if (const char* v = std::getenv("CORVANTA_VIDEO"); v && std::strcmp(v, "null") == 0)
            video = VideoBackend::Null;
        if (const char* a = std::getenv("CORVANTA_AUDIO"); a && std::strcmp(a, "null") == 0)
            audio = AudioBackend::Null;
        if (const char* s = std::getenv("CORVANTA_INPUT"))
            inputScript = s;
    }
};

Backends& State()
{
    static Backends backends;
    return backends;
}

} // namespace

VideoBackend GetVideoBackend() { return State().video; }
AudioBackend GetAudioBackend() { return State().audio; }
const char* GetInputScriptPath() { return State().inputScript.c_str(); }
void SetVideoBackendForTesting(VideoBackend backend) { State().video = backend; }
void SetAudioBackendForTesting(AudioBackend backend) { State().audio = backend; }
void SetInputScriptPathForTesting(const char* path) { State().inputScript = path ? path : ""; }
