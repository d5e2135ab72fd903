// Writes an installation's digest table "ini\hash.ini" with the client's own
// digests, record format and keys, so the client's check reads exactly what is written.
#pragma once

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/sha1.h"
#include "host/configmanager.h"
#include "host/diskpath.h"
#include "host/filetable.h"

namespace hashwriter {

// What the client writes into its own folder; its digest would never match.
inline const std::vector<std::string> kClientWritten = {"logs", "kelvara.yaml", "KELVARA.INI"};

inline bool SameNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The scrambling keys the installation's client will read the table with: the
// client's own settings, with the values of the folder's kelvara.yaml when it has one.
inline FILETABLEKEYS InstallationKeys(const std::filesystem::path& folder) {
    ConfigManagerImpl settings;
    if (const auto file = ResolveDiskPath(folder, "kelvara.yaml")) {
        std::ifstream in(*file, std::ios::binary);
        // A damaged file counts up to its error, as it does for the client.
        if (in) settings.LoadStream(in);
    }
    return GetFileTableKeys(settings);
}

// The table's bytes for the named files below folder (relative paths, either
// slash), in byte order of the names as the client writes them ("ini\\net.ini").
// Names of no file kind and the table itself are left out.
inline std::string BuildHashTableOf(const std::filesystem::path& folder, std::vector<std::string> names,
                                    std::vector<std::string>* listed = nullptr) {
    for (std::string& name : names) std::replace(name.begin(), name.end(), '/', '\\');
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());

    const FILETABLE kinds(nullptr);
    const FILETABLEKEYS keys = InstallationKeys(folder);
    std::string table;
    for (const std::string& name : names) {
        if (SameNoCase(name, "ini\\hash.ini")) continue;
        if (kinds.GetBucket(name) < 0) continue;
        SHA1CONTEXT context;
        Sha1Init(&context);
        std::string host = name;
        std::replace(host.begin(), host.end(), '\\', '/');
        if (!Sha1HashFile(&context, (folder / host).c_str()))
            throw std::runtime_error("cannot read '" + (folder / host).string() + "'");
        Sha1Final(&context);
        SHA1DIGEST digest;
        Sha1GetDigest(&context, &digest);
        Sha1Reset(&context);
        if (!EncodeFileTableRecord(table, name, digest, keys))
            throw std::runtime_error("name too long for the table: '" + name + "'");
        if (listed) listed->push_back(name);
    }
    return table;
}

// The files below folder, except top-level entries named in excluded (without regard to case).
inline std::vector<std::string> FilesBelow(const std::filesystem::path& folder, const std::vector<std::string>& excluded) {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code error;
    fs::recursive_directory_iterator it(folder, error), end;
    if (error) throw std::runtime_error("cannot read '" + folder.string() + "': " + error.message());
    for (; it != end; it.increment(error)) {
        if (error) throw std::runtime_error("cannot read '" + folder.string() + "': " + error.message());
        const fs::path relative = it->path().lexically_relative(folder);
        const std::string top = relative.begin()->string();
        if (std::any_of(excluded.begin(), excluded.end(), [&](const std::string& name) { return SameNoCase(top, name); })) {
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file()) names.push_back(relative.generic_string());
    }
    return names;
}

// The table of every file below folder but the excluded top-level entries.
inline std::string BuildHashTable(const std::filesystem::path& folder, const std::vector<std::string>& excluded,
                                  std::vector<std::string>* listed = nullptr) {
    return BuildHashTableOf(folder, FilesBelow(folder, excluded), listed);
}

// Writes the table bytes into the folder's "ini" (whatever its case), through a
// temporary file so a reader never sees half a table.
inline void WriteTableBytes(const std::filesystem::path& folder, const std::string& table) {
    namespace fs = std::filesystem;
    const auto target = ResolveDiskPath(folder, "ini\\hash.ini");
    if (!target) throw std::runtime_error("cannot place ini\\hash.ini in '" + folder.string() + "'");
    std::error_code error;
    fs::create_directories(target->parent_path(), error);
    if (error) throw std::runtime_error("cannot create '" + target->parent_path().string() + "': " + error.message());
    fs::path temporary = *target;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(table.data(), static_cast<std::streamsize>(table.size()));
        if (!out.flush()) {
            out.close();
            fs::remove(temporary, error);
            throw std::runtime_error("cannot write '" + temporary.string() + "'");
        }
    }
    fs::rename(temporary, *target, error);
    if (error) {
        fs::remove(temporary, error);
        throw std::runtime_error("cannot replace '" + target->string() + "'");
    }
}

// Lists every file below folder but the excluded top-level entries. Returns the number listed.
inline std::size_t WriteHashTable(const std::filesystem::path& folder, const std::vector<std::string>& excluded) {
    std::vector<std::string> listed;
    WriteTableBytes(folder, BuildHashTable(folder, excluded, &listed));
    return listed.size();
}

// Lists exactly the named files: an installer passes what it installed, so files a
// player's runs wrote beside them never enter the table. Returns the number listed.
inline std::size_t WriteHashTableOf(const std::filesystem::path& folder, const std::vector<std::string>& names) {
    std::vector<std::string> listed;
    WriteTableBytes(folder, BuildHashTableOf(folder, names, &listed));
    return listed.size();
}

}  // namespace hashwriter
