#pragma once
// What tests, benchmarks and fuzz runs share: a private working directory, and test names made from the
// descriptions of parameterised cases.

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>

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
