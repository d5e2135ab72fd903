/*
 * Answers ini reads and writes from plain files under the working folder. A call turns its client
 * path into a host path, reads the whole file and parses it into lines that keep both their raw
 * text and their parsed name and value. Reads search those lines and copy the answer into the
 * caller's buffer. Writes edit the list of lines, join it again and hand the bytes to the atomic
 * replace. No parsed file is kept between calls, so a change on disk is seen by the next call.
 */
#include "platform/win32/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/win32/codepage.h"
#include "platform/win32/kernel.h"

namespace {

// ASCII case only, as the file names and ini names the client uses are ASCII.
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

namespace platform {

// Follows the same rules as the client's disk resolver: backslashes are
// separators, each component matches what exists without regard to ASCII case
// (the exact spelling first, then the lowest in byte order), and from the first
// missing component on the given case is kept.
std::optional<std::filesystem::path> ResolveClientPath(std::string_view clientPath) {
    if (clientPath.empty() || clientPath.front() == '\\' || clientPath.front() == '/') return std::nullopt;
    // The path is split into names first, so .. drops the previous name without looking at the
    // disk: a\..\b.ini becomes b.ini, while a\..\..\b.ini has nothing left to drop and is refused.
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= clientPath.size()) {
        std::size_t end = clientPath.find_first_of("\\/", start);
        if (end == std::string_view::npos) end = clientPath.size();
        const std::string_view part = clientPath.substr(start, end - start);
        // A colon could name a drive, and a zero byte would end the name early in the C calls that
        // take the path.
        if (part.find(':') != std::string_view::npos || part.find('\0') != std::string_view::npos) {
            return std::nullopt;
        }
        if (part == "..") {
            if (parts.empty()) return std::nullopt;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(Cp1252ToUtf8(part));
        }
        start = end + 1;
    }
    // A path such as . or a\.. names the working folder itself and leaves no file name.
    if (parts.empty()) return std::nullopt;

    std::filesystem::path result;
    // Turns false at the first name with no match on disk. Nothing can exist below a missing
    // folder, so the later names are appended as given.
    bool matching = true;
    for (const std::string& part : parts) {
        const std::filesystem::path folder = result.empty() ? std::filesystem::path(".") : result;
        std::string chosen = part;
        if (matching) {
            std::error_code error;
            if (!std::filesystem::exists(folder / part, error)) {
                std::optional<std::string> best;
                // A folder that cannot be opened for listing gives no match instead of an
                // exception.
                for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
                     it.increment(error)) {
                    const std::string name = it->path().filename().string();
                    // Taking the lowest name makes the choice independent of the listing order.
                    // With Detail.ini and DETAIL.INI on disk, detail.ini resolves to DETAIL.INI,
                    // as E sorts before e.
                    if (EqualNoCase(name, part) && (!best || name < *best)) best = name;
                }
                if (best) {
                    chosen = *best;
                } else {
                    matching = false;
                }
            }
        }
        result /= chosen;
    }
    return result;
}

// The temporary file sits in the target's own folder because rename cannot cross file systems. The
// order is write, set the mode, flush, close, rename: renaming before the flush could leave an
// empty or partial file under the target's name after a crash. A failure skips the later steps
// except the close.
bool ReplaceFileAtomically(const std::filesystem::path& target, std::string_view bytes, unsigned mode) {
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    std::string pattern = (folder / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return false;
    bool ok = true;
    const char* at = bytes.data();
    std::size_t left = bytes.size();
    // write may take fewer bytes than asked, so the loop moves on by what was taken and repeats a
    // call that a signal interrupted.
    while (ok && left > 0) {
        const ssize_t written = write(fd, at, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            ok = false;
        } else {
            at += written;
            left -= static_cast<std::size_t>(written);
        }
    }
    // mkstemp creates the file with mode 0600, so the wanted mode has to be set; fchmod is not
    // filtered by the umask.
    if (ok && fchmod(fd, static_cast<mode_t>(mode)) != 0) ok = false;
    if (ok && fsync(fd) != 0) ok = false;
    // Saved here because close and unlink can overwrite errno, which the callers print.
    int saved = ok ? 0 : errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && std::rename(pattern.c_str(), target.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        unlink(pattern.c_str());
        errno = saved;
    }
    return ok;
}

}  // namespace platform

