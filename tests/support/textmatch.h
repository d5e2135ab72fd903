// Regular expression checks on text a test reads back. The expression engine is
// compiled here once, not in every test batch that matches a line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// Whether the whole text matches the ECMAScript expression.
bool FullMatch(const std::string& text, const std::string& pattern);

// The whole match and its groups, as std::smatch numbers them, when the whole text
// matches; nothing otherwise.
std::optional<std::vector<std::string>> FullMatchGroups(const std::string& text, const std::string& pattern);

// The text with every match of the expression replaced (std::regex_replace's format).
std::string ReplaceAll(const std::string& text, const std::string& pattern, const std::string& replacement);

}  // namespace testsupport
