/*
 * Keeps a registry of keys, each with at most a default value, in one text file in the user's
 * configuration folder. Open, create, query and set take the lock, turn the handle into a full
 * path, load the whole file into a sorted tree and work on that; changes are saved by replacing
 * the file. Handles exist only in this process's memory and stand for paths, not for loaded keys.
 * The helpers for handles and for loading and saving take no lock themselves, so their caller must
 * hold it. The user file functions share the folder but neither the lock nor the tree.
 */
#include "platform/win32/registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/win32/profile.h"

namespace {

// One key of the tree: its spelling as first created and its default value, if set.
struct Key {
    // Must not be empty in a saved tree: Create takes an empty path as the sign of a new entry,
    // and Load treats one as damage.
    std::string path;
    // The file tells an unset value from an empty one, "path" against "path"="", though a query
    // answers both with an empty string.
    std::optional<std::string> value;
};
// Keyed by the lower-case path, so lookups ignore case and the file comes out sorted.
using Tree = std::map<std::string, Key>;

std::mutex registryLock;  // guards the handle table and every read-modify-write of the file
// A handle is a number looked up here, not a pointer to anything, so it must not be dereferenced.
std::map<ULONG_PTR, std::string> handles;
// Closing a handle does not give its number back, so a stale handle is not mistaken for a newer
// one.
ULONG_PTR nextHandle = 0x1000;

constexpr char kHeader[] = "; Kelvara registry: one key a line, its default value after '='";

// Folds ASCII letters only; other bytes stay as they are and compare exactly.
std::string Lower(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}

// Tries an absolute XDG_CONFIG_HOME, then HOME, then the home folder of the user database. With
// HOME as /home/user the base lies under /home/user/.config. An empty HOME counts as unset.
std::filesystem::path RegistryBase() {
    std::filesystem::path base;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') {
        base = config;  // relative values are invalid for XDG and ignored
    } else {
        const char* home = std::getenv("HOME");
        std::string homeFolder = home != nullptr ? home : "";
        if (homeFolder.empty()) {
            if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
                homeFolder = entry->pw_dir;
            }
        }
        if (homeFolder.empty()) homeFolder = "/tmp";
        base = std::filesystem::path(homeFolder) / ".config";
    }
    return base / "kelvara";
}

std::filesystem::path RegistryFile() { return RegistryBase() / "registry.txt"; }

// Makes the per-user folder (mode 0700) when it is missing; false, logged, when it cannot be made.
bool MakeRegistryFolder(const std::filesystem::path& folder) {
    std::error_code error;
    if (std::filesystem::exists(folder, error)) return true;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "registry: cannot create \"%s\": %s\n", folder.c_str(), error.message().c_str());
        return false;
    }
    // create_directories leaves the mode to the umask, so it is narrowed afterwards. Only the last
    // folder is changed, and one that already existed keeps its mode.
    chmod(folder.c_str(), 0700);
    return true;
}

