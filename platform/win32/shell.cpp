// Known folders on the user's XDG folders.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/codepage.h"
#include "platform/win32/shell.h"

// The layer's own values: callers only ever pass these constants back in.
const KNOWNFOLDERID FOLDERID_Profile = {0x6b766c01, 0x0001, 0x4b56, {0x80, 0x00, 0x6b, 0x76, 0x66, 0x6f, 0x6c, 0x01}};
const KNOWNFOLDERID FOLDERID_LocalAppData = {0x6b766c01, 0x0002, 0x4b56, {0x80, 0x00, 0x6b, 0x76, 0x66, 0x6f, 0x6c, 0x02}};
const KNOWNFOLDERID FOLDERID_RoamingAppData = {0x6b766c01, 0x0003, 0x4b56, {0x80, 0x00, 0x6b, 0x76, 0x66, 0x6f, 0x6c, 0x03}};
const KNOWNFOLDERID FOLDERID_Documents = {0x6b766c01, 0x0004, 0x4b56, {0x80, 0x00, 0x6b, 0x76, 0x66, 0x6f, 0x6c, 0x04}};

namespace {

// Known folders never end in a separator; the root keeps its only one.
std::string WithoutTrailingSeparators(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// The root is the one folder that already ends in a separator, so "/" and "Documents" give
// "/Documents", not "//Documents". The folder must come without a trailing separator and must not
// be empty.
std::string Below(const std::string& folder, const char* name) {
    return folder == "/" ? folder + name : folder + "/" + name;
}

bool SameId(const GUID& a, const GUID& b) {
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           std::memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
}

// A non-empty HOME wins over the password database. An empty result means that neither names a
// folder, and callers have to test for it.
std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
        return WithoutTrailingSeparators(home);
    // sysconf answers -1 when the system states no limit; the buffer then gets 16384 bytes.
    long bufferSize = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(bufferSize > 0 ? static_cast<size_t>(bufferSize) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r also returns 0 when the user has no entry, leaving found null, so both are
    // checked. pw_dir points into buffer and is copied into a string before buffer goes.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr)
        return WithoutTrailingSeparators(found->pw_dir);
    return {};
}

// An XDG variable when it holds an absolute path (the rules say to ignore others), else
// the given folder below the home folder.
std::string XdgFolder(const char* variable, const char* belowHome) {
    if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/')
        return WithoutTrailingSeparators(value);
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : Below(home, belowHome);
}

}  // namespace

// Flags and token are ignored. *path is cleared before anything else can fail, so after an error
// the caller holds null rather than a stale pointer.
HRESULT SHGetKnownFolderPath(REFKNOWNFOLDERID id, DWORD, HANDLE, PWSTR* path) {
    if (path == nullptr) return E_INVALIDARG;
    *path = nullptr;
    std::string folder;
    if (SameId(id, FOLDERID_Profile)) {
        folder = HomeFolder();
    } else if (SameId(id, FOLDERID_LocalAppData)) {
        folder = XdgFolder("XDG_DATA_HOME", ".local/share");
    } else if (SameId(id, FOLDERID_RoamingAppData)) {
        folder = XdgFolder("XDG_CONFIG_HOME", ".config");
    } else if (SameId(id, FOLDERID_Documents)) {
        const std::string home = HomeFolder();
        // Without this test an empty home would become "/Documents" and slip past the empty-folder
        // check below.
        if (!home.empty()) folder = Below(home, "Documents");
    } else {
        return E_FAIL;
    }
    if (folder.empty()) return E_FAIL;

    const std::u16string wide = platform::Utf8ToUtf16(folder);
    // Room for the terminator is included: "/home/a" has 7 units and takes 16 bytes. The block
    // must come from malloc because CoTaskMemFree hands it to free.
    auto* block = static_cast<WCHAR*>(std::malloc((wide.size() + 1) * sizeof(WCHAR)));
    if (block == nullptr) return E_FAIL;
    std::memcpy(block, wide.data(), wide.size() * sizeof(WCHAR));
    block[wide.size()] = 0;
    *path = block;
    return S_OK;
}

void CoTaskMemFree(void* block) { std::free(block); }
