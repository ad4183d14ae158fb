#pragma once
// A private working directory for a test: created empty, made current, removed with its contents.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

class ScopedTempDir {
public:
    ScopedTempDir()
    {
        char pattern[] = "/tmp/corvanta-test-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        path_ = made ? made : "/tmp";
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
    ~ScopedTempDir()
    {
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
        if (path_ != "/tmp")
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