// Line breaks and all other bytes outside printable ASCII become \x and two hex digits. A quoted
// text thus never spans lines, which Load needs because it splits the file at \n before it looks
// at quotes.
std::string Quote(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        // Without the unsigned cast a byte such as 0xE9 could be negative and would fail the range
        // test and format wrongly.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte >= 0x7F) {
            // Room for the backslash, the x, two digits and the terminator.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads one quoted text at the front of line and removes it; nullopt when malformed.
std::optional<std::string> Unquote(std::string_view& line) {
    // From "a\"b"="v" the result is a"b, and ="v" stays in line for the caller to parse.
    if (line.empty() || line.front() != '"') return std::nullopt;
    std::string out;
    std::size_t i = 1;
    while (i < line.size() && line[i] != '"') {
        if (line[i] != '\\') {
            out += line[i++];
            continue;
        }
        if (i + 1 >= line.size()) return std::nullopt;
        const char next = line[i + 1];
        if (next == '\\' || next == '"') {
            out += next;
            i += 2;
        } else if (next == 'x' && i + 3 < line.size() && HexDigit(line[i + 2]) >= 0 && HexDigit(line[i + 3]) >= 0) {
            // The two digits make one byte: \xe9 gives 14 * 16 + 9 = 233.
            out += static_cast<char>(HexDigit(line[i + 2]) * 16 + HexDigit(line[i + 3]));
            i += 4;
        } else {
            return std::nullopt;
        }
    }
    // The text ended without a closing quote. As on the other failures, line is left unchanged,
    // since it is cut only on success.
    if (i >= line.size()) return std::nullopt;
    line.remove_prefix(i + 1);
    return out;
}

// The tree in the file; a missing file is an empty tree. A damaged file is
// reported and read as empty; it stays on disk until the next write replaces it.
Tree Load() {
    const std::filesystem::path file = RegistryFile();
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    std::ostringstream buffer;
    buffer << in.rdbuf();
    const std::string bytes = buffer.str();
    Tree tree;
    std::size_t start = 0;
    int number = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string_view line(bytes.data() + start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Comments do not enter the tree, so Save writes back its own header but no other comment.
        if (line.empty() || line.front() == ';') continue;
        auto path = Unquote(line);
        std::optional<std::string> value;
        bool ok = path.has_value() && !path->empty();
        // A line is either a quoted path alone or a path, an equals sign and a quoted value with
        // nothing after it, not even a blank.
        if (ok && !line.empty()) {
            ok = line.front() == '=';
            if (ok) {
                line.remove_prefix(1);
                value = Unquote(line);
                ok = value.has_value() && line.empty();
            }
        }
        if (!ok) {
            std::fprintf(stderr,
                         "registry: \"%s\" is damaged at line %d; it reads as empty until the next write "
                         "replaces it\n",
                         file.c_str(), number);
            return {};
        }
        // If a path occurs twice, the later line sets the spelling, and it replaces the value only
        // when it has one.
        Key& key = tree[Lower(*path)];
        key.path = *path;
        if (value) key.value = std::move(value);
    }
    return tree;
}

// Writes the whole tree, not just the change, so the tree must come from a Load under the same
// hold of the lock; otherwise keys saved in between would be lost.
LONG Save(const Tree& tree) {
    const std::filesystem::path file = RegistryFile();
    if (!MakeRegistryFolder(file.parent_path())) return ERROR_ACCESS_DENIED;
    std::string bytes(kHeader);
    bytes += '\n';
    for (const auto& [folded, key] : tree) {
        bytes += Quote(key.path);
        if (key.value) bytes += "=" + Quote(*key.value);
        bytes += "\n";
    }
    if (!platform::ReplaceFileAtomically(file, bytes, 0600)) {
        std::fprintf(stderr, "registry: cannot write \"%s\": %s\n", file.c_str(), std::strerror(errno));
        return ERROR_ACCESS_DENIED;
    }
    return ERROR_SUCCESS;
}

// The full path of an open key, or nullopt for an unknown handle. Caller holds the lock.
std::optional<std::string> HandlePath(HKEY key) {
    const auto id = reinterpret_cast<ULONG_PTR>(key);
    // The two roots are fixed handles and are not in the table. Their names hold no backslash,
    // which is how IsRoot knows them.
    if (key == HKEY_CURRENT_USER) return std::string("HKEY_CURRENT_USER");
    if (key == HKEY_LOCAL_MACHINE) return std::string("HKEY_LOCAL_MACHINE");
    const auto found = handles.find(id);
    if (found == handles.end()) return std::nullopt;
    return found->second;
}

// parent\subKey with empty components dropped.
std::string Join(const std::string& parent, LPCSTR subKey) {
    std::string result = parent;
    if (subKey == nullptr) return result;
    std::string_view rest(subKey);
    while (!rest.empty()) {
        const std::size_t cut = rest.find('\\');
        const std::string_view part = rest.substr(0, cut);
        if (!part.empty()) {
            result += '\\';
            result += part;
        }
        if (cut == std::string_view::npos) break;
        rest.remove_prefix(cut + 1);
    }
    return result;
}

bool IsRoot(std::string_view path) { return path.find('\\') == std::string_view::npos; }

// The roots exist without being stored, so they can be opened even when the file is missing.
bool Exists(const Tree& tree, const std::string& path) { return IsRoot(path) || tree.count(Lower(path)) > 0; }

// Adds the key and each missing parent; true when anything was added.
bool Create(Tree& tree, const std::string& path) {
    bool added = false;
    // Starts after the root, which is not stored. For HKEY_CURRENT_USER\Software\Game the loop
    // visits HKEY_CURRENT_USER\Software and then the full path, where next is npos and substr
    // takes everything. A bare root adds nothing.
    std::size_t cut = path.find('\\');
    while (cut != std::string::npos) {
        const std::size_t next = path.find('\\', cut + 1);
        const std::string prefix = path.substr(0, next);
        Key& key = tree[Lower(prefix)];
        // Indexing the tree inserts a blank entry when the key is missing, so an empty path marks
        // a new one. An existing key keeps its first spelling.
        if (key.path.empty()) {
            key.path = prefix;
            added = true;
        }
        cut = next;
    }
    return added;
}

// Each call makes a separate handle, even for a path that is already open, and each has to be
// closed by itself.
HKEY NewHandle(const std::string& path) {
    const ULONG_PTR id = nextHandle++;
    handles[id] = path;
    return reinterpret_cast<HKEY>(id);
}

}  // namespace

