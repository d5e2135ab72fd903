/*
 * Each call compiles its pattern anew, and std::regex throws std::regex_error when the pattern is
 * malformed.
 */
#include "tests/support/textmatch.h"

#include <regex>

namespace testsupport {

bool FullMatch(const std::string& text, const std::string& pattern) {
    return std::regex_match(text, std::regex(pattern));
}

std::optional<std::vector<std::string>> FullMatchGroups(const std::string& text, const std::string& pattern) {
    std::smatch match;
    if (!std::regex_match(text, match, std::regex(pattern))) return std::nullopt;
    std::vector<std::string> groups;
    // An optional group that took no part in the match becomes an empty string, so later groups
    // keep their indexes.
    for (const auto& group : match) groups.push_back(group.str());
    return groups;
}

std::string ReplaceAll(const std::string& text, const std::string& pattern, const std::string& replacement) {
    return std::regex_replace(text, std::regex(pattern), replacement);
}

}  // namespace testsupport
