/*
 * Opens, lists and renames loose files on the host's disk for client names. A name is tested with
 * IsContainedPath as it came, then normalised, then turned into a host path by ResolveUnder once
 * per root, with the base folder last. OpenDiskFile runs that search and gives each candidate to
 * OpenDiskFileAt, which gathers the properties and, for writing, makes the parent folder before
 * VFileDos::Open opens the buffer. Folder objects keep the relative name rather than a host path,
 * so the search runs again for whatever is opened or listed through them. File system calls use
 * their std::error_code forms, and failures become log lines and null or false results.
 */
#include "host/vfile_dos.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <system_error>

#include "base/paths.h"
#include "base/textconv.h"
#include "host/diskpath.h"
#include "host/errorlog.h"
#include "host/vfile_pak.h"

namespace fs = std::filesystem;

namespace {

// 100 ns ticks from 1 January 1601 to 1 January 1970.
constexpr std::int64_t kFileTimeUnixEpoch = 116444736000000000;

// The file clock's epoch differs between standard libraries, so the time goes through the system
// clock, which counts from 1970. One second after that epoch is 10000000 ticks and gives
// 116444736010000000.
std::uint64_t ToFileTime(fs::file_time_type time) {
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;
    auto sinceUnix = std::chrono::duration_cast<Ticks>(std::chrono::file_clock::to_sys(time).time_since_epoch());
    std::int64_t ticks = sinceUnix.count() + kFileTimeUnixEpoch;
    // A time before 1601 becomes 0; cast as it is, the negative count would turn into a date in
    // the far future.
    return ticks < 0 ? 0 : static_cast<std::uint64_t>(ticks);
}

void LogRefused(const char* operation, std::string_view name) {
    // A string_view need not end in a null, which %s relies on, so the name is copied. The copy
    // lives until the call returns.
    LogMessage("@WVFILEDOS : %s refused \"%s\": the name leaves the installation folder", operation,
               std::string(name).c_str());
}

void LogQueryFailure(const char* query, const fs::path& path, const std::error_code& ec) {
    LogMessage("@EVFILEDOS : %s failed for \"%s\": %s", query, path.string().c_str(), ec.message().c_str());
}

// A status query that answered "not found" is no failure; anything else that
// set the error is logged. False when the query failed.
bool StatusQueryOk(const fs::file_status& status, const std::error_code& ec, const char* query,
                   const fs::path& path) {
    // A missing path can come back with the type not_found and the error set as well, so the type
    // is looked at too. True therefore does not mean that the path exists; callers test that
    // themselves.
    if (!ec || status.type() == fs::file_type::not_found) return true;
    LogQueryFailure(query, path, ec);
    return false;
}

// Links are followed, so a link to a folder counts as one. A missing path and a failed query both
// give false, but the failed query alone is logged.
bool IsFolder(const fs::path& path) {
    std::error_code ec;
    fs::file_status status = fs::status(path, ec);
    return StatusQueryOk(status, ec, "status", path) && fs::is_directory(status);
}

// Host names are UTF-8; the client's names are Latin-1. A name that holds
// anything beyond Latin-1 (or is no valid UTF-8) is handed over as its bytes.
std::string HostNameToClient(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        auto b = static_cast<unsigned char>(name[i]);
        if (b < 0x80) {
            out += name[i];
            continue;
        }
        // In UTF-8 the lead byte C2 covers U+0080 to U+00BF and C3 covers U+00C0 to U+00FF, which
        // together are the upper half of Latin-1.
        if ((b == 0xC2 || b == 0xC3) && i + 1 < name.size() &&
            (static_cast<unsigned char>(name[i + 1]) & 0xC0) == 0x80) {
            // The lead byte's low two bits become the top two bits of the result. For C3 A9 that
            // is C0 | 29 = E9, and the extra step of i passes over the second byte.
            out += static_cast<char>(((b & 0x03) << 6) | (static_cast<unsigned char>(name[i + 1]) & 0x3F));
            ++i;
            continue;
        }
        // What was converted so far is dropped, so a name comes out either wholly Latin-1 or
        // wholly as the host has it, never a mix of both.
        return name;
    }
    return out;
}