// The handle records the path only. If the key later disappears from the file, the handle stays
// valid but a query through it reports the key as not found.
LONG RegOpenKeyA(HKEY key, LPCSTR subKey, PHKEY result) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::lock_guard<std::mutex> guard(registryLock);
    const auto parent = HandlePath(key);
    if (!parent) return ERROR_INVALID_HANDLE;
    const std::string path = Join(*parent, subKey);
    if (!Exists(Load(), path)) return ERROR_FILE_NOT_FOUND;
    *result = NewHandle(path);
    return ERROR_SUCCESS;
}

LONG RegCreateKeyA(HKEY key, LPCSTR subKey, PHKEY result) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::lock_guard<std::mutex> guard(registryLock);
    const auto parent = HandlePath(key);
    if (!parent) return ERROR_INVALID_HANDLE;
    const std::string path = Join(*parent, subKey);
    Tree tree = Load();
    // The file is rewritten only when a key was added, so creating an existing key just opens it.
    // If saving fails, no handle is given out.
    if (Create(tree, path)) {
        if (const LONG saved = Save(tree); saved != ERROR_SUCCESS) return saved;
    }
    *result = NewHandle(path);
    return ERROR_SUCCESS;
}

// Sizes count the terminator, so the value abc needs 4. With null data only the size is reported.
// A key without a value reads as an empty string of size 1.
LONG RegQueryValueA(HKEY key, LPCSTR subKey, LPSTR data, LONG* dataSize) {
    if (data != nullptr && dataSize == nullptr) return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> guard(registryLock);
    const auto parent = HandlePath(key);
    if (!parent) return ERROR_INVALID_HANDLE;
    const std::string path = Join(*parent, subKey);
    const Tree tree = Load();
    if (!Exists(tree, path)) return ERROR_FILE_NOT_FOUND;
    std::string value;
    if (const auto found = tree.find(Lower(path)); found != tree.end() && found->second.value) {
        value = *found->second.value;
    }
    const auto needed = static_cast<LONG>(value.size() + 1);
    if (data == nullptr) {
        if (dataSize != nullptr) *dataSize = needed;
        return ERROR_SUCCESS;
    }
    // A short buffer is left untouched and the needed size is reported, so the caller can enlarge
    // it and ask again.
    if (*dataSize < needed) {
        *dataSize = needed;
        return ERROR_MORE_DATA;
    }
    std::memcpy(data, value.c_str(), value.size() + 1);
    *dataSize = needed;
    return ERROR_SUCCESS;
}

// The size argument is ignored and data is read up to its terminating zero. Missing keys on the
// way are created.
LONG RegSetValueA(HKEY key, LPCSTR subKey, DWORD type, LPCSTR data, DWORD /*dataSize*/) {
    if (type != REG_SZ || data == nullptr) return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> guard(registryLock);
    const auto parent = HandlePath(key);
    if (!parent) return ERROR_INVALID_HANDLE;
    const std::string path = Join(*parent, subKey);
    if (IsRoot(path)) return ERROR_INVALID_PARAMETER;  // the roots hold keys, not values
    Tree tree = Load();
    // Has to come before the value is set: indexing alone would add an entry with an empty path,
    // which Load would then report as damage. The result does not matter, because the new value is
    // saved in either case.
    Create(tree, path);
    tree[Lower(path)].value = std::string(data);
    return Save(tree);
}

