#pragma once
// What tests, benchmarks and fuzz runs share: a private working directory, guards that put a global or one of
// the platform's test hooks back as they found it, and test names made from the descriptions of parameterised
// cases.

#include "platform/Backend.h"
#include "platform/timer/Timer.h"
#include "platform/win32/RegistryInternal.h"
#include "platform/win32/WindowInternal.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

// A working directory of its own: created empty in the system's temporary folder, made current, removed with
// its contents at the end, the folder before current again. Without one it throws, so nothing a run writes
// ever lands in a folder it shares with others.
class ScopedTempDir {
public:
    ScopedTempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvanta-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("no private folder could be made as " + pattern + ": " + std::strerror(errno));
        path_ = pattern;
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
    ~ScopedTempDir()
    {
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
        std::filesystem::remove_all(path_, ec);
    }
    ScopedTempDir(const ScopedTempDir&) = delete;
    ScopedTempDir& operator=(const ScopedTempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
    std::filesystem::path previous_;
};

// A variable given a value for a scope (or only kept, when the scope changes it itself), and put back at the
// end, whichever way the scope is left.
template <class T>
class ScopedValue {
public:
    explicit ScopedValue(T& variable) : variable_(variable), saved_(variable) {}
    ScopedValue(T& variable, T value) : ScopedValue(variable) { variable_ = std::move(value); }
    ~ScopedValue() { variable_ = std::move(saved_); }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;

private:
    T& variable_;
    T saved_;
};

// One of the platform's test hooks set for a scope, and put back as it was at its end: a failed assertion
// that leaves the scope early cannot leave the hook pointing at the scope's own clock, script or folder.
template <class T, T (*Get)(), void (*Set)(T)>
class ScopedHook {
public:
    explicit ScopedHook(T value) : saved_(Get()) { Set(value); }
    ~ScopedHook() { Set(saved_); }
    ScopedHook(const ScopedHook&) = delete;
    ScopedHook& operator=(const ScopedHook&) = delete;

private:
    T saved_;
};

// The same for a hook that keeps a path: the path before is copied, since setting the new one frees it.
template <const char* (*Get)(), void (*Set)(const char*)>
class ScopedPathHook {
public:
    explicit ScopedPathHook(const std::string& path) : saved_(Get()) { Set(path.c_str()); }
    ~ScopedPathHook() { Set(saved_.c_str()); }
    ScopedPathHook(const ScopedPathHook&) = delete;
    ScopedPathHook& operator=(const ScopedPathHook&) = delete;

private:
    std::string saved_;
};

using ScopedTimeSource = ScopedHook<TimeSource, GetTimeSourceForTesting, SetTimeSourceForTesting>;
using ScopedVideoBackend = ScopedHook<VideoBackend, GetVideoBackend, SetVideoBackendForTesting>;
using ScopedAudioBackend = ScopedHook<AudioBackend, GetAudioBackend, SetAudioBackendForTesting>;
using ScopedInputScript = ScopedPathHook<GetInputScriptPath, SetInputScriptPathForTesting>;
using ScopedRegistryStore = ScopedPathHook<GetRegistryStoreForTesting, SetRegistryStoreForTesting>;

// The message boxes of a scope kept in boxes() instead of shown.
class ScopedMessageBoxRecord {
public:
    ScopedMessageBoxRecord() : saved_(GetMessageBoxRecordForTesting()) { RecordMessageBoxesForTesting(&boxes_); }
    ~ScopedMessageBoxRecord() { RecordMessageBoxesForTesting(saved_); }
    ScopedMessageBoxRecord(const ScopedMessageBoxRecord&) = delete;
    ScopedMessageBoxRecord& operator=(const ScopedMessageBoxRecord&) = delete;

    const std::vector<ShownMessageBox>& boxes() const { return boxes_; }

private:
    std::vector<ShownMessageBox> boxes_;
    std::vector<ShownMessageBox>* saved_;
};

// No window, class, queued message or script position before the scope and none after it.
class ScopedWindows {
public:
    ScopedWindows() { ResetWindowsForTesting(); }
    ~ScopedWindows() { ResetWindowsForTesting(); }
    ScopedWindows(const ScopedWindows&) = delete;
    ScopedWindows& operator=(const ScopedWindows&) = delete;
};

// The test name of a case described in words (its `what`): letters and digits kept, anything else '_'.
// For INSTANTIATE_TEST_SUITE_P's name generator.
struct NameFromWhat {
    template <class Info>
    std::string operator()(const Info& info) const
    {
        std::string name;
        for (const char* p = info.param.what; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    }
};
