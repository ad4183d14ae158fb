#pragma once
// The drivers behind the platform layer, chosen once at start from the environment.

enum class VideoBackend { Gl, Null };
enum class AudioBackend { OpenAl, Null };

VideoBackend GetVideoBackend();
AudioBackend GetAudioBackend();
// Path of the scripted input (CORVANTA_INPUT), or an empty string.
const char* GetInputScriptPath();

// Tests switch drivers without touching the environment.
void SetVideoBackendForTesting(VideoBackend backend);
void SetAudioBackendForTesting(AudioBackend backend);
void SetInputScriptPathForTesting(const char* path);