// Relative names stay Latin-1 up to this point and are converted here alone. Converting one
// earlier as well would encode its bytes above 7F twice and miss the file.
std::optional<fs::path> ResolveUnder(const fs::path& root, const std::string& relativeName) {
    return ResolveDiskPath(root, Latin1ToUtf8(relativeName));
}

// "maps\sub\f.dat" gives the folder "maps\sub" and the name "f.dat"; a name without a separator
// gets an empty folder.
void SplitName(std::string_view relativeName, VFileProperties& properties) {
    std::size_t cut = relativeName.rfind('\\');
    if (cut == std::string_view::npos) {
        properties.folder.clear();
        properties.name = std::string(relativeName);
    } else {
        properties.folder = std::string(relativeName.substr(0, cut));
        properties.name = std::string(relativeName.substr(cut + 1));
    }
}

}  // namespace

namespace Kv {

// ---- VDirectoryDos ----

std::unique_ptr<VDirectory> VDirectoryDos::Clone() const { return std::make_unique<VDirectoryDos>(path); }

std::unique_ptr<VFile> VDirectoryDos::OpenFile(const std::string& name, unsigned access) {
    // The joined name is checked and normalised again by whichever function opens it, so neither
    // is done here.
    std::string joined = path + "\\" + name;
    if (access & VFileAccess::Write) return OpenDiskFile(joined, access);
    return OpenFileOrPak(joined);
}

std::unique_ptr<VDirectory> VDirectoryDos::OpenDirectory(const std::string& name, unsigned access) {
    return OpenDiskDirectory(path + "\\" + name, access);
}

// The roots are visited in the order a reading open uses, so of several entries with one name the
// first comes from the place tried first. A folder found nowhere gives an empty listing, not null.
std::unique_ptr<VFileListing> VDirectoryDos::List() {
    auto listing = std::make_unique<VFileListing>();
    for (const fs::path& folder : GetSearchFolders())
        if (auto resolved = ResolveUnder(folder, path)) ListDiskFolder(*listing, *this, *resolved);
    if (auto resolved = ResolveUnder(GetBaseFolder(), path)) ListDiskFolder(*listing, *this, *resolved);
    return listing;
}

// ---- VFileDos ----

VFileDos::VFileDos(const VFileProperties& properties, const fs::path& resolvedPath, unsigned access)
    : VFile(static_cast<std::filebuf*>(this)),  // the buffer base is built before the stream
      properties(properties),
      resolvedPath(resolvedPath),
      access(access) {}

// The constructor is private and cannot report failure, so files are made here, where a failed
// open can give null.
std::unique_ptr<VFileDos> VFileDos::Open(const VFileProperties& properties, const fs::path& resolvedPath,
                                         unsigned access) {
    std::unique_ptr<VFileDos> file(new VFileDos(properties, resolvedPath, access));
    // Write alone creates or empties the file; Read with Write opens an existing file without
    // emptying it and fails when there is none. With neither bit the mode is one that open
    // refuses.
    std::ios_base::openmode mode = std::ios_base::binary;
    if (access & VFileAccess::Read) mode |= std::ios_base::in;
    if (access & VFileAccess::Write) mode |= std::ios_base::out;
    if (access & VFileAccess::AtEnd) mode |= std::ios_base::ate;
    // The buffer's open reports failure just by returning null. Clearing errno first keeps an
    // error left by some earlier call from being logged as the reason.
    errno = 0;
    if (!file->open(file->resolvedPath.c_str(), mode)) {
        // A missing file opened for reading is the ordinary "not here"; say why anything else failed.
        std::error_code ec(errno, std::generic_category());
        if ((access & VFileAccess::Write) || ec != std::errc::no_such_file_or_directory)
            LogQueryFailure("open", resolvedPath, ec);
        return nullptr;
    }
    return file;
}

// This goes back to the same host file without a new search of the roots. The clone has its own
// position, and null comes back when the file can no longer be opened.
std::unique_ptr<VFile> VFileDos::Clone() const { return Open(properties, resolvedPath, access); }

VFileProperties& VFileDos::GetProperties() {
    pubsync();  // what was written counts towards the size
    std::error_code ec;
    // Names the query in progress, so that the log line below can tell which of the two failed.
    const char* failed = "file_size";
    std::uintmax_t size = fs::file_size(resolvedPath, ec);
    if (!ec) {
        failed = "last_write_time";
        fs::file_time_type time = fs::last_write_time(resolvedPath, ec);
        if (!ec) {
            // Size and time are stored together, after both queries have succeeded, so a failure
            // never leaves a new size beside an old time.
            properties.size = size;
            properties.time = ToFileTime(time);
            return properties;
        }
    }
    // Keep the last known values; one line per file is enough for a file that went away.
    if (!refreshFailureLogged) {
        LogQueryFailure(failed, resolvedPath, ec);
        refreshFailureLogged = true;
    }
    return properties;
}

std::string VFileDos::GetPath() const { return "@DOS:" + properties.folder + "\\" + properties.name; }

}  // namespace Kv

