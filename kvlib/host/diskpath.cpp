#include "host/diskpath.h"

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Past this many folders the whole cache is dropped; a full installation has a
// few hundred, so this only bounds a process that walks foreign trees.
constexpr std::size_t kMaxCachedFolders = 4096;

// Folder stamps come from the kernel's coarse clock and on some file systems in
// whole seconds, so two changes inside one tick share a stamp. A listing read
// while its folder's stamp was this young may miss such a change and is read
// again on its next use.
constexpr auto kStampSettleTime = std::chrono::seconds(2);

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The components of a name in order, empty ones (from doubled separators) left out.
std::vector<std::string_view> SplitComponents(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !IsSeparator(path[end])) ++end;
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string ToLowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// One folder's names by their lower-cased form. Where several spellings exist
// the lowest in byte order is kept, so the choice does not depend on the order
// of the folder listing.
struct FolderListing {
    fs::file_time_type stamp;
    bool settled = false;  // false: the stamp was too young to trust (see above)
    std::unordered_map<std::string, std::string> byLowerName;
};

struct ListingCache {
    std::mutex mutex;
    std::unordered_map<std::string, FolderListing> folders;  // by absolute host path
};

// Never destroyed: files may still be opened while statics are torn down.
ListingCache& TheCache() {
    static ListingCache* cache = new ListingCache;
    return *cache;
}

std::optional<FolderListing> ReadListing(const fs::path& folder, fs::file_time_type stamp) {
    FolderListing listing;
    listing.stamp = stamp;
    listing.settled = fs::file_time_type::clock::now() - stamp >= kStampSettleTime;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        auto [slot, added] = listing.byLowerName.try_emplace(ToLowerAscii(name), name);
        if (!added && name < slot->second) slot->second = std::move(name);
    }
    if (ec) return std::nullopt;  // a partial listing is not remembered
    return listing;
}

std::optional<std::string> Find(const FolderListing& listing, const std::string& lowerName) {
    auto it = listing.byLowerName.find(lowerName);
    if (it == listing.byLowerName.end()) return std::nullopt;
    return it->second;
}

// The spelling under which component exists in folder, or nothing. The exact
// spelling costs one stat; any other goes through the folder's cached listing,
// which is read again only when the folder's stamp has changed.
std::optional<std::string> MatchInFolder(const fs::path& folder, std::string_view component) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(folder / std::string(component), ec))) return std::string(component);

    fs::file_time_type stamp = fs::last_write_time(folder, ec);
    if (ec) return std::nullopt;  // no folder (or none we may look into)
    fs::path absolute = fs::absolute(folder, ec);
    if (ec) return std::nullopt;
    std::string key = absolute.string();
    std::string lowerName = ToLowerAscii(component);

    ListingCache& cache = TheCache();
    {
        std::lock_guard<std::mutex> lock(cache.mutex);
        auto it = cache.folders.find(key);
        if (it != cache.folders.end() && it->second.settled && it->second.stamp == stamp)
            return Find(it->second, lowerName);
    }

    // Read without the lock so that other threads' lookups do not wait on the disk.
    std::optional<FolderListing> listing = ReadListing(folder, stamp);
    if (!listing) return std::nullopt;
    std::optional<std::string> found = Find(*listing, lowerName);

    std::lock_guard<std::mutex> lock(cache.mutex);
    if (cache.folders.size() >= kMaxCachedFolders && !cache.folders.contains(key)) cache.folders.clear();
    cache.folders.insert_or_assign(std::move(key), std::move(*listing));
    return found;
}

}  // namespace

bool IsContainedPath(std::string_view clientPath) {
    if (!clientPath.empty() && IsSeparator(clientPath.front())) return false;
    int depth = 0;
    for (std::string_view part : SplitComponents(clientPath)) {
        // A NUL would cut the name short on its way to the host.
        if (part.find(':') != std::string_view::npos || part.find('\0') != std::string_view::npos)
            return false;
        if (part == ".") continue;
        if (part == "..") {
            if (--depth < 0) return false;
        } else {
            ++depth;
        }
    }
    return true;
}

std::optional<fs::path> ResolveDiskPath(const fs::path& root, std::string_view clientPath) {
    if (!IsContainedPath(clientPath)) return std::nullopt;

    std::vector<std::string_view> parts;
    for (std::string_view part : SplitComponents(clientPath)) {
        if (part == ".") continue;
        if (part == "..")
            parts.pop_back();  // never empty: the name is contained
        else
            parts.push_back(part);
    }

    fs::path result = root;
    bool matching = true;
    for (std::string_view part : parts) {
        std::optional<std::string> found;
        if (matching) found = MatchInFolder(result, part);
        if (found) {
            result /= *found;
        } else {
            matching = false;
            result /= std::string(part);
        }
    }
    return result;
}
