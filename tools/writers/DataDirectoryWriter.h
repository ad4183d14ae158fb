#pragma once
// A game data directory under construction: the files of the four archives (the manifest) and the loose
// files beside them. Every archive file is also written as a loose file at its name under the root, so the
// same tree serves the archive mode and "File manager" 0.

#include "tools/writers/ArchiveWriter.h"

#include <string>
#include <string_view>
#include <vector>

namespace datagen {

class DataDirectoryWriter {
public:
    explicit DataDirectoryWriter(std::string root);

    // Adds a file to an archive's manifest. False (see Error) on a name that cannot be stored, that leaves
    // the root, or that the archive already holds.
    bool Add(Archive archive, const std::string& name, std::vector<std::uint8_t> bytes);
    bool AddText(Archive archive, const std::string& name, std::string_view text);
    // A file outside the archives (Game.ini, ...), written at once.
    bool WriteLoose(const std::string& path, const std::vector<std::uint8_t>& bytes);
    bool WriteLooseText(const std::string& path, std::string_view text);
    // Written only when no such file exists yet (the player's settings are kept).
    bool WriteLooseTextIfMissing(const std::string& path, std::string_view text);

    // Every manifest file as a loose file under the root.
    bool WriteLooseTree();
    // All four archives under root/Data, empty ones too, so the game finds every archive.
    bool PackArchives();
    // Then the files an earlier run wrote and this one did not are removed; the list of what was written is
    // kept in kGeneratedList.
    bool Finish() { return WriteLooseTree() && PackArchives() && RemoveStaleFiles(); }
    bool RemoveStaleFiles();
    static constexpr const char* kGeneratedList = "Data/Generated.lst";

    const std::vector<ArchiveFile>& Files(Archive archive) const;
    const std::string& Root() const { return root_; }
    const std::string& Error() const { return error_; }

    // Relative, "/"-separated, without empty, "." or ".." components.
    static bool IsTreePath(std::string_view path);

private:
    std::string root_;
    std::vector<ArchiveFile> files_[4];
    std::string error_;
    std::vector<std::string> written_;

    std::string PathOf(const std::string& name) const;
};

} // namespace datagen
