/*
 * Collects the files of a data directory in memory, one list per archive, and writes them under
 * one root both loose and packed. Manifest files wait in files_ until WriteLooseTree and
 * PackArchives run, whereas loose files go to disk at once and have their names noted in written_.
 * RemoveStaleFiles compares both sets with the list left by the previous run, so it has to come
 * after all adding and writing. A failing step returns false, and error_ is where its reason goes.
 */
#include "tools/writers/DataDirectoryWriter.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <utility>

namespace datagen {

namespace {

// The enum value is the index into files_, so the archives have to be numbered 0 to 3.
int IndexOf(Archive archive) { return static_cast<int>(archive); }

} // namespace

DataDirectoryWriter::DataDirectoryWriter(std::string root) : root_(std::move(root)) {}

bool DataDirectoryWriter::IsTreePath(std::string_view path)
{
    if (path.empty() || path.front() == '/' || path.back() == '/')
        return false;
    std::size_t start = 0;
    // The bound is <= so that the empty part after a final slash is looked at too. "a/b" gives "a"
    // at 0 and "b" at 2, then start becomes 4 and the loop ends.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view part = path.substr(start, end - start);
        // Windows takes a backslash as a separator, so "a\..\b" would otherwise pass as one
        // harmless-looking component.
        if (part.empty() || part == "." || part == ".." || part.find('\\') != std::string_view::npos)
            return false;
        start = end + 1;
    }
    return true;
}

bool DataDirectoryWriter::Add(Archive archive, const std::string& name, std::vector<std::uint8_t> bytes)
{
    if (!IsStorableName(name) || !IsTreePath(name)) {
        error_ = "bad data file name: \"" + name + "\"";
        return false;
    }
    std::vector<ArchiveFile>& files = files_[IndexOf(archive)];
    for (const ArchiveFile& f : files)
        if (f.name == name) {
            error_ = std::string(ArchiveBasePath(archive)) + " holds \"" + name + "\" twice";
            return false;
        }
    files.push_back({name, std::move(bytes)});
    return true;
}

bool DataDirectoryWriter::AddText(Archive archive, const std::string& name, std::string_view text)
{
    return Add(archive, name, BytesOf(text));
}

bool DataDirectoryWriter::WriteLoose(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    if (!IsTreePath(path)) {
        error_ = "bad loose file name: \"" + path + "\"";
        return false;
    }
    // Noted before the write, so RemoveStaleFiles treats the name as current even when writing it
    // fails.
    written_.push_back(path);
    return WriteFileBytes(PathOf(path), bytes, &error_);
}

bool DataDirectoryWriter::WriteLooseTextIfMissing(const std::string& path, std::string_view text)
{
    // The error_code overload keeps exists() from throwing. A file found here is not added to
    // written_, which is why RemoveStaleFiles needs its own test for Game.ini. A bad path falls
    // through to WriteLooseText, which reports it.
    std::error_code error;
    if (IsTreePath(path) && std::filesystem::exists(PathOf(path), error))
        return true;
    return WriteLooseText(path, text);
}

bool DataDirectoryWriter::RemoveStaleFiles()
{
    std::vector<std::string> now = written_;
    for (const auto& files : files_)
        for (const ArchiveFile& f : files)
            now.push_back(f.name);
    // binary_search below relies on this order.
    std::sort(now.begin(), now.end());
    // Without a list from an earlier run the stream fails to open, the loop ends at once and
    // nothing is removed.
    std::ifstream previous(PathOf(kGeneratedList));
    for (std::string line; std::getline(previous, line);) {
        // Only names this writer could have written, and never the player's settings.
        if (!IsTreePath(line) || line == "Game.ini" || std::binary_search(now.begin(), now.end(), line))
            continue;
        std::error_code error;
        std::filesystem::remove(PathOf(line), error);
    }
    // The same file is rewritten below, so the reading handle is released first.
    previous.close();
    std::string list;
    for (const std::string& name : now)
        if (name != "Game.ini")
            list += name + "\n";
    return WriteFileBytes(PathOf(kGeneratedList), BytesOf(list), &error_);
}

bool DataDirectoryWriter::WriteLooseText(const std::string& path, std::string_view text)
{
    return WriteLoose(path, BytesOf(text));
}

bool DataDirectoryWriter::WriteLooseTree()
{
    for (const auto& files : files_)
        for (const ArchiveFile& f : files)
            if (!WriteFileBytes(PathOf(f.name), f.bytes, &error_))
                return false;
    return true;
}

bool DataDirectoryWriter::PackArchives()
{
    for (Archive archive : kAllArchives) {
        ArchiveImage image;
        if (!PackArchive(files_[IndexOf(archive)], ScramblesData(archive), &image, &error_) ||
            !WriteArchiveImage(PathOf(ArchiveBasePath(archive)), image, &error_))
            return false;
    }
    return true;
}

const std::vector<ArchiveFile>& DataDirectoryWriter::Files(Archive archive) const
{
    return files_[IndexOf(archive)];
}

std::string DataDirectoryWriter::PathOf(const std::string& name) const
{
    // With an empty root a leading "/" would turn the name into an absolute path.
    return root_.empty() ? name : root_ + "/" + name;
}

} // namespace datagen