namespace {

using platform::ResolveClientPath;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The result is a view into the caller's characters and must not outlive them.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// One line of an ini file, kept as it was read so writes change only what they must.
struct Line {
    // Other covers blank lines, comments and lines without an equals sign. They are written back
    // but no lookup matches them.
    enum class Kind { Other, Section, Entry };
    // Serialise writes only this field, so name and value must agree with it. That is why new and
    // changed lines are built through ParseLine.
    std::string text;  // without the line end
    Kind kind = Kind::Other;
    std::string name;   // section or key name, trimmed
    std::string value;  // entry value, trimmed and unquoted
};

struct IniFile {
    std::vector<Line> lines;
    std::string lineEnd = "\r\n";  // a new file gets the line ends Windows writes
    bool endsWithLineEnd = true;
};

// The text is moved into the line first, because body and the views cut from it point into
// line.text. For example, Title = "Two words" gives the name Title and the value Two words, while
// text keeps the quotes and spaces.
Line ParseLine(std::string text) {
    Line line;
    line.text = std::move(text);
    const std::string_view body = Trim(line.text);
    if (body.empty() || body.front() == ';') return line;
    if (body.front() == '[') {
        std::string_view name = body.substr(1);
        const std::size_t close = name.find(']');
        // Text after the bracket is ignored, so [Video] old is the section Video. Without a
        // closing bracket the rest of the line is the name.
        if (close != std::string_view::npos) name = name.substr(0, close);
        line.kind = Line::Kind::Section;
        line.name = std::string(Trim(name));
        return line;
    }
    // The first equals sign splits the line, so a=b=c is the key a with the value b=c.
    const std::size_t equals = body.find('=');
    if (equals == std::string_view::npos) return line;
    line.kind = Line::Kind::Entry;
    line.name = std::string(Trim(body.substr(0, equals)));
    std::string_view value = Trim(body.substr(equals + 1));
    // The length check keeps a lone quote from counting as both the opening and the closing one.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    line.value = std::string(value);
    return line;
}

// Nullopt when the file does not exist or cannot be read (errno set).
std::optional<IniFile> ReadIni(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    // An empty file sets the fail flag on buffer, not on in, so it passes here and gives a file
    // with no lines.
    if (in.bad()) return std::nullopt;
    const std::string bytes = buffer.str();
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        errno = EISDIR;
        return std::nullopt;
    }
    IniFile file;
    // Bare \n is chosen only when the file has line ends and none of them is \r\n. A file that
    // mixes both is therefore written back with \r\n throughout.
    file.lineEnd = bytes.find("\r\n") != std::string::npos || bytes.find('\n') == std::string::npos ? "\r\n" : "\n";
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        const bool hasEnd = end != std::string::npos;
        if (!hasEnd) end = bytes.size();
        std::string text = bytes.substr(start, end - start);
        if (!text.empty() && text.back() == '\r') text.pop_back();
        file.lines.push_back(ParseLine(std::move(text)));
        // Overwritten on each pass, so the last line decides.
        file.endsWithLineEnd = hasEnd;
        start = end + 1;
    }
    return file;
}

std::string Serialise(const IniFile& file) {
    std::string bytes;
    for (std::size_t i = 0; i < file.lines.size(); ++i) {
        bytes += file.lines[i].text;
        if (i + 1 < file.lines.size() || file.endsWithLineEnd) bytes += file.lineEnd;
    }
    return bytes;
}

// Index of the first section header with that name, or npos.
std::size_t FindSection(const IniFile& file, std::string_view section, std::size_t from = 0) {
    // The section delete passes from to go on where it last erased; other callers search from the
    // top.
    for (std::size_t i = from; i < file.lines.size(); ++i) {
        if (file.lines[i].kind == Line::Kind::Section && EqualNoCase(file.lines[i].name, section)) return i;
    }
    return std::string::npos;
}

// One past the last line of the section whose header is at index header.
std::size_t SectionEnd(const IniFile& file, std::size_t header) {
    std::size_t i = header + 1;
    while (i < file.lines.size() && file.lines[i].kind != Line::Kind::Section) ++i;
    return i;
}

// header must be the index of a section header. The search stops at the next header, so a key of
// the same name in another section is not found, and the first of duplicate keys wins.
std::size_t FindKey(const IniFile& file, std::size_t header, std::string_view key) {
    const std::size_t end = SectionEnd(file, header);
    for (std::size_t i = header + 1; i < end; ++i) {
        if (file.lines[i].kind == Line::Kind::Entry && EqualNoCase(file.lines[i].name, key)) return i;
    }
    return std::string::npos;
}

