#pragma once
// The drivers behind the platform layer, chosen once at start from the environment.

enum class VideoBackend { Gl, Null };
enum class AudioBackend { OpenAl, Null };

VideoBackend GetVideoBackend();
AudioBackend GetAudioBackend();
// Path of the scripted input (CORVANTA_INPUT), or an empty string.
const char* GetInputScriptPath();
// While an input script plays, the clocks advance this many milliseconds a main-loop frame
// (CORVANTA_FRAME_MS, default 16), so the script's frame numbers are game time on any machine;
// 0 without a script, when the wall clock runs the game.
unsigned GetScriptedFrameStep();
// The step a CORVANTA_FRAME_MS value gives: 1 to 1000 ms; unset gives 16, and so does a bad value, said on
// standard error.
unsigned ParseFrameStep(const char* value);
// Where a scripted run appends its resident memory every 1000th frame (CORVANTA_MEMORY_LOG), or empty.
const char* GetMemoryLogPath();

// Tests switch drivers without touching the environment.
void SetVideoBackendForTesting(VideoBackend backend);
void SetAudioBackendForTesting(AudioBackend backend);
void SetInputScriptPathForTesting(const char* path);
