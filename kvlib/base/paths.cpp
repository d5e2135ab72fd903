/*
 * Cleans up relative names and keeps the process-wide search and base folders. NormalizePath works
 * on text alone, while the setters ask the disk through QueryFolder which folders to accept into
 * the state that ProcessFolders holds and the getters read. The executable and profile folders are
 * looked up once, and later calls return copies of the stored text.
 */
#include "base/paths.h"

#include <system_error>

#include "base/textconv.h"
#include "platform/win32/kernel.h"
#include "platform/win32/shell.h"

namespace fs = std::filesystem;

namespace {

struct Folders {
    std::vector<fs::path> search;
    fs::path base;
};

// Written during start-up on the main thread only; the base folder starts as the
// user's profile folder.
Folders& ProcessFolders() {
    static Folders folders{{}, fs::path(GetUserProfileFolder())};
    return folders;
}

// The errors that mean "there is no such folder" rather than "the query failed".
bool IsNotFound(const std::error_code& ec) {
    return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory ||
           ec == std::errc::filename_too_long || ec == std::errc::invalid_argument;
}

fs::file_status QueryFolder(const fs::path& path) {
    std::error_code ec;
    fs::file_status status = fs::status(path, ec);
    // Not-found errors pass as a status that is neither a folder nor an existing item, so callers
    // need only test the status.
    if (ec && !IsNotFound(ec)) throw fs::filesystem_error("cannot query folder", path, ec);
    return status;
}

// Deletes every occurrence of pattern, dropLength characters at a time, searching
// on from the place of the last find.
void DeleteRepeated(std::string& text, std::string_view pattern, std::size_t dropLength) {
    // Staying at the place of the find catches runs: three backslashes in a row lose one, match
    // again there and end as one.
    std::size_t at = 0;
    while ((at = text.find(pattern, at)) != std::string::npos) text.erase(at, dropLength);
}

}  // namespace

std::string NormalizePath(std::string_view path, bool isDirectory) {
    std::string text(path);
    // The added backslash lets a final "." or ".." match the patterns below, which need one on
    // both sides: a\b\.. as a folder ends as a.
    if (isDirectory) text += '\\';
    for (char& c : text)
        if (c == '/') c = '\\';

    std::size_t lead = text.find_first_not_of('\\');
    text.erase(0, lead == std::string::npos ? text.size() : lead);

    DeleteRepeated(text, "\\\\", 1);
    DeleteRepeated(text, "\\.\\", 2);
    if (text.starts_with(".\\")) text.erase(0, 2);

    while (text.size() >= 5) {
        std::size_t up = text.find("\\..\\", 1);
        if (up == std::string::npos) break;
        // In a\b\..\c the step is found at 3 and the backslash before b at 1, so five characters
        // from 2 on go and a\c is left. With no earlier backslash the loop ends.
        std::size_t before = text.rfind('\\', up - 1);
        if (before == std::string::npos) break;
        text.erase(before + 1, up + 4 - (before + 1));
    }

    if (isDirectory && !text.empty()) text.pop_back();
    if (text.empty()) return std::string(1, '.');
    return text;
}

bool SetSearchFolders(const std::vector<std::string>& folders) {
    Folders& state = ProcessFolders();
    state.search.clear();
    bool all = true;
    for (const std::string& folder : folders) {
        fs::path path(folder);
        if (fs::is_directory(QueryFolder(path)))
            state.search.push_back(std::move(path));
        else
            all = false;
    }
    return all;
}

// This refers to the live list, so the next SetSearchFolders changes what the holder sees.
const std::vector<fs::path>& GetSearchFolders() { return ProcessFolders().search; }

bool SetBaseFolder(const std::string& folder) {
    fs::path path(folder);
    fs::file_status status = QueryFolder(path);
    if (!fs::is_directory(status)) {
        // Something that is no folder is in the way: nothing can be created.
        if (fs::exists(status)) return false;
        // A missing parent folder makes this call throw, and the base folder is assigned only
        // after it, so the old one stays.
        if (!fs::create_directory(path)) return false;
    }
    ProcessFolders().base = std::move(path);
    return true;
}

fs::path GetBaseFolder() { return ProcessFolders().base; }

std::string GetExecutableFolder() {
    static const std::string folder = [] {
        char name[MAX_PATH + 1] = {};
        DWORD length = GetModuleFileNameA(nullptr, name, MAX_PATH);
        std::string text(name, length < MAX_PATH ? length : MAX_PATH);
        std::size_t cut = text.find_last_of("/\\");
        return cut == std::string::npos ? std::string() : text.substr(0, cut + 1);
    }();
    return folder;
}

std::string GetUserProfileFolder() {
    static const std::string folder = [] {
        PWSTR wide = nullptr;
        if (FAILED(SHGetKnownFolderPath(FOLDERID_Profile, KF_FLAG_DEFAULT, nullptr, &wide)) || !wide) {
            if (wide) CoTaskMemFree(wide);
            return std::string();
        }
        std::string text = WideToUtf8(std::u16string_view(wide));
        // The string holds its own copy by now, and the shell's buffer has to go back through
        // CoTaskMemFree.
        CoTaskMemFree(wide);
        return text;
    }();
    return folder;
}