std::unique_ptr<Kv::VDirectoryDos> OpenDiskDirectory(std::string_view name, unsigned access) {
    if (!IsContainedPath(name)) {
        LogRefused("OpenDiskDirectory", name);
        return nullptr;
    }
    // The containment test comes before this on purpose: it has to see the name as the caller gave
    // it.
    std::string relative = NormalizePath(name, true);
    if (access & VFileAccess::Read) {
        for (const fs::path& folder : GetSearchFolders()) {
            auto resolved = ResolveUnder(folder, relative);
            // The object gets the relative name, not the path that matched. A file opened through
            // it later may thus come from another root than the one found here.
            if (resolved && IsFolder(*resolved)) return std::make_unique<Kv::VDirectoryDos>(relative);
        }
    }
    auto resolved = ResolveUnder(GetBaseFolder(), relative);
    if (resolved && IsFolder(*resolved)) return std::make_unique<Kv::VDirectoryDos>(relative);
    // A folder to be written into need not exist yet: its first file creates it.
    if (access & VFileAccess::Write) return std::make_unique<Kv::VDirectoryDos>(relative);
    return nullptr;
}

std::unique_ptr<Kv::VFileDos> OpenDiskFile(std::string_view name, unsigned access) {
    if (!IsContainedPath(name)) {
        LogRefused("OpenDiskFile", name);
        return nullptr;
    }
    std::string relative = NormalizePath(name, false);
    if (access & VFileAccess::Read) {
        for (const fs::path& folder : GetSearchFolders()) {
            auto resolved = ResolveUnder(folder, relative);
            // A root under which the name does not resolve is passed over; the refusal is logged
            // when the base folder cannot resolve it either.
            if (!resolved) continue;
            // Null covers a missing file and a failed open alike, and both move the search on to
            // the next root.
            if (auto file = OpenDiskFileAt(relative, access, *resolved)) return file;
        }
    }
    auto resolved = ResolveUnder(GetBaseFolder(), relative);
    if (!resolved) {
        LogRefused("OpenDiskFile", name);
        return nullptr;
    }
    return OpenDiskFileAt(relative, access, *resolved);
}

std::unique_ptr<Kv::VFileDos> OpenDiskFileAt(std::string_view relativeName, unsigned access,
                                            const fs::path& resolvedPath) {
    VFileProperties properties;
    SplitName(relativeName, properties);
    // Here the flag follows the access asked for, while ListDiskFolder takes it from the host's
    // permissions.
    properties.attributes = (access & VFileAccess::Write) ? 0 : VFileAttribute::ReadOnly;

    std::error_code ec;
    fs::file_status status = fs::status(resolvedPath, ec);
    if (!StatusQueryOk(status, ec, "status", resolvedPath)) return nullptr;
    // A missing file is not an error yet. Writing may be about to create it, and for reading the
    // open below fails quietly. Size and time keep their defaults until then.
    if (fs::exists(status)) {
        std::uintmax_t size = fs::file_size(resolvedPath, ec);
        if (ec) {
            LogQueryFailure("file_size", resolvedPath, ec);
            return nullptr;
        }
        fs::file_time_type time = fs::last_write_time(resolvedPath, ec);
        if (ec) {
            LogQueryFailure("last_write_time", resolvedPath, ec);
            return nullptr;
        }
        properties.size = size;
        properties.time = ToFileTime(time);
    }

    if (access & VFileAccess::Write) {
        // Only the one level right above the file is made.
        fs::path parent = resolvedPath.parent_path();
        // A bare file name has no parent part; it lies in the current folder, which needs no
        // making.
        if (!parent.empty()) {
            fs::file_status parentStatus = fs::status(parent, ec);
            if (!StatusQueryOk(parentStatus, ec, "status", parent)) return nullptr;
            if (!fs::is_directory(parentStatus)) {
                fs::create_directory(parent, ec);
                // The error is tested rather than the result, because create_directory also
                // returns false, without an error, when the folder has appeared in the meantime. A
                // missing grandparent does set it: "a\b\f.dat" fails when "a" does not exist.
                if (ec) {
                    LogQueryFailure("create_directory", parent, ec);
                    return nullptr;
                }
            }
        }
    }
    return Kv::VFileDos::Open(properties, resolvedPath, access);
}