// A refused path, a missing file and an unreadable one all come back as nullopt, so the readers
// treat them alike. Only the refused path is logged.
std::optional<IniFile> LoadForRead(LPCSTR fileName) {
    if (fileName == nullptr) return std::nullopt;
    const auto path = ResolveClientPath(fileName);
    if (!path) {
        std::fprintf(stderr, "ini: refused the path \"%s\" (not inside the working folder)\n", fileName);
        return std::nullopt;
    }
    return ReadIni(*path);
}

// Copies text into out as Windows does: at most size - 1 characters and a zero.
DWORD CopyOut(std::string_view text, LPSTR out, DWORD size) {
    if (out == nullptr || size == 0) return 0;
    // Size is at least 1 here, so the subtraction cannot wrap. With size 3 the text 1024 is stored
    // as 10 and a zero, and the result is 2.
    const std::size_t count = std::min<std::size_t>(text.size(), size - 1);
    if (count != 0) std::memcpy(out, text.data(), count);  // an empty view may hold no pointer
    out[count] = '\0';
    return static_cast<DWORD>(count);
}

// A list of zero-terminated names with a final zero; when it does not fit, the
// names are cut so that two zeros end the buffer and the result is size - 2.
DWORD CopyList(const std::vector<std::string>& names, LPSTR out, DWORD size) {
    if (out == nullptr || size == 0) return 0;
    if (size == 1) {
        out[0] = '\0';
        return 0;
    }
    std::string list;
    for (const std::string& name : names) {
        list += name;
        list += '\0';
    }
    if (list.empty()) {
        // Two zeros, so a caller scanning for the end of the list stops at once.
        out[0] = out[1] = '\0';
        return 0;
    }
    // The names a and bc make 5 bytes with their zeros and need a buffer of 6, which returns 5. A
    // buffer of 5 gets a, a zero and b, then two zeros, and returns 3.
    if (list.size() + 1 <= size) {
        std::memcpy(out, list.data(), list.size());
        out[list.size()] = '\0';
        return static_cast<DWORD>(list.size());
    }
    std::memcpy(out, list.data(), size - 2);
    out[size - 2] = '\0';
    out[size - 1] = '\0';
    return size - 2;
}

// The value of the key, or nullopt when the file, section or key is missing.
std::optional<std::string> LookUp(LPCSTR section, LPCSTR key, LPCSTR fileName) {
    // section and key must not be null, since both become string views; the public functions check
    // that before calling.
    const auto file = LoadForRead(fileName);
    if (!file) return std::nullopt;
    const std::size_t header = FindSection(*file, Trim(section));
    if (header == std::string::npos) return std::nullopt;
    const std::size_t at = FindKey(*file, header, Trim(key));
    if (at == std::string::npos) return std::nullopt;
    return file->lines[at].value;
}

}  // namespace

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR out, DWORD size,
                               LPCSTR fileName) {
    // The section is tested first, so a null section lists the sections even when key is null too.
    // The default is not used for lists: a missing file or section gives an empty one. Keys come
    // from the first section of that name only.
    if (section == nullptr || key == nullptr) {
        std::vector<std::string> names;
        if (const auto file = LoadForRead(fileName)) {
            if (section == nullptr) {
                for (const Line& line : file->lines) {
                    if (line.kind == Line::Kind::Section) names.push_back(line.name);
                }
            } else if (const std::size_t header = FindSection(*file, Trim(section)); header != std::string::npos) {
                const std::size_t end = SectionEnd(*file, header);
                for (std::size_t i = header + 1; i < end; ++i) {
                    if (file->lines[i].kind == Line::Kind::Entry) names.push_back(file->lines[i].name);
                }
            }
        }
        return CopyList(names, out, size);
    }
    // A key with nothing after its equals sign yields an empty string; the default stands in only
    // for a missing key.
    if (const auto value = LookUp(section, key, fileName)) return CopyOut(*value, out, size);
    // Windows drops trailing blanks of the default too.
    std::string_view fallback = defaultValue != nullptr ? std::string_view(defaultValue) : std::string_view();
    while (!fallback.empty() && (fallback.back() == ' ' || fallback.back() == '\t')) fallback.remove_suffix(1);
    return CopyOut(fallback, out, size);
}