// Closing a root succeeds and changes nothing. Closing another handle twice gives
// ERROR_INVALID_HANDLE the second time.
LONG RegCloseKey(HKEY key) {
    if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
    std::lock_guard<std::mutex> guard(registryLock);
    return handles.erase(reinterpret_cast<ULONG_PTR>(key)) > 0 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

namespace {

// Without a slash, and being neither . nor .., the name can only mean an entry directly in the
// registry folder.
bool IsUserFileName(const char* name) {
    if (name == nullptr || name[0] == '\0') return false;
    const std::string_view text(name);
    return text != "." && text != ".." && text.find('/') == std::string_view::npos;
}

}  // namespace

namespace platform {

std::filesystem::path RegistryFolder() { return RegistryBase(); }

// The file must be exactly as long as out; a shorter or longer one is Unusable. The buffer is
// zeroed first, so it holds zeros after any result but Read.
UserFileRead ReadUserFile(const char* name, std::span<std::uint8_t> out) {
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    if (!IsUserFileName(name)) {
        std::fprintf(stderr, "registry: refused the user file name \"%s\"\n", name ? name : "(null)");
        return UserFileRead::Unusable;
    }
    const std::filesystem::path file = RegistryFolder() / name;
    // O_NOFOLLOW makes the open fail when the name itself is a symbolic link, which is reported as
    // Unusable, not Missing.
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT) return UserFileRead::Missing;
        std::fprintf(stderr, "registry: cannot read \"%s\": %s\n", file.c_str(), std::strerror(errno));
        return UserFileRead::Unusable;
    }
    struct stat info {};
    // Asking the open descriptor instead of the path checks the very file that is about to be
    // read.
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::size_t>(info.st_size) == out.size();
    std::size_t got = 0;
    while (ok && got < out.size()) {
        const ssize_t read = ::read(fd, out.data() + got, out.size() - got);
        if (read < 0 && errno == EINTR) continue;
        // Zero means the file ended before the size fstat gave, for instance because it was
        // shortened meanwhile.
        if (read <= 0) ok = false;
        else got += static_cast<std::size_t>(read);
    }
    close(fd);
    if (!ok) {
        // Part of the file may already be in the buffer.
        std::fill(out.begin(), out.end(), std::uint8_t{0});
        std::fprintf(stderr, "registry: \"%s\" is no file of %zu bytes\n", file.c_str(), out.size());
        return UserFileRead::Unusable;
    }
    return UserFileRead::Read;
}

// With replace set, an existing file is overwritten in one rename. Without it, the first writer
// wins and a later one gets Exists, with the existing file unchanged.
UserFileWrite WriteUserFile(const char* name, std::span<const std::uint8_t> bytes, bool replace) {
    if (!IsUserFileName(name)) {
        std::fprintf(stderr, "registry: refused the user file name \"%s\"\n", name ? name : "(null)");
        return UserFileWrite::Failed;
    }
    const std::filesystem::path folder = RegistryFolder();
    if (!MakeRegistryFolder(folder)) return UserFileWrite::Failed;
    const std::filesystem::path file = folder / name;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (replace) {
        if (ReplaceFileAtomically(file, text, 0600)) return UserFileWrite::Written;
        std::fprintf(stderr, "registry: cannot write \"%s\": %s\n", file.c_str(), std::strerror(errno));
        return UserFileWrite::Failed;
    }
    // A complete file under a name of this process's, then linked to its own name,
    // which fails rather than replaces when another process was first.
    const std::filesystem::path fresh = folder / ("." + std::string(name) + ".new-" + std::to_string(getpid()));
    // The content is complete and flushed before the real name appears, so a reader cannot open a
    // half-written file. A leftover under the same temporary name is simply replaced.
    if (!ReplaceFileAtomically(fresh, text, 0600)) {
        std::fprintf(stderr, "registry: cannot write \"%s\": %s\n", fresh.c_str(), std::strerror(errno));
        return UserFileWrite::Failed;
    }
    const int linked = link(fresh.c_str(), file.c_str());
    // Saved before unlink, which can change errno.
    const int error = errno;
    // Removes only the temporary name; after a successful link the data lives on under its own
    // name.
    unlink(fresh.c_str());
    if (linked == 0) return UserFileWrite::Written;
    if (error == EEXIST) return UserFileWrite::Exists;
    std::fprintf(stderr, "registry: cannot write \"%s\": %s\n", file.c_str(), std::strerror(error));
    return UserFileWrite::Failed;
}

}  // namespace platform