void ListDiskFolder(VFileListing& listing, const Kv::VDirectoryDos& folder, const fs::path& resolvedPath) {
    std::error_code ec;
    fs::file_status status = fs::status(resolvedPath, ec);
    if (!StatusQueryOk(status, ec, "status", resolvedPath) || !fs::is_directory(status)) return;

    fs::directory_iterator it(resolvedPath, ec);
    if (ec) {
        LogQueryFailure("directory_iterator::directory_iterator", resolvedPath, ec);
        return;
    }
    // The loop head has no step because the iterator's ++ throws on failure; increment(ec) at the
    // bottom does the same work and reports through ec.
    for (fs::directory_iterator end; it != end;) {
        const fs::directory_entry& entry = *it;
        // An entry that vanished meanwhile, or a link to nothing, is simply not listed.
        fs::file_status entryStatus = entry.status(ec);
        if (StatusQueryOk(entryStatus, ec, "directory_entry::status", entry.path()) && fs::exists(entryStatus)) {
            VFileProperties properties;
            properties.folder = folder.GetFolderPath();
            properties.name = HostNameToClient(entry.path().filename().string());
            const bool isFolder = fs::is_directory(entryStatus);
            const char* failed = nullptr;
            if (!isFolder) {
                properties.size = entry.file_size(ec);
                if (ec) failed = "file_size";
            }
            // The time is not asked for after a failed size query, since that call would overwrite
            // the error that the log line below needs.
            if (!failed) {
                fs::file_time_type time = entry.last_write_time(ec);
                if (ec)
                    failed = "last_write_time";
                else
                    properties.time = ToFileTime(time);
            }
            constexpr fs::perms anyWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
            // One write bit for owner, group or others is enough to keep the flag off: mode 0444
            // sets it, 0644 does not.
            if ((entryStatus.permissions() & anyWrite) == fs::perms::none)
                properties.attributes |= VFileAttribute::ReadOnly;
            if (isFolder) properties.attributes |= VFileAttribute::Directory;
            // An entry whose size or time cannot be read is logged and left out, and the rest of
            // the folder is still listed.
            if (failed)
                LogQueryFailure(failed, entry.path(), ec);
            else
                listing.entries.push_back(std::move(properties));
        }
        // The reference entry points into the iterator, so it must not be used after this step.
        it.increment(ec);
        // Entries gathered before the failure stay in the listing.
        if (ec) {
            LogQueryFailure("directory_iterator::operator++", resolvedPath, ec);
            break;
        }
    }
}

bool ReplaceDiskFile(std::string_view fromName, std::string_view toName) {
    if (!IsContainedPath(fromName)) {
        LogRefused("ReplaceDiskFile", fromName);
        return false;
    }
    if (!IsContainedPath(toName)) {
        LogRefused("ReplaceDiskFile", toName);
        return false;
    }
    const fs::path base = GetBaseFolder();
    // Both names resolve against the one base, and the search folders play no part, which matches
    // where writing puts its files.
    auto from = ResolveUnder(base, NormalizePath(fromName, false));
    auto to = ResolveUnder(base, NormalizePath(toName, false));
    if (!from || !to) return false;  // not reached: both names were checked
    std::error_code ec;
    // A rename does not copy between file systems and makes no folders. If the target's folder is
    // missing, the call fails and the source stays where it was.
    fs::rename(*from, *to, ec);
    if (ec) {
        LogQueryFailure("rename", *from, ec);
        return false;
    }
    return true;
}