// Digits are read up to the first other character, so 12abc gives 12 and 0x10 gives 0. A value
// that is empty, a bare sign or plain text gives the default.
UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName) {
    if (section == nullptr || key == nullptr) return static_cast<UINT>(defaultValue);
    const auto value = LookUp(section, key, fileName);
    if (!value) return static_cast<UINT>(defaultValue);
    std::string_view text = *value;
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() < '0' || text.front() > '9') return static_cast<UINT>(defaultValue);
    UINT number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        number = number * 10u + static_cast<UINT>(c - '0');  // wraps like the 32-bit original
    }
    // Negation is unsigned, so -5 returns 4294967291, which a caller reads as -5 after a cast to
    // INT.
    return negative ? 0u - number : number;
}

// All edits are made on the lines in memory, and the disk changes only in the replace at the end.
// A failure before that leaves the file as it was.
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
    if (section == nullptr || fileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto path = ResolveClientPath(fileName);
    if (!path) {
        std::fprintf(stderr, "ini: refused the path \"%s\" (not inside the working folder)\n", fileName);
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    std::error_code error;
    const bool exists = std::filesystem::exists(*path, error);
    IniFile file;
    if (exists) {
        auto read = ReadIni(*path);
        // Going on with an empty list here would replace the existing file with nothing but the
        // new entry.
        if (!read) {
            std::fprintf(stderr, "ini: cannot read \"%s\": %s\n", path->c_str(), std::strerror(errno));
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        file = std::move(*read);
    }

    const std::string_view sectionName = Trim(section);
    bool changed = false;
    if (key == nullptr) {
        // Each section of that name goes, along with its comments and blank lines up to the next
        // header. After the erase, index header holds the line that followed, so the search
        // resumes there without skipping one.
        for (std::size_t header = FindSection(file, sectionName); header != std::string::npos;
             header = FindSection(file, sectionName, header)) {
            file.lines.erase(file.lines.begin() + static_cast<std::ptrdiff_t>(header),
                             file.lines.begin() + static_cast<std::ptrdiff_t>(SectionEnd(file, header)));
            changed = true;
        }
    } else {
        const std::string_view keyName = Trim(key);
        const std::size_t header = FindSection(file, sectionName);
        // Only the first section of that name is searched, which is also the one the readers use.
        const std::size_t at = header == std::string::npos ? std::string::npos : FindKey(file, header, keyName);
        if (value == nullptr) {
            if (at != std::string::npos) {
                file.lines.erase(file.lines.begin() + static_cast<std::ptrdiff_t>(at));
                changed = true;
            }
        } else if (at != std::string::npos) {
            const std::string name = file.lines[at].name;  // keeps the file's spelling of the key
            // The whole line is rebuilt, so indentation and spaces around the old equals sign are
            // lost. Quotes in value are written as given and stripped again on reading.
            file.lines[at] = ParseLine(name + "=" + value);
            changed = true;
        } else {
            Line entry = ParseLine(std::string(keyName) + "=" + value);
            if (header != std::string::npos) {
                // After the section's last non-blank line, so blank separators stay below it.
                std::size_t insert = SectionEnd(file, header);
                while (insert > header + 1 && Trim(file.lines[insert - 1].text).empty()) --insert;
                // With the header at 4, entries at 5 and 6, a blank at 7 and the next header at 8,
                // insert goes from 8 to 7 and the blank moves down to 8.
                file.lines.insert(file.lines.begin() + static_cast<std::ptrdiff_t>(insert), std::move(entry));
            } else {
                file.lines.push_back(ParseLine("[" + std::string(sectionName) + "]"));
                file.lines.push_back(std::move(entry));
            }
            // An added entry may be the last line, and it gets a line end even if the file had
            // none there before.
            file.endsWithLineEnd = true;
            changed = true;
        }
    }
    // Deleting something that is not there succeeds without touching the disk or creating the
    // file. Setting a key counts as a change even when the value is the same.
    if (!changed) return TRUE;

    // The replace puts a new file in place of the old one, so the old permission bits must be
    // carried over; the mask drops the file type bits.
    unsigned mode = 0644;
    struct stat info {};
    if (exists && stat(path->c_str(), &info) == 0) mode = info.st_mode & 07777;
    // Folders on the way are not created, so a path whose folder is missing fails here.
    if (!platform::ReplaceFileAtomically(*path, Serialise(file), mode)) {
        std::fprintf(stderr, "ini: cannot write \"%s\": %s\n", path->c_str(), std::strerror(errno));
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}
