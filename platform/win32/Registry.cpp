// The registry as the game uses it: volatile keys holding DWORD values. They live in a per-user file stamped
// with the kernel's boot id, so a key reads as missing after the machine restarts.

#include "platform/win32/Win32.h"
#include "platform/win32/RegistryInternal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>

// An open key is only its path. Each call loads the store afresh and looks the path up, so one
// handle sees what was written through another. RegCloseKey frees it.
struct HKEY__ {
    std::string path;
};

namespace {

std::string g_StoreOverride;

// An empty result means there is no place to store anything, and loading and saving then fail. The
// mkdir results are ignored because the directories normally exist already; if one cannot be made,
// opening the file for writing fails later.
std::string StorePath()
{
    if (!g_StoreOverride.empty())
        return g_StoreOverride;
    std::string base;
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache)
        base = cache;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.cache";
    else
        return {};
    ::mkdir(base.c_str(), 0700);
    base += "/corvanta";
    ::mkdir(base.c_str(), 0700);
    return base + "/volatile-registry";
}

std::string BootId()
{
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(in, id);
    // With a fixed stamp in place of a missing id, a saved file still matches when it is loaded.
    return id.empty() ? std::string("unknown-boot") : id;
}

// key path -> (value name -> value); only keys of this boot.
using Store = std::map<std::string, std::map<std::string, DWORD>>;

// False means only that there is no store path. A missing file or one from another boot gives true
// and an empty store.
bool LoadStore(Store& store)
{
    store.clear();
    const std::string path = StorePath();
    if (path.empty())
        return false;
    std::ifstream in(path);
    if (!in)
        return true; // nothing stored yet
    std::string line;
    if (!std::getline(in, line) || line != BootId())
        return true; // written before the last restart: volatile keys are gone
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string key, name, value;
        if (!std::getline(fields, key, '\t') || !std::getline(fields, name, '\t') || !std::getline(fields, value))
            continue;
        // Indexing creates the key even when the name is empty; that is how a key without values
        // comes back from its "key, empty name, 0" row.
        auto& values = store[key];
        if (!name.empty())
            values[name] = static_cast<DWORD>(std::strtoul(value.c_str(), nullptr, 10));
    }
    return true;
}

// Rewrites the whole file under a temporary name and renames it over the old one, so a failed
// write leaves the earlier store as it was.
bool SaveStore(const Store& store)
{
    const std::string path = StorePath();
    if (path.empty())
        return false;
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        if (!out)
            return false;
        out << BootId() << '\n';
        for (const auto& [key, values] : store) {
            // This row is written for each key, so that one without values is not lost.
            out << key << "\t\t0\n";
            for (const auto& [name, value] : values)
                out << key << '\t' << name << '\t' << value << '\n';
        }
        if (!out.flush())
            return false;
    }
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

// Trailing backslashes are dropped so that both spellings find one key: "Software\Game\" under
// HKEY_LOCAL_MACHINE becomes "HKLM\Software\Game".
std::string KeyPath(HKEY root, const char* subKey)
{
    std::string path = root == HKEY_LOCAL_MACHINE ? "HKLM\\" : "?\\";
    path += subKey ? subKey : "";
    while (!path.empty() && path.back() == '\\')
        path.pop_back();
    return path;
}

} // namespace

// Null or an empty string brings back the per-user path.
void SetRegistryStoreForTesting(const char* path) { g_StoreOverride = path ? path : ""; }
const char* GetRegistryStoreForTesting() { return g_StoreOverride.c_str(); }

LONG RegOpenKeyExA(HKEY root, const char* subKey, DWORD, DWORD, HKEY* result)
{
    if (!result)
        return ERROR_ACCESS_DENIED;
    *result = nullptr;
    Store store;
    if (!LoadStore(store))
        return ERROR_ACCESS_DENIED;
    const std::string path = KeyPath(root, subKey);
    if (!store.count(path))
        return ERROR_FILE_NOT_FOUND;
    *result = new HKEY__{path};
    return ERROR_SUCCESS;
}

LONG RegCreateKeyExA(HKEY root, const char* subKey, DWORD, char*, DWORD options, DWORD, void*, HKEY* result,
                     DWORD* disposition)
{
    if (!result)
        return ERROR_ACCESS_DENIED;
    *result = nullptr;
    // Only volatile keys are kept: nothing of this port outlives a restart.
    if (!(options & REG_OPTION_VOLATILE))
        return ERROR_ACCESS_DENIED;
    Store store;
    if (!LoadStore(store))
        return ERROR_ACCESS_DENIED;
    const std::string path = KeyPath(root, subKey);
    // Must be read before the next line, which adds the key if it is not there.
    const bool existed = store.count(path) != 0;
    store[path];
    // An existing key changes nothing in the store, so only a new one is saved.
    if (!existed && !SaveStore(store))
        return ERROR_ACCESS_DENIED;
    // The Windows values: 1 for a key newly created, 2 for one that was there and has been opened.
    if (disposition)
        *disposition = existed ? 2u : 1u;
    *result = new HKEY__{path};
    return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, const char* name, DWORD*, DWORD* type, BYTE* data, DWORD* dataSize)
{
    if (!key || !name)
        return ERROR_ACCESS_DENIED;
    Store store;
    if (!LoadStore(store))
        return ERROR_ACCESS_DENIED;
    // The key may be gone although its handle is open, since the store is read again on each call.
    const auto k = store.find(key->path);
    if (k == store.end())
        return ERROR_FILE_NOT_FOUND;
    const auto v = k->second.find(name);
    if (v == k->second.end())
        return ERROR_FILE_NOT_FOUND;
    if (type)
        *type = REG_DWORD;
    // With null data this is a size query and answers 4. A buffer that is too small is refused,
    // and its size is left as the caller gave it.
    if (dataSize) {
        if (data && *dataSize < sizeof(DWORD))
            return ERROR_ACCESS_DENIED;
        *dataSize = sizeof(DWORD);
    }
    if (data)
        std::memcpy(data, &v->second, sizeof(DWORD));
    return ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY key, const char* name, DWORD, DWORD type, const BYTE* data, DWORD dataSize)
{
    // Only DWORD values are kept; of longer data the first four bytes count.
    if (!key || !name || type != REG_DWORD || !data || dataSize < sizeof(DWORD))
        return ERROR_ACCESS_DENIED;
    Store store;
    if (!LoadStore(store))
        return ERROR_ACCESS_DENIED;
    DWORD value = 0;
    // Copied bytewise because a BYTE pointer need not be aligned for a DWORD.
    std::memcpy(&value, data, sizeof(DWORD));
    // Adds the value or replaces it, and brings the key back if it has left the store since it was
    // opened.
    store[key->path][name] = value;
    return SaveStore(store) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

LONG RegCloseKey(HKEY key)
{
    // Deleting null does nothing, so closing a null key also reports success.
    delete key;
    return ERROR_SUCCESS;
}
