// Private-profile ini files with the Windows rules the client relies on.
// File names are client paths (".\ini\detail.ini") relative to the working folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win32/types.h"

// Copies the value of key in section (or the default when the file, section or
// key is missing) into out, cut to size - 1 characters plus the terminator, and
// returns the characters copied. Values lose their surrounding blanks and one
// pair of matching quotes. A null key lists the section's keys, a null section
// the file's sections, each ending in a zero, with one more zero at the end.
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR out, DWORD size,
                               LPCSTR fileName);
// The leading decimal number (with sign) of the value, or the default when the
// key is missing or its value does not start with a number.
UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName);
// Sets key in section, creating the file and the section when needed and keeping
// every other line in its place. A null value deletes the key, a null key the
// whole section. The file is replaced in one rename, never left half-written.
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);

inline DWORD GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR out, DWORD size,
                                     LPCSTR fileName) {
    return GetPrivateProfileStringA(section, key, defaultValue, out, size, fileName);
}
inline UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName) {
    return GetPrivateProfileIntA(section, key, defaultValue, fileName);
}
inline BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
    return WritePrivateProfileStringA(section, key, value, fileName);
}

// Shared inside the layer (the registry writes its file the same way).
namespace platform {

// The host path of a client path relative to the working folder, or nullopt for
// a path that names a drive or a root or climbs out of the working folder.
std::optional<std::filesystem::path> ResolveClientPath(std::string_view clientPath);

// Writes bytes to a temporary file beside target, flushes it to disk and renames
// it over target, so readers see the old file or the new one and nothing in
// between. On failure the temporary file is removed and errno says why.
bool ReplaceFileAtomically(const std::filesystem::path& target, std::string_view bytes, unsigned mode);

}  // namespace platform
