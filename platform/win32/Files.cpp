#include "platform/win32/Win32.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

DWORD GetCurrentDirectoryA(DWORD size, char* out)
{
    char buffer[4096];
    if (!::getcwd(buffer, sizeof buffer))
        return 0;
    const DWORD needed = static_cast<DWORD>(std::strlen(buffer));
    if (!out || size <= needed)
        return needed + 1; // Windows reports the size needed, terminator included
    std::memcpy(out, buffer, needed + 1);
    return needed;
}

BOOL CreateDirectoryA(const char* path, void*) { return path && ::mkdir(path, 0755) == 0 ? TRUE : FALSE; }

BOOL DeleteFileA(const char* path) { return path && ::unlink(path) == 0 ? TRUE : FALSE; }

namespace {

// The address of an internet shortcut's URL= line when it is http or https; empty otherwise.
std::string ShortcutAddress(const char* file)
{
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.compare(0, 4, "URL=") != 0)
            continue;
        const std::string url = line.substr(4);
        const bool web = url.compare(0, 7, "http://") == 0 || url.compare(0, 8, "https://") == 0;
        for (unsigned char c : url)
            if (c <= 0x20 || c == 0x7F)
                return {};
        return web ? url : std::string();
    }
    return {};
}

} // namespace

std::intptr_t ShellExecuteA(HWND, const char* verb, const char* file, const char*, const char*, int)
{
    constexpr std::intptr_t kFailed = 2; // SE_ERR_FNF
    if (!verb || std::strcmp(verb, "open") != 0 || !file)
        return kFailed;
    const std::string url = ShortcutAddress(file);
    if (url.empty())
        return kFailed;
    char program[] = "xdg-open";
    std::string arg = url;
    char* argv[] = {program, arg.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0)
        return kFailed;
    // xdg-open hands the address to the browser and returns; reap it so it leaves no zombie.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return 42; // greater than 32: success
}
