// The chat keyword trie as the HUD fills and reads it: the input is table-like text,
// one row a line; a line "key,value" inserts the key (the text before the first comma)
// with the value (the rest, without a carriage return), a line without a comma is a
// word looked up. Then every key and word, and each of their prefixes, is looked up
// again. Every answer must be the one a plain map of the keys' child paths gives: the
// first value inserted for a path, none for a key holding a byte below 'A'.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "iface/stringtreenode.h"

namespace {

// The child path of a text up to its first zero byte, or none when a byte has no child.
std::optional<std::vector<int>> Path(std::string_view text) {
    std::vector<int> path;
    for (char c : text) {
        if (c == '\0') break;
        const int index = STRINGTREENODE::ChildIndex(static_cast<unsigned char>(c));
        if (index < 0) return std::nullopt;
        path.push_back(index);
    }
    return path;
}

std::string CText(std::string_view text) { return std::string(text.substr(0, text.find('\0'))); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (int c = 0; c < 256; ++c) {
        const int index = STRINGTREENODE::ChildIndex(static_cast<unsigned char>(c));
        FUZZ_CHECK((index < 0) == (c < 'A'));
        FUZZ_CHECK(index <= 255 - 65);
    }

    STRINGTREENODE* root = STRINGTREENODE::Create();
    std::map<std::vector<int>, std::string> model;
    std::vector<std::string> words;
    std::string_view input = fuzz::Bytes(data, size);
    while (!input.empty()) {
        const std::size_t end = input.find('\n');
        std::string_view line = input.substr(0, end);
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::size_t comma = line.find(',');
        const std::string key(line.substr(0, comma));
        words.push_back(key);
        if (comma == std::string_view::npos) {
            const char* found = STRINGTREENODE::Find(root, key.c_str());
            const auto path = Path(key);
            const auto known = path ? model.find(*path) : model.end();
            FUZZ_CHECK(known == model.end() ? found == nullptr : (found && known->second == found));
            continue;
        }
        const std::string value(line.substr(comma + 1));
        STRINGTREENODE::Insert(root, key.c_str(), value.c_str());
        if (const auto path = Path(key)) model.emplace(*path, CText(value));  // the first value stays
    }

    for (const std::string& word : words) {
        const std::string text = CText(word);
        for (std::size_t length = 0; length <= text.size(); ++length) {
            const std::string prefix = text.substr(0, length);
            const char* found = STRINGTREENODE::Find(root, prefix.c_str());
            const auto path = Path(prefix);
            const auto known = path ? model.find(*path) : model.end();
            FUZZ_CHECK(known == model.end() ? found == nullptr : (found && known->second == found));
        }
    }
    STRINGTREENODE::Free(root);
    return 0;
}
