// The product INI file "KELVARA.INI" in the installation folder: a tiny key/value
// store ('KEY = "value"' lines) through which start-up and the client screens
// hand on server addresses, the world file and the start time.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

// The text between the first double quote after the key and the next one, at
// most 99 characters. Empty when the file, the key or a complete quoted value
// after it is missing.
std::string GetIniValue(std::string_view key);

// Adds or replaces the key's value. The file is rewritten whole through a
// temporary file renamed over it, so a failed write leaves the old file. When it
// cannot be written a box offers OK (go on without the change) or Cancel (the
// process ends with -1).
void SetIniValue(std::string_view key, std::string_view value);

// Plain-text search from the file's current position, letters matched without
// regard to case: the offset just after the first occurrence, or -1 when the
// end comes first (the stream is then at its end, with its state cleared).
std::int64_t FindIniKey(std::istream& file, std::string_view key);

// The file's size in bytes, or -1 when it cannot be sought; the position is restored.
std::int64_t GetFileSize(std::istream& file);
