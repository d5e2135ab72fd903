// Relative file names and the folders the file system resolves them against.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Backslash form of a relative name: '/' becomes '\', leading and doubled
// backslashes and "." steps go, "x\.." pairs collapse (a leading "..\" and a
// "..\" right after the first component stay). An empty result is ".".
// With isDirectory the name denotes a folder and loses any trailing backslash.
std::string NormalizePath(std::string_view path, bool isDirectory);

// Replaces the search folders with those entries that exist as folders, in order;
// false when any entry was skipped. Query failures other than "not found" throw
// std::filesystem::filesystem_error.
bool SetSearchFolders(const std::vector<std::string>& folders);
const std::vector<std::filesystem::path>& GetSearchFolders();

// Makes the folder (created one level deep when missing) the base folder. False,
// with the base folder unchanged, when something else of that name is in the way.
// Other failures throw std::filesystem::filesystem_error.
bool SetBaseFolder(const std::string& folder);
// The user's profile folder until start-up sets the installation folder.
std::filesystem::path GetBaseFolder();

// The running executable's folder, ending with its separator ("/opt/kelvara/").
std::string GetExecutableFolder();
// The user's profile folder in UTF-8; empty when the platform cannot name it.
std::string GetUserProfileFolder();
