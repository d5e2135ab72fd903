// Turns the client's relative names (".\logs\error.log", "ini\keys.ini") into host paths.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

// False for a name that names a drive (any component holding ':'), starts at a
// root ('\' or '/'), holds a NUL, or whose ".." steps climb above its start at
// any point.
bool IsContainedPath(std::string_view clientPath);

// root / the name's components, each matched without regard to ASCII case against
// what exists (an exact match first, then the lowest in byte order of the
// spellings that exist); from the first component that does not exist
// on, the case stays as given. "." steps are dropped and ".." steps pop. Nullopt
// when the name is not contained; the caller logs the refusal.
// An exact spelling costs one stat. Other spellings are looked up in a
// process-wide cache of folder listings, checked against each folder's
// modification time, so a folder is read again only after something in it was
// created, deleted or renamed. Safe to call from any thread.
std::optional<std::filesystem::path> ResolveDiskPath(const std::filesystem::path& root,
                                                     std::string_view clientPath);
