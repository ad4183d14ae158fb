#pragma once
// A private copy of the build's game folder for a benchmark that runs the game: the data linked, the settings
// copied, made current; the folder before is current again and the copy gone at the end. Nothing a benchmark
// does writes into the build's own game folder.

#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

class GameFolderCopy {
public:
    // False when the build has no generated data.
    bool Make(const char* name)
    {
        namespace fs = std::filesystem;
        const fs::path game = fs::path(CORVANTA_BUILD_DIR) / "game";
        if (!fs::exists(game / "Data"))
            return false;
        std::error_code ec;
        previous_ = fs::current_path(ec);
        folder_ = fs::temp_directory_path() / (std::string(name) + "-" + std::to_string(getpid()));
        fs::remove_all(folder_, ec);
        fs::create_directories(folder_);
        fs::create_directory_symlink(game / "Data", folder_ / "Data");
        if (fs::exists(game / "Game.ini"))
            fs::copy_file(game / "Game.ini", folder_ / "Game.ini");
        fs::current_path(folder_);
        return true;
    }
    ~GameFolderCopy()
    {
        std::error_code ec;
        if (!previous_.empty())
            std::filesystem::current_path(previous_, ec);
        if (!folder_.empty())
            std::filesystem::remove_all(folder_, ec);
    }

private:
    std::filesystem::path previous_, folder_;
};
