// The registry calls the client makes. Keys and their default values live in one
// text file per user, "$XDG_CONFIG_HOME/kelvara/registry.txt" (XDG_CONFIG_HOME
// defaults to ~/.config), written atomically with mode 0600. Each root keeps its
// own tree inside that file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "platform/win32/types.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;

#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002u)))

#define REG_SZ 1u

#ifndef ERROR_SUCCESS
#define ERROR_SUCCESS 0u
#endif
#ifndef ERROR_FILE_NOT_FOUND
#define ERROR_FILE_NOT_FOUND 2u
#endif
#ifndef ERROR_ACCESS_DENIED
#define ERROR_ACCESS_DENIED 5u
#endif
#ifndef ERROR_INVALID_HANDLE
#define ERROR_INVALID_HANDLE 6u
#endif
#ifndef ERROR_INVALID_PARAMETER
#define ERROR_INVALID_PARAMETER 87u
#endif
#ifndef ERROR_MORE_DATA
#define ERROR_MORE_DATA 234u
#endif
#ifndef ERROR_BADDB
#define ERROR_BADDB 1009u
#endif

// Sub-key names are separated by '\' and compared without regard to case.
// A null or empty sub-key opens the key itself. Every open or created handle is
// released with RegCloseKey. Results are ERROR_* codes.
LONG RegOpenKeyA(HKEY key, LPCSTR subKey, PHKEY result);   // ERROR_FILE_NOT_FOUND when missing
LONG RegCreateKeyA(HKEY key, LPCSTR subKey, PHKEY result);  // creates the key and its parents
// The default value of key\subKey. dataSize holds the buffer's size in bytes and
// receives the size of the text with its terminator. A null data asks for the
// size only; a buffer too small gives ERROR_MORE_DATA and is left untouched.
// A key without a default value reads as an empty text.
LONG RegQueryValueA(HKEY key, LPCSTR subKey, LPSTR data, LONG* dataSize);
// Sets the default value of key\subKey (created when missing); only REG_SZ is
// accepted and the text's length is taken from its terminator, as Windows does.
LONG RegSetValueA(HKEY key, LPCSTR subKey, DWORD type, LPCSTR data, DWORD dataSize);
LONG RegCloseKey(HKEY key);

// Small files the client keeps for the user beside the registry file (secrets that must
// not lie in the installation folder), in the same folder and, like it, mode 0600.
// Names are plain file names; anything with a folder part is refused.
namespace platform {

// The per-user folder of the registry file ("$XDG_CONFIG_HOME/kelvara").
std::filesystem::path RegistryFolder();

enum class UserFileRead { Read, Missing, Unusable };
// The file's bytes into out when it is a file of exactly out.size() bytes; Unusable,
// logged, when it is of another size or cannot be read (out is then zeroed).
UserFileRead ReadUserFile(const char* name, std::span<std::uint8_t> out);

enum class UserFileWrite { Written, Exists, Failed };
// Writes bytes as the whole file in one rename. Without replace an existing file stays
// as it is (Exists), so that two processes making the same file agree on one of them.
// Failed is logged.
UserFileWrite WriteUserFile(const char* name, std::span<const std::uint8_t> bytes, bool replace);

}  // namespace platform
