// The disk kind of the virtual file system: loose files and folders named
// relative to the search folders and the base folder. Reading looks through the
// search folders in order, then the base folder; writing goes to the base folder.
// Names are 8-bit client text, each byte a Latin-1 character on its way to the
// host. Nothing here throws: failures give null or false and are logged.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "host/kvstream.h"
#include "host/vfile.h"

namespace Kv {

// A folder by its normalised relative name ("." for the top). Every open below
// it resolves the joined name again against the search folders and the base.
class VDirectoryDos : public VDirectory {
public:
    explicit VDirectoryDos(std::string path) : path(std::move(path)) {}

    std::unique_ptr<VDirectory> Clone() const override;
    // Write access goes to the disk alone; reading also falls back to packed data.
    std::unique_ptr<VFile> OpenFile(const std::string& name, unsigned access) override;
    std::unique_ptr<VDirectory> OpenDirectory(const std::string& name, unsigned access) override;
    // Each search folder's entries, then the base folder's, without merging: a
    // folder reached through several places is listed once per place.
    std::unique_ptr<VFileListing> List() override;

    const std::string& GetFolderPath() const { return path; }

private:
    std::string path;
};

// One open disk file. Reading, writing and seeking are the file buffer's, with
// one position shared by both sides. The buffer closes the file on destruction.
class VFileDos : public SeekPosAsOffset<std::filebuf>, public VFile {
public:
    // Opens the platform file at resolvedPath in the mode the access bits name;
    // null when that fails.
    static std::unique_ptr<VFileDos> Open(const VFileProperties& properties,
                                          const std::filesystem::path& resolvedPath, unsigned access);

    // Opens the resolved path again with the same access, so a clone of a file
    // opened for writing truncates it again.
    std::unique_ptr<VFile> Clone() const override;
    // Size and time refreshed from the disk first (after flushing what was
    // written); when the file cannot be queried they keep their last values.
    VFileProperties& GetProperties() override;
    // "@DOS:" + folder + "\" + name.
    std::string GetPath() const override;

    const std::filesystem::path& GetResolvedPath() const { return resolvedPath; }
    unsigned GetAccess() const { return access; }

private:
    VFileDos(const VFileProperties& properties, const std::filesystem::path& resolvedPath, unsigned access);

    VFileProperties properties;
    std::filesystem::path resolvedPath;
    unsigned access;
    bool refreshFailureLogged = false;
};

}  // namespace Kv

// A folder object for name, when the name is a folder under a search folder
// (read access) or the base folder; with write access also when it does not
// exist yet (nothing is created until a file is written below it). Null when
// the name is found nowhere or leaves the installation folder.
std::unique_ptr<Kv::VDirectoryDos> OpenDiskDirectory(std::string_view name, unsigned access);

// Reading tries each search folder in order and then the base folder; writing
// creates or truncates the file under the base folder. Null when nothing opens;
// a name that leaves the installation folder is refused with a warning.
std::unique_ptr<Kv::VFileDos> OpenDiskFile(std::string_view name, unsigned access);

// Opens the host file resolvedPath under the client's relativeName (which gives
// the folder and name of its properties). Write access creates one missing
// parent folder level. Access bits map to the standard open modes: read "in",
// write "out" (create or truncate unless read is set too), at end "ate".
std::unique_ptr<Kv::VFileDos> OpenDiskFileAt(std::string_view relativeName, unsigned access,
                                            const std::filesystem::path& resolvedPath);

// Appends the entries of the host folder resolvedPath to listing, each with the
// folder object's path as its folder. A place that is no folder adds nothing.
void ListDiskFolder(VFileListing& listing, const Kv::VDirectoryDos& folder,
                    const std::filesystem::path& resolvedPath);

// Renames fromName over toName, both under the base folder, in one atomic step
// (a reader sees the old or the new file, never a mix). False, logged, on any
// failure; never throws.
bool ReplaceDiskFile(std::string_view fromName, std::string_view toName);
