#include "host/diskpath.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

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

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The name of the entry of folder that matches component, or nothing. Among
// several spellings the lowest in byte order wins, so the choice does not depend
// on the order of the folder listing.
std::optional<std::string> MatchInFolder(const fs::path& folder, std::string_view component) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(folder / std::string(component), ec))) return std::string(component);

    std::optional<std::string> best;
    fs::directory_iterator it(folder, ec);
    for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (EqualsNoCase(name, component) && (!best || name < *best)) best = std::move(name);
    }
    return best;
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
