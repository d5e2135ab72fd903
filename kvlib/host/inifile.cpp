/*
 * Reads and changes quoted settings in a small text file, working on the whole content in memory.
 * Both the getter and the setter load the file afresh, find the key with the same stream search
 * and then look for the quotes after it. A change builds the complete new text and hands it to one
 * store step, which replaces the file or asks the user what to do. Nothing is cached between
 * calls.
 */
#include "host/inifile.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iterator>
#include <optional>
#include <sstream>
#include <system_error>

#include "base/paths.h"
#include "host/diskpath.h"
#include "host/errorlog.h"
#include "host/vfile_dos.h"
#include "platform/win32/kernel.h"
#include "platform/win32/user.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kIniName = "KELVARA.INI";
constexpr const char* kIniTempName = "KELVARA.INI.tmp";
constexpr const char* kIniHeader = "//kelvara INIFILE \r\n";
constexpr std::size_t kMaxNewFile = 249;   // header and first setting together
constexpr std::size_t kMaxAppended = 149;  // line break and one setting
constexpr std::size_t kMaxValueRead = 99;

std::optional<fs::path> IniPath(const char* name) { return ResolveDiskPath(GetBaseFolder(), name); }

bool SameLetter(char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

// The whole file, or nothing when it does not open.
std::optional<std::string> ReadIni() {
    // A path that does not resolve, a missing file and a failed open all give nullopt; an empty
    // file gives an empty string. SetIniValue depends on the difference: the first starts a new
    // file, the second is appended to.
    const auto path = IniPath(kIniName);
    if (!path) return std::nullopt;
    std::error_code ec;
    if (!fs::is_regular_file(*path, ec)) return std::nullopt;
    auto file = OpenDiskFileAt(kIniName, VFileAccess::Read, *path);
    if (!file) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(*file), std::istreambuf_iterator<char>());
}

// Writes content to the temporary file and renames it over the INI file.
bool WriteIni(const std::string& content) {
    const auto tempPath = IniPath(kIniTempName);
    if (!tempPath) return false;
    bool written = false;
    if (auto file = OpenDiskFileAt(kIniTempName, VFileAccess::Write, *tempPath)) {
        file->write(content.data(), static_cast<std::streamsize>(content.size()));
        // Flushing before the check brings out errors of bytes still buffered, so a full disk is
        // noticed before the old file is replaced.
        file->flush();
        written = file->good();
    }
    if (written && ReplaceDiskFile(kIniTempName, kIniName)) return true;
    std::error_code ec;
    // Reached when the write or the replacement failed; the leftover temporary file is removed and
    // a failure to remove it is ignored.
    if (fs::is_regular_file(*tempPath, ec)) fs::remove(*tempPath, ec);
    return false;
}

// Returns normally both after a successful write and after OK in the box, so callers cannot tell
// the two apart.
void StoreIni(const std::string& content) {
    if (WriteIni(content)) return;
    LogMessage("@ESetIniValue: could not write %s\n", kIniName);
    const int answer = MessageBoxA(nullptr, "Unable to modify KELVARA.INI.\nPlease make sure it is writeable.",
                                   "File access error", MB_OKCANCEL);
    if (answer == IDCANCEL) ExitProcess(static_cast<UINT>(-1));
}

std::string Setting(std::string_view key, std::string_view value) {
    std::string line(key);
    line += " = \"";
    line += value;
    line += '"';
    return line;
}

}  // namespace

std::int64_t FindIniKey(std::istream& file, std::string_view key) {
    // The search begins at the current position, not at the start of the file. A stream already in
    // a failed state reports a negative position and is only cleared.
    std::int64_t start = static_cast<std::int64_t>(file.tellg());
    if (start < 0) {
        file.clear();
        return -1;
    }
    // Each attempt starts one byte after the last one's start.
    for (;;) {
        // Seeking back for each attempt lets matches overlap a failed one: for "aab" in "aaab" the
        // attempt at 0 fails on its third letter, the one at 1 succeeds, and the result is 1 + 3 =
        // 4.
        file.seekg(start);
        std::size_t matched = 0;
        while (matched < key.size()) {
            const int c = file.get();
            if (c == std::char_traits<char>::eof()) {
                file.clear();
                file.seekg(0, std::ios_base::end);
                return -1;
            }
            if (!SameLetter(static_cast<char>(c), key[matched])) break;
            ++matched;
        }
        if (matched == key.size()) return start + static_cast<std::int64_t>(key.size());
        ++start;
    }
}

std::int64_t GetFileSize(std::istream& file) {
    const auto position = file.tellg();
    if (position < 0) return -1;
    file.seekg(0, std::ios_base::end);
    const std::int64_t size = static_cast<std::int64_t>(file.tellg());
    // The clear comes before the seek back, since a stream in a failed state would not move.
    file.clear();
    file.seekg(position);
    return size;
}

std::string GetIniValue(std::string_view key) {
    const auto content = ReadIni();
    if (!content) return {};
    std::istringstream file(*content);
    const std::int64_t end = FindIniKey(file, key);
    if (end < 0) return {};
    const std::size_t open = content->find('"', static_cast<std::size_t>(end));
    if (open == std::string::npos) return {};
    const std::size_t close = content->find('"', open + 1);
    if (close == std::string::npos) return {};
    // For Port = "80" at the start of the text, end is 4, open is 7 and close is 10, so two
    // characters are taken from offset 8.
    return content->substr(open + 1, std::min(close - open - 1, kMaxValueRead));
}

void SetIniValue(std::string_view key, std::string_view value) {
    const auto content = ReadIni();
    if (!content) {
        std::string created = kIniHeader + Setting(key, value);
        if (created.size() > kMaxNewFile) created.resize(kMaxNewFile);
        StoreIni(created);
        return;
    }
    std::istringstream file(*content);
    const std::int64_t found = FindIniKey(file, key);
    if (found < 0) {
        std::string appended = "\r\n" + Setting(key, value);
        if (appended.size() > kMaxAppended) appended.resize(kMaxAppended);
        StoreIni(*content + appended);
        return;
    }

    // The three cases below keep all text before the key's end and differ in which quotes already
    // follow it.
    const std::size_t keyEnd = static_cast<std::size_t>(found);
    std::string changed;
    const std::size_t open = content->find('"', keyEnd);
    if (open == std::string::npos) {
        // No quote follows anywhere, so the quoted value goes directly behind the key and the
        // remaining text moves after it.
        changed = content->substr(0, keyEnd) + '"' + std::string(value) + '"' + content->substr(keyEnd);
    } else {
        const std::size_t close = content->find('"', open + 1);
        if (close == std::string::npos) {
            changed = content->substr(0, open + 1) + std::string(value) + '"' + content->substr(open + 1);
        } else {
            // The tail starts at the old closing quote, which therefore ends the new value too; a
            // shorter or longer value just shifts the rest.
            changed = content->substr(0, open + 1) + std::string(value) + content->substr(close);
        }
    }
    StoreIni(changed);
}
